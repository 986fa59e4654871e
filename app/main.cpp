#include "app/frmZentrova.h"
#include "browser/BrowserWindow.h"
#include "browser/QueryCommand.h"
#include "state/ProgramState.h"
#include <QApplication>
#include <QTextStream>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (QueryCommand::wanted(arguments)) {
        // A query, help or the version: no display is needed, and none is opened.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zentrova"));
        QTextStream out(stdout), err(stderr);
        return QueryCommand::run(app.arguments(), out, err, ::isatty(STDERR_FILENO) == 1);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zentrova"));
    // Docks and task bars match the windows to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.tarvenix.Tarvenix"));
    if (app.arguments().contains(QStringLiteral("--browser"))) {
        // The browser on its own: the program ends with its window.
        BrowserWindow browser;
        browser.show();
        return app.exec();
    }
    QApplication::setQuitOnLastWindowClosed(false);   // the tray mode hides the main window
    frmZentrova window(programState());
    window.setSplashAtStart(true);
    window.Form_Load();
    window.show();
    return app.exec();
}

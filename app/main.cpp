#include "app/frmZentrova.h"
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/SourcesBar.h"
#include "browser/QueryCommand.h"
#include "state/ProgramState.h"
#include "widgets/MainControls.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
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
    // --list URL: the list address the windows start with.
    const qsizetype listAt = arguments.indexOf(QStringLiteral("--list"));
    const QString listAddress = listAt > 0 && listAt + 1 < arguments.size() ? arguments[listAt + 1].trimmed()
                                                                            : QString();
    // Docks and task bars match the windows to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.tarvenix.Tarvenix"));
    if (app.arguments().contains(QStringLiteral("--browser"))) {
        // The browser on its own: the program ends with its window.
        BrowserWindow browser;
        if (!listAddress.isEmpty())
            browser.sourcesBar()->listUrl->setText(listAddress);
        browser.show();
        return app.exec();
    }
    QApplication::setQuitOnLastWindowClosed(false);   // the tray mode hides the main window
    frmZentrova window(programState());
    window.setSplashAtStart(true);
    window.Form_Load();
    if (!listAddress.isEmpty())
        window.controls().Text1->setEditText(listAddress);
    window.show();
    return app.exec();
}

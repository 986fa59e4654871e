#include "app/frmZentrova.h"
#include "browser/BrowserWindow.h"
#include "state/ProgramState.h"
#include <QApplication>

int main(int argc, char* argv[])
{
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

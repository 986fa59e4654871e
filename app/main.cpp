#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zentrova"));
    QApplication::setQuitOnLastWindowClosed(false);   // the tray mode hides the main window
    frmZentrova window(programState());
    window.setSplashAtStart(true);
    window.Form_Load();
    window.show();
    return app.exec();
}

#pragma once
#include <QDialog>
#include <functional>

class QFrame;
class QLabel;

// The splash at start-up, and the About box.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);
    static QString versionText();   // "Version 1.1.1"

    QFrame* Frame1;        // the border
    QLabel* imgLogo;       // the logo
    QLabel* lblPlatform;   // the platform text
    QLabel* lblVersion;    // the version text
    QLabel* Label1;        // "Use at your own risk."
    QLabel* Label2;        // the last author line

    // Runs when the window closes, for any reason.
    std::function<void()> onClosed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int r) override;
};

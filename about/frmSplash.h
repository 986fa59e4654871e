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

    QFrame* Frame1;
    QLabel* imgLogo;
    QLabel* lblPlatform;
    QLabel* lblVersion;
    QLabel* Label1;
    QLabel* Label2;

    // Runs when the window closes, for any reason.
    std::function<void()> onClosed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int r) override;
};

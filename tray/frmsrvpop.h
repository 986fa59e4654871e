#pragma once
#include <QWidget>

class QPlainTextEdit;

// The launcher's pop-up with a server's players.
class frmsrvpop : public QWidget {
    Q_OBJECT
public:
    explicit frmsrvpop(QWidget* parent = nullptr);
    QPlainTextEdit* Text1;   // the player lines

protected:
    void resizeEvent(QResizeEvent* event) override;
};

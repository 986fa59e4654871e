#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// A server's settings and players, as its status reply gave them.
class frmServinfo : public QDialog {
    Q_OBJECT
public:
    explicit frmServinfo(const QString& text, QWidget* parent = nullptr);
    QPlainTextEdit* Text1;   // the status text
    QPushButton* Command1;   // "OK"
};

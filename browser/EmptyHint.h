#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

// Over an empty table: what to do first, with a button for each way to find servers.
class EmptyHint : public QWidget {
    Q_OBJECT
public:
    explicit EmptyHint(QWidget* viewport);
    QPushButton* pasteList;
    QPushButton* useMasters;
    QLabel* text;
    // Shown while the table has no rows and no refresh runs.
    void showFor(bool empty, bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

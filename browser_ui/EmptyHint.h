#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

// Over an empty table: what to do first, with a button for each way to find servers. A child of
// the table's box, not of the table: a table's accessible children are its cells alone, and a
// screen reader would find neither the text nor the buttons.
class EmptyHint : public QWidget {
    Q_OBJECT
public:
    EmptyHint(QWidget* viewport, QWidget* box);
    QPushButton* pasteList;
    QPushButton* useMasters;
    QLabel* text;
    // Shown while the table has no rows and no refresh runs.
    void showFor(bool empty, bool busy);
    // How the last refresh ended when it found nothing (empty: none ran), said above the advice.
    void setOutcome(const QString& outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QWidget* m_viewport;
};

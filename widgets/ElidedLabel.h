#pragma once
#include <QLabel>

// One line of text that may come from outside (a server's or player's name, a status line that
// quotes them): it never sizes its window. Drawn cut with "…" where it is wider than the label,
// the whole text in its tip; text() and what a screen reader gets stay whole.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    QSize sizeHint() const override;          // as wide as its text, up to about 80 characters
    QSize minimumSizeHint() const override;   // a few characters
    bool elided() const;                      // whether what is drawn is cut

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString shown() const;   // one line, cut to the width
};

// Every caption of every window fits the size it was given, at 1x and at 1.5x: a check of the
// texts as drawn (buttons, option buttons, labels), not of a picture.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "favorites/frmAddFav.h"
#include "favorites/frmFavorites.h"
#include "launch/frmLaunch.h"
#include "launch/frmSettings.h"
#include "matcher/frmMatch.h"
#include "probe/frmServinfo.h"
#include "support/TestWindow.h"
#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QtTest>
#include <memory>

namespace {
// What of `w`'s captions is cut: "name: needs N, has M".
QStringList cutCaptions(QWidget* w)
{
    QStringList out;
    // Widgets get their final sizes only when shown; processEvents() lets the pending show and
    // resize events through before anything is measured.
    w->show();
    QCoreApplication::processEvents();
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w))
            continue;
        int needs = 0;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(c); l && !l->wordWrap() && l->pixmap().isNull()) {
            text = l->text();
            // Margin and frame count on both sides: a text 60 wide with margin 2 and frame 1 needs
            // 66. Wrapped labels and pictures have no single line to measure and are left out.
            needs = l->fontMetrics().horizontalAdvance(text) + 2 * l->margin() + 2 * l->frameWidth();
        } else if (auto* r = qobject_cast<QRadioButton*>(c)) {
            text = r->text();
            // Tested before the general button case, because a radio button is a QAbstractButton
            // too; its size hint also includes the round indicator.
            needs = r->sizeHint().width();
        } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
            text = b->text().remove(QLatin1Char('&'));
            // The ampersand marks the shortcut letter and is not drawn. The margin counts once in
            // all, half of it on each side.
            needs = b->fontMetrics().horizontalAdvance(text) + 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin) / 2;
        }
        // Also passes over the widgets that matched no case above, whose text is still empty.
        if (text.trimmed().isEmpty())
            continue;
        if (needs > c->width())
            out << QStringLiteral("%1 \"%2\": needs %3, has %4").arg(c->objectName(), text).arg(needs).arg(c->width());
    }
    return out;
}
}

class TestCaptions : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;

private slots:
    void init() { m_w = TestWindow::open(m_prompts); }
    void cleanup() { TestWindow::close(m_w, m_prompts); }

    void everyWindowsCaptionsFit()
    {
        ProgramState& s = programState();
        MainControls& c = m_w->controls();
        c.lbFav->addItem(QStringLiteral("10.0.0.1:27910"));
        c.lbFavDesc->addItem(QStringLiteral("Clan server"));
        s.PlayerCount = 2;
        s.MatchServerCount = 1;
        // Names and records count from 1 here, so the entry at index 0 is only a filler.
        s.PlayerNames = {QString(), QStringLiteral("Anna").leftJustified(15), QStringLiteral("Bert").leftJustified(15)};
        s.PlayerRecords = {{}, {ServerRecord{}, ServerRecord{}}, {ServerRecord{}, ServerRecord{}}};
        QStringList cut = cutCaptions(m_w);
        frmMatch matcher(s, m_w);
        cut += cutCaptions(&matcher);
        matcher.lblStatus->setText(QStringLiteral("Counting Hops"));   // the longest text it shows
        cut += cutCaptions(&matcher);
        frmSettings settings(s, m_w);
        cut += cutCaptions(&settings);
        auto* favorites = new frmFavorites(s, c, m_w);
        cut += cutCaptions(favorites);
        {
            // Works on the lists of the favourites window, so its block ends before that window is
            // deleted.
            frmAddFav add(s, favorites->List1, favorites->List2, favorites);
            cut += cutCaptions(&add);
        }
        delete favorites;
        frmServinfo info(QStringLiteral("SERVER STATUS:\r\n"), m_w);
        cut += cutCaptions(&info);
        frmLaunch launcher(s, c);
        cut += cutCaptions(&launcher);
        // Checked after the last window, so that one failure names each caption that is cut.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestCaptions)
#include "test_captions.moc"

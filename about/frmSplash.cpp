/*
 * Draws a frameless, fixed-size window with a logo, version and author lines that closes on a key
 * press or a click. The constructor places the labels by twips coordinates and routes mouse
 * presses on the frame and its labels through eventFilter(). That filter, the key handler and a
 * close of the window all end in done(), which then calls onClosed.
 */
#include "frmSplash.h"
#include "widgets/Twips.h"
#include "widgets/UiFonts.h"
#include "state/AppSettings.h"
#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

// Q_INIT_RESOURCE must be used outside any namespace, so this helper stands before the anonymous
// one.
static void initAboutResources() { Q_INIT_RESOURCE(about); }

namespace {
constexpr int px(int twips) { return Twips::toPixels(twips); }
QFont arial(double points, bool bold = false) { return UiFonts::sans(points, bold); }
}

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    initAboutResources();
    setObjectName(QStringLiteral("frmSplash"));
    setModal(false);
    setFixedSize(px(7380), px(3015));
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setGeometry(px(150), px(60), px(7080), px(2745));
    imgLogo = new QLabel(Frame1);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(QIcon(QStringLiteral(":/about/logo.svg")).pixmap(264, 164));
    imgLogo->setGeometry(px(120), px(180), px(3930), px(2460));
    auto label = [this](const char* name, const QString& text, const QFont& f) {
        auto* l = new QLabel(text, Frame1);
        l->setObjectName(QLatin1String(name));
        l->setFont(f);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lblPlatform = label("lblPlatform", QStringLiteral("Win95"), arial(15.75, true));
    lblPlatform->adjustSize();
    // The right edge is what stays fixed: adjustSize() settles the text's width first, then the
    // left edge is counted back from 6945 twips.
    lblPlatform->move(px(6945) - lblPlatform->width(), px(720));
    lblVersion = label("lblVersion", versionText(), arial(12, true));
    lblVersion->adjustSize();
    lblVersion->move(px(6915) - lblVersion->width(), px(1080));
    Label1 = label("Label1", QStringLiteral("Use at your own risk."), font());
    Label1->setGeometry(px(4560), px(1620), px(2415), px(315));
    const QStringList authors{QStringLiteral("Tarvenix server tools"), QStringLiteral("Made for Quake 2 players"),
                              QStringLiteral("Free software: GPL 2 or later")};
    QLabel* last = nullptr;
    for (int k = 0; k < 3; ++k) {
        last = label(k == 2 ? "Label2" : "LabelAuthor", authors[k], arial(8.25));
        // The lines start at 2040, 2250 and 2460 twips; each is 255 high, so neighbours overlap by
        // 45.
        last->setGeometry(px(4560), px(2040 + 210 * k), px(2415), px(255));
    }
    Label2 = last;
    for (QWidget* w :
         {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(imgLogo), static_cast<QWidget*>(lblPlatform),
          static_cast<QWidget*>(lblVersion), static_cast<QWidget*>(Label1)})
        w->installEventFilter(this);
    // Finds the two labels named LabelAuthor; the third line is named Label2 and gets its filter
    // below.
    for (QLabel* l : Frame1->findChildren<QLabel*>(QStringLiteral("LabelAuthor")))
        l->installEventFilter(this);
    Label2->installEventFilter(this);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

QString frmSplash::versionText() { return QStringLiteral("Version ") + AppSettings::Version; }

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched != Label2)
            done(Accepted);
        return true;   // a click on the last label stops here, not at the frame behind it
    }
    return QDialog::eventFilter(watched, event);
}

void frmSplash::keyPressEvent(QKeyEvent*)
{
    done(Accepted);   // any key
}

// A plain close() gets here as well, through QDialog's reject(). Deletion on close is deferred, so
// the members can still be read after the base call.
void frmSplash::done(int r)
{
    QDialog::done(r);
    if (onClosed)
        onClosed();
}

/*
 * Sends the program's questions through whichever Prompts object is installed, with Qt's own
 * dialogs as the default. Both ok() forms end in the virtual message(), so an installed
 * replacement receives them as well. The dialogs block their caller until the player closes them,
 * and cancelling comes back as std::nullopt, or as an empty name from the file dialogs.
 */
#include "Prompts.h"
#include "state/AppSettings.h"
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include "state/PlainTip.h"
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QInputDialog>
#include <QMessageBox>

namespace {
DialogPrompts g_dialogs;
// Not owned: whoever installs a Prompts keeps it alive until setPrompts() is given another or
// nullptr.
Prompts* g_current = nullptr;
}

Prompts& prompts() { return g_current ? *g_current : g_dialogs; }
void setPrompts(Prompts* p) { g_current = p; }

Prompts::Answer Prompts::ok(QWidget* parent, const QString& text, Icon icon)
{
    return message(parent, text, AppSettings::ProgramTitle, Buttons::Ok, icon);
}

Prompts::Answer Prompts::ok(QWidget* parent, const QString& text, const QString& caption, Icon icon)
{
    return message(parent, text, caption, Buttons::Ok, icon);
}

Prompts::Answer DialogPrompts::message(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
                                       Icon icon)
{
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);   // texts may carry what a server sent
    box.setText(text);
    box.setWindowTitle(caption);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    }
    // Enter answers Yes at first. Escape or closing the box counts as No, since anything but the
    // Yes button does.
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    // The result is not looked at: however the box is closed, the answer is Ok.
    box.exec();
    return Answer::Ok;
}

std::optional<QString> DialogPrompts::input(QWidget* parent, const QString& prompt, const QString& caption,
                                            const QString& initial)
{
    bool accepted = false;
    // Qt takes the caption before the prompt, the other way round from this method. An empty text
    // can be a real answer, so only the flag tells it from a cancel.
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &accepted);
    if (!accepted)
        return std::nullopt;
    return text;
}

QString DialogPrompts::openFileName(QWidget* parent, const QString& filter, const QString& title)
{
    // Title and filter swap places here too, and both are strings, so the compiler would not
    // notice a mix-up.
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString DialogPrompts::saveFileName(QWidget* parent, const QString& filter)
{
    // The replace question is the program's own, so the dialog must not ask it too.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

static QString withLongWordsCut(const QString& text, int longest)
{
    // Splitting keeps the empty parts between spaces, so runs of spaces survive the join. With
    // `longest` at 60, a word of 75 becomes its first 30 characters, the ellipsis and its last 29:
    // 60 in all.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& w : words)
        if (w.size() > longest)
            w = w.left(longest / 2) + QChar(0x2026) + w.right(longest / 2 - 1);
    return words.join(QLatin1Char(' '));
}

std::optional<PasswordAnswer> DialogPrompts::password(QWidget* parent, const PasswordRequest& request)
{
    QDialog box(parent);
    box.setObjectName(QStringLiteral("passwordDialog"));
    box.setWindowTitle(request.caption);
    // Widgets made below without a parent pass to the box once their layout is part of it, and are
    // deleted with it on return.
    auto* layout = new QVBoxLayout(&box);
    // A server's name may look like anything, and be as long as it likes: a word too long to
    // wrap is cut in the middle, the whole text in the tip, so the box fits any screen.
    auto* what = new QLabel(withLongWordsCut(request.text, 60));
    what->setTextFormat(Qt::PlainText);
    what->setWordWrap(true);
    if (what->text() != request.text)
        what->setToolTip(plainTip(request.text));
    layout->addWidget(what);
    auto* form = new QFormLayout;
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("password"));
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    form->addRow(QStringLiteral("&Password:"), field);
    layout->addLayout(form);
    auto* remember = new QCheckBox(QStringLiteral("&Remember it for this server"));
    remember->setObjectName(QStringLiteral("remember"));
    remember->setEnabled(request.canRemember);
    layout->addWidget(remember);
    if (!request.canRemember && !request.whyNotRemembered.isEmpty()) {
        auto* why = new QLabel(request.whyNotRemembered);
        why->setObjectName(QStringLiteral("whyNotRemembered"));
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        layout->addWidget(why);
        remember->setAccessibleDescription(request.whyNotRemembered);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Only the caption changes: the button keeps its accept role, so accepted() still fires.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Join"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    // An empty password that was accepted is still an answer, not a cancel. A disabled check box
    // reports false whatever its tick.
    return PasswordAnswer{field->text(), remember->isEnabled() && remember->isChecked()};
}

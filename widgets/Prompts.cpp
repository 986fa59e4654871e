#include "Prompts.h"
#include "state/AppSettings.h"
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
DialogPrompts g_dialogs;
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
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

std::optional<QString> DialogPrompts::input(QWidget* parent, const QString& prompt, const QString& caption,
                                            const QString& initial)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &accepted);
    if (!accepted)
        return std::nullopt;
    return text;
}

QString DialogPrompts::openFileName(QWidget* parent, const QString& filter, const QString& title)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString DialogPrompts::saveFileName(QWidget* parent, const QString& filter)
{
    // The replace question is the program's own, so the dialog must not ask it too.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

#pragma once
#include <QString>
#include <optional>

class QWidget;

// A password asked for: what for (which server, in words), and whether it can be kept.
struct PasswordRequest {
    QString text;   // "Bravo Clan Arena (10.0.1.8:27911) asks for a password to join."
    QString caption;
    bool canRemember = false;   // a secret store is there to keep it
    QString whyNotRemembered;   // said when it cannot be kept
};
struct PasswordAnswer {
    QString password;
    bool remember = false;
};

// Every message box, input box and file dialog of the program goes through here, so
// tests can script the answers and see the exact texts.
class Prompts {
public:
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Question, Exclamation, Information };
    enum class Answer { Ok, Yes, No };

    virtual ~Prompts() = default;
    virtual Answer message(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
                           Icon icon) = 0;
    // The input box: std::nullopt when cancelled.
    virtual std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& caption,
                                         const QString& initial) = 0;
    // File dialogs: the empty text when cancelled. `filter` is in Qt's form, "Name (*.ext)".
    // `title` says what is asked for; empty for the platform's own word.
    virtual QString openFileName(QWidget* parent, const QString& filter, const QString& title = QString()) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& filter) = 0;
    // A password box: std::nullopt when cancelled.
    virtual std::optional<PasswordAnswer> password(QWidget* parent, const PasswordRequest& request) = 0;

    // Convenience for the common OK box with the program's title.
    Answer ok(QWidget* parent, const QString& text, Icon icon = Icon::None);
    Answer ok(QWidget* parent, const QString& text, const QString& caption, Icon icon = Icon::None);
};

// The real dialogs.
class DialogPrompts : public Prompts {
public:
    Answer message(QWidget* parent, const QString& text, const QString& caption, Buttons buttons, Icon icon) override;
    std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& caption,
                                 const QString& initial) override;
    QString openFileName(QWidget* parent, const QString& filter, const QString& title = QString()) override;
    QString saveFileName(QWidget* parent, const QString& filter) override;
    std::optional<PasswordAnswer> password(QWidget* parent, const PasswordRequest& request) override;
};

Prompts& prompts();
void setPrompts(Prompts* p);   // nullptr restores the real dialogs

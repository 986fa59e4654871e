#pragma once
#include "widgets/Prompts.h"
#include <QList>
#include <QStringList>
#include <functional>

// Answers prompts from a script. A prompt the script does not expect fails the running test at
// once, naming the prompt and what was expected instead, and is answered "No"/cancel so that
// nothing blocks.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString text;
        QString caption;
        Buttons buttons;
        Icon icon;
    };
    struct Step {
        QString text;   // exact text expected
        Answer answer = Answer::Ok;
        QString input;                  // for input boxes and file dialogs
        bool cancel = false;            // input box or dialog cancelled
        std::function<void()> during;   // runs while the prompt is "open"
        bool byStart = false;           // `text` is only the start: the rest carries the system's words
        std::optional<PasswordAnswer> password;
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    void expect(const QString& text, Answer answer = Answer::Ok, std::function<void()> during = {});
    // A message whose text begins with `start` (the rest is a reason the system gives).
    void expectStart(const QString& start, Answer answer = Answer::Ok);
    void expectInput(const QString& prompt, const QString& value, bool cancel = false);
    void expectFile(const QString& path);   // empty path: dialog cancelled
    // A password box whose text is `text`; the answer given, or none (cancelled).
    void expectPassword(const QString& text, std::optional<PasswordAnswer> answer);

    Answer message(QWidget*, const QString& text, const QString& caption, Buttons buttons, Icon icon) override;
    std::optional<QString> input(QWidget*, const QString& prompt, const QString& caption,
                                 const QString& initial) override;
    QString openFileName(QWidget*, const QString& filter, const QString& title = QString()) override;
    QString saveFileName(QWidget*, const QString& filter) override;
    std::optional<PasswordAnswer> password(QWidget*, const PasswordRequest& request) override;

    QList<Shown> shown;
    QList<Step> script;
    QStringList filters;
    QStringList titles;   // of the file dialogs, in order
    QList<PasswordRequest> passwordsAsked;

private:
    std::optional<Step> take(const QString& text);
};

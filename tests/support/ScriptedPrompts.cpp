#include "ScriptedPrompts.h"
#include <QtTest>

ScriptedPrompts::ScriptedPrompts() { setPrompts(this); }
ScriptedPrompts::~ScriptedPrompts() { setPrompts(nullptr); }

void ScriptedPrompts::expect(const QString& text, Answer answer, std::function<void()> during)
{
    script.append({text, answer, QString(), false, std::move(during), false, {}});
}

void ScriptedPrompts::expectStart(const QString& start, Answer answer)
{
    Step s{start, answer, QString(), false, {}, false, {}};
    s.byStart = true;
    script.append(s);
}

void ScriptedPrompts::expectInput(const QString& prompt, const QString& value, bool cancel)
{
    script.append({prompt, Answer::Ok, value, cancel, {}, false, {}});
}

void ScriptedPrompts::expectFile(const QString& path)
{
    script.append({QStringLiteral("<file>"), Answer::Ok, path, path.isEmpty(), {}, false, {}});
}

std::optional<ScriptedPrompts::Step> ScriptedPrompts::take(const QString& text)
{
    // A prompt that does not match leaves the first step in the script, where it waits for a later
    // prompt.
    const bool matches = !script.isEmpty()
        && (script.first().byStart ? text.startsWith(script.first().text) : script.first().text == text);
    if (!matches) {
        const QString wanted = script.isEmpty() ? QStringLiteral("no prompt")
                                                : QLatin1Char('"') + script.first().text + QLatin1Char('"');
        QTest::qFail(qPrintable(QStringLiteral("unexpected prompt \"%1\", expected %2").arg(text, wanted)), __FILE__,
                     __LINE__);
        return std::nullopt;
    }
    // The step is removed before `during` runs, so a prompt opened from inside `during` is matched
    // against the step after it.
    Step s = script.takeFirst();
    if (s.during)
        s.during();
    return s;
}

Prompts::Answer ScriptedPrompts::message(QWidget*, const QString& text, const QString& caption, Buttons buttons,
                                         Icon icon)
{
    // Recorded before the script is consulted, so unexpected prompts are listed in `shown` too.
    shown.append({text, caption, buttons, icon});
    const auto s = take(text);
    if (!s)
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    return s->answer;
}

std::optional<QString> ScriptedPrompts::input(QWidget*, const QString& prompt, const QString& caption, const QString&)
{
    shown.append({prompt, caption, Buttons::Ok, Icon::None});
    const auto s = take(prompt);
    if (!s || s->cancel)
        return std::nullopt;
    return s->input;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& filter, const QString& title)
{
    filters << filter;
    titles << title;
    const auto s = take(QStringLiteral("<file>"));
    return s ? s->input : QString();
}

// The title takes its empty default, so `titles` gains an entry here as well and stays in step
// with `filters`.
QString ScriptedPrompts::saveFileName(QWidget*, const QString& filter) { return openFileName(nullptr, filter); }

void ScriptedPrompts::expectPassword(const QString& text, std::optional<PasswordAnswer> answer)
{
    // `!answer` is read here, before the answer is moved out below; no answer means the box is
    // cancelled.
    Step s{text, Answer::Ok, QString(), !answer, {}, false, {}};
    s.password = std::move(answer);
    script.append(s);
}

std::optional<PasswordAnswer> ScriptedPrompts::password(QWidget*, const PasswordRequest& request)
{
    passwordsAsked.append(request);
    shown.append({request.text, request.caption, Buttons::Ok, Icon::None});
    const auto s = take(request.text);
    if (!s || s->cancel)
        return std::nullopt;
    return s->password;
}

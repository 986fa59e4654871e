/*
 * Runs one refresh from the command line without a window and prints its servers as a table, JSON
 * or CSV. run() has read() turn the arguments into a Request or an exit status, sets up a
 * RefreshSession, lets refreshOnce() wait in an event loop until the session is done or time is
 * up, and then formats the session's rows. The three formats go through shownRows(), so they list
 * the same servers in the same order. The servers go to out, while progress and problems go to
 * err, so the output can be piped.
 */
#include "QueryCommand.h"
#include "RefreshSession.h"
#include "ServerSortModel.h"
#include "ServerTableModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <variant>

namespace QueryCommand {
namespace {

void describe(QCommandLineParser& p)
{
    p.setApplicationDescription(
        QStringLiteral("Tarvenix: Quake 2 servers, pinged and asked for their status.\n"
                       "Without --query the program's window opens (--browser: the server browser alone).\n"
                       "With --query one refresh runs without a window and its servers are printed, fastest first.\n"
                       "Exit status: 0 when a server answered, 1 when none did, 2 on a usage error."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({
        {QStringLiteral("query"), QStringLiteral("Run one refresh and print the servers; no window.")},
        {QStringLiteral("browser"), QStringLiteral("Open the server browser on its own.")},
        {QStringLiteral("list"),
         QStringLiteral("A server list to fetch (http or https); without --query, the list address the windows "
                        "start with."),
         QStringLiteral("URL")},
        {QStringLiteral("favorites"), QStringLiteral("Ask the favourites (Zentrova.fav in this folder).")},
        {QStringLiteral("list-file"), QStringLiteral("Ask every server of a saved list file."),
         QStringLiteral("FILE.Qrx")},
        {QStringLiteral("master"), QStringLiteral("Ask a Quake 2 master server (may be given more than once)."),
         QStringLiteral("HOST[:PORT]")},
        {QStringLiteral("lan"), QStringLiteral("Search the local network.")},
        {QStringLiteral("format"), QStringLiteral("table (the default), json or csv."), QStringLiteral("FORMAT"),
         QStringLiteral("table")},
        {QStringLiteral("timeout"), QStringLiteral("Give up after this many seconds and print what came."),
         QStringLiteral("S"), QStringLiteral("60")},
    });
}

// Rows of their own, in the window's order: the fastest first, servers without an answer last.
QList<int> shownRows(const ServerTableModel& rows)
{
    ServerSortModel sort;
    // setSourceModel() takes a non-const model, hence the cast; the proxy lives only in this
    // function and is used to sort and map, not to edit.
    sort.setSourceModel(const_cast<ServerTableModel*>(&rows));
    sort.sort(ServerTableModel::Ping, Qt::AscendingOrder);
    QList<int> out;
    // The proxy's order is turned back into row numbers of the model, which the callers index
    // with; a row the sort model filters out does not appear.
    for (int i = 0; i < sort.rowCount(); ++i)
        out << sort.mapToSource(sort.index(i, 0)).row();
    return out;
}

QString cell(const ServerTableModel& rows, int r, int c)
{
    return rows.data(rows.index(r, c), ServerTableModel::WordsRole).toString();
}

QString csvField(const QString& text)
{
    // Only a field with a comma, a quote or a line break needs quoting. Quotes inside are doubled,
    // so a "b", c becomes "a ""b"", c".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// What a server sent may hold control characters; a terminal is not to take them as commands.
QString printable(QString text)
{
    // Characters are replaced one for one, so the length stays the same; escape, tab and line
    // breaks become question marks too.
    for (QChar& ch : text)
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char('?');
    return text;
}

QString stateName(ProbeResult::State s)
{
    switch (s) {
    case ProbeResult::State::Queued: return QStringLiteral("not asked");
    case ProbeResult::State::Probing: return QStringLiteral("asking");
    case ProbeResult::State::Answered: return QStringLiteral("answered");
    case ProbeResult::State::Down: return QStringLiteral("down");
    case ProbeResult::State::BadAddress: return QStringLiteral("bad address");
    case ProbeResult::State::Duplicate: return QStringLiteral("duplicate");
    }
    return QString();
}

int usage(QTextStream& err, const QString& text)
{
    err << "zentrova: " << text << "\nTry 'zentrova --help'.\n";
    err.flush();
    return 2;
}
}

bool wanted(const QStringList& arguments)
{
    // mid(1) skips the program's name. The whole argument has to match, so --format=json alone
    // does not count; help and version do, since read() answers them.
    for (const QString& a : arguments.mid(1))
        if (a == QLatin1String("--query") || a == QLatin1String("--help") || a == QLatin1String("-h")
            || a == QLatin1String("--version") || a == QLatin1String("-v") || a == QLatin1String("--help-all"))
            return true;
    return false;
}

QString table(const ServerTableModel& rows)
{
    const QList<int> shown = shownRows(rows);
    QVector<int> widths(ServerTableModel::ColumnCount);
    QVector<QStringList> lines;
    QStringList head;
    for (int c = 0; c < ServerTableModel::ColumnCount; ++c)   // the lock's heading is a picture in the window
        head << QString::fromUtf8(*ServerColumns[c].title ? ServerColumns[c].title : ServerColumns[c].word);
    lines << head;
    for (int r : shown) {
        QStringList line;
        for (int c = 0; c < ServerTableModel::ColumnCount; ++c)
            line << printable(cell(rows, r, c));
        lines << line;
    }
    // A width is known only once the whole column is, so the cells are gathered first and padded
    // in a second pass.
    for (const QStringList& line : std::as_const(lines))
        for (int c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], int(line[c].size()));
    QString out;
    for (const QStringList& line : std::as_const(lines)) {
        QString text;
        for (int c = 0; c < line.size(); ++c) {
            const bool right = ServerColumns[c].alignment & Qt::AlignRight;
            const QString padded = right ? line[c].rightJustified(widths[c]) : line[c].leftJustified(widths[c]);
            text += (c ? QStringLiteral("  ") : QString()) + padded;
        }
        // The padding after the last text is cut so lines carry no trailing blanks; a line of
        // blanks alone becomes an empty line.
        out += text.trimmed().isEmpty() ? QString() : text.remove(QRegularExpression(QStringLiteral("\\s+$")));
        out += QLatin1Char('\n');
    }
    return out;
}

QString csv(const ServerTableModel& rows)
{
    QStringList head;
    for (int c = 0; c < ServerTableModel::ColumnCount; ++c)
        head << csvField(QString::fromUtf8(ServerColumns[c].word));
    // Lines end in CRLF, the usual CSV line end, and the heading uses the columns' words, not the
    // titles the table prefers.
    QString out = head.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (int r : shownRows(rows)) {
        QStringList line;
        for (int c = 0; c < ServerTableModel::ColumnCount; ++c)
            line << csvField(cell(rows, r, c));
        out += line.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

QString lockName(int needPass)
{
    // needPass is a set of bits, so both may be set at once; that case is tested first, or it
    // would read as join alone.
    const bool join = needPass & StatusReply::Summary::PlayPassword;
    const bool spectate = needPass & StatusReply::Summary::SpectatorPassword;
    return join && spectate ? QStringLiteral("both")
        : join              ? QStringLiteral("join")
        : spectate          ? QStringLiteral("spectate")
                            : QStringLiteral("none");
}

// Every server gets the same keys, null where its answer would have said: a script reads one
// shape (the man page lists them).
QString json(const ServerTableModel& rows)
{
    QJsonArray servers;
    const QJsonValue null(QJsonValue::Null);
    for (int r : shownRows(rows)) {
        const ProbeResult& p = rows.row(r);
        const bool answered = p.state == ProbeResult::State::Answered;
        // A negative figure becomes null, so a script cannot take it for a time; 0 stays 0.
        const auto number = [&](int v) { return v >= 0 ? QJsonValue(v) : null; };
        // Fields that come from the status reply are null unless the server answered, so an empty
        // name from a live server differs from no answer.
        const auto known = [&](const QJsonValue& v) { return answered ? v : null; };
        const StatusReply::Summary& s = p.summary();
        const HopResult* h = rows.hopsFor(p.ip);
        const CountryLookup::Country* country = rows.countryOf(r);
        // A country code goes first; a country entry without a code gives LAN for a local address;
        // otherwise the code stays empty and is written as null.
        const QString code = country && !country->code.isEmpty() ? country->code
            : country && p.ip.isLocalNetwork()                   ? QStringLiteral("LAN")
                                                                 : QString();
        QJsonArray players;
        for (const StatusReply::Player& pl : p.reply().players)
            players.append(QJsonObject{{QStringLiteral("name"), pl.name},
                                       {QStringLiteral("frags"), pl.frags},
                                       {QStringLiteral("ping"), pl.ping}});
        QJsonObject settings;
        for (const auto& [key, value] : p.reply().settings)
            settings.insert(key, value);
        const QString problem = answered ? QString() : ServerTableModel::stateText(p);
        servers.append(QJsonObject{
            {QStringLiteral("address"), p.address()},
            {QStringLiteral("listedAs"), p.addressText},
            {QStringLiteral("state"), stateName(p.state)},
            {QStringLiteral("problem"), problem.isEmpty() ? null : QJsonValue(problem)},
            {QStringLiteral("favorite"), rows.isFavorite(r)},
            {QStringLiteral("pingMs"), number(p.gamePingMs)},
            {QStringLiteral("icmpMs"), number(p.icmpMs)},
            {QStringLiteral("jitterMs"), number(p.jitterMs)},
            {QStringLiteral("loss"), p.sent > 0 ? QJsonValue(p.loss()) : null},
            {QStringLiteral("hops"), h && h->state == HopResult::State::Counted ? QJsonValue(h->hops) : null},
            {QStringLiteral("country"), code.isEmpty() ? null : QJsonValue(code)},
            {QStringLiteral("name"), known(s.name)},
            {QStringLiteral("map"), known(s.map)},
            {QStringLiteral("game"), known(s.game)},
            {QStringLiteral("version"), known(s.version)},
            {QStringLiteral("protocol"), known(s.protocol)},
            {QStringLiteral("players"), known(s.players)},
            {QStringLiteral("maxPlayers"), known(s.maxPlayers)},
            {QStringLiteral("lock"), known(lockName(s.needPass))},
            {QStringLiteral("playerList"), known(players)},
            {QStringLiteral("settings"), known(settings)},
        });
    }
    // Names and settings went in as received: the JSON writer escapes control characters itself,
    // so printable() is not needed here.
    return QString::fromUtf8(QJsonDocument(servers).toJson(QJsonDocument::Indented));
}

namespace {
// What the command line asks for, read once; or the exit status it ends with at once (help,
// version, a usage error).
struct Request {
    BrowserSources sources;
    // Kept beside the sources because BrowserSources says only whether to ask masters, not which.
    QStringList masters;
    QString format;
    double timeoutS = 60;
};

std::variant<Request, int> read(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QCommandLineParser p;
    describe(p);
    const bool helpAll = arguments.contains(QLatin1String("--help-all"));   // Qt's own options: none here
    // parse() is used and not process(), which would print and end the program itself; here
    // errors, help and version come back as a status. A parse error goes before --help, so an
    // unknown option next to it still gives 2.
    if (!p.parse(arguments) && !helpAll)
        return usage(err, p.errorText());
    if (helpAll || p.isSet(QStringLiteral("help"))) {
        out << p.helpText();
        return 0;
    }
    if (p.isSet(QStringLiteral("version"))) {
        out << "zentrova " << ZENTROVA_VERSION << "\n";
        return 0;
    }
    if (!p.positionalArguments().isEmpty())
        return usage(err, QStringLiteral("Unknown argument: ") + p.positionalArguments().first());
    Request r;
    r.format = p.value(QStringLiteral("format"));
    if (r.format != QLatin1String("table") && r.format != QLatin1String("json") && r.format != QLatin1String("csv"))
        return usage(err, QStringLiteral("--format is table, json or csv, not ") + r.format);
    bool ok = false;
    // Fractions are taken, so 0.5 is half a second. The longest wait, 3600 seconds, is 3,600,000
    // ms, which fits the timer's int.
    r.timeoutS = p.value(QStringLiteral("timeout")).toDouble(&ok);
    if (!ok || r.timeoutS <= 0 || r.timeoutS > 3600)
        return usage(err, QStringLiteral("--timeout is a number of seconds above 0, at most 3600"));
    BrowserSources& src = r.sources;
    // Each switch is set from its option, which also replaces the defaults of BrowserSources,
    // where the list and the favourites start as true.
    src.useList = p.isSet(QStringLiteral("list"));
    src.listUrl = p.value(QStringLiteral("list")).trimmed();
    src.useFavorites = p.isSet(QStringLiteral("favorites"));
    src.useFile = p.isSet(QStringLiteral("list-file"));
    src.filePath = p.value(QStringLiteral("list-file"));
    src.useMasters = p.isSet(QStringLiteral("master"));
    src.useLan = p.isSet(QStringLiteral("lan"));
    // --query alone ends here with status 2: the command line has no default source.
    if (!src.useList && !src.useFavorites && !src.useFile && !src.useMasters && !src.useLan)
        return usage(err, QStringLiteral("Nothing to ask: give --list, --favorites, --list-file, --master or --lan."));
    // values() gathers every --master given, while value() above takes the last of a repeated
    // option.
    r.masters = p.values(QStringLiteral("master"));
    return r;
}

// One refresh until the statuses and the pings after them are in, or the timeout; the status
// line's last words on standard error (the progress too, on a terminal). Whether it timed out.
bool refreshOnce(RefreshSession& session, const Request& r, QTextStream& err, bool progress)
{
    QObject here;   // the connections below go with this frame
    // The lambdas hold references to locals of this function and the session outlives it, so a
    // connection left behind would write to variables that are gone.
    QObject::connect(&session, &RefreshSession::problem, &here, [&](const QString& text) {
        err << "zentrova: " << printable(text) << "\n";
        err.flush();
    });
    QString last;
    QObject::connect(&session, &RefreshSession::said, &here, [&](const QString& text) {
        last = text;
        // The carriage return and escape sequence clear the terminal line, so each progress text
        // takes the place of the one before. Without progress the text is only remembered for the
        // closing line.
        if (progress) {
            err << "\r\x1b[K" << printable(text);
            err.flush();
        }
    });
    QEventLoop loop;
    auto quitWhenDone = [&] {
        // Three signals lead here because the pings can outlast the statuses; the loop ends when
        // neither is running. The zero timer puts the quit off until the loop runs, since a quit()
        // before exec() would be lost.
        if (!session.busy() && !session.pinging())
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
    };
    QObject::connect(&session, &RefreshSession::refreshed, &loop, quitWhenDone);
    QObject::connect(&session, &RefreshSession::busyChanged, &loop, quitWhenDone);
    QObject::connect(session.engine(), &ProbeEngine::echoesFinished, &loop, quitWhenDone);
    QTimer limit;
    limit.setSingleShot(true);
    bool late = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        // The loop is left here without asking whether the session is idle, so the wait ends even
        // if stop() leaves something running.
        late = true;
        session.stop();
        loop.quit();
    });
    // Started before the refresh, so the time spent inside refresh() counts too.
    limit.start(int(r.timeoutS * 1000));
    session.refresh(r.sources);
    // A refresh already over when refresh() returns needs no loop.
    if (session.busy() || session.pinging())
        loop.exec();
    if (progress)
        err << "\r\x1b[K";
    err << printable(last) << (late ? QStringLiteral(" (gave up after the timeout)") : QString()) << "\n";
    err.flush();
    return late;
}
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err, bool progress)
{
    const std::variant<Request, int> read = QueryCommand::read(arguments, out, err);
    // get_if() gives null when the variant holds a Request. A status, 0 for help or version and 2
    // for a usage error, ends the run before a session is made.
    if (const int* status = std::get_if<int>(&read))
        return *status;
    const Request& r = std::get<Request>(read);
    RefreshSession session;
    // Has to come before settings() below, which would load the oversized file.
    if (const QString note = BrowserSourceFiles::setAsideOversizedSettings(); !note.isEmpty()) {
        err << "zentrova: " << note << "\n";
        err.flush();
    }
    // The browser's own probe settings, as its window keeps them.
    session.setSettings(ProbeSettings::read(BrowserSourceFiles::settings()));
    session.setMasters(r.masters);
    session.reloadFavorites();
    // Whether time ran out is not used: what came by then is printed all the same, and one
    // answered server is enough for exit status 0.
    refreshOnce(session, r, err, progress);
    const ServerTableModel& rows = *session.rows();
    out << (r.format == QLatin1String("json")      ? json(rows)
                : r.format == QLatin1String("csv") ? csv(rows)
                                                   : table(rows));
    out.flush();
    return session.engine()->answeredCount() > 0 ? 0 : 1;
}
}

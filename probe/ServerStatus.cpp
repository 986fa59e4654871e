#include "ServerStatus.h"
#include "Q2Query.h"
#include "frmServinfo.h"
#include "app/state/MainControls.h"
#include "app/state/ProgramState.h"
#include "app/state/Prompts.h"
#include "app/state/SortedList.h"
#include "net/DsSocket.h"
#include "net/ZentrovaMod.h"
#include <QLineEdit>
#include <QListWidget>

namespace ServerStatus {

QString playerLines(const QString& reply)
{
    const QString rest = reply.mid(10);
    const int lf = rest.indexOf(QLatin1Char('\n'));
    QString players = lf < 0 ? rest : rest.mid(lf + 1);
    players.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return players;
}

QString infoText(const QString& reply)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString rest = reply.mid(10);   // four 0xFF bytes, "print" and a line feed
    const int lf = rest.indexOf(QLatin1Char('\n'));
    const QString info = ZentrovaMod::CleanText(lf < 0 ? QString() : rest.left(lf + 1)) + QLatin1Char('\\');
    QString text = QStringLiteral("SERVER STATUS:") + crlf;
    int backslashes = 0;
    QString field;
    for (const QChar c : info) {
        if (c == QLatin1Char('\\')) {
            if (backslashes != 0) {
                if (backslashes % 2 == 1)
                    text += field;
                else
                    text += QLatin1Char('=') + field + crlf;
            }
            ++backslashes;
            field.clear();
        } else {
            field += c;
        }
    }
    text += crlf + QStringLiteral("PLAYER STATUS:") + crlf;
    text += playerLines(reply);
    return text;
}

QString launcherCaption(const QString& reply, const QString& caption)
{
    const QString body = reply.size() > 10 ? reply.mid(10) : QString();
    const int lf = body.indexOf(QLatin1Char('\n'));
    const QString info = ZentrovaMod::CleanText(lf < 0 ? QString() : body.left(lf + 1)) + QLatin1Char('\\');
    QString out = caption;
    int backslashes = 0;
    QString token;
    bool hostNameNext = false;
    for (const QChar c : info) {
        if (c != QLatin1Char('\\')) {
            token += c;
            continue;
        }
        if (backslashes != 0) {
            if (backslashes % 2 == 1) {
                hostNameNext = token.contains(QLatin1String("hostname"));
            } else if (hostNameNext) {
                if (!out.isEmpty() && out[0] >= QLatin1Char('0') && out[0] <= QLatin1Char('9'))
                    out = token;
                hostNameNext = false;
            }
        }
        ++backslashes;
        token.clear();
    }
    return out;
}

void showForSelection(ProgramState& state, MainControls& c)
{
    const int row = c.List1->currentRow();
    if (row < 0 || !c.List1->item(row)->isSelected()) {
        prompts().ok(c.window, QStringLiteral("Pick a server from the list first."));
        return;
    }
    if (state.QueryBusy)
        return;   // one exchange at a time on the shared query values
    const int index = ListBox::itemData(c.List1, row);
    if (index < 1 || index > state.ServerCount)
        return;
    const ServerRecord& r = state.ServerTable[index];
    c.txIPAddress->setText(ZentrovaMod::LongToAddr(r.address));
    if (!Q2Query::exchange(state, *c.dsSocket2, *c.Timer1, c.txIPAddress->text(), r.port, Q2Query::StatusStage))
        return;
    frmServinfo window(infoText(state.Text2), c.window);
    window.exec();
}

}

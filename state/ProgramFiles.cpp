/*
 * Builds the program's paths afresh at each call from the program's folder, the home folder and
 * Qt's standard locations; nothing here checks that a path exists. The lists for the help document
 * and the ping helper put the uninstalled places first and the installed one last.
 */
#include "ProgramFiles.h"
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace ProgramFiles {

QStringList helpDocumentPlaces()
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The bare name is a relative path, so it follows the process's current folder.
    return {HelpDocument, dir + QLatin1Char('/') + HelpDocument,
            dir + QStringLiteral("/../share/tarvenix/") + HelpDocument};
}

QString browserSettings()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tarvenix/browser.ini");
}

QString lastResults()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/tarvenix/last-refresh.json");
}

QStringList icmpHelperPlaces()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/zentrova-icmp-helper"),
            dir + QStringLiteral("/../libexec/tarvenix/zentrova-icmp-helper")};
}

QStringList gameHomeFolders()
{
    const QString home = QDir::homePath();
    return {home + QStringLiteral("/.yq2"),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/yq2"),
            home + QStringLiteral("/.q2pro")};
}
}

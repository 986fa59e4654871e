#pragma once
#include <QString>
#include <QtGlobal>

// Shared procedures of the program. Texts are single-byte: each character is one byte 0-255.
namespace ZentrovaMod {
bool FileExists(const QString& path, qint16 attributeMask = 0);
qint32 AddrToLong(const QString& dotted);
QString LongToAddr(qint32 value);
QString UrlHost(const QString& url);
QString UrlPath(const QString& url);
QString CleanText(const QString& text);
QString ListField(const QString& line, int n);

// The leading decimal number of a text (spaces first, optional sign, digits, optional
// fraction), 0 when there is none: how the program reads numbers typed into its boxes.
double LeadingNumber(const QString& text);
// Removes spaces (only spaces) from both ends.
QString TrimSpaces(const QString& text);
}

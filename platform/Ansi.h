#pragma once
// Windows-1252 bytes on the wire and in files; QString inside the programs.
#include <QByteArray>
#include <QString>

namespace corvane {

QString FromAnsi(const QByteArray &bytes);
QString FromAnsi(const char *data, qsizetype len);
// Characters outside Windows-1252 become '?'.
QByteArray ToAnsi(const QString &text);

}  // namespace corvane

#pragma once
// Text helpers of the drivers windows.
#include <QString>
#include <QStringList>

namespace corvane::manager {

// printf-like filling of "%s" and "%d" in order (texts of the tables use C formats).
QString Formatta(const QString &formato, const QStringList &valori);

}  // namespace corvane::manager

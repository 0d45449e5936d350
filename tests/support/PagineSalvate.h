#pragma once
// Page texts of a prepared report kept in a text file, to compare a print with the pages it
// printed before: each page starts with a line "--- N", then one line per text in drawing order
// (a line break inside a text written as "\n").
#include "platform/report/ReportPages.h"

#include <QFile>
#include <QList>
#include <QStringList>

namespace corvane::test {

inline QList<QStringList> PagesOf(const report::PreparedReport &r) {
    QList<QStringList> pages;
    for (int p = 0; p < r.PageCount(); ++p) pages << r.PageTexts(p);
    return pages;
}

inline QString PagesText(const QList<QStringList> &pages) {
    QString s;
    for (int p = 0; p < pages.size(); ++p) {
        s += QStringLiteral("--- %1\n").arg(p + 1);
        for (QString t : pages[p]) s += t.replace(QLatin1Char('\n'), QLatin1String("\\n")) + QLatin1Char('\n');
    }
    return s;
}

// The pages kept in `path`; empty when the file does not read.
inline QList<QStringList> ReadPages(const QString &path) {
    QFile f(path);
    QList<QStringList> pages;
    if (!f.open(QIODevice::ReadOnly)) return pages;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // after the last line break
    for (QString line : lines) {
        if (line.startsWith(QLatin1String("--- "))) pages << QStringList();
        else if (!pages.isEmpty()) pages.last() << line.replace(QLatin1String("\\n"), QLatin1String("\n"));
    }
    return pages;
}

}  // namespace corvane::test

/*
 * Runs the poppler command-line tools as child processes and picks values out of their text
 * output. The readers go through runTool without asking for its ok flag, so to their callers a
 * tool that fails looks like a PDF with no text, fonts or pages.
 */
#include "tests/support/pdftools.h"

#include <QProcess>

namespace corvane::test {

QString runTool(const QString &program, const QStringList &args, bool *ok) {
    QProcess p;
    p.start(program, args);
    const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok) *ok = done;
    return done ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

QString pdfText(const QString &pdf) { return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }

QString pdfInfo(const QString &pdf, const QString &key) {
    const QString out = runTool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char(':'))) return line.mid(key.size() + 1).trimmed();
    }
    return QString();
}

int pdfPages(const QString &pdf) { return pdfInfo(pdf, QStringLiteral("Pages")).toInt(); }

QStringList pdfFonts(const QString &pdf) {
    QStringList lines = runTool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Skips the column titles and the row of dashes; a shorter list, as after a failed run, gives
    // an empty result.
    return lines.mid(2);
}

}  // namespace corvane::test

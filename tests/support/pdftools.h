#pragma once
// Reading PDF files back with poppler-utils.
#include <QString>
#include <QStringList>

namespace corvane::test {

// Runs a poppler tool; its standard output, or "" with `ok` false when it failed.
QString runTool(const QString &program, const QStringList &args, bool *ok = nullptr);
// pdftotext -layout of the whole file (pages separated by form feeds).
QString pdfText(const QString &pdf);
// Value of a pdfinfo line ("Title", "Author", "Subject", "Pages").
QString pdfInfo(const QString &pdf, const QString &key);
int pdfPages(const QString &pdf);
// Rows of pdffonts after its header.
QStringList pdfFonts(const QString &pdf);

}  // namespace corvane::test

/*
 * Turns a prepared report into PDF bytes and writes them to a file. RenderPdf lets Qt produce the
 * pages through DrawPage, then AddPdfInfo appends a further document information object to the
 * finished bytes. The appended part is an incremental update: the bytes before it stay as they
 * are, so the offsets in the old cross-reference table remain valid.
 */
#include "platform/report/ReportExpr.h"
#include "platform/report/ReportOutput.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace corvane::report {

namespace {

// Writes UTF-16 code units in hex after a byte order mark, so brackets and accents need no
// escaping: "A" becomes <FEFF0041>.
QByteArray PdfText(const QString &s) {
    QByteArray out("<FEFF");
    for (const QChar c : s) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// The report stores its paper as turned, while Qt wants the upright size plus an orientation: 297
// x 210 is handed over as 210 x 297. ExactMatch keeps a custom size from snapping to a similar
// standard one.
QPageSize PortraitSize(const PreparedReport &r) {
    QSizeF s = r.paper;
    if (s.width() > s.height()) s.transpose();
    return QPageSize(s, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

// Needs a classic trailer; a file without one raises ReportError.
QByteArray AddPdfInfo(const QByteArray &pdf, const PdfInfo &info) {
    const int sx = pdf.lastIndexOf("startxref");
    const int tr = pdf.lastIndexOf("trailer", sx);
    if (sx < 0 || tr < 0) throw ReportError(QStringLiteral("PDF without a cross-reference table"));
    static const QRegularExpression num(QStringLiteral("startxref\\s+(\\d+)"));
    const auto m = num.match(QString::fromLatin1(pdf.mid(sx, 40)));
    if (!m.hasMatch()) throw ReportError(QStringLiteral("PDF cross-reference offset not found"));
    const QString trailer = QString::fromLatin1(pdf.mid(tr, sx - tr));
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    static const QRegularExpression id(QStringLiteral("/ID\\s*(\\[[^\\]]*\\])"));
    const auto ms = size.match(trailer);
    const auto mr = root.match(trailer);
    if (!ms.hasMatch() || !mr.hasMatch()) throw ReportError(QStringLiteral("PDF trailer not understood"));
    // /Size is one above the highest object number in use, so it is the next free number: with
    // /Size 12 the new object is 12 and the new /Size 13.
    const int obj = ms.captured(1).toInt();

    QByteArray out = pdf;
    if (!out.endsWith('\n')) out += '\n';
    // Offsets count from the start of the file, so each is taken just before its part is appended.
    const qint64 objPos = out.size();
    out += QByteArray::number(obj) + " 0 obj\n<<\n/Title " + PdfText(info.title) + "\n/Author " + PdfText(info.author) +
           "\n/Subject " + PdfText(info.subject) + "\n/Creator " + PdfText(info.creator) + "\n/Producer " +
           PdfText(info.creator) + "\n/CreationDate (D:" +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)\n>>\nendobj\n";
    const qint64 xrefPos = out.size();
    // The format demands entries of exactly 20 bytes, hence the padded numbers and the blank
    // before the line feed.
    out += "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(obj) + " 1\n" +
           QByteArray::number(objPos).rightJustified(10, '0') + " 00000 n \n";
    // /Prev links back to the old table, where a reader finds the other objects; /Root has to be
    // repeated because the newest trailer is read first.
    out += "trailer\n<<\n/Size " + QByteArray::number(obj + 1) + "\n/Root " + mr.captured(1).toLatin1() + "\n/Info " +
           QByteArray::number(obj) + " 0 R\n/Prev " + m.captured(1).toLatin1() + '\n';
    const auto mi = id.match(trailer);
    if (mi.hasMatch()) out += "/ID " + mi.captured(1).toLatin1() + '\n';
    out += ">>\nstartxref\n" + QByteArray::number(xrefPos) + "\n%%EOF\n";
    return out;
}

// An empty page list means the whole report. An index outside the report leaves a blank page, as
// DrawPage then draws nothing.
QByteArray RenderPdf(const PreparedReport &report, const PdfInfo &info, const std::vector<int> &pagesIn) {
    std::vector<int> pages = pagesIn;
    if (pages.empty())
        for (int i = 0; i < report.PageCount(); ++i) pages.push_back(i);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        QPdfWriter w(&buf);
        w.setResolution(1200);
        w.setTitle(info.title);
        w.setCreator(info.creator);
        w.setPageSize(PortraitSize(report));
        w.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // Item positions already count from the paper's edge, so a margin here would shift them
        // twice.
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (!p.begin(&w)) throw ReportError(QStringLiteral("PDF writer did not start"));
        bool first = true;
        for (const int i : pages) {
            // Starting the painter opens the first page, so a new one is needed only from the
            // second on.
            if (!first) w.newPage();
            first = false;
            report.DrawPage(p, i);
        }
        p.end();
    }
    return AddPdfInfo(buf.data(), info);
}

void ExportPdf(const PreparedReport &report, const QString &path, const PdfInfo &info, const std::vector<int> &pages) {
    // The document is complete in memory before writing starts, so a failed rendering never
    // reaches the file.
    WriteOutputFile(path, RenderPdf(report, info, pages), OutputKind::Pdf);
}

}  // namespace corvane::report

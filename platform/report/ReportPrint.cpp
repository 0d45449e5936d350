/*
 * Prints chosen pages of a prepared report on an installed printer or, where the registry maps the
 * printer's name to a file, into a PDF at that path. PrintReport settles the name, picks the
 * output, sets up the paper, then draws page by page with one painter. The mapped names come first
 * in PrinterNames and are looked up before the installed ones, so a mapping wins over a real
 * printer of the same name.
 */
#include "platform/Registry.h"
#include "platform/report/ReportExpr.h"
#include "platform/report/ReportOutput.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace corvane::report {

namespace {

// One value per mapped printer: the value's name is the printer, its text the output file.
RegKey MapKey() { return RegKey::Sub(CurrentProfile().key + QStringLiteral("/StampantiFile")); }

void SetupPage(QPrinter &printer, const PreparedReport &report) {
    QSizeF s = report.paper;
    // The size is given upright and the turn left to the orientation: 297 x 210 becomes 210 x 297
    // plus Landscape. Passing the wide size as well would turn the sheet twice.
    if (s.width() > s.height()) s.transpose();
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(s, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

// An empty result means no mapping, and PrintReport then needs an installed printer.
QString MappedPrinterFile(const QString &printer) {
    if (printer.isEmpty()) return QString();
    const RegKey k = MapKey();
    for (const QString &n : k.ValueNames())
        if (n == printer) return k.ReadString(n);
    return QString();
}

QString DefaultPrinterName() {
    const QString set = RegKey::Program().ReadString(QStringLiteral("StampanteDefault"));
    if (!set.isEmpty()) return set;
    return QPrinterInfo::defaultPrinterName();
}

QStringList PrinterNames() {
    QStringList names = MapKey().ValueNames();
    for (const QString &n : QPrinterInfo::availablePrinterNames())
        if (!names.contains(n)) names << n;
    return names;
}

void PrintReport(const PreparedReport &report, const PrintJob &job) {
    QString name = job.printer;
    if (name.isEmpty()) name = DefaultPrinterName();
    if (name.isEmpty()) throw PrinterMissing(QString());
    QPrinter printer(QPrinter::HighResolution);
    const QString file = MappedPrinterFile(name);
    if (!file.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    } else {
        if (!QPrinterInfo::availablePrinterNames().contains(name))
            throw PrinterMissing(name);
        printer.setPrinterName(name);
    }
    printer.setDocName(job.docName);
    SetupPage(printer, report);
    const std::vector<int> pages = ParsePageList(job.pages, report.PageCount());
    if (pages.empty()) throw ReportError(QStringLiteral("No page to print"));
    const int copies = std::max(1, job.copies);
    printer.setCopyCount(copies);
    int passes = 1;
    // Without copies from the driver the pages are drawn again as whole sets: pages 0 and 1 in 2
    // copies come out 0, 1, 0, 1.
    if (!printer.supportsMultipleCopies() || printer.copyCount() != copies) {
        printer.setCopyCount(1);
        passes = copies;
    }
    QPainter p;
    if (!p.begin(&printer)) throw ReportError(QStringLiteral("Printer \"%1\" cannot print").arg(name));
    bool first = true;
    for (int c = 0; c < passes; ++c) {
        for (const int i : pages) {
            // begin() has already opened the first sheet, so newPage() is called only between
            // pages; calling it at once would leave a blank sheet in front.
            if (!first && !printer.newPage()) {
                p.end();
                throw ReportError(QStringLiteral("Printer \"%1\" failed").arg(name));
            }
            first = false;
            report.DrawPage(p, i);
        }
    }
    p.end();
    if (printer.printerState() == QPrinter::Error) throw ReportError(QStringLiteral("Printer \"%1\" failed").arg(name));
}

}  // namespace corvane::report

#pragma once
// Output of a prepared report: PDF files, printers (by name, or mapped to a PDF file by
// the program's settings) and the print preview.
#include "platform/report/ReportExpr.h"
#include "platform/report/ReportPages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace corvane::report {

struct PdfInfo {
    QString title;
    QString author;
    QString subject;
    QString creator;
};

// What an output file holds, for the message of a file that cannot be written.
enum class OutputKind { Pdf, Html, Picture, Prepared };
// An output file that could not be written: the whole message (what, which file, why) in
// the active language.
class FileNotWritten : public ReportError {
public:
    using ReportError::ReportError;
};
// Writes `data` beside `path` and renames it when complete: a failure leaves an earlier file
// as it was. Throws FileNotWritten.
void WriteOutputFile(const QString &path, const QByteArray &data, OutputKind kind);

// The PDF of the pages (all when `pages` is empty), with `info` in its information
// dictionary. Throws ReportError.
QByteArray RenderPdf(const PreparedReport &report, const PdfInfo &info, const std::vector<int> &pages = {});
// Writes the PDF through WriteOutputFile. Throws FileNotWritten, or ReportError.
void ExportPdf(const PreparedReport &report, const QString &path, const PdfInfo &info,
               const std::vector<int> &pages = {});
// Appends an incremental update with a new information dictionary (title, author,
// subject, creator) to a PDF that has a classic cross-reference table.
QByteArray AddPdfInfo(const QByteArray &pdf, const PdfInfo &info);

// One HTML file with every page, its pictures as PNG files in the folder "<name>_files"
// beside it. Throws FileNotWritten.
void ExportHtml(const PreparedReport &report, const QString &path);
// One PNG picture per page at `dpi`: "<name>_1.png", "<name>_2.png", ... beside `path`
// ("<name>.png"). Returns the files written. Throws FileNotWritten.
QStringList ExportPictures(const PreparedReport &report, const QString &path, double dpi = 150);

// A prepared report in a file of its own that opens again without the data it was made of.
void SavePrepared(const PreparedReport &report, const QString &path);
// Throws ReportError when the file is missing, unreadable or not a prepared report.
PreparedReport LoadPrepared(const QString &path);

struct PrintJob {
    QString printer;  // empty: the default printer
    int copies = 1;   // below 1 counts as 1
    QString pages;    // page list ("1,3 5-12"); empty: all
    QString docName;  // document name in the spooler
};

// No printer to print on: none named and no default one (`printer` empty), or the named
// printer is neither mapped nor known to the system.
class PrinterMissing : public ReportError {
public:
    explicit PrinterMissing(const QString &printer)
        : ReportError(printer.isEmpty() ? QStringLiteral("No printer available")
                                        : QStringLiteral("Printer \"%1\" not found").arg(printer)),
          printer_(printer) {}
    const QString &printer() const { return printer_; }

private:
    QString printer_;
};

// Prints without a dialog; the pages are drawn `copies` times when the printer makes no
// copies itself. Throws PrinterMissing, or ReportError when there is nothing to print.
void PrintReport(const PreparedReport &report, const PrintJob &job);

// Printers mapped to PDF files: the group "StampantiFile" of the program's settings key,
// one value per printer name holding the file path. "StampanteDefault" of the program key
// names the printer used for an empty name (else the system's default).
QString MappedPrinterFile(const QString &printer);
QString DefaultPrinterName();
// Mapped printers, then the system's printers.
QStringList PrinterNames();

// What the preview's commands work with besides the pages.
struct PreviewOptions {
    PrintJob job;            // its print command
    QString quickPdf;        // file of its quick export (empty: asked at the first quick export)
    QString folder;          // where the save dialogs start when nothing else tells
    QString note;            // the status line when the window opens
    PdfInfo pdfInfo;         // of its PDF exports
    // Prepares the report again on another paper (page setup); empty: the items are moved
    // on the new paper as they are.
    std::function<PreparedReport(const PageSetup &)> prepare;
};

class PreviewWindow;

// Modal preview window (ReportPreview.h). A handler installed for tests replaces the
// window; a window handler receives the window in place of running it.
void PreviewReport(const PreparedReport &report, QWidget *parent = nullptr, const PreviewOptions &options = {});
void SetPreviewHandler(std::function<void(const PreparedReport &)> handler);
void SetPreviewWindowHandler(std::function<void(PreviewWindow &)> handler);

}  // namespace corvane::report

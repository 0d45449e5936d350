// ".ods": a zip as it is; any other input is the XML of content.xml, put into a zip here so
// that changes of the XML reach the reader past the archive's checksums.
#include "tests/fuzz/Fuzz.h"
#include "tests/support/FogliDiProva.h"

using namespace corvane;

namespace {

// Content of the archive's mimetype member, by which an OpenDocument file tells what it is.
const QByteArray kTipo = "application/vnd.oasis.opendocument.spreadsheet";

// Wraps table markup in the smallest document around it. The three namespaces are declared here
// because the seeds use the prefixes office, table and text without declaring them.
QByteArray Contenuto(const QByteArray &tabelle) {
    return "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
           tabelle + "</office:spreadsheet></office:body></office:document-content>";
}

// The mimetype member goes first, as the OpenDocument package format wants it.
QByteArray Archivio(const QByteArray &contenuto) {
    return test::Zip({{QStringLiteral("mimetype"), kTipo}, {QStringLiteral("content.xml"), contenuto}}, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
    const QByteArray dati = fuzz::Dati(d, n);
    Cartella c;
    ErroreFoglio e;
    // The four bytes are the signature of a zip's first local header. An input that has them goes
    // to the reader unchanged, even if the rest is broken; an empty input becomes an archive with
    // an empty content.xml.
    LeggiOds(dati.startsWith("PK\x03\x04") ? dati : Archivio(dati), c, e, fuzz::Limiti());
    return 0;
}

QList<QByteArray> corvane::fuzz::Semi() {
    // The first row holds 8 cells though 3 columns are declared: one text, two repeated empty ones
    // and five typed values. The last row stands for 1048000 x 1024 empty cells, over a billion,
    // so it tries how the reader deals with repeats it cannot afford to expand.
    const QByteArray iscritti =
        "<table:table table:name=\"Iscritti\"><table:table-column table:number-columns-repeated=\"3\"/>"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Rossi</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"2\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"27.095\"><text:p>27,095</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.5\"><text:p>50%</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>VERO</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-05-01T13:45:30\"><text:p>1/5</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT13H45M30S\"><text:p>13.45</text:p></table:table-cell>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\">"
        "<text:p>a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d</text:p><text:p>e</text:p></table:table-cell>"
        "<table:covered-table-cell/><table:table-cell><office:annotation><text:p>nota</text:p></office:annotation>"
        "<text:p><text:span>Nicolò</text:span></text:p></table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell table:number-columns-repeated=\"1024\"/>"
        "</table:table-row></table:table>";
    // Here the first filled row comes after three empty ones, and the number is written with an
    // exponent, 1e3, beside a differently formatted text.
    const QByteArray altro =
        "<table:table table:name=\"Altro\"><table:table-row table:number-rows-repeated=\"3\"><table:table-cell/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"currency\" office:value=\"1e3\"><text:p>1.000 €</text:p>"
        "</table:table-cell></table:table-row></table:table>";
    // The first three seeds are bare XML, which the target zips itself, so a mutation changes
    // markup and not compressed or checksummed bytes.
    return {Contenuto(iscritti), Contenuto(iscritti + altro), Contenuto(altro), Archivio(Contenuto(iscritti + altro)),
            test::Ods("<table:table-row><table:table-cell><text:p>Rossi</text:p></table:table-cell></table:table-row>")};
}

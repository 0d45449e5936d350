// ".xlsx": a zip as it is; any other input is the XML of the members, separated by NUL bytes
// (the sheet, the shared strings, the styles, the workbook, its relations; a member not given
// is a sound one), put into a zip here so that changes of the XML reach the reader past the
// archive's checksums.
#include "tests/fuzz/Fuzz.h"
#include "tests/support/FogliDiProva.h"

using namespace corvane;

namespace {

// Default namespace of the sheet, shared strings, styles and workbook parts; the relations part
// has another one.
const QByteArray kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// The order is a contract: entry i names the member at position i in Predefiniti and in the
// NUL-separated input. Reordering one without the others would put XML under the wrong name.
const char *const kNomi[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                             "xl/_rels/workbook.xml.rels"};

QByteArray XmlFoglio(const QByteArray &righe) {
    return "<?xml version=\"1.0\"?><worksheet " + kNs + "><sheetData>" + righe + "</sheetData></worksheet>";
}

// The members fit together: the sheet's first cell takes shared string 0, "Rossi", and the
// workbook's rId1 leads through the relations to sheet1.xml. An input that gives just a sheet
// therefore still makes a workbook that can be followed from end to end.
QList<QByteArray> Predefiniti() {
    return {
        XmlFoglio("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>Mario</t></is></c></row>"),
        "<?xml version=\"1.0\"?><sst " + kNs + " count=\"2\" uniqueCount=\"2\"><si><t>Rossi</t></si>"
        "<si><r><t>Nico</t></r><r><rPr><b/></rPr><t>lò</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si></sst>",
        "<?xml version=\"1.0\"?><styleSheet " + kNs + "><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
        "</numFmts><cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"22\"/><xf numFmtId=\"21\"/></cellXfs>"
        "</styleSheet>",
        "<?xml version=\"1.0\"?><workbook " + kNs + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<workbookPr date1904=\"0\"/><sheets><sheet name=\"Iscritti\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>",
    };
}

// Needs at least five members, since it indexes without a check; the target pads its list before
// the call.
QByteArray Archivio(const QList<QByteArray> &membri) {
    QList<QPair<QString, QByteArray>> m;
    for (int i = 0; i < 5; ++i) m << qMakePair(QString::fromLatin1(kNomi[i]), membri[i]);
    return test::Zip(m, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
    const QByteArray dati = fuzz::Dati(d, n);
    QByteArray zip = dati;
    if (!dati.startsWith("PK\x03\x04")) {
        // Built at the first input that needs it and kept, since the defaults do not change
        // between inputs.
        static const QList<QByteArray> predefiniti = Predefiniti();
        // Without a NUL the whole input is the sheet. Two NULs in a row give an empty member,
        // which stays empty: defaults stand in just for members missing at the end.
        QList<QByteArray> membri = dati.split('\0');
        while (membri.size() > 5) membri.removeLast();
        // With two NULs in the input there are three members, so i runs over 3 and 4 and adds the
        // default workbook and relations.
        for (qsizetype i = membri.size(); i < 5; ++i) membri << predefiniti[i];
        zip = Archivio(membri);
    }
    Cartella c;
    ErroreFoglio e;
    LeggiXlsx(zip, c, e, fuzz::Limiti());
    return 0;
}

QList<QByteArray> corvane::fuzz::Semi() {
    const QList<QByteArray> p = Predefiniti();
    // Serial 45413 is 1 May 2024 in the 1900 date system, and the fraction .57326 is 13:45:30, the
    // same moment as the text in H1. The second row has no row number and asks for shared string 7
    // where two exist; BL5 is column 2 x 26 + 12 = 64, far from the others.
    const QByteArray celle =
        "<row r=\"1\" spans=\"1:9\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>45413</v></c>"
        "<c r=\"C1\" s=\"2\"><v>45413.573263888888</v></c><c r=\"D1\" s=\"3\"><v>0.5</v></c><c r=\"E1\" t=\"b\"><v>1</v></c>"
        "<c r=\"F1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"G1\" t=\"str\"><f>A1&amp;\"x\"</f><v>Rossix</v></c>"
        "<c r=\"H1\" t=\"d\"><v>2024-05-01T13:45:30</v></c><c r=\"I1\"><v>27.095</v></c></row>"
        "<row><c/><c s=\"1\"/><c t=\"s\"><v>7</v></c><c><v>NaN</v></c><c r=\"E2\" t=\"inlineStr\"><is><r><t>a</t></r><t>b</t></is></c></row>"
        "<row r=\"5\"><c r=\"BL5\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x </t></is></c></row>";
    QList<QByteArray> s;
    // the members as text: the sheet alone, then with the others changed
    s << XmlFoglio(celle);
    // The separators are added as single characters, because a NUL inside a string literal would
    // end the text there. This workbook counts dates from 1904 and has two sheets on the same
    // relation; the fifth member is left to the default.
    s << XmlFoglio(celle) + '\0' + p[1] + '\0' + p[2] + '\0' +
             "<workbook " + kNs + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<workbookPr date1904=\"1\"/><sheets><sheet name=\"Iscritti\" sheetId=\"1\" r:id=\"rId1\"/>"
             "<sheet name=\"Bis\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>";
    // A style list without counts, whose second entry names no number format.
    s << p[0] + '\0' + p[1] + '\0' + "<styleSheet " + kNs + "><cellXfs><xf numFmtId=\"14\"/><xf/></cellXfs></styleSheet>";
    // whole archives
    s << Archivio(p);
    // The same cells with other styles: s="1" now leads to format 165, a date pattern with a
    // locale prefix.
    s << test::Xlsx(celle, "<numFmts><numFmt numFmtId=\"165\" formatCode=\"[$-410]d mmmm yyyy\"/></numFmts>"
                           "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"165\"/><xf numFmtId=\"22\"/><xf numFmtId=\"20\"/></cellXfs>");
    return s;
}

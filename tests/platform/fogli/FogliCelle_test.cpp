// Spreadsheet readers cell for cell on small files made here: cells without references,
// values stored with formulas, workbooks freexl opens without a handle, styled empty cells
// past the limits, and the same texts for dates, booleans and errors in every kind of file.
#include "platform/fogli/Biff.h"
#include "platform/fogli/Fogli.h"
#include "tests/support/FogliDiProva.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <limits>
#include <freexl.h>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

QList<QStringList> Celle(const QByteArray &dati, ErroreFoglio &err, int foglio = 0) {
    Cartella c;
    if (!LeggiCartellaDati(dati, c, err) || c.fogli.size() <= foglio) return {{QStringLiteral("<refused: %1>").arg(err.testo)}};
    return c.fogli[foglio].righe;
}

QList<QStringList> Celle(const QByteArray &dati) {
    ErroreFoglio err;
    return Celle(dati, err);
}

QByteArray T(const char *r, const char *testo) {
    return QByteArray("<c") + (r ? QByteArray(" r=\"") + r + "\"" : QByteArray()) + " t=\"inlineStr\"><is><t>" + testo + "</t></is></c>";
}

std::string Mostra(const QList<QStringList> &righe) {
    std::string s;
    for (const QStringList &r : righe) s += "[" + r.join(QStringLiteral("|")).toStdString() + "]";
    return s;
}

}  // namespace

TEST(FogliXlsx, CellWithoutReferenceIsTheColumnAfterThePreviousCellOfItsRow) {
    struct Caso {
        const char *nome;
        QByteArray xml;
        QList<QStringList> attese;
    } casi[] = {
        {"no references, an empty cell between",
         "<row>" + T(nullptr, "Rossi") + "<c/>" + T(nullptr, "Touring") + "</row>",
         {{"Rossi", "", "Touring"}}},
        {"empty styled cells are not stored but count",
         "<row r=\"1\">" + T(nullptr, "a") + "<c s=\"0\"/><c s=\"0\"></c>" + T(nullptr, "d") + "<c><v>27095</v></c></row>",
         {{"a", "", "", "d", "27095"}}},
        {"after a referenced cell", "<row r=\"2\">" + T("C2", "c") + T(nullptr, "d") + "<c/>" + T(nullptr, "f") + "</row>",
         {{}, {"", "", "c", "d", "", "f"}}},
        {"a reference goes back; the next follows it",
         "<row>" + T("E1", "e") + T("B1", "b") + T(nullptr, "c") + "</row>",
         {{"", "b", "c", "", "e"}}},
        {"each row starts at column A",
         "<row>" + T(nullptr, "x") + T(nullptr, "y") + "</row><row><c/>" + T(nullptr, "z") + "</row>",
         {{"x", "y"}, {"", "z"}}},
    };
    for (const Caso &c : casi) {
        const QList<QStringList> lette = Celle(Xlsx(c.xml));
        EXPECT_EQ(lette, c.attese) << c.nome << ": " << Mostra(lette);
    }
}

namespace {

// One cell of a test workbook: its records and the text the reader must give.
struct CellaXls {
    int riga, colonna;
    QByteArray record;
    QString attesa;
};

QList<QStringList> Griglia(const QList<CellaXls> &celle) {
    QList<QStringList> g;
    for (const CellaXls &c : celle) {
        if (c.attesa.isEmpty()) continue;
        while (g.size() <= c.riga) g << QStringList();
        while (g[c.riga].size() <= c.colonna) g[c.riga] << QString();
        g[c.riga][c.colonna] = c.attesa;
    }
    return g;
}

}  // namespace

TEST(FogliXls, FormulaCellsGiveTheValueStoredWithThem) {
    LibroXls l;
    l.formati = {{164, "dd/mm/yyyy"}};
    l.xf = {164, 22, 21};  // styles 16 (a custom date), 17 (date and time), 18 (time)
    l.sst = {"Cognome", "Nome"};
    using L = LibroXls;
    const QList<CellaXls> celle = {
        {0, 0, l.Sst(0, 0, 0), "Cognome"},
        {0, 1, l.Sst(0, 1, 1), "Nome"},
        {1, 0, l.Formula(1, 0, L::ValSpeciale(0)) + l.Stringa("Rossi"), "Rossi"},
        {1, 1, l.Formula(1, 1, L::ValSpeciale(0)) + l.StringaSpezzata(QStringLiteral("Nicolò"), 4), QStringLiteral("Nicolò")},
        {1, 2, l.Formula(1, 2, L::ValNumero(27.095)), "27.095"},
        {1, 3, l.Formula(1, 3, L::ValNumero(1234567)), "1234567"},
        {1, 4, l.Formula(1, 4, L::ValSpeciale(1, 1)), "TRUE"},
        {1, 5, l.Formula(1, 5, L::ValSpeciale(1, 0)), "FALSE"},
        {1, 6, l.Formula(1, 6, L::ValSpeciale(2, 0x07)), "#DIV/0!"},
        {1, 7, l.Formula(1, 7, L::ValSpeciale(2, 0x2A)), "#N/A"},
        {1, 8, l.Formula(1, 8, L::ValSpeciale(3)), ""},
        {1, 9, l.Formula(1, 9, L::ValNumero(45413), 16), "2024-05-01"},
        {1, 10, l.Formula(1, 10, L::ValNumero(45413.5729166667), 17), "2024-05-01 13:45:00"},
        {1, 11, l.Formula(1, 11, L::ValNumero(0.5), 18), "12:00:00"},
        // a shared formula record comes between the formula and its text
        {1, 12, l.Formula(1, 12, L::ValSpeciale(0)) + L::Rec(0x04BC, QByteArray(10, '\0')) + l.Stringa("dopo"), "dopo"},
        // a text formula followed by an empty text, then a plain cell
        {1, 13, l.Formula(1, 13, L::ValSpeciale(0)) + l.Stringa(""), ""},
        {1, 14, l.Numero(1, 14, 3.5), "3.5"},
        // not formulas: booleans and errors as their texts, NaN as the error it is
        {2, 0, l.BoolErr(2, 0, 1, false), "TRUE"},
        {2, 1, l.BoolErr(2, 1, 0x0F, true), "#VALUE!"},
        {2, 2, l.Numero(2, 2, std::numeric_limits<double>::quiet_NaN()), "#NUM!"},
        {2, 3, l.Numero(2, 3, 45413, 16), "2024-05-01"},
    };
    const QList<QStringList> attese = Griglia(celle);
    // a small workbook lives in the container's mini stream, a larger one in sectors of its own
    for (int riempi : {0, 400}) {
        LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
        for (const CellaXls &c : celle) f.celle += c.record;
        f.righe = 3;
        f.colonne = 15;
        for (int i = 0; i < riempi; ++i) f.celle += l.Vuota(3 + i, 0);
        f.righe += riempi;
        const QByteArray file = l.File();
        l.fogli.clear();
        ErroreFoglio err;
        const QList<QStringList> lette = Celle(file, err);
        ASSERT_EQ(lette.size(), attese.size()) << riempi << ": " << Mostra(lette);
        for (int r = 0; r < attese.size(); ++r)
            for (int c = 0; c < qMax(attese[r].size(), lette[r].size()); ++c)
                EXPECT_EQ(lette[r].value(c).toStdString(), attese[r].value(c).toStdString()) << riempi << " cell " << r << ":" << c;
    }
}

// freexl opens a readable workbook whose DIMENSIONS record is smaller than its cells (as some
// writers leave it), or one with a damaged cell, with success and no handle: the first is read
// all the same, in BIFF8 and in BIFF5 (Excel 5.0/95), the second refused as damaged; with
// correct dimensions the same cells come through.
TEST(FogliXls, WorkbookOpenedWithoutAHandleIsRead) {
    QTemporaryDir dir;
    auto senzaManico = [&](const QByteArray &d) {
        const QString p = dir.filePath(QStringLiteral("prova.xls"));
        QFile out(p);
        out.open(QIODevice::WriteOnly);
        out.write(d);
        out.close();
        const void *h = reinterpret_cast<const void *>(1);
        const int rc = freexl_open(p.toLocal8Bit().constData(), &h);
        if (rc == FREEXL_OK && h) freexl_close(h);
        return rc == FREEXL_OK && h == nullptr;
    };
    struct Caso {
        const char *nome;
        int versione;
        bool dimensioniGiuste, nan, sstFuori, senzaManico;
    } casi[] = {
        {"BIFF8, dimensions too small", 8, false, false, false, true},
        {"BIFF5, dimensions too small", 5, false, false, false, true},
        // one damaged cell: the file is refused
        {"BIFF8, a text outside the shared list", 8, true, false, true, true},
        {"BIFF8 through freexl", 8, true, false, false, false},
        {"BIFF8 with a NaN number through freexl", 8, true, true, false, false},
        {"BIFF5 through freexl", 5, true, false, false, false},
    };
    for (const Caso &k : casi) {
        LibroXls l(k.versione);
        l.formati = {{164, "dd/mm/yyyy"}};
        l.xf = {164};
        using L = LibroXls;
        QList<CellaXls> celle = {
            {0, 0, l.Etichetta(0, 0, "Cognome"), "Cognome"},
            {0, 1, l.Etichetta(0, 1, "Nome"), "Nome"},
            {0, 2, l.Etichetta(0, 2, "Categoria"), "Categoria"},
            {1, 0, l.Etichetta(1, 0, " mcDONALD "), " mcDONALD "},
            {1, 1, l.Etichetta(1, 1, QStringLiteral("Nicolò")), QStringLiteral("Nicolò")},
            {1, 2, l.Formula(1, 2, L::ValSpeciale(0)) + l.Stringa("Touring"), "Touring"},
            {1, 3, l.Rk(1, 3, 27095), "27095"},
            {1, 4, l.Numero(1, 4, 1234567.5), "1234567.5"},
            {1, 5, L::Rec(0x00BD, Le16(1) + Le16(5) + Le16(15) + Le32(7u << 2 | 2) + Le16(15) + Le32(quint32(-3) << 2 | 2) + Le16(6)),
             "7"},
            {1, 6, QByteArray(), "-3"},
            {1, 7, l.BoolErr(1, 7, 1, false), "TRUE"},
            {1, 8, l.Formula(1, 8, L::ValNumero(2.5)), "2.5"},
            {1, 9, l.Formula(1, 9, L::ValSpeciale(2, 0x17)), "#REF!"},
            {1, 10, l.Numero(1, 10, 45413, 16), "2024-05-01"},
            {3, 0, l.Etichetta(3, 0, "ultima"), "ultima"},
        };
        if (k.nan) celle << CellaXls{2, 0, l.Numero(2, 0, std::numeric_limits<double>::quiet_NaN()), "#NUM!"};
        if (k.sstFuori) {
            l.sst = {"uno"};
            celle << CellaXls{2, 0, l.Sst(2, 0, 0), "uno"} << CellaXls{2, 1, l.Sst(2, 1, 99), "#N/A"};
        }
        LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
        for (const CellaXls &c : celle) f.celle += c.record;
        f.righe = k.dimensioniGiuste ? 4 : 1;
        f.colonne = k.dimensioniGiuste ? 11 : 1;
        l.Nuovo(QStringLiteral("Altro")).celle = l.Etichetta(0, 0, "niente");
        const QByteArray file = l.File();
        EXPECT_EQ(senzaManico(file), k.senzaManico) << k.nome << ": the case shows nothing";
        Cartella c;
        ErroreFoglio err;
        if (k.sstFuori) {
            EXPECT_FALSE(LeggiCartellaDati(file, c, err)) << k.nome;
            EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << k.nome;
            EXPECT_EQ(err.testo, "damaged sheet Iscritti: a cell of row 3 names shared text 99 of 1") << k.nome;
            EXPECT_TRUE(c.fogli.isEmpty()) << k.nome;
            continue;
        }
        ASSERT_TRUE(LeggiCartellaDati(file, c, err)) << k.nome << ": " << err.testo.toStdString();
        EXPECT_EQ(c.Nomi(), (QStringList{"Iscritti", "Altro"})) << k.nome;
        const QList<QStringList> attese = Griglia(celle);
        ASSERT_EQ(c.fogli[0].righe.size(), attese.size()) << k.nome << ": " << Mostra(c.fogli[0].righe);
        for (int r = 0; r < attese.size(); ++r) EXPECT_EQ(c.fogli[0].righe[r], attese[r]) << k.nome << " row " << r;
        EXPECT_EQ(c.fogli[1].righe, (QList<QStringList>{{"niente"}})) << k.nome;
    }
}

// An encrypted workbook is refused as protected, a stream that is no BIFF as damaged: each
// for its reason, not as a workbook without sheets.
TEST(FogliXls, UnreadableWorkbookIsRefusedForItsReason) {
    LibroXls cifrato;
    cifrato.filePass = true;
    cifrato.sst = {"segreto"};
    cifrato.Nuovo(QStringLiteral("Iscritti")).celle = cifrato.Sst(0, 0, 0);
    LibroXls senzaFogli;
    const std::tuple<const char *, QByteArray, MotivoFoglio> casi[] = {
        {"encrypted", cifrato.File(), MotivoFoglio::Protetto},
        {"BIFF2 stream", Ole(QByteArray("\x09\x08\x04\x00\x00\x02\x10\x00", 8) + QByteArray(600, '\0')), MotivoFoglio::Danneggiato},
        {"no sheet", senzaFogli.File(), MotivoFoglio::SenzaFogli},
        {"no workbook stream", Ole(senzaFogli.Flusso(), QStringLiteral("Documento")), MotivoFoglio::Danneggiato},
    };
    for (const auto &[nome, dati, motivo] : casi) {
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartellaDati(dati, c, err)) << nome;
        EXPECT_EQ(err.motivo, motivo) << nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << nome;
    }
}

TEST(Fogli, StyledEmptyCellsAndRowsPastTheLimitsDoNotCount) {
    const QByteArray stili = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"0\" fillId=\"1\"/></cellXfs>";
    const QList<QStringList> attese{{"Rossi", "Mario"}, {"Bianchi"}};
    const QByteArray righe = "<row r=\"1\">" + T("A1", "Rossi") + T("B1", "Mario") + "<c r=\"KN1\" s=\"1\"/><c r=\"XFD1\" s=\"1\"/></row>"
                             "<row r=\"2\">" + T("A2", "Bianchi") + "<c r=\"IW2\" s=\"1\"><v></v></c></row>"
                             "<row r=\"20001\" s=\"1\" customFormat=\"1\"><c r=\"A20001\" s=\"1\"/></row>"
                             "<row r=\"1048576\" s=\"1\" customFormat=\"1\"/>";
    EXPECT_EQ(Celle(Xlsx(righe, stili)), attese) << Mostra(Celle(Xlsx(righe, stili)));
    // .xls: blank styled cells past the limits, and dimensions that count them
    LibroXls l;
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
    f.celle = l.Etichetta(0, 0, "Rossi") + l.Etichetta(0, 1, "Mario") + l.Vuota(0, 255) + l.Etichetta(1, 0, "Bianchi") +
              l.Vuota(20000, 0);
    f.righe = 20001;
    f.colonne = 256;
    EXPECT_EQ(Celle(l.File()), attese) << Mostra(Celle(l.File()));
    // a filled cell past the limits still refuses the file
    struct Rifiuto {
        QByteArray dati;
        const char *testo;
    } rifiuti[] = {
        {Xlsx("<row r=\"1\"><c r=\"IW1\"><v>1</v></c></row>"), "more than 256 columns"},
        {Xlsx("<row r=\"20001\">" + T(nullptr, "x") + "</row>"), "more than 20000 rows"},
        {Xlsx("<row r=\"1\"><c r=\"IV1\"/>" + T(nullptr, "x") + "</row>"), "more than 256 columns"},
        {[&] {
             LibroXls x;
             x.Nuovo(QStringLiteral("Iscritti")).celle = x.Etichetta(20000, 0, "x");
             return x.File();
         }(),
         "more than 20000 rows"},
    };
    for (const Rifiuto &r : rifiuti) {
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartellaDati(r.dati, c, err)) << r.testo;
        EXPECT_EQ(err.motivo, MotivoFoglio::Limite) << r.testo;
        EXPECT_EQ(err.testo.toStdString(), r.testo);
    }
}

// Dates, times, booleans and error values give the same texts from ".xls", ".xlsx" and ".ods".
TEST(Fogli, DatesBooleansAndErrorsGiveTheSameTextsInEveryKind) {
    const QList<QStringList> attese{{"2024-05-01", "2024-05-01 13:45:30", "13:45:30", "TRUE", "FALSE", "#DIV/0!", "45413.5", "2024-05-01"}};
    LibroXls l;
    l.formati = {{164, "dd/mm/yyyy"}, {165, "[$-410]d mmmm yyyy"}};
    l.xf = {14, 22, 21, 4, 165};
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
    f.celle = l.Numero(0, 0, 45413, 16) + l.Numero(0, 1, 45413 + (13 * 3600 + 45 * 60 + 30) / 86400.0, 17) +
              l.Numero(0, 2, (13 * 3600 + 45 * 60 + 30) / 86400.0, 18) + l.BoolErr(0, 3, 1, false) + l.BoolErr(0, 4, 0, false) +
              l.BoolErr(0, 5, 0x07, true) + l.Numero(0, 6, 45413.5, 19) + l.Numero(0, 7, 45413.25, 20);
    const QByteArray stili =
        "<numFmts count=\"1\"><numFmt numFmtId=\"165\" formatCode=\"[$-410]d mmmm yyyy\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/><xf numFmtId=\"21\"/><xf numFmtId=\"4\"/>"
        "<xf numFmtId=\"165\"/></cellXfs>";
    const QByteArray xlsx = Xlsx("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45413</v></c><c r=\"B1\" s=\"2\"><v>45413.573263888888</v></c>"
                                 "<c r=\"C1\" s=\"3\"><v>0.57326388888888891</v></c><c r=\"D1\" t=\"b\"><v>1</v></c>"
                                 "<c r=\"E1\" t=\"b\"><v>0</v></c><c r=\"F1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                                 "<c r=\"G1\" s=\"4\"><v>45413.5</v></c><c r=\"H1\" s=\"5\"><v>45413.25</v></c></row>",
                                 stili);
    // the same day in the 1904 system
    const QByteArray xlsx1904 = Xlsx("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43951</v></c><c r=\"B1\" t=\"d\"><v>2024-05-01T13:45:30</v></c>"
                                     "<c r=\"C1\" s=\"3\" t=\"d\"><v>1899-12-31T13:45:30</v></c>"
                                     "<c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"b\"><v>0</v></c><c r=\"F1\" t=\"e\"><v>#DIV/0!</v></c>"
                                     "<c r=\"G1\"><v>45413.5</v></c><c r=\"H1\" s=\"5\"><v>43951.25</v></c></row>",
                                     stili, true);
    const QByteArray ods = Ods(
        "<table:table-row>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-05-01\"><text:p>01/05/24</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-05-01T13:45:30\"><text:p>01/05/24 13.45</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT13H45M30S\"><text:p>13.45.30</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>VERO</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"><text:p>FALSO</text:p></table:table-cell>"
        "<table:table-cell><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"45413.5\"><text:p>45.413,50</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-05-01\"><text:p>1 maggio 2024</text:p></table:table-cell>"
        "</table:table-row>");
    const std::pair<const char *, QByteArray> file[] = {{"xls", l.File()}, {"xlsx", xlsx}, {"xlsx 1904", xlsx1904}, {"ods", ods}};
    for (const auto &[nome, dati] : file) {
        const QList<QStringList> lette = Celle(dati);
        EXPECT_EQ(lette, attese) << nome << ": " << Mostra(lette);
    }
}

// A NaN number is shown as the error it is; the other cells of the file are read. A text
// outside the shared list refuses the file (FogliXml_test.cpp).
TEST(FogliXlsx, DamagedCellIsShownAsAnErrorAndTheRestIsRead) {
    const QByteArray d = Xlsx("<row>" + T(nullptr, "Rossi") + "<c><v>NaN</v></c>" + T(nullptr, "Touring") + "</row>");
    const QList<QStringList> lette = Celle(d);
    EXPECT_EQ(lette, (QList<QStringList>{{"Rossi", "#NUM!", "Touring"}})) << Mostra(lette);
}

// A zip whose local header disagrees with its central directory on a date, as some writers
// leave it: libzip reads it, so do we; the size limit of a member still holds.
TEST(FogliXlsx, ArchiveThatFailsTheStrictConsistencyCheckIsRead) {
    QByteArray d = Xlsx("<row>" + T(nullptr, "Rossi") + "</row>");
    ASSERT_TRUE(d.startsWith("PK\x03\x04"));
    d[10] = char(d[10] ^ 0x21);  // modification time of the first local header
    {
        zip_error_t e;
        zip_error_init(&e);
        zip_source_t *s = zip_source_buffer_create(d.constData(), static_cast<zip_uint64_t>(d.size()), 0, &e);
        zip_t *z = zip_open_from_source(s, ZIP_RDONLY | ZIP_CHECKCONS, &e);
        EXPECT_EQ(z, nullptr) << "the strict check accepts the archive: the case shows nothing";
        if (z) zip_discard(z);
        else zip_source_free(s);
        zip_error_fini(&e);
    }
    EXPECT_EQ(Celle(d), (QList<QStringList>{{"Rossi"}}));
    LimitiFogli lim;
    lim.byteMembro = 100;
    Cartella c;
    ErroreFoglio err;
    EXPECT_FALSE(LeggiXlsx(d, c, err, lim));
    EXPECT_EQ(err.motivo, MotivoFoglio::Limite);
}

// Our own reading of the records on damaged containers and streams (cut, flipped and
// inserted bytes): it reads or refuses with a reason, within the bytes it was given; run in
// this process, so that the sanitizers see it.
TEST(FogliXls, DamagedRecordsAreReadWithinTheirBytes) {
    LibroXls b8;
    b8.formati = {{164, "dd/mm/yyyy"}};
    b8.xf = {164};
    b8.sst = {"Cognome", QStringLiteral("Nicolò")};
    LibroXls::Foglio &f8 = b8.Nuovo(QStringLiteral("Iscritti"));
    f8.celle = b8.Sst(0, 0, 0) + b8.Sst(0, 1, 1) + b8.Formula(1, 0, LibroXls::ValSpeciale(0)) +
               b8.StringaSpezzata(QStringLiteral("Nicolò"), 3) + b8.Formula(1, 1, LibroXls::ValNumero(27.095), 16) +
               b8.BoolErr(1, 2, 1, false) + b8.Rk(1, 3, 5) + b8.Etichetta(1, 4, "x") +
               LibroXls::Rec(0x00BD, Le16(2) + Le16(0) + Le16(15) + Le32(7u << 2 | 2) + Le16(15) + Le32(9u << 2 | 2) + Le16(1));
    LibroXls b5(5);
    LibroXls::Foglio &f5 = b5.Nuovo(QStringLiteral("Iscritti"));
    f5.celle = b5.Etichetta(0, 0, QStringLiteral("Nicolò")) + b5.Formula(0, 1, LibroXls::ValSpeciale(0)) + b5.Stringa("Touring");
    QRandomGenerator rnd(20261216);
    int letti = 0, rifiutati = 0;
    for (const LibroXls *l : {&b8, &b5}) {
        const QByteArray flusso = l->Flusso();
        for (int i = 0; i < 400; ++i) {
            // even cases damage the records inside a sound container, odd ones the container
            QByteArray d = i % 2 == 0 ? flusso : Ole(flusso);
            switch (i / 2 % 3) {
            case 0: d.truncate(static_cast<qsizetype>(rnd.bounded(static_cast<quint32>(d.size())))); break;
            case 1:
                for (int k = 0; k < 1 + i / 40; ++k) d[rnd.bounded(d.size())] = static_cast<char>(rnd.bounded(256));
                break;
            default: {
                QByteArray ins;
                for (int k = 0; k < 1 + i / 20; ++k) ins += static_cast<char>(rnd.bounded(256));
                d.insert(rnd.bounded(d.size()), ins);
                break;
            }
            }
            if (i % 2 == 0) d = Ole(d);
            biff::Cartella c;
            ErroreFoglio err;
            if (biff::Leggi(d, c, err, {})) {
                ++letti;
            } else {
                ++rifiutati;
                EXPECT_FALSE(err.testo.isEmpty());
                EXPECT_NE(err.motivo, MotivoFoglio::Nessuno);
            }
        }
    }
    EXPECT_GT(letti, 0);
    EXPECT_GT(rifiutati, 0);
}

namespace {

// Offsets of the records of one type in a workbook stream.
QList<qsizetype> Record(const QByteArray &flusso, quint16 tipo) {
    QList<qsizetype> o;
    for (qsizetype i = 0; i + 4 <= flusso.size(); i += 4 + (quint8(flusso[i + 2]) | quint8(flusso[i + 3]) << 8))
        if ((quint8(flusso[i]) | quint8(flusso[i + 1]) << 8) == tipo) o << i;
    return o;
}

}  // namespace

// Sheets named at records another sheet reads (at its place, or inside it) refuse the workbook
// as damaged: else a small file would read the same cells once per name, or a chain of nested
// substreams once per sheet. A sheet holding an embedded substream of its own still reads.
TEST(FogliXls, SheetsThatShareRecordsRefuseTheWorkbook) {
    LibroXls l;
    const QByteArray grafico = LibroXls::Rec(0x0809, Le16(0x0600) + Le16(0x20) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(0x0206)) +
                               LibroXls::Rec(0x000A, {});
    l.Nuovo(QStringLiteral("Iscritti")).celle = l.Etichetta(0, 0, "Rossi") + grafico + l.Etichetta(1, 0, "Bianchi");
    l.Nuovo(QStringLiteral("Altro")).celle = l.Etichetta(0, 0, "niente");
    const QByteArray sano = l.Flusso();
    const QList<qsizetype> fogli = Record(sano, 0x0085), bof = Record(sano, 0x0809);
    ASSERT_EQ(fogli.size(), 2);
    ASSERT_EQ(bof.size(), 4);  // the globals, "Iscritti", its embedded substream, "Altro"
    {
        biff::Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(biff::LeggiFlusso(sano, c, err, {})) << err.testo.toStdString();
        ASSERT_EQ(c.fogli.size(), 2);
        EXPECT_EQ(c.fogli[0].celle.value(biff::Foglio::Chiave(1, 0)).testo, QStringLiteral("Bianchi"));
        EXPECT_EQ(c.fogli[1].celle.value(biff::Foglio::Chiave(0, 0)).testo, QStringLiteral("niente"));
    }
    auto aPosto = [&](QList<QPair<int, qsizetype>> spostati) {
        QByteArray d = sano;
        for (const auto &[foglio, dove] : spostati) d.replace(fogli[foglio] + 4, 4, Le32(quint32(dove)));
        return d;
    };
    const std::pair<const char *, QByteArray> casi[] = {
        {"the second sheet at the first's place", aPosto({{1, bof[1]}})},
        {"the second sheet inside the first", aPosto({{1, bof[2]}})},
        {"the first sheet inside the second", aPosto({{0, bof[2]}, {1, bof[1]}})},
    };
    for (const auto &[nome, d] : casi) {
        biff::Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(biff::LeggiFlusso(d, c, err, {})) << nome;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << nome;
        EXPECT_TRUE(err.testo.contains(QStringLiteral("shares records with another sheet"))) << nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << nome;
    }
    // the whole reader, on a thousand names of one sheet of a thousand cells (its dimensions
    // too small, so that freexl leaves it to our reading): refused at once
    LibroXls molti;
    LibroXls::Foglio &f = molti.Nuovo(QStringLiteral("Iscritti"));
    for (int r = 0; r < 1000; ++r) f.celle += molti.Rk(r, 0, r);
    for (int i = 1; i < 1000; ++i) molti.Nuovo(QStringLiteral("Copia%1").arg(i));
    QByteArray flusso = molti.Flusso();
    const QList<qsizetype> nomi = Record(flusso, 0x0085), inizi = Record(flusso, 0x0809);
    ASSERT_EQ(nomi.size(), 1000);
    for (qsizetype o : nomi) flusso.replace(o + 4, 4, Le32(quint32(inizi[1])));
    Cartella c;
    ErroreFoglio err;
    EXPECT_FALSE(LeggiCartellaDati(Ole(flusso), c, err));
    EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << err.testo.toStdString();
    EXPECT_TRUE(c.fogli.isEmpty());
}

namespace {

QByteArray Cp1251(const QString &t) {
    QStringEncoder e("windows-1251");
    return e.encode(t);
}

}  // namespace

// A BIFF5 workbook's 8-bit texts (cells, texts of formulas, sheet names) are in the code page
// its CODEPAGE record names; whether freexl opens it with a handle or not (its dimensions).
TEST(FogliXls, Biff5TextsAreReadInTheWorkbooksCodePage) {
    for (bool dimensioniGiuste : {true, false}) {
        LibroXls l(5);
        l.codepage = 1251;
        l.ansi = Cp1251;
        LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Лист1"));
        f.celle = l.Etichetta(0, 0, QStringLiteral("Иванов")) + l.Formula(0, 1, LibroXls::ValSpeciale(0)) +
                  l.Stringa(QStringLiteral("Пётр")) + l.BoolErr(0, 2, 1, false) + l.Etichetta(1, 0, QStringLiteral("Ёжик"));
        f.righe = dimensioniGiuste ? 2 : 1;
        f.colonne = dimensioniGiuste ? 3 : 1;
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartellaDati(l.File(), c, err)) << err.testo.toStdString();
        EXPECT_EQ(c.Nomi(), QStringList{QStringLiteral("Лист1")}) << dimensioniGiuste;
        EXPECT_EQ(c.fogli[0].righe, (QList<QStringList>{{QStringLiteral("Иванов"), QStringLiteral("Пётр"), "TRUE"}, {QStringLiteral("Ёжик")}}))
            << dimensioniGiuste << ": " << Mostra(c.fogli[0].righe);
    }
}

// Only worksheets are sheets of the workbook: chart and macro sheets are left out, hidden
// worksheets are read; in ".xls" and in ".xlsx".
TEST(Fogli, ChartAndMacroSheetsAreNotListed) {
    LibroXls l;
    l.Nuovo(QStringLiteral("Grafico")).tipo = 2;
    l.Nuovo(QStringLiteral("Macro1")).tipo = 1;
    l.fogli.last().celle = l.Etichetta(0, 0, "macro");
    l.Nuovo(QStringLiteral("Nascosto")).stato = 1;
    l.fogli.last().celle = l.Etichetta(0, 0, "nascosto");
    l.Nuovo(QStringLiteral("Iscritti")).celle = l.Etichetta(0, 0, "Rossi") + l.Formula(0, 1, LibroXls::ValSpeciale(0)) + l.Stringa("Mario");
    const QByteArray xlsx = XlsxParti(
        {{QStringLiteral("Grafico"), QStringLiteral("chartsheet"), QStringLiteral("chartsheets/sheet1.xml"), "<chartsheet/>"},
         {QStringLiteral("Macro1"), QStringLiteral("http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet"),
          QStringLiteral("macrosheets/sheet1.xml"),
          "<macrosheet><sheetData><row><c t=\"inlineStr\"><is><t>macro</t></is></c></row></sheetData></macrosheet>"},
         {QStringLiteral("Nascosto"), QStringLiteral("worksheet"), QStringLiteral("worksheets/sheet1.xml"),
          "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>nascosto</t></is></c></row></sheetData></worksheet>"},
         {QStringLiteral("Iscritti"), QStringLiteral("worksheet"), QStringLiteral("worksheets/sheet2.xml"),
          "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>Rossi</t></is></c><c t=\"str\"><f>B1</f><v>Mario</v></c></row>"
          "</sheetData></worksheet>"}});
    for (const auto &[nome, dati] : {std::pair{"xls", l.File()}, std::pair{"xlsx", xlsx}}) {
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartellaDati(dati, c, err)) << nome << ": " << err.testo.toStdString();
        EXPECT_EQ(c.Nomi(), (QStringList{"Nascosto", "Iscritti"})) << nome;
        ASSERT_EQ(c.fogli.size(), 2) << nome;
        EXPECT_EQ(c.fogli[0].righe, (QList<QStringList>{{"nascosto"}})) << nome;
        EXPECT_EQ(c.fogli[1].righe, (QList<QStringList>{{"Rossi", "Mario"}})) << nome;
    }
}

// Sheets whose one far cell lies at the last row and column within the limits: the rows are
// built from the filled cells, each value at its place, in both readings of ".xls" (with
// dimensions that freexl opens, and too small ones).
TEST(FogliXls, FarCellsStayInTheirPlaces) {
    for (bool dimensioniGiuste : {true, false}) {
        LibroXls l;
        for (int s = 0; s < 16; ++s) {
            LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Foglio%1").arg(s + 1));
            f.celle = l.Etichetta(0, 0, QStringLiteral("primo%1").arg(s)) + l.Rk(19999, 255, s) + l.Formula(7, 3, LibroXls::ValNumero(2.5));
            f.righe = dimensioniGiuste ? 20000 : 1;
            f.colonne = dimensioniGiuste ? 256 : 1;
        }
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartellaDati(l.File(), c, err)) << err.testo.toStdString();
        ASSERT_EQ(c.fogli.size(), 16);
        for (int s = 0; s < 16; ++s) {
            const QList<QStringList> &righe = c.fogli[s].righe;
            ASSERT_EQ(righe.size(), 20000) << s;
            EXPECT_EQ(righe[0], QStringList{QStringLiteral("primo%1").arg(s)}) << s;
            EXPECT_EQ(righe[7], (QStringList{"", "", "", "2.5"})) << s;
            ASSERT_EQ(righe[19999].size(), 256) << s;
            EXPECT_EQ(righe[19999][255], QString::number(s)) << s;
            EXPECT_EQ(righe[19999].join(QString()), QString::number(s)) << s;
            int piene = 0;
            for (const QStringList &r : righe) piene += r.isEmpty() ? 0 : 1;
            EXPECT_EQ(piene, 3) << s;
        }
    }
}

// ".xlsx" as writers other than the common ones leave it: escaped characters, phonetic runs,
// empty cells with a type, cells whose reference names another row or is in lower case, prefixed SpreadsheetML,
// relationship targets absolute or with "." and "..", shared strings and styles under other
// names, part names in other letter case, sheets in the workbook's order.
TEST(FogliXlsx, WorkbooksOfOtherWritersReadCellForCell) {
    const QByteArray testi =
        "<sst><si><t>riga1_x000D__x000A_riga2</t></si>"
        "<si><r><t xml:space=\"preserve\">Ros</t></r><r><rPr><b/></rPr><t>si </t></r><rPh sb=\"0\" eb=\"1\"><t>ロ</t></rPh>"
        "<phoneticPr fontId=\"1\"/></si><si><t>A_x0042_C_x005F_x0044_</t></si></sst>";
    const QByteArray celle = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
                             "<c r=\"D1\" t=\"inlineStr\"><is><t>a_x0009_b</t></is></c><c r=\"E1\" t=\"str\"><f>E2</f><v>_x005F_x0041_</v></c>"
                             "<c r=\"F1\" s=\"1\"><v>45413</v></c></row>";
    const QByteArray stili = "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const QList<QStringList> attese1{{"riga1\r\nriga2", "Rossi ", "ABC_x0044_", "a\tb", "_x0041_", "2024-05-01"}};
    auto foglio = [](const QByteArray &righe) { return "<worksheet><sheetData>" + righe + "</sheetData></worksheet>"; };
    const QString foglio1 = QStringLiteral("worksheets/sheet1.xml");
    struct Caso {
        const char *nome;
        QByteArray dati;
        QList<QStringList> attese;
    } casi[] = {
        {"escapes, runs and phonetic runs",
         XlsxParti({{"Iscritti", "worksheet", foglio1, foglio(celle)}, {"", "sharedStrings", "sharedStrings.xml", testi},
                    {"", "styles", "styles.xml", stili}}),
         attese1},
        {"shared strings and styles under other names",
         XlsxParti({{"Iscritti", "worksheet", "/xl/fogli/uno.xml", foglio(celle)}, {"", "sharedStrings", "../xl/Testi.xml", testi},
                    {"", "styles", "./Stile1.xml", stili}}),
         attese1},
        {"shared strings and styles named in other letter case, without relationships",
         XlsxParti({{"Iscritti", "worksheet", foglio1, foglio(celle)}, {"", "altro", "SharedStrings.xml", testi},
                    {"", "altro2", "Styles.xml", stili}}),
         attese1},
        {"prefixed SpreadsheetML",
         XlsxParti({{"Iscritti", "worksheet", foglio1,
                     "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData><x:row r=\"1\">"
                     "<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c r=\"B1\"><x:v>27.095</x:v></x:c></x:row></x:sheetData></x:worksheet>"},
                    {"", "sharedStrings", "sharedStrings.xml",
                     "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:si><x:t>Rossi</x:t></x:si></x:sst>"}}),
         {{"Rossi", "27.095"}}},
        {"cells that name their rows, rows without numbers",
         Xlsx("<row><c r=\"A1\"><v>1</v></c></row><row><c r=\"A3\"><v>3</v></c><c><v>4</v></c></row><row><c><v>5</v></c></row>"),
         {{"1"}, {}, {"3", "4"}, {"5"}}},
        {"styled empty cells of every type, one past the last column",
         Xlsx("<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"/><c r=\"B1\" t=\"b\"/><c r=\"C1\" t=\"e\"/><c r=\"D1\"><v>1</v></c>"
              "<c r=\"IW1\" t=\"s\"/></row>"),
         {{"", "", "", "1"}}},
        {"references in lower case", Xlsx("<row r=\"1\"><c r=\"b1\"><v>2</v></c><c r=\"d1\"><v>4</v></c></row>"), {{"", "2", "", "4"}}},
        {"sheets in the workbook's order, not their parts'",
         XlsxParti({{"Primo", "worksheet", "worksheets/sheet2.xml", foglio("<row><c t=\"inlineStr\"><is><t>primo</t></is></c></row>")},
                    {"Secondo", "worksheet", foglio1, foglio("<row><c t=\"inlineStr\"><is><t>secondo</t></is></c></row>")}}),
         {{"primo"}}},
    };
    for (const Caso &c : casi) {
        const QList<QStringList> lette = Celle(c.dati);
        EXPECT_EQ(lette, c.attese) << c.nome << ": " << Mostra(lette);
    }
}

// The XML parts of ".xlsx" and ".ods" files: a part that declares a DTD refuses the file as
// damaged before any entity is expanded, wherever the declaration stands and in whatever
// encoding the part is written; an ".ods" saved with a password is refused as protected; a
// shared text outside the list refuses the workbook.
#include "platform/fogli/Fogli.h"
#include "tests/support/FogliDiProva.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

QString Fixture(const char *nome) {
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/") + QLatin1String(nome);
}

std::string Mostra(const QList<QStringList> &righe) {
    std::string s;
    for (const QStringList &r : righe) s += "[" + r.join(QStringLiteral("|")).toStdString() + "]";
    return s;
}

const QByteArray kDichiarazione = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray kNs = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Five levels of entities that expand to nothing, as the fixtures have them.
QByteArray Dtd(const char *radice) {
    QByteArray d = QByteArray("<!DOCTYPE ") + radice + " [\n<!ENTITY a0 \"\">\n";
    for (int i = 1; i <= 5; ++i) {
        d += "<!ENTITY a" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 4; ++k) d += "&a" + QByteArray::number(i - 1) + ";";
        d += "\">\n";
    }
    return d + "]>\n";
}

// Parameter entities whose references the reader expands inside the internal subset, before
// it reports the DTD: seven levels take half a minute.
QByteArray DtdParametri() {
    QByteArray d = "<!DOCTYPE worksheet [\n<!ENTITY % a0 \"\">\n";
    for (int i = 1; i <= 7; ++i) {
        d += "<!ENTITY % a" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 4; ++k) d += "&#37;a" + QByteArray::number(i - 1) + ";";
        d += "\">\n";
    }
    for (int k = 0; k < 10000; ++k) d += "%a7;";
    return d + "\n]>\n";
}

// The parts of a workbook of one sheet "Iscritti" with a shared text and styles, each as
// `cambia` leaves it (member name, XML).
using Cambio = std::function<QByteArray(const QString &, const QByteArray &)>;

QByteArray Libro(const Cambio &cambia = {}) {
    const QList<QPair<QString, QByteArray>> parti{
        {QStringLiteral("xl/workbook.xml"),
         kDichiarazione + "<workbook" + kNs + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<sheets><sheet name=\"Iscritti\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         kDichiarazione + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                          "Target=\"worksheets/sheet1.xml\"/>"
                          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                          "Target=\"sharedStrings.xml\"/>"
                          "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                          "Target=\"styles.xml\"/></Relationships>"},
        {QStringLiteral("xl/sharedStrings.xml"), kDichiarazione + "<sst" + kNs + "><si><t>Rossi</t></si></sst>"},
        {QStringLiteral("xl/styles.xml"),
         kDichiarazione + "<styleSheet" + kNs + "><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         kDichiarazione + "<worksheet" + kNs + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                          "<c r=\"B1\" t=\"inlineStr\"><is><t>Nicolò</t></is></c><c r=\"C1\" s=\"1\"><v>45413</v></c></row>"
                          "</sheetData></worksheet>"},
    };
    QList<QPair<QString, QByteArray>> membri;
    for (const auto &[nome, xml] : parti) membri << qMakePair(nome, cambia ? cambia(nome, xml) : xml);
    return Zip(membri);
}

const QList<QStringList> kCelleLibro{{"Rossi", QStringLiteral("Nicolò"), "2024-05-01"}};

// `parte` of the workbook with `cambia` applied to its XML.
QByteArray LibroCon(const char *parte, const std::function<QByteArray(const QByteArray &)> &cambia) {
    return Libro([=](const QString &nome, const QByteArray &xml) { return nome == QLatin1String(parte) ? cambia(xml) : xml; });
}

// The XML with `testo` put after its declaration, or after its root's start tag with `dentro`.
QByteArray Inserisci(const QByteArray &xml, const QByteArray &testo, bool dentro = false) {
    QByteArray d = xml;
    const qsizetype dopoDichiarazione = d.indexOf("?>") + 2;
    d.insert(dentro ? d.indexOf('>', dopoDichiarazione) + 1 : dopoDichiarazione, testo);
    return d;
}

QByteArray Codifica(QStringConverter::Encoding e, const QByteArray &utf8, bool bom) {
    QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return enc.encode(QString::fromUtf8(utf8));
}

// An ".ods" of one table "Iscritti" of one row, with a manifest when one is given.
QByteArray Tabella(const QByteArray &prima = {}, const QByteArray &manifesto = {}) {
    QList<QPair<QString, QByteArray>> m{
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("content.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prima +
             "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
             "<table:table table:name=\"Iscritti\"><table:table-row>"
             "<table:table-cell office:value-type=\"string\"><text:p>Rossi</text:p></table:table-cell>"
             "<table:table-cell office:value-type=\"string\"><text:p>Mario</text:p></table:table-cell>"
             "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>"}};
    if (!manifesto.isEmpty()) m << qMakePair(QStringLiteral("META-INF/manifest.xml"), manifesto);
    return Zip(m);
}

const QList<QStringList> kCelleFoglio{{"Rossi", "Mario"}};

// A manifest of the package's entries, `voce` inside the entry of content.xml.
QByteArray Manifesto(const QByteArray &voce, const QByteArray &primaRadice = {}, const char *percorso = "content.xml") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + primaRadice +
           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
           "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
           "<manifest:file-entry manifest:full-path=\"" +
           percorso + "\" manifest:media-type=\"text/xml\" manifest:size=\"1984\">" + voce +
           "</manifest:file-entry></manifest:manifest>";
}

const QByteArray kCifratura =
    "<manifest:encryption-data manifest:checksum-type=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0#sha256-1k\" "
    "manifest:checksum=\"Po1FT4og/gcfOMZh8U+P8NPlXuyaOj/1B+Jdzcs6oYU=\">"
    "<manifest:algorithm manifest:algorithm-name=\"http://www.w3.org/2001/04/xmlenc#aes256-cbc\" "
    "manifest:initialisation-vector=\"hqMjSiZX5DeV2r6cnS2KIg==\"/>"
    "<manifest:start-key-generation manifest:start-key-generation-name=\"http://www.w3.org/2000/09/xmldsig#sha256\" "
    "manifest:key-size=\"32\"/>"
    "<manifest:key-derivation manifest:key-derivation-name=\"PBKDF2\" manifest:key-size=\"32\" "
    "manifest:iteration-count=\"100000\" manifest:salt=\"F78E89N3ORXP98KBnHsfYA==\"/></manifest:encryption-data>";

const QByteArray kDoctypeOpenOffice =
    "<!DOCTYPE manifest:manifest PUBLIC \"-//OpenOffice.org//DTD Manifest 1.0//EN\" \"Manifest.dtd\">\n";

}  // namespace

// The project's own import files with five levels of empty entities in a part: refused as
// damaged at once, naming the part (read, they took 26 s and gave a sound sheet).
TEST(FogliXml, EntityBombFixturesAreRefusedAsDamagedAtOnce) {
    const std::pair<const char *, const char *> casi[] = {
        {"xlsx-entity-bomb.xlsx", "damaged member xl/worksheets/sheet1.xml: it declares a DTD"},
        {"ods-entity-bomb.ods", "damaged member content.xml: it declares a DTD"},
    };
    for (const auto &[nome, motivo] : casi) {
        Cartella c;
        ErroreFoglio err;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(LeggiCartella(Fixture(nome), c, err)) << nome;
        EXPECT_LT(t.elapsed(), 5000) << nome;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << nome;
        EXPECT_EQ(err.testo.toStdString(), motivo);
        EXPECT_TRUE(c.fogli.isEmpty()) << nome;
    }
}

// A DTD in any part that the readers read, before the root, inside it or after it, in a
// UTF-16 part and in a part whose declaration names another encoding: refused as damaged
// at once.
TEST(FogliXml, DtdInAnyPartRefusesTheFileAsDamaged) {
    auto inPrologo = [](const char *radice) { return [=](const QByteArray &xml) -> QByteArray { return Inserisci(xml, Dtd(radice)); }; };
    const QString foglio = QStringLiteral("xl/worksheets/sheet1.xml");
    const bool utf7 = QStringDecoder("UTF-7").isValid();
    struct Caso {
        const char *nome;
        QByteArray dati;
        QString membro;
    } casi[] = {
        {"workbook", LibroCon("xl/workbook.xml", inPrologo("workbook")), "xl/workbook.xml"},
        {"workbook relations", LibroCon("xl/_rels/workbook.xml.rels", inPrologo("Relationships")), "xl/_rels/workbook.xml.rels"},
        {"shared strings", LibroCon("xl/sharedStrings.xml", inPrologo("sst")), "xl/sharedStrings.xml"},
        {"styles", LibroCon("xl/styles.xml", inPrologo("styleSheet")), "xl/styles.xml"},
        {"sheet", LibroCon("xl/worksheets/sheet1.xml", inPrologo("worksheet")), foglio},
        {"sheet, parameter entities",
         LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray { return Inserisci(xml, DtdParametri()); }), foglio},
        {"sheet, parameter entities inside the root",
         LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray { return Inserisci(xml, DtdParametri(), true); }), foglio},
        {"sheet, a DOCTYPE after the root",
         LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray { return xml + DtdParametri(); }), foglio},
        {"sheet, a DOCTYPE without entities", LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray {
             return Inserisci(xml, "<!DOCTYPE worksheet SYSTEM \"sheet.dtd\">");
         }),
         foglio},
        {"sheet, another declaration inside the root",
         LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray { return Inserisci(xml, "<!ENTITY a \"\">", true); }), foglio},
        {"sheet in UTF-16 with a byte order mark", LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray {
             return Codifica(QStringConverter::Utf16LE, Inserisci(xml, DtdParametri()).replace("UTF-8", "UTF-16"), true);
         }),
         foglio},
        {"sheet in UTF-16 without one", LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray {
             return Codifica(QStringConverter::Utf16BE, Inserisci(xml, Dtd("worksheet")).replace(" encoding=\"UTF-8\"", ""), false);
         }),
         foglio},
        // "<" in UTF-7 may be "+ADw-": the DTD is found only in the characters the reader reads
        {"sheet in UTF-7", LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray {
             return Inserisci(xml, Dtd("worksheet").replace("<", "+ADw-")).replace("UTF-8", "UTF-7").replace("ò", "+API-");
         }),
         utf7 ? foglio : QString()},
        {"content.xml", Tabella(Dtd("office:document-content")), "content.xml"},
        {"content.xml, parameter entities", Tabella(DtdParametri()), "content.xml"},
        {"manifest with an internal subset", Tabella({}, Manifesto({}, Dtd("manifest:manifest"))), "META-INF/manifest.xml"},
        {"manifest with an outside DTD and an internal subset",
         Tabella({}, Manifesto({}, "<!DOCTYPE manifest:manifest SYSTEM \"Manifest.dtd\" [<!ENTITY a \"\">]>")), "META-INF/manifest.xml"},
        {"manifest with two DOCTYPEs", Tabella({}, Manifesto({}, kDoctypeOpenOffice + kDoctypeOpenOffice)), "META-INF/manifest.xml"},
        {"manifest with a DOCTYPE inside the root", Tabella({}, Manifesto(kDoctypeOpenOffice)), "META-INF/manifest.xml"},
    };
    for (const Caso &k : casi) {
        ASSERT_FALSE(k.dati.isEmpty()) << k.nome;
        Cartella c;
        ErroreFoglio err;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(LeggiCartellaDati(k.dati, c, err)) << k.nome;
        EXPECT_LT(t.elapsed(), 5000) << k.nome;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << k.nome;
        if (!k.membro.isEmpty())  // without a UTF-7 decoder the part is refused by its encoding
            EXPECT_EQ(err.testo, QStringLiteral("damaged member %1: it declares a DTD").arg(k.membro)) << k.nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << k.nome;
    }
}

// What declares nothing still reads cell for cell: "<!DOCTYPE" as text, in a comment, a
// processing instruction or a CDATA section; parts in UTF-16 and in a declared ISO-8859-1;
// the OpenOffice.org 2 and 3 manifest that names its outside DTD; a manifest that does not
// read; and a list saved by LibreOffice.
TEST(FogliXml, PartsThatDeclareNothingReadCellForCell) {
    const QByteArray testoDoctype = "<c r=\"D1\" t=\"inlineStr\"><is><t>&lt;!DOCTYPE x [&lt;!ENTITY a \"\"&gt;]&gt;</t></is></c>"
                                    "<c r=\"E1\" t=\"inlineStr\"><is><t><![CDATA[<!DOCTYPE y>]]></t></is></c>";
    const QList<QStringList> celleDoctype{{"Rossi", QStringLiteral("Nicolò"), "2024-05-01", "<!DOCTYPE x [<!ENTITY a \"\">]>", "<!DOCTYPE y>"}};
    struct Caso {
        const char *nome;
        QByteArray dati;
        QList<QStringList> attese;
    } casi[] = {
        {"the workbook as made", Libro(), kCelleLibro},
        {"<!DOCTYPE in a comment and a processing instruction", Libro([](const QString &, const QByteArray &xml) -> QByteArray {
             return Inserisci(Inserisci(xml, "<?pi <!DOCTYPE r> ?>", true), "<!-- <!DOCTYPE r [<!ENTITY a \"\">]> -->");
         }),
         kCelleLibro},
        {"<!DOCTYPE as the text of cells",
         LibroCon("xl/worksheets/sheet1.xml", [&](const QByteArray &xml) -> QByteArray { return QByteArray(xml).replace("</row>", testoDoctype + "</row>"); }),
         celleDoctype},
        {"every part in UTF-16 with a byte order mark", Libro([](const QString &, const QByteArray &xml) -> QByteArray {
             return Codifica(QStringConverter::Utf16LE, QByteArray(xml).replace("UTF-8", "UTF-16"), true);
         }),
         kCelleLibro},
        {"the sheet in UTF-16 without one", LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray {
             return Codifica(QStringConverter::Utf16BE, QByteArray(xml).replace(" encoding=\"UTF-8\"", ""), false);
         }),
         kCelleLibro},
        {"the sheet in a declared ISO-8859-1", LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray {
             return Codifica(QStringConverter::Latin1, QByteArray(xml).replace("UTF-8", "ISO-8859-1"), false);
         }),
         kCelleLibro},
        {"the sheet with a UTF-8 byte order mark",
         LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray { return "\xEF\xBB\xBF" + xml; }), kCelleLibro},
        {"content.xml without a manifest", Tabella(), kCelleFoglio},
        {"the manifest of OpenOffice.org 2 and 3", Tabella({}, Manifesto({}, kDoctypeOpenOffice)), kCelleFoglio},
        {"a manifest that does not read", Tabella({}, "<manifest:manifest><manifest:file-entry"), kCelleFoglio},
        {"another part encrypted", Tabella({}, Manifesto(kCifratura, {}, "styles.xml")), kCelleFoglio},
    };
    for (const Caso &k : casi) {
        ASSERT_FALSE(k.dati.isEmpty()) << k.nome;
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartellaDati(k.dati, c, err)) << k.nome << ": " << err.testo.toStdString();
        ASSERT_EQ(c.fogli.size(), 1) << k.nome;
        EXPECT_EQ(c.fogli[0].nome, QStringLiteral("Iscritti")) << k.nome;
        EXPECT_EQ(c.fogli[0].righe, k.attese) << k.nome << ": " << Mostra(c.fogli[0].righe);
    }
    Cartella c;
    ErroreFoglio err;
    ASSERT_TRUE(LeggiCartella(Fixture("ods-libreoffice.ods"), c, err)) << err.testo.toStdString();
    ASSERT_EQ(c.fogli.size(), 1);
    EXPECT_EQ(c.fogli[0].righe, (QList<QStringList>{{"Rossi", "Mario", "Touring"}, {"Bianchi", QStringLiteral("Nicolò"), "Buggy"}}))
        << Mostra(c.fogli[0].righe);
}

// An ".ods" whose manifest lists content.xml as encrypted: refused as protected, without
// reading the encrypted bytes; LibreOffice's own, and made ones.
TEST(FogliXml, OdsSavedWithAPasswordIsRefusedAsProtected) {
    const std::pair<const char *, QByteArray> casi[] = {
        {"manifest of OpenOffice.org 2 and 3", Tabella({}, Manifesto(kCifratura, kDoctypeOpenOffice))},
        {"absolute path", Tabella({}, Manifesto(kCifratura, {}, "/content.xml"))},
    };
    {
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartella(Fixture("ods-protected.ods"), c, err));
        EXPECT_EQ(err.motivo, MotivoFoglio::Protetto) << err.testo.toStdString();
        EXPECT_EQ(err.testo, QStringLiteral("protected file"));
        EXPECT_TRUE(c.fogli.isEmpty());
    }
    for (const auto &[nome, dati] : casi) {
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartellaDati(dati, c, err)) << nome;
        EXPECT_EQ(err.motivo, MotivoFoglio::Protetto) << nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << nome;
    }
}

// A shared-text cell whose index is not one of the list's refuses the workbook as damaged,
// naming the sheet and the index: a cell is read whole or the file is refused.
TEST(FogliXlsx, SharedTextOutsideTheListRefusesTheWorkbook) {
    const std::pair<const char *, const char *> casi[] = {
        {"1", "damaged sheet Iscritti: shared text 1 not in the list of 1"},
        {"7", "damaged sheet Iscritti: shared text 7 not in the list of 1"},
        {"-1", "damaged sheet Iscritti: shared text -1 not in the list of 1"},
        {"x", "damaged sheet Iscritti: shared text x not in the list of 1"},
        {"99999999999", "damaged sheet Iscritti: shared text 99999999999 not in the list of 1"},
    };
    for (const auto &[indice, motivo] : casi) {
        const QByteArray d = LibroCon("xl/worksheets/sheet1.xml", [&](const QByteArray &xml) -> QByteArray {
            return QByteArray(xml).replace("</row>", QByteArray("<c r=\"D1\" t=\"s\"><v>") + indice + "</v></c></row>");
        });
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartellaDati(d, c, err)) << indice;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << indice;
        EXPECT_EQ(err.testo.toStdString(), motivo);
        EXPECT_TRUE(c.fogli.isEmpty()) << indice;
    }
    // the last text of the list is one of it
    const QByteArray d = LibroCon("xl/worksheets/sheet1.xml", [](const QByteArray &xml) -> QByteArray {
        return QByteArray(xml).replace("</row>", "<c r=\"D1\" t=\"s\"><v> 0 </v></c></row>");
    });
    Cartella c;
    ErroreFoglio err;
    ASSERT_TRUE(LeggiCartellaDati(d, c, err)) << err.testo.toStdString();
    EXPECT_EQ(c.fogli[0].righe, (QList<QStringList>{{"Rossi", QStringLiteral("Nicolò"), "2024-05-01", "Rossi"}}));
}

// A small archive whose sheets each name a large part, the same one or one each, is refused by
// the limit on the members read in all, before it holds the window for each sheet; the same
// sheets within that limit read.
TEST(FogliXlsx, SheetsOfLargePartsPastTheMembersInAllAreRefusedByTheLimit) {
    LimitiFogli lim;
    lim.byteMembro = 1024 * 1024;
    lim.byteMembri = 2 * 1024 * 1024;
    const QByteArray grande = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Rossi</t></is></c></row>" +
                              QByteArray(600 * 1024, ' ') + "</sheetData></worksheet>";
    auto libro = [&](int fogli, bool unaParte) {
        QList<ParteXlsx> parti;
        for (int i = 0; i < fogli; ++i)
            parti << ParteXlsx{QStringLiteral("F%1").arg(i), QStringLiteral("worksheet"),
                               QStringLiteral("worksheets/sheet%1.xml").arg(unaParte ? 0 : i), grande};
        return XlsxParti(parti);
    };
    struct Caso {
        const char *nome;
        QByteArray file;
        bool letto;
    } casi[] = {
        {"three sheets of their own parts", libro(3, false), true},
        {"four sheets of their own parts", libro(4, false), false},
        {"forty sheets of one part", libro(40, true), false},
    };
    for (const Caso &k : casi) {
        ASSERT_LT(k.file.size(), 200 * 1024) << k.nome;
        Cartella c;
        ErroreFoglio err;
        ASSERT_EQ(LeggiCartellaDati(k.file, c, err, lim), k.letto) << k.nome << ": " << err.testo.toStdString();
        if (k.letto) {
            ASSERT_EQ(c.fogli.size(), 3) << k.nome;
            for (const Foglio &f : c.fogli) EXPECT_EQ(f.righe, QList<QStringList>{{"Rossi"}}) << k.nome;
        } else {
            EXPECT_EQ(err.motivo, MotivoFoglio::Limite) << k.nome;
            EXPECT_EQ(err.testo, "members larger than 2 MiB in all") << k.nome;
            EXPECT_TRUE(c.fogli.isEmpty()) << k.nome;
        }
    }
}

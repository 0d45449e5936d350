// ".xls" files damaged in their container or in their records: refused as damaged with our
// reading's reason, never handed to freexl; the limits on all the cells of a workbook; record
// streams of Excel versions that are not read.
#include "platform/fogli/Biff.h"
#include "platform/fogli/Fogli.h"
#include "tests/support/FogliDiProva.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr quint32 kFine = 0xFFFFFFFE;

QString Fixture(const char *nome) { return QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/") + QLatin1String(nome); }

QByteArray Contenuto(const QString &percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint16 U16(const QByteArray &d, qsizetype o) { return quint16(quint8(d[o]) | quint8(d[o + 1]) << 8); }
quint32 U32(const QByteArray &d, qsizetype o) { return quint32(U16(d, o)) | quint32(U16(d, o + 2)) << 16; }

// Offsets of the records of one type in a workbook stream.
QList<qsizetype> Record(const QByteArray &flusso, quint16 tipo) {
    QList<qsizetype> o;
    for (qsizetype i = 0; i + 4 <= flusso.size(); i += 4 + U16(flusso, i + 2))
        if (U16(flusso, i) == tipo) o << i;
    return o;
}

// The places of an OLE container of 512-byte sectors that the cases damage.
struct Contenitore {
    QByteArray f;
    void Metti(qsizetype o, quint32 v) { f.replace(o, 4, Le32(v)); }
    static qsizetype Settore(quint32 s) { return (qsizetype(s) + 1) * 512; }
    qsizetype Fat(quint32 s) const { return Settore(U32(f, 0x4C + 4 * (s / 128))) + 4 * (s % 128); }
    quint32 Dir() const { return U32(f, 0x30); }
    qsizetype Voce(int i) const { return Settore(Dir()) + 128 * i; }  // 0 the root, 1 the workbook
    quint32 Dimensione(int i) const { return U32(f, Voce(i) + 120); }
    void Riempi(int settori) { f.append(QByteArray(settori * 512, '\0')); }
};

// The driver list: 300 drivers and their heading on "Piloti", a second sheet after it.
LibroXls Piloti(int righe = 301) {
    LibroXls l;
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Piloti"));
    f.celle = l.Etichetta(0, 0, "Cognome") + l.Etichetta(0, 1, "Nome") + l.Etichetta(0, 2, "Categoria") + l.Etichetta(0, 3, "Transponder");
    for (int r = 1; r < righe; ++r)
        f.celle += l.Etichetta(r, 0, QStringLiteral("Cognome%1").arg(r)) + l.Etichetta(r, 1, QStringLiteral("Nome%1").arg(r)) +
                   l.Etichetta(r, 2, "Touring") + l.Rk(r, 3, 1000 + r);
    f.righe = righe;
    f.colonne = 4;
    l.Nuovo(QStringLiteral("Altro")).celle = l.Etichetta(0, 0, "niente");
    return l;
}

struct Guasto {
    const char *nome;
    QByteArray file;
    QString motivo;  // a part of the reason
};

// Each case through the whole reader (the child) and through our own reading in this process:
// refused as damaged, for the same reason, one that our reading gives before any other reader.
void Rifiutati(const QList<Guasto> &casi) {
    for (const Guasto &g : casi) {
        Cartella c;
        c.fogli << Foglio{QStringLiteral("prima"), {}};
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartellaDati(g.file, c, err)) << g.nome;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << g.nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(err.testo.contains(g.motivo)) << g.nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << g.nome;
        biff::Cartella propria;
        ErroreFoglio erroreProprio;
        EXPECT_FALSE(biff::Leggi(g.file, propria, erroreProprio, {})) << g.nome;
        EXPECT_FALSE(propria.altroLettore) << g.nome << ": it would go to freexl";
        EXPECT_EQ(erroreProprio.testo.toStdString(), err.testo.toStdString()) << g.nome;
    }
}

}  // namespace

// The fixture: a driver list whose LABELSST record in the middle of the sheet claims 65,535
// bytes, past the end of the stream: refused by our reading, never handed to freexl. Its sound
// form reads whole.
TEST(FogliXlsGuasti, RecordPastTheSheetRefusesTheFixture) {
    const QByteArray guasto = Contenuto(Fixture("xls-record-past-sheet.xls"));
    ASSERT_EQ(guasto.size(), 30208);
    Rifiutati({{"the fixture", guasto, QStringLiteral("damaged sheet Piloti: a record runs past the end of the stream")}});
    // its workbook stream fills sectors 0 to 55 in their order; the record at 0x3E92
    constexpr qsizetype kRecord = 512 + 0x3E92;
    ASSERT_EQ(guasto.mid(kRecord, 4), QByteArray("\xFD\x00\xFF\xFF", 4));
    QByteArray sano = guasto;
    sano.replace(kRecord + 2, 2, Le16(10));
    Cartella c;
    ErroreFoglio err;
    ASSERT_TRUE(LeggiCartellaDati(sano, c, err)) << err.testo.toStdString();
    ASSERT_EQ(c.Nomi(), QStringList{QStringLiteral("Piloti")});
    ASSERT_EQ(c.fogli[0].righe.size(), 301);
    int piene = 0;
    for (const QStringList &r : c.fogli[0].righe) piene += r.size() >= 4 && !r[0].isEmpty() && !r[2].isEmpty() ? 1 : 0;
    EXPECT_EQ(piene, 301);
}

// One sound workbook damaged in each way of its records: a record that runs past its sheet
// into the next one's, past the end of the stream (in a sheet, at the end, in the globals), a
// sheet without its EOF, a stream whose size in the directory ends before the sheet's end.
TEST(FogliXlsGuasti, DamagedRecordsAreRefusedBeforeFreexl) {
    const LibroXls libro = Piloti();
    const QByteArray sano = libro.Flusso();
    ASSERT_GT(sano.size(), 4096);  // in sectors of its own
    {
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartellaDati(Ole(sano), c, err)) << err.testo.toStdString();
        ASSERT_EQ(c.Nomi(), (QStringList{"Piloti", "Altro"}));
        ASSERT_EQ(c.fogli[0].righe.size(), 301);
        EXPECT_EQ(c.fogli[0].righe[300], (QStringList{"Cognome300", "Nome300", "Touring", "1300"}));
        EXPECT_EQ(c.fogli[1].righe, QList<QStringList>{{"niente"}});
    }
    const QList<qsizetype> etichette = Record(sano, 0x0204), bof = Record(sano, 0x0809), fogli = Record(sano, 0x0085);
    ASSERT_EQ(bof.size(), 3);
    ASSERT_EQ(fogli.size(), 2);
    auto lunghezza = [&](qsizetype record, int n) {
        QByteArray d = sano;
        d.replace(record + 2, 2, Le16(quint16(n)));
        return d;
    };
    const qsizetype meta = etichette[etichette.size() / 2];
    // the stream's size in the directory, and its chain, cut in the middle of "Piloti"
    Contenitore corto{Ole(sano)};
    const quint32 taglio = 12000;
    corto.Metti(corto.Voce(1) + 120, taglio);
    corto.Metti(corto.Fat((taglio + 511) / 512 - 1), kFine);
    Rifiutati({
        {"a record past its sheet", Ole(lunghezza(meta, int(bof[2] - meta - 4 + 6))),
         QStringLiteral("damaged sheet Piloti: a record runs past the sheet")},
        {"a record past the stream in a sheet", Ole(lunghezza(meta, 0xFFFF)),
         QStringLiteral("damaged sheet Piloti: a record runs past the end of the stream")},
        {"the last record past the stream", Ole(lunghezza(etichette.last(), U16(sano, etichette.last() + 2) + 100)),
         QStringLiteral("damaged sheet Altro: a record runs past the end of the stream")},
        {"a record of the globals past the stream", Ole(lunghezza(fogli[1], 0xFFFF)),
         QStringLiteral("damaged workbook: a record runs past the end of the stream")},
        {"a sheet without its EOF", Ole(sano.left(sano.size() - 4)), QStringLiteral("damaged sheet Altro: the stream ends before its EOF")},
        {"the stream's size smaller than the sheet", corto.f, QStringLiteral("damaged sheet Piloti: ")},
    });
}

// What our reading refuses while every record is whole (a BIFF version it does not read, a sheet
// whose place holds no BOF) may go to freexl; the same with a record cut by the end of the
// stream does not.
TEST(FogliXlsGuasti, OnlyWorkbooksOfWholeRecordsMayGoToFreexl) {
    const QByteArray sano = Piloti(20).Flusso();
    const QList<qsizetype> fogli = Record(sano, 0x0085), etichette = Record(sano, 0x0204);
    auto versione = [](QByteArray d) { return d.replace(4, 2, Le16(0x0400)); };
    auto fuori = [&](QByteArray d) { return d.replace(fogli[1] + 4, 4, Le32(U32(d, fogli[1] + 4) + 2)); };
    auto taglia = [&](QByteArray d) { return d.replace(etichette.last() + 2, 2, Le16(0xFFFF)); };
    const std::tuple<const char *, QByteArray, bool, QString> casi[] = {
        {"a BIFF version not read", versione(sano), true, QStringLiteral("BIFF version 0400 not read")},
        {"a sheet whose place holds no BOF", fuori(sano), true, QStringLiteral("damaged sheet Altro")},
        {"a sheet at the globals' place", QByteArray(sano).replace(fogli[1] + 4, 4, Le32(0)), true, QStringLiteral("damaged sheet Altro")},
        {"a BIFF version not read and a record cut", versione(taglia(sano)), false, QStringLiteral("BIFF version 0400 not read")},
        {"a sheet whose place holds no BOF and a record cut", fuori(taglia(sano)), false, QStringLiteral("damaged sheet Altro")},
    };
    for (const auto &[nome, flusso, altro, motivo] : casi) {
        biff::Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(biff::LeggiFlusso(flusso, c, err, {})) << nome;
        EXPECT_EQ(c.altroLettore, altro) << nome;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << nome;
        EXPECT_EQ(err.testo, motivo) << nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << nome;
    }
}

// The same workbook damaged in each way of its container's chains of sectors: the workbook
// stream's, the directory's, the allocation table's and its list's, the mini stream's.
TEST(FogliXlsGuasti, DamagedChainsOfSectorsAreRefusedBeforeFreexl) {
    const Contenitore sano{Piloti().File()};
    const quint32 settori = (sano.Dimensione(1) + 511) / 512;  // the workbook's, from sector 0
    ASSERT_GT(settori, 30u);
    auto con = [&](const std::function<void(Contenitore &)> &guasta) {
        Contenitore c = sano;
        guasta(c);
        return c.f;
    };
    // a small workbook lives in the mini stream: sectors 0 and on, then the mini allocation table
    const Contenitore piccolo{Piloti(20).File()};
    ASSERT_LT(piccolo.Dimensione(1), 4096u);
    ASSERT_GE(piccolo.Dimensione(0), 1024u);
    auto conPiccolo = [&](const std::function<void(Contenitore &)> &guasta) {
        Contenitore c = piccolo;
        guasta(c);
        return c.f;
    };
    const QString catena = QStringLiteral("damaged chain of sectors (%1): %2");
    Rifiutati({
        {"a loop inside the stream's size", con([](Contenitore &c) { c.Metti(c.Fat(20), 5); }),
         catena.arg("workbook stream", "sector 5 met twice")},
        {"two sectors pointing at each other", con([](Contenitore &c) { c.Metti(c.Fat(11), 10); }),
         catena.arg("workbook stream", "sector 10 met twice")},
        {"the directory's chain pointing at itself", con([](Contenitore &c) { c.Metti(c.Fat(c.Dir()), c.Dir()); }),
         catena.arg("directory", QStringLiteral("sector %1 met twice").arg(sano.Dir()))},
        {"a stream that starts at end-of-chain with a size", con([](Contenitore &c) { c.Metti(c.Voce(1) + 116, kFine); }),
         catena.arg("workbook stream", QStringLiteral("it starts at its end with a size of %1 bytes").arg(sano.Dimensione(1)))},
        {"a chain shorter than the size", con([](Contenitore &c) { c.Metti(c.Fat(30), kFine); }),
         catena.arg("workbook stream", QStringLiteral("it ends before its %1 bytes").arg(sano.Dimensione(1)))},
        {"a chain longer than the size", con([&](Contenitore &c) { c.Metti(c.Voce(1) + 120, sano.Dimensione(1) - 1024); }),
         catena.arg("workbook stream", QStringLiteral("longer than its %1 bytes").arg(sano.Dimensione(1) - 1024))},
        {"a chain that leaves the file", con([](Contenitore &c) { c.Metti(c.Fat(7), 100000); }),
         catena.arg("workbook stream", "sector 100000 past the end of the file")},
        {"an allocation sector listed twice", con([](Contenitore &c) {
             c.Metti(0x2C, 2);
             c.Metti(0x50, U32(c.f, 0x4C));
         }),
         catena.arg("allocation table", QStringLiteral("sector %1 listed twice").arg(U32(sano.f, 0x4C)))},
        {"a list of allocation sectors that ends before them", con([](Contenitore &c) {
             c.Riempi(120);
             c.Metti(0x2C, 110);
         }),
         catena.arg("list of allocation sectors", "it ends before its 110 sectors")},
        {"a list of allocation sectors pointing at itself", con([](Contenitore &c) {
             c.Riempi(260);
             c.Metti(0x2C, 109 + 127 + 1);
             c.Metti(0x44, 200);
             c.Metti(Contenitore::Settore(200) + 508, 200);
         }),
         catena.arg("list of allocation sectors", "sector 200 met twice")},
        {"a loop in the mini stream", conPiccolo([](Contenitore &c) { c.Metti(Contenitore::Settore(U32(c.f, 0x3C)) + 4 * 9, 2); }),
         catena.arg("workbook stream in the mini stream", "mini sector 2 met twice")},
        {"a loop in the mini stream's own chain", conPiccolo([](Contenitore &c) { c.Metti(c.Fat(1), 0); }),
         catena.arg("mini stream", "sector 0 met twice")},
        {"a mini allocation table longer than its count", conPiccolo([](Contenitore &c) { c.Metti(0x40, 0); }),
         catena.arg("mini allocation table", "longer than its 0 bytes")},
    });
}

namespace {

// `righe` rows of `colonne` cells, each the one shared text `testo`.
QByteArray Condiviso(int righe, int colonne, const QString &testo, int oltre = 0) {
    LibroXls l;
    l.sst = {testo};
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
    for (int r = 0; r < righe; ++r)
        for (int k = 0; k < colonne; ++k) f.celle += l.Sst(r, k, 0);
    for (int k = 0; k < oltre; ++k) f.celle += l.Sst(righe, k, 0);
    f.righe = righe + (oltre ? 1 : 0);
    f.colonne = colonne;
    return l.File();
}

}  // namespace

// A sound sheet within the limits of a sheet, 4,000 rows of 10 cells of one shared text of
// 4,096 characters, holds more characters than all the cells may: refused by that limit, not as
// damaged. The file just within it (4,096 such cells) reads whole through the child's reply.
TEST(FogliXlsLimiti, CharactersOfAllTheCellsPastTheLimitRefuseTheFileByTheLimit) {
    const LimitiFogli lim;
    ASSERT_EQ(lim.caratteriTotali, 4096 * 4096);
    const QString testo(4096, QLatin1Char('x'));
    struct Caso {
        const char *nome;
        QByteArray file;
        bool letto;
    } casi[] = {
        {"4,000 rows of 10 cells", Condiviso(4000, 10, testo), false},
        {"one cell past the limit", Condiviso(256, 16, testo, 1), false},
        {"at the limit", Condiviso(256, 16, testo), true},
    };
    ASSERT_GT(casi[0].file.size(), 560000);
    for (const Caso &k : casi) {
        Cartella c;
        ErroreFoglio err;
        const bool ok = LeggiCartellaDati(k.file, c, err, lim);
        ASSERT_EQ(ok, k.letto) << k.nome << ": " << err.testo.toStdString();
        if (!ok) {
            EXPECT_EQ(err.motivo, MotivoFoglio::Limite) << k.nome;
            EXPECT_EQ(err.testo, QStringLiteral("more than 16777216 characters in all the cells")) << k.nome;
            EXPECT_TRUE(c.fogli.isEmpty()) << k.nome;
            continue;
        }
        ASSERT_EQ(c.fogli.size(), 1);
        ASSERT_EQ(c.fogli[0].righe.size(), 256);
        for (const QStringList &r : c.fogli[0].righe) EXPECT_EQ(r, QStringList(16, testo));
    }
}

// The cells of all the sheets, each row up to its last filled cell and one more, within their
// limit: the workbook at the limit reads, one cell more refuses it by the limit.
TEST(FogliXlsLimiti, CellsOfAllTheSheetsPastTheLimitRefuseTheFileByTheLimit) {
    LimitiFogli lim;
    lim.celleTotali = 1000;
    for (bool oltre : {false, true}) {
        LibroXls l;
        for (const char *nome : {"Primo", "Secondo"}) {
            LibroXls::Foglio &f = l.Nuovo(QString::fromLatin1(nome));
            for (int r = 0; r < 50; ++r) f.celle += l.Rk(r, 8, r);  // 50 rows of 9 cells
            f.righe = 50;
            f.colonne = 9;
        }
        if (oltre) l.fogli[1].celle += l.Rk(0, 9, 1);
        Cartella c;
        ErroreFoglio err;
        const bool ok = LeggiCartellaDati(l.File(), c, err, lim);
        EXPECT_EQ(ok, !oltre) << err.testo.toStdString();
        if (oltre) {
            EXPECT_EQ(err.motivo, MotivoFoglio::Limite);
            EXPECT_EQ(err.testo, QStringLiteral("more than 1000 cells in all the sheets"));
        } else {
            ASSERT_EQ(c.fogli.size(), 2);
            EXPECT_EQ(c.fogli[1].righe.value(49), (QStringList{"", "", "", "", "", "", "", "", "49"}));
        }
    }
}

// A reply at every limit at once (every sheet, the longest names, all the cells and characters)
// is read; one character or one cell more refuses it as damaged.
TEST(FogliXlsLimiti, ReplyAtEveryLimitIsRead) {
    LimitiFogli lim;
    lim.righe = 4;
    lim.colonne = 4;
    lim.caratteriCella = 10;
    lim.caratteriTotali = 50;
    lim.celleTotali = 20;
    auto piena = [&](int caratteriInPiu, int celleInPiu) {
        Cartella c;
        for (int s = 0; s < 1024; ++s) c.fogli << Foglio{QString(10, QLatin1Char('n')), {}};
        // 50 characters in 4 rows of 2 cells (12 cells) on the first sheet, 2 rows of 6 empty
        // cells (8) on the second
        c.fogli[0].righe = QList<QStringList>(3, QStringList(2, QString(5, QLatin1Char('c'))));
        c.fogli[0].righe[0][0] += QString(caratteriInPiu, QLatin1Char('c'));
        c.fogli[0].righe << QStringList(2, QString(10, QLatin1Char('c')));
        c.fogli[1].righe = {QStringList(2 + celleInPiu, QString()), QStringList(4, QString())};
        return c;
    };
    Cartella c;
    ErroreFoglio err;
    const QByteArray risposta = RispostaXls(true, {}, piena(0, 0));
    EXPECT_LE(risposta.size(), MassimoRisposta(lim));
    ASSERT_TRUE(LeggiRispostaXls(risposta, c, err, lim)) << err.testo.toStdString();
    EXPECT_EQ(c.fogli.size(), 1024);
    ErroreFoglio lungo;
    lungo.Imposta(MotivoFoglio::Limite, QString(10, QLatin1Char('x')));
    EXPECT_FALSE(LeggiRispostaXls(RispostaXls(false, lungo, {}), c, err, lim));
    EXPECT_EQ(err.motivo, MotivoFoglio::Limite);
    for (const auto &[caratteri, celle] : {std::pair{1, 0}, std::pair{0, 1}}) {
        EXPECT_FALSE(LeggiRispostaXls(RispostaXls(true, {}, piena(caratteri, celle)), c, err, lim)) << caratteri << celle;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato);
        EXPECT_TRUE(c.fogli.isEmpty());
    }
}

namespace {

QByteArray Rec(quint16 tipo, const QByteArray &d) { return LibroXls::Rec(tipo, d); }

// A worksheet of Excel 2, 3 or 4: its BOF, a LABEL and a NUMBER, its EOF.
QByteArray FoglioVecchio(quint16 bof, quint16 tipo = 0x0010) {
    const QByteArray testa = bof == 0x0009 ? Le16(0x0002) + Le16(tipo) : Le16(0) + Le16(tipo) + Le16(0);
    return Rec(bof, testa) + Rec(0x0204, Le16(0) + Le16(0) + Le16(15) + Le16(5) + "Rossi") +
           Rec(0x0203, Le16(0) + Le16(1) + Le16(15) + Le64(27095)) + Rec(0x000A, {});
}

}  // namespace

// Record streams without a compound container, of Excel 2 to 4 and of a later Excel, are
// refused as a version not read, never read as text; CSV text that begins with a tab or with
// the bytes of a record number still reads as CSV.
TEST(FogliVersioni, BareRecordStreamsAreRefusedAsAVersionNotRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // the stream, the reason, the Excel found
    const std::tuple<QByteArray, const char *, int> vecchi[] = {
        {FoglioVecchio(0x0209), "Excel 3 worksheet (BIFF3), not read", 3},
        {FoglioVecchio(0x0409), "Excel 4 worksheet (BIFF4), not read", 4},
        {FoglioVecchio(0x0409, 0x0100), "Excel 4 workbook (BIFF4), not read", 4},
        {FoglioVecchio(0x0009), "Excel 2 worksheet (BIFF2), not read", 2},
        {Piloti(3).Flusso(), "Excel workbook without its container (BIFF8), not read", 8},
        {LibroXls(5).Flusso(), "Excel workbook without its container (BIFF5), not read", 5},
    };
    int n = 0;
    for (const auto &[dati, motivo, excel] : vecchi) {
        for (const char *estensione : {"xls", "csv"}) {
            const QString percorso = dir.filePath(QStringLiteral("f%1.%2").arg(n++).arg(QLatin1String(estensione)));
            QFile f(percorso);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(dati);
            f.close();
            Cartella c;
            ErroreFoglio err;
            EXPECT_FALSE(LeggiCartella(percorso, c, err)) << motivo;
            EXPECT_EQ(err.motivo, MotivoFoglio::Versione) << motivo << ": " << err.testo.toStdString();
            EXPECT_EQ(err.testo.toStdString(), motivo);
            EXPECT_EQ(err.excel, excel) << motivo;
            EXPECT_TRUE(c.fogli.isEmpty()) << motivo;
        }
        EXPECT_EQ(TipoDaContenuto(dati), TipoFoglio::Xls) << motivo;
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartellaDati(dati, c, err)) << motivo;
        EXPECT_EQ(err.motivo, MotivoFoglio::Versione) << motivo;
        EXPECT_EQ(err.excel, excel) << motivo;
    }
    const std::pair<QByteArray, QList<QStringList>> testi[] = {
        {"\tRossi\tMario\n", {{"", "Rossi", "Mario"}}},
        {"\t\t27095\n", {{"", "", "27095"}}},
        {QByteArray("\x09\x02\x06\x00", 4) + "Rossi;Mario\n", {{QString::fromLatin1("\x09\x02\x06", 3) + QChar(0) + "Rossi", "Mario"}}},
        {QByteArray("\x09\x04\x06\x00\x00\x00", 6) + "AB;C\n", {{QString::fromLatin1("\x09\x04\x06\x00\x00\x00", 6) + "AB", "C"}}},
        {QByteArray("\x09\x08\x10\x00\x00\x06\x10\x00", 8) + "x;y\n", {}},  // a record cut short
    };
    for (const auto &[dati, righe] : testi) {
        EXPECT_EQ(TipoDaContenuto(dati), TipoFoglio::Csv) << dati.toHex().toStdString();
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartellaDati(dati, c, err)) << dati.toHex().toStdString() << ": " << err.testo.toStdString();
        if (!righe.isEmpty()) EXPECT_EQ(c.fogli.value(0).righe, righe) << dati.toHex().toStdString();
    }
}

namespace {

using L = LibroXls;

// The driver list with one more record in the middle of "Piloti".
QByteArray ConRecord(const QByteArray &record, int versione = 8) {
    LibroXls l = Piloti();
    if (versione != 8) {
        LibroXls v(versione);
        v.fogli = l.fogli;
        l = v;
        for (LibroXls::Foglio &f : l.fogli) f.celle.clear();
        l.fogli[0].celle = l.Etichetta(0, 0, "Cognome") + l.Etichetta(1, 0, "Rossi");
        l.fogli[1].celle = l.Etichetta(0, 0, "niente");
    }
    LibroXls::Foglio &f = l.fogli[0];
    qsizetype meta = 0;  // the first record boundary past the middle
    while (meta < f.celle.size() / 2) meta += 4 + U16(f.celle, meta + 2);
    f.celle = f.celle.left(meta) + record + f.celle.mid(meta);
    return l.File();
}

// The cell texts of a sound workbook read through the child, as rows of its first sheet.
QList<QStringList> Lette(const QByteArray &file) {
    Cartella c;
    ErroreFoglio err;
    EXPECT_TRUE(LeggiCartellaDati(file, c, err)) << err.testo.toStdString();
    return c.fogli.value(0).righe;
}

}  // namespace

// The fixtures: a LABEL that claims 22 characters and holds 10, a LABELSST past the shared
// texts, a LABELSST of 8 bytes; each refused as damaged through the child, for our reading's
// reason.
TEST(FogliXlsGuasti, CellRecordsThatDoNotHoldWhatTheySayRefuseTheFixtures) {
    const std::pair<const char *, const char *> casi[] = {
        {"xls-label-claims-more.xls", "damaged sheet Piloti: a text cell of row 61 holds fewer characters than it claims"},
        {"xls-sst-index-past.xls", "damaged sheet Piloti: a cell of row 61 names shared text "},
        {"xls-cell-record-short.xls", "damaged sheet Piloti: a LABELSST record of 8 bytes, shorter than its kind"},
    };
    for (const auto &[nome, motivo] : casi) {
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartella(Fixture(nome), c, err)) << nome;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << nome;
        EXPECT_TRUE(err.testo.startsWith(QLatin1String(motivo))) << nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << nome;
        biff::Cartella propria;
        ErroreFoglio erroreProprio;
        EXPECT_FALSE(biff::Leggi(Contenuto(Fixture(nome)), propria, erroreProprio, {})) << nome;
        EXPECT_FALSE(propria.altroLettore) << nome << ": it would go to freexl";
    }
}

// Each kind of cell record cut shorter than its kind, a text that claims more characters than
// its record holds, a shared text past the table, a text formula without its STRING record:
// the file is refused as damaged, never read with the cell in part, empty or made up.
TEST(FogliXlsGuasti, ShortAndCutCellRecordsAreRefusedAsDamaged) {
    const LibroXls l;
    const QByteArray rcx = L::Rcx(150, 4, 15);
    // the shared texts "uno" and "due", "due" claiming 10 characters: cut by the end of the table
    LibroXls condivisi = Piloti();
    condivisi.sst = {"uno", "due"};
    condivisi.fogli[0].celle += condivisi.Sst(150, 4, 0) + condivisi.Sst(150, 5, 1);
    QByteArray flussoCondivisi = condivisi.Flusso();
    const qsizetype sst = Record(flussoCondivisi, 0x00FC).value(0);
    ASSERT_GT(sst, 0);
    flussoCondivisi.replace(sst + 4 + 8 + 9, 2, Le16(10));
    const QString foglio = QStringLiteral("damaged sheet Piloti: ");
    auto corto = [&](const char *tipo, int n) { return foglio + QStringLiteral("a %1 record of %2 bytes, shorter than its kind").arg(tipo).arg(n); };
    const QString testoCorto = foglio + QStringLiteral("a text cell of row 151 holds fewer characters than it claims");
    Rifiutati({
        {"NUMBER", ConRecord(L::Rec(0x0203, rcx + Le64(27.095).left(7))), corto("NUMBER", 13)},
        {"RK", ConRecord(L::Rec(0x027E, rcx + Le32(7u << 2 | 2).left(3))), corto("RK", 9)},
        {"MULRK without its last column", ConRecord(L::Rec(0x00BD, rcx + Le32(7u << 2 | 2).left(3) + Le16(4))), corto("MULRK", 11)},
        {"MULRK of a cell and a part", ConRecord(L::Rec(0x00BD, rcx + Le32(7u << 2 | 2) + Le16(15) + Le16(4))),
         foglio + QStringLiteral("a MULRK record of 14 bytes, not of whole cells")},
        {"LABEL without its flags", ConRecord(L::Rec(0x0204, rcx + Le16(0))), corto("LABEL", 8)},
        {"LABEL of BIFF5", ConRecord(L::Rec(0x0204, rcx + QByteArray(1, '\0')), 5), corto("LABEL", 7)},
        {"LABEL that claims more", ConRecord(L::Rec(0x0204, rcx + Le16(22) + char(0) + "Cortissimo")), testoCorto},
        {"LABEL of BIFF5 that claims more", ConRecord(L::Rec(0x0204, rcx + Le16(22) + "Cortissimo"), 5), testoCorto},
        {"LABEL of 16-bit characters cut in one", ConRecord(L::Rec(0x0204, rcx + Le16(2) + char(1) + Le16('a') + 'b')), testoCorto},
        {"RSTRING that claims more", ConRecord(L::Rec(0x00D6, rcx + Le16(22) + char(0) + "Cortissimo")), testoCorto},
        {"LABELSST", ConRecord(L::Rec(0x00FD, rcx + Le16(0) + char(0))), corto("LABELSST", 9)},
        {"LABELSST past the shared texts", ConRecord(l.Sst(150, 4, 5000)), foglio + QStringLiteral("a cell of row 151 names shared text 5000 of 0")},
        {"LABELSST of a shared text cut by the end of the table", Ole(flussoCondivisi),
         foglio + QStringLiteral("a cell of row 151 names shared text 1 of 1")},
        {"BOOLERR", ConRecord(L::Rec(0x0205, rcx + char(1))), corto("BOOLERR", 7)},
        {"FORMULA", ConRecord(L::Rec(0x0006, rcx + Le64(1060) + Le16(0) + Le32(0) + char(0))), corto("FORMULA", 21)},
        {"FORMULA of id 0x0406", ConRecord(L::Rec(0x0406, rcx + Le64(1060) + char(0) + char(0) + char(0))), corto("FORMULA", 17)},
        {"FORMULA of id 0x0206", ConRecord(L::Rec(0x0206, rcx + Le64(1060))), corto("FORMULA", 14)},
        {"a text formula without its STRING", ConRecord(l.Formula(150, 4, L::ValSpeciale(0)) + l.Etichetta(150, 5, "dopo")),
         foglio + QStringLiteral("the text formula of row 151 has no STRING record")},
        {"a text formula at the sheet's end", Ole([] {
             LibroXls p = Piloti();
             p.fogli[0].celle += p.Formula(301, 0, L::ValSpeciale(0));
             return p.Flusso();
         }()),
         foglio + QStringLiteral("the text formula of row 302 has no STRING record")},
        {"a STRING that claims more", ConRecord(l.Formula(150, 4, L::ValSpeciale(0)) + L::Rec(0x0207, Le16(20) + char(0) + "abc")),
         foglio + QStringLiteral("the STRING record of row 151 holds fewer characters than it claims")},
    });
}

// What the cell records may hold and still be whole: FORMULA under the ids of Excel 3 and 4 (as
// some writers use them in later files), with a number or a text, in the layout of Excel 5 and
// later or of Excel 3 and 4; a FORMULA with no parsed formula; an empty BIFF8 LABEL; a MULRK of
// one cell; a STRING after a shared formula; a text past the 16-bit characters of a CONTINUE.
TEST(FogliXlsGuasti, WholeCellRecordsOfEveryLayoutAreRead) {
    const LibroXls l;
    const QByteArray rgce("\x1E\x01\x00", 3);
    auto formula = [&](quint16 id, int c, const QByteArray &valore, bool catena = true) {
        return L::Rec(id, L::Rcx(1, c, 15) + valore + Le16(0) + (catena ? Le32(0) : QByteArray()) + Le16(3) + rgce);
    };
    const QByteArray celle = l.Etichetta(0, 0, "Rossi060") + formula(0x0406, 1, L::ValNumero(1060)) +
                             formula(0x0206, 2, L::ValNumero(27.095)) + formula(0x0406, 3, L::ValNumero(7), false) +
                             formula(0x0206, 4, L::ValSpeciale(0)) + l.Stringa("Touring") + formula(0x0406, 5, L::ValSpeciale(1, 1)) +
                             L::Rec(0x0006, L::Rcx(1, 6, 15) + L::ValNumero(3) + Le16(0) + Le32(0) + Le16(0)) +
                             L::Rec(0x0204, L::Rcx(1, 7, 15) + Le16(0) + char(0)) + l.Etichetta(1, 8, "dopo") +
                             L::Rec(0x00BD, L::Rcx(1, 9, 15) + Le32(5u << 2 | 2) + Le16(9)) +
                             l.Formula(1, 10, L::ValSpeciale(0)) + L::Rec(0x04BC, QByteArray(10, '\0')) + l.Stringa("condivisa");
    LibroXls libro = Piloti(2);
    libro.fogli[0].celle = celle;
    EXPECT_EQ(Lette(libro.File()), (QList<QStringList>{{"Rossi060"}, {"", "1060", "27.095", "7", "Touring", "TRUE", "3", "", "dopo", "5", "condivisa"}}));
}

// The fixture stores row 60's transponder as a FORMULA under the id 0x0406: that row is read
// whole, and so it is with the id 0x0206.
TEST(FogliXlsGuasti, FormulaUnderTheIdsOfExcel3And4IsRead) {
    const QByteArray file = Contenuto(Fixture("xls-formula-id-0406.xls"));
    const qsizetype o = file.indexOf(QByteArray("\x06\x04\x19\x00\x3C\x00\x03\x00", 8));
    ASSERT_GT(o, 0);
    QByteArray id0206 = file;
    id0206[o + 1] = 0x02;
    for (const QByteArray &d : {file, id0206}) {
        const QList<QStringList> righe = Lette(d);
        ASSERT_GT(righe.size(), 61);
        EXPECT_EQ(righe[60], (QStringList{"Rossi060", "Mario", "Touring", "1060"}));
        EXPECT_EQ(righe[59], (QStringList{"Rossi059", "Mario", "Touring", "1059"}));
    }
}

namespace {

// An OLE container of version 4 (4096-byte sectors) holding the stream "Workbook": its sectors
// from 0, then the directory and the allocation table. `alta` is the high half of the stream's
// 64-bit size.
QByteArray Ole4096(const QByteArray &flusso, quint32 alta = 0, int shiftMini = 6) {
    constexpr quint32 kLibero = 0xFFFFFFFF;
    const int n = static_cast<int>((flusso.size() + 4095) / 4096);
    QByteArray settori = flusso;
    settori.append(QByteArray(n * 4096 - settori.size(), '\0'));
    auto voce = [](const QString &nome, quint8 tipo, quint32 figlio, quint32 inizio, quint32 dimensione, quint32 alta) {
        QByteArray e;
        for (QChar c : nome) e += Le16(c.unicode());
        e += Le16(0);
        const quint16 lunghezza = quint16(e.size());
        e.append(QByteArray(64 - e.size(), '\0'));
        e += Le16(lunghezza) + char(tipo) + char(1) + Le32(kLibero) + Le32(kLibero) + Le32(figlio);
        e.append(QByteArray(36, '\0'));
        return e + Le32(inizio) + Le32(dimensione) + Le32(alta);
    };
    QByteArray dir = voce(QStringLiteral("Root Entry"), 5, 1, kFine, 0, 0) +
                     voce(QStringLiteral("Workbook"), 2, kLibero, 0, quint32(flusso.size()), alta);
    dir.append(QByteArray(4096 - dir.size(), '\0'));
    QByteArray fat;
    for (int i = 0; i < n; ++i) fat += Le32(i < n - 1 ? quint32(i + 1) : kFine);
    fat += Le32(kFine) + Le32(0xFFFFFFFD);
    fat.append(QByteArray(4096 - fat.size(), '\xFF'));
    QByteArray h("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.append(QByteArray(16, '\0'));
    h += Le16(0x3E) + Le16(4) + Le16(0xFFFE) + Le16(12) + Le16(quint16(shiftMini));
    h.append(QByteArray(6, '\0'));
    h += Le32(1) + Le32(1) + Le32(quint32(n)) + Le32(0) + Le32(4096) + Le32(kFine) + Le32(0) + Le32(kFine) + Le32(0);
    for (int i = 0; i < 109; ++i) h += Le32(i == 0 ? quint32(n + 1) : kLibero);
    h.append(QByteArray(4096 - h.size(), '\0'));
    return h + settori + dir + fat;
}

}  // namespace

// A container of 4096-byte sectors reads; with the high half of its stream's 64-bit size set it
// is refused as a size past the file. A sector or mini sector size not read names its size.
TEST(FogliXlsGuasti, SizesOfTheContainerAreReadWholeAndNamedWhenRefused) {
    const QByteArray flusso = Piloti().Flusso();
    {
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartellaDati(Ole4096(flusso), c, err)) << err.testo.toStdString();
        ASSERT_EQ(c.fogli.value(0).righe.size(), 301);
        EXPECT_EQ(c.fogli[0].righe[300], (QStringList{"Cognome300", "Nome300", "Touring", "1300"}));
    }
    // with 512-byte sectors the high half is not part of the size, whatever it holds
    Contenitore piccoli{Ole(flusso)};
    piccoli.Metti(piccoli.Voce(1) + 124, 1);
    EXPECT_EQ(Lette(piccoli.f).size(), 301);
    QByteArray settore = Ole(flusso), mini = Ole(flusso);
    settore.replace(0x1E, 2, Le16(10));
    mini.replace(0x20, 2, Le16(7));
    Rifiutati({
        {"a 64-bit size past the file", Ole4096(flusso, 1), QStringLiteral("damaged Excel file: workbook larger than the file")},
        {"a sector size not read", settore, QStringLiteral("damaged Excel file: sector size of 1024 bytes")},
        {"a mini sector size not read", Ole4096(flusso, 0, 7), QStringLiteral("damaged Excel file: mini sector size of 128 bytes")},
        {"a mini sector size not read in a container of 512-byte sectors", mini,
         QStringLiteral("damaged Excel file: mini sector size of 128 bytes")},
    });
}

// An ".xlsx" saved with a password is an OLE container of an encrypted package: refused as
// protected, as a protected ".xls" is, not as a container without a workbook.
TEST(FogliXlsGuasti, EncryptedPackageIsRefusedAsProtected) {
    QTemporaryDir dir;
    const QString percorso = dir.filePath(QStringLiteral("protetto.xlsx"));
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(XlsxCifrato());
    f.close();
    Cartella letta;
    ErroreFoglio err;
    EXPECT_FALSE(LeggiCartella(percorso, letta, err));
    EXPECT_EQ(err.motivo, MotivoFoglio::Protetto) << err.testo.toStdString();
    EXPECT_EQ(err.testo, QStringLiteral("protected file: an encrypted package in place of a workbook"));
    EXPECT_TRUE(letta.fogli.isEmpty());
    // a container of some other stream is still no workbook
    Cartella altro;
    EXPECT_FALSE(LeggiCartellaDati(Ole(QByteArray(8192, '\x5A'), QStringLiteral("Documento")), altro, err));
    EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato);
    EXPECT_EQ(err.testo, QStringLiteral("damaged Excel file: no workbook in the container"));
}

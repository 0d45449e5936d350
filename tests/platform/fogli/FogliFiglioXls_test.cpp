// The ".xls" reader's child process: freexl only for a container that our own reading has
// read whole, the child under a system-call filter, and its reply read as untrusted bytes.
#include "platform/db/LocalSession.h"
#include "platform/fogli/Fogli.h"
#include "tests/support/FiglioFinito.h"
#include "tests/support/FogliDiProva.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

QString Fixture(const char *nome) { return QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/") + QLatin1String(nome); }

}  // namespace

// A container whose directory cannot be read (from an outside fuzzing run; freexl 1.0.6
// underflows a stack buffer while opening it) is refused as damaged by our own reading of
// the container: freexl never opens it, so the child neither stops nor reports.
TEST(FogliXlsFiglio, ContainerThatCannotBeReadIsRefusedWithoutFreexl) {
    const QString file = Fixture("xls-broken-directory.xls");
    Cartella c;
    ErroreFoglio err;
    EXPECT_FALSE(LeggiCartella(file, c, err));
    EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << err.testo.toStdString();
    // our reading's reason, not that of a child that stopped
    EXPECT_TRUE(err.testo.startsWith(QStringLiteral("damaged Excel file: "))) << err.testo.toStdString();
    EXPECT_TRUE(c.fogli.isEmpty());
}

namespace {

QByteArray Be32(quint32 v) {
    const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// A QDataStream text: its byte count, then UTF-16 big-endian.
QByteArray Testo(const QString &t) {
    QByteArray d = Be32(quint32(t.size() * 2));
    for (QChar c : t) d += char(c.unicode() >> 8), d += char(c.unicode() & 0xFF);
    return d;
}

Cartella Esempio() {
    Cartella c;
    c.fogli << Foglio{QStringLiteral("Iscritti"), {{"Cognome", "Nome"}, {}, {"Rossi", "", QStringLiteral("Nicolò")}}}
            << Foglio{QStringLiteral("Altro"), {{"niente"}}};
    return c;
}

}  // namespace

// The parent reads the child's reply as untrusted bytes: a sound reply gives its sheets; a
// reply cut anywhere, one with bytes past its end, and one whose sizes pass the limits
// refuse the file as damaged, with no sheet.
TEST(FogliXlsFiglio, CutAndOversizedRepliesRefuseTheFileAsDamaged) {
    LimitiFogli lim;
    lim.righe = 3;
    lim.colonne = 3;
    lim.caratteriCella = 20;
    lim.byteMembro = 1024;
    lim.caratteriTotali = 100;
    lim.celleTotali = 40;
    const Cartella esempio = Esempio();
    const QByteArray sana = RispostaXls(true, {}, esempio);
    {
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiRispostaXls(sana, c, err, lim)) << err.testo.toStdString();
        ASSERT_EQ(c.Nomi(), esempio.Nomi());
        for (int s = 0; s < c.fogli.size(); ++s) EXPECT_EQ(c.fogli[s].righe, esempio.fogli[s].righe) << s;
        ErroreFoglio protetto;
        protetto.Imposta(MotivoFoglio::Protetto, QStringLiteral("protected file"));
        EXPECT_FALSE(LeggiRispostaXls(RispostaXls(false, protetto, {}), c, err, lim));
        EXPECT_EQ(err.motivo, MotivoFoglio::Protetto);
        EXPECT_EQ(err.testo, QStringLiteral("protected file"));
    }
    QList<std::pair<QString, QByteArray>> casi;
    for (qsizetype n = 0; n < sana.size(); ++n) casi << std::pair{QStringLiteral("cut at byte %1").arg(n), sana.left(n)};
    casi << std::pair{QStringLiteral("a byte past the end"), sana + '\0'};
    auto con = [&](const Foglio &f) {
        Cartella c;
        c.fogli << f;
        return RispostaXls(true, {}, c);
    };
    casi << std::pair{QStringLiteral("more rows than the limit"), con(Foglio{"Iscritti", {{"a"}, {"b"}, {"c"}, {"d"}}})}
         << std::pair{QStringLiteral("more columns than the limit"), con(Foglio{"Iscritti", {{"a", "b", "c", "d"}}})}
         << std::pair{QStringLiteral("a cell past the length limit"), con(Foglio{"Iscritti", {{"123456789012345678901"}}})}
         << std::pair{QStringLiteral("a sheet name past the length limit"), con(Foglio{"123456789012345678901", {{"a"}}})};
    ErroreFoglio lungo;
    lungo.Imposta(MotivoFoglio::Danneggiato, QString(21, 'x'));
    casi << std::pair{QStringLiteral("a reason past the length limit"), RispostaXls(false, lungo, {})};
    // counts that no reply within the limits holds, with nothing after them
    const QByteArray testa = QByteArray(1, '\1') + Be32(0) + Be32(0xFFFFFFFF);
    casi << std::pair{QStringLiteral("two thousand million sheets"), testa + Be32(0x7FFFFFFF)}
         << std::pair{QStringLiteral("four thousand million rows"), testa + Be32(1) + Testo("Iscritti") + Be32(0xFFFFFFF0)}
         << std::pair{QStringLiteral("four thousand million cells"), testa + Be32(1) + Testo("Iscritti") + Be32(1) + Be32(0xFFFFFFF0)}
         << std::pair{QStringLiteral("a cell of two thousand million characters"),
                      testa + Be32(1) + Testo("Iscritti") + Be32(1) + Be32(1) + Be32(0xFFFFFFF0)}
         << std::pair{QStringLiteral("an odd byte count"), testa + Be32(1) + Testo("Iscritti") + Be32(1) + Be32(1) + Be32(3) + "abc"}
         << std::pair{QStringLiteral("a reason that is no reason"), QByteArray(1, '\0') + Be32(77) + Testo("x") + Be32(0)}
         << std::pair{QStringLiteral("a failure with sheets"), QByteArray(1, '\0') + Be32(3) + Testo("x") + Be32(1) + Testo("a") + Be32(0)}
         << std::pair{QStringLiteral("an outcome that is no boolean"), QByteArray(1, '\2') + Be32(0) + Be32(0xFFFFFFFF) + Be32(0)};
    // within every other limit, more characters or cells in all the sheets than the limits;
    // more bytes than a reply may hold
    Foglio grande{"Iscritti", {}};
    for (int r = 0; r < 3; ++r) grande.righe << QStringList{QString(20, 'a'), QString(20, 'b'), QString(20, 'c')};
    Foglio fitto{"Iscritti", {}};
    for (int r = 0; r < 3; ++r) fitto.righe << QStringList{"a", "b", "c"};
    Cartella molti;
    for (int s = 0; s < 5; ++s) molti.fogli << fitto;
    casi << std::pair{QStringLiteral("more characters in all the cells than the limit"), con(grande)}
         << std::pair{QStringLiteral("more cells in all the sheets than the limit"), RispostaXls(true, {}, molti)}
         << std::pair{QStringLiteral("more bytes than a reply holds"), sana + QByteArray(MassimoRisposta(lim) + 1 - sana.size(), '\0')};
    for (const auto &[nome, risposta] : casi) {
        Cartella c;
        c.fogli << Foglio{QStringLiteral("prima"), {}};
        ErroreFoglio err;
        EXPECT_FALSE(LeggiRispostaXls(risposta, c, err, lim)) << nome.toStdString();
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << nome.toStdString() << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << nome.toStdString();
    }
    // through the pipe: 2,000 rows of 10 cells of 6 characters; at the limits of all the cells
    // they are read, one character or one cell less and the child refuses them by that limit
    LibroXls l;
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
    for (int r = 0; r < 2000; ++r)
        for (int k = 0; k < 10; ++k) f.celle += l.Etichetta(r, k, QStringLiteral("cella%1").arg(k));
    Cartella c;
    ErroreFoglio err;
    ASSERT_TRUE(LeggiCartellaDati(l.File(), c, err)) << err.testo.toStdString();
    ASSERT_EQ(c.fogli.value(0).righe.size(), 2000);
    for (const auto &[caratteri, celle] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
        lim = LimitiFogli();
        lim.caratteriTotali = 2000 * 10 * 6 - caratteri;
        lim.celleTotali = 2000 * 11 - celle;
        ErroreFoglio e;
        const bool oltre = caratteri || celle;
        EXPECT_EQ(LeggiCartellaDati(l.File(), c, e, lim), !oltre) << caratteri << celle << ": " << e.testo.toStdString();
        EXPECT_EQ(e.motivo, oltre ? MotivoFoglio::Limite : MotivoFoglio::Nessuno) << e.testo.toStdString();
        EXPECT_EQ(c.fogli.value(0).righe.size(), oltre ? 0 : 2000);
    }
}

namespace {

// A workbook in BIFF8, or in BIFF5 with a code page of its own; `guasto`: its second sheet
// named past the end of the stream, so that our reading of the records refuses it and freexl
// opens it.
QByteArray Libro(int versione, bool guasto) {
    LibroXls l(versione);
    if (versione == 5) {
        l.codepage = 1251;
        l.ansi = [](const QString &t) -> QByteArray { return QStringEncoder("windows-1251").encode(t); };
    }
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
    f.celle = l.Etichetta(0, 0, QStringLiteral("Иванов")) + l.Rk(0, 1, 27095) + l.Etichetta(1, 0, "Rossi");
    f.righe = 2;
    f.colonne = 2;
    l.Nuovo(QStringLiteral("Altro")).celle = l.Etichetta(0, 0, "niente");
    QByteArray flusso = l.Flusso();
    QList<qsizetype> fogli;
    for (qsizetype o = 0; o + 4 <= flusso.size(); o += 4 + quint8(flusso[o + 2]) + (quint8(flusso[o + 3]) << 8))
        if (quint8(flusso[o]) == 0x85 && flusso[o + 1] == 0) fogli << o;
    if (guasto && fogli.size() == 2) flusso.replace(fogli[1] + 4, 4, Le32(quint32(flusso.size() + 100)));
    return Ole(flusso, versione == 8 ? QStringLiteral("Workbook") : QStringLiteral("Book"));
}

struct ProvaScrittura {
    explicit ProvaScrittura(const QString &percorso) { ProvaXlsScritturaVietata(QFile::encodeName(percorso)); }
    ~ProvaScrittura() { ProvaXlsScritturaVietata({}); }
};

}  // namespace

// The child reads under its system-call filter: sound workbooks cell for cell, and freexl
// opens what our reading of the records refuses (the child comes back with our reason, it
// does not stop). A child that tries a call outside the filter (opening a file for writing)
// ends at that call, and the file is refused as damaged.
TEST(FogliXlsFiglio, ChildThatLeavesItsFilterEndsAndTheFileIsDamaged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int versione : {8, 5}) {
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiCartellaDati(Libro(versione, false), c, err)) << versione << ": " << err.testo.toStdString();
        EXPECT_EQ(c.Nomi(), (QStringList{"Iscritti", "Altro"})) << versione;
        EXPECT_EQ(c.fogli.value(0).righe, (QList<QStringList>{{QStringLiteral("Иванов"), "27095"}, {"Rossi"}})) << versione;
        EXPECT_EQ(c.fogli.value(1).righe, QList<QStringList>{{"niente"}}) << versione;
        EXPECT_FALSE(LeggiCartellaDati(Libro(versione, true), c, err)) << versione;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << versione;
        EXPECT_EQ(err.testo, QStringLiteral("damaged sheet Altro")) << versione;
        EXPECT_TRUE(c.fogli.isEmpty()) << versione;
    }
    const QString percorso = dir.filePath(QStringLiteral("prova.xls"));
    {
        QFile f(percorso);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Libro(8, false));
    }
    const QString scritto = dir.filePath(QStringLiteral("scritto"));
    {
        ProvaScrittura prova(scritto);
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartella(percorso, c, err));
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato);
        EXPECT_EQ(err.testo, QStringLiteral("damaged file (the Excel reader stopped)"));
        EXPECT_TRUE(c.fogli.isEmpty());
        EXPECT_FALSE(QFile::exists(scritto));
    }
    Cartella c;
    ErroreFoglio err;
    EXPECT_TRUE(LeggiCartella(percorso, c, err)) << err.testo.toStdString();
}

namespace {

QString Scrivi(const QTemporaryDir &dir, const QString &nome, const QByteArray &dati) {
    QFile f(dir.filePath(nome));
    if (!f.open(QIODevice::WriteOnly) || f.write(dati) != dati.size()) return QString();
    return f.fileName();
}

QByteArray Contenuto(const QString &percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The tests' calls of the child, off again at the end of the scope.
struct Prove {
    ~Prove() {
        ProvaXlsDescrittori(false);
        ProvaXlsMappaCondivisa(false);
        ProvaXlsScritturaMemoria(nullptr);
        ProvaXlsSilenzio(false);
    }
};

// The address of this process's shared mapping of a file whose name ends in `fine`.
void *Mappa(const QString &fine) {
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    for (const QByteArray &riga : f.readAll().split('\n')) {
        const QList<QByteArray> p = riga.simplified().split(' ');
        if (p.size() >= 6 && p[1].size() == 4 && p[1][3] == 's' && p.last().endsWith(QFile::encodeName(fine)))
            return reinterpret_cast<void *>(p[0].split('-').value(0).toULongLong(nullptr, 16));
    }
    return nullptr;
}

// This process as the office holds it during an import: a race database in WAL mode (the
// database, its -wal and its -shm open read-write, the -shm mapped shared and writable) and
// a file open read-write.
struct Ufficio {
    explicit Ufficio(const QTemporaryDir &dir) : scritto(dir.filePath(QStringLiteral("aperto"))) {
        db.Open(dir.filePath(QStringLiteral("gara.db")));
        db.Execute(QStringLiteral("CREATE TABLE nomi (cognome TEXT)"));
        db.Execute(QStringLiteral("INSERT INTO nomi VALUES ('Rossi')"));
        if (scritto.open(QIODevice::ReadWrite)) scritto.write(QByteArray(8192, 'o')), scritto.flush();
    }
    db::LocalSession db;
    QFile scritto;
};

}  // namespace

// Before its filter the child closes every descriptor it inherited but its pipe, and opens the
// file itself: while this process holds a race database and a file open read-write, the child
// holds one pipe and one regular file, the file it reads (built with the sanitizers, stderr
// too, for their reports). The same where it closes them one by one as /proc lists them.
TEST(FogliXlsFiglio, ChildHoldsOnlyItsPipeAndItsFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString percorso = Scrivi(dir, QStringLiteral("iscritti.xls"), Libro(8, false));
    ASSERT_FALSE(percorso.isEmpty());
    Ufficio ufficio(dir);
    ASSERT_TRUE(ufficio.scritto.isOpen());
    ASSERT_TRUE(Mappa(QStringLiteral("gara.db-shm")));
    int aperti = 0;  // this process's descriptors of the database and the file
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget().startsWith(dir.path())) ++aperti;
    ASSERT_GE(aperti, 4);
    struct stat xls {};
    ASSERT_EQ(stat(QFile::encodeName(percorso).constData(), &xls), 0);
    Prove prove;
    for (bool senzaCloseRange : {false, true}) {
        ProvaXlsDescrittori(true, senzaCloseRange);
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartella(percorso, c, err));
        QStringList fifo, file, altri;
        for (const QString &voce : err.testo.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList p = voce.split(QLatin1Char(':'));
#ifdef CORVANE_SANITIZERS
            if (p.value(0) == QLatin1String("2")) continue;
#endif
            if (p.size() == 4 && p[1] == QLatin1String("fifo")) fifo << voce;
            else if (p.size() == 4 && p[1] == QLatin1String("file") && p[2].toULongLong() == quint64(xls.st_dev) &&
                     p[3].toULongLong() == quint64(xls.st_ino))
                file << voce;
            else altri << voce;
        }
        EXPECT_EQ(fifo.size(), 1) << senzaCloseRange << ": " << err.testo.toStdString();
        EXPECT_EQ(file.size(), 1) << senzaCloseRange << ": " << err.testo.toStdString();
        EXPECT_TRUE(altri.isEmpty()) << senzaCloseRange << ": " << err.testo.toStdString();
    }
    ProvaXlsDescrittori(false);
    Cartella c;
    ErroreFoglio err;
    EXPECT_TRUE(LeggiCartella(percorso, c, err)) << err.testo.toStdString();
    EXPECT_EQ(ufficio.db.Execute(QStringLiteral("SELECT cognome FROM nomi")).Value(QStringLiteral("cognome")).toString(), "Rossi");
}

// No writable shared mapping is left to the child: mapping its own file shared and writable
// is outside its filter, and the shared mappings of this process (the race database's
// wal-index; a file opened read-write and mapped read-only, which mprotect would make
// writable) are gone in the child, so writing to them ends it (built with the sanitizers, their
// report of the fault is printed). Each time the file is refused as damaged and nothing changed.
TEST(FogliXlsFiglio, WritableSharedMappingEndsTheChild) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray libro = Libro(8, false);
    const QString percorso = Scrivi(dir, QStringLiteral("iscritti.xls"), libro);
    ASSERT_FALSE(percorso.isEmpty());
    Ufficio ufficio(dir);
    ASSERT_TRUE(ufficio.scritto.isOpen());
    auto *indice = static_cast<char *>(Mappa(QStringLiteral("gara.db-shm")));
    ASSERT_TRUE(indice);
    const long pagina = sysconf(_SC_PAGESIZE);
    void *sola = mmap(nullptr, size_t(pagina), PROT_READ, MAP_SHARED, int(ufficio.scritto.handle()), 0);
    ASSERT_NE(sola, MAP_FAILED);
    struct Smappa {
        void *p;
        long n;
        ~Smappa() { munmap(p, size_t(n)); }
    } smappa{sola, pagina};
    const QByteArray indicePrima(indice, 64);
    struct Caso {
        const char *nome;
        std::function<void()> prova;
    } casi[] = {{"its file mapped shared and writable", [] { ProvaXlsMappaCondivisa(true); }},
                {"the race database's wal-index", [&] { ProvaXlsScritturaMemoria(indice); }},
                {"a read-write file's read-only mapping", [&] { ProvaXlsScritturaMemoria(sola); }}};
    for (const Caso &caso : casi) {
        Prove prove;
        caso.prova();
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartella(percorso, c, err)) << caso.nome;
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << caso.nome;
        EXPECT_EQ(err.testo, QStringLiteral("damaged file (the Excel reader stopped)")) << caso.nome;
        EXPECT_TRUE(c.fogli.isEmpty()) << caso.nome;
        EXPECT_EQ(Contenuto(percorso), libro) << caso.nome;
        EXPECT_EQ(QByteArray(indice, 64), indicePrima) << caso.nome;
        EXPECT_EQ(QByteArray(static_cast<const char *>(sola), 16), QByteArray(16, 'o')) << caso.nome;
    }
    EXPECT_EQ(Contenuto(ufficio.scritto.fileName()), QByteArray(8192, 'o'));
    EXPECT_EQ(ufficio.db.Execute(QStringLiteral("SELECT cognome FROM nomi")).Value(QStringLiteral("cognome")).toString(), "Rossi");
    Cartella c;
    ErroreFoglio err;
    EXPECT_TRUE(LeggiCartella(percorso, c, err)) << err.testo.toStdString();
}

// A child that never answers: the wait ends by itself at its bound, which grows with the
// file's size, and the file is refused as a reading that took too long. Meanwhile the
// caller's thread runs its events (`attesa` every 50 ms or so, a timer fires), and afterwards
// the child is gone.
TEST(FogliXlsFiglio, ChildThatNeverAnswersIsEndedAtTheTimeBound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Caso {
        const char *nome;
        qsizetype riempimento;
        int ms, msPerMiB;
        qint64 limite;
    } casi[] = {{"a small file", 0, 300, 0, 300}, {"a file of 2 MiB", 2 * 1024 * 1024 - 8192, 100, 200, 500}};
    Prove prove;
    ProvaXlsSilenzio(true);
    for (const Caso &caso : casi) {
        QByteArray dati = Libro(8, false);
        dati.append(QByteArray(caso.riempimento + 8192 - dati.size() % 8192, '\0'));
        const QString percorso = Scrivi(dir, QStringLiteral("silenzio.xls"), dati);
        ASSERT_FALSE(percorso.isEmpty());
        LimitiFogli lim;
        lim.msAttesa = caso.ms;
        lim.msAttesaPerMiB = caso.msPerMiB;
        int chiamate = 0, scatti = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++scatti; });
        timer.start(20);
        QElapsedTimer tempo;
        tempo.start();
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiCartella(percorso, c, err, lim, [&] {
            ++chiamate;
            QCoreApplication::processEvents();
            return true;
        })) << caso.nome;
        const qint64 trascorsi = tempo.elapsed();
        timer.stop();
        EXPECT_EQ(err.motivo, MotivoFoglio::Tempo) << caso.nome << ": " << err.testo.toStdString();
        EXPECT_TRUE(err.testo.startsWith(QStringLiteral("reading the file took too long"))) << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty());
        EXPECT_GE(trascorsi, caso.limite) << caso.nome;
        EXPECT_LT(trascorsi, caso.limite + 5000) << caso.nome;
        EXPECT_GE(chiamate, 3) << caso.nome;
        EXPECT_LE(chiamate, caso.limite / 50 + 1) << caso.nome;
        EXPECT_GE(scatti, 3) << caso.nome;
        EXPECT_TRUE(Finito(ProvaXlsUltimoFiglio())) << caso.nome;
    }
}

// `attesa` that returns false cancels the reading at once, far within its bound: the file is
// refused as cancelled and the child is gone.
TEST(FogliXlsFiglio, AttesaThatReturnsFalseCancelsTheReading) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString percorso = Scrivi(dir, QStringLiteral("silenzio.xls"), Libro(8, false));
    ASSERT_FALSE(percorso.isEmpty());
    Prove prove;
    ProvaXlsSilenzio(true);
    int chiamate = 0;
    QElapsedTimer tempo, dopo;
    tempo.start();
    Cartella c;
    ErroreFoglio err;
    EXPECT_FALSE(LeggiCartella(percorso, c, err, {}, [&] {
        if (++chiamate < 3) return true;
        dopo.start();
        return false;
    }));
    EXPECT_EQ(chiamate, 3);
    EXPECT_LT(dopo.elapsed(), 1000);
    EXPECT_LT(tempo.elapsed(), 5000);
    EXPECT_EQ(err.motivo, MotivoFoglio::Annullato) << err.testo.toStdString();
    EXPECT_TRUE(c.fogli.isEmpty());
    EXPECT_TRUE(Finito(ProvaXlsUltimoFiglio()));
}

// Without a descriptor free for the child's pipe the file is refused, never read in this
// process instead.
TEST(FogliXlsFiglio, ReaderThatCannotStartRefusesTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString percorso = Scrivi(dir, QStringLiteral("iscritti.xls"), Libro(8, false));
    ASSERT_FALSE(percorso.isEmpty());
    rlimit prima{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &prima), 0);
    const int libero = dup(0);  // the lowest free descriptor: none below it
    ASSERT_GE(libero, 0);
    close(libero);
    Cartella c;
    ErroreFoglio err;
    bool letto = true;
    {
        rlimit poche = prima;
        poche.rlim_cur = rlim_t(libero);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &poche), 0);
        letto = LeggiXls(percorso, c, err, {});
        setrlimit(RLIMIT_NOFILE, &prima);
    }
    EXPECT_FALSE(letto);
    EXPECT_EQ(err.motivo, MotivoFoglio::Apertura);
    EXPECT_TRUE(err.testo.startsWith(QStringLiteral("the Excel reader could not be started: "))) << err.testo.toStdString();
    EXPECT_TRUE(c.fogli.isEmpty());
    EXPECT_TRUE(LeggiXls(percorso, c, err, {})) << err.testo.toStdString();
}

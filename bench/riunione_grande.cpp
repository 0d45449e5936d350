// Work on one run or one driver on a club's meeting (60 drivers, 72,000 laps) and on a
// national championship's (1,000 drivers, 15 categories, 250 races of 20 places, 6 runs of
// 40 laps: 1.2 million laps), in one run: one run's result print to PDF, the lap times of
// one driver, loading a heat in the timing program, the end-of-run handling of the
// management program (the automatic backup's start and the finished race's timetable nodes;
// the backup's copy on its own thread is timed apart), the journal's delivery of 1,000
// waiting laps. Printed at the end: the big/club ratio of each (target at most 2 where the
// rows of the work do not grow with the meeting) and each against the same statements
// through SQLite alone on the same database.
// Then the window's longest pause (the longest time between two turns of its event loop)
// during a manual backup, a new meeting with 10 and with 40 automatic backups in the folder,
// and the restore of the meeting: target at most 300 ms each, and a new meeting's pause that
// does not grow with the backups. In short mode (CORVANE_BENCH_BREVE) only the club meeting.
#include "bench/RatioReporter.h"
#include "manager/core/DMMain.h"
#include "manager/core/FormMain.h"
#include "manager/core/DatiMainBatt.h"
#include "manager/core/db/DataB.h"
#include "manager/core/dbtools/DatiBackup.h"
#include "manager/core/settings/ComandiGara.h"
#include "manager/printing/DMStampe.h"
#include "manager/printing/FormStampe.h"
#include "manager/rankings/forms/FormTempi.h"
#include "platform/Dialogs.h"
#include "platform/db/LocalSession.h"
#include "tests/support/Riunione.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

using namespace corvane;
using namespace corvane::manager;

namespace {

QTemporaryDir &Radice() {
    static QTemporaryDir d;
    return d;
}

// One meeting on a database file of its own, with the parts that work on it.
struct Ambiente {
    test::Riunione riunione;
    QString dir, file;
    std::unique_ptr<TDataB> dataB;
    std::unique_ptr<TDM_main> dmMain;
    std::unique_ptr<TDM_stampe> dmStampe;
    std::unique_ptr<TFormStampe> stampe;
    std::unique_ptr<TFormTempi> tempi;
    std::unique_ptr<timing::TDataB> tdataB;
    s_gara gara;
    std::unique_ptr<timing::TDM_gara> righe;
    sqlite3 *raw = nullptr;  // the same file through SQLite alone
    int prossimaProva = 100;  // the journal's runs

    explicit Ambiente(const test::Riunione &r, const QString &nome) : riunione(r) {
        dir = Radice().filePath(nome) + QLatin1Char('/');
        QDir().mkpath(dir);
        file = dir + QStringLiteral("Corvane5.db");
        dataB = std::make_unique<TDataB>();
        auto s = std::make_unique<db::LocalSession>();
        s->Open(file);
        dataB->ImpostaSessione(std::move(s));
        dataB->dirDatabase = dir;
        dataB->dirDocumenti = dir;  // the report templates go there
        dataB->CreaTabelle();
        QElapsedTimer t;
        t.start();
        test::ScriviRiunione(dataB->DBDatabase1(), riunione);
        std::printf("%s: %lld laps written in %.1f s\n", nome.toUtf8().constData(), static_cast<long long>(riunione.Giri()),
                    t.elapsed() / 1000.0);
        dmMain = std::make_unique<TDM_main>(&dataB->DBDatabase1());
        dmStampe = std::make_unique<TDM_stampe>(*dataB);
        stampe = std::make_unique<TFormStampe>(*dataB, *dmStampe);
        tempi = std::make_unique<TFormTempi>();
        auto ts = std::make_unique<db::LocalSession>();
        ts->Open(file);
        tdataB = std::make_unique<timing::TDataB>();
        tdataB->ImpostaSessione(std::move(ts));
        righe = std::make_unique<timing::TDM_gara>(*tdataB, gara);
        righe->ApriGiornale(dir + QStringLiteral("giornaleGara.db"), tdataB->FabbricaSessioni(), QString());
        sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(raw, 5000);
    }
    ~Ambiente() { sqlite3_close(raw); }
    void Attivo() {
        DataB = dataB.get();
        DM_main = dmMain.get();
    }
    // A run in the middle of the meeting, and a driver with laps in five races.
    int Batteria() const { return riunione.Gare() / 6 + 1; }
    // The last run of that heat, as the end of a run names it.
    TDatiMainBatt ProvaFinita() const {
        TDatiMainBatt gara;
        gara.num = Batteria();
        gara.prova = 6;
        return gara;
    }
    int Pilota() const { return riunione.piloti / 2 + 1; }

    // Steps a statement through SQLite alone, its parameters bound by position.
    void Righe(const char *sql, std::initializer_list<int> valori) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
        int i = 1;
        for (int v : valori) sqlite3_bind_int(st, i++, v);
        while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
    }
};

std::unique_ptr<Ambiente> g_ambienti[2];

Ambiente &Env(int grande) {
    auto &a = g_ambienti[grande];
    if (!a) a = std::make_unique<Ambiente>(grande ? test::Riunione::Grande() : test::Riunione::Club(),
                                          grande ? QStringLiteral("grande") : QStringLiteral("club"));
    a->Attivo();
    return *a;
}

// ---- one run's result print
void BM_StampaProva(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    TFormStampe::TPrintOptions o;
    o.pdf = true;
    o.filePDF = a.dir + QStringLiteral("prova.pdf");
    for (auto _ : state) a.stampe->StampaGara(a.Batteria(), 3, o, 0, true, true, false, false);
}
void BM_StampaProvaSQLite(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    const int b = a.Batteria();
    for (auto _ : state) {
        a.Righe("SELECT batt.*, cat.descriz AS categ FROM batt LEFT OUTER JOIN cat ON batt.cat = cat.num "
                "WHERE num = ?1 AND finale = ?2", {b, 0});
        a.Righe("SELECT A.*, N.*, B.nfinale, Y.flag24 FROM gara A LEFT OUTER JOIN nomi N ON A.nomeid = N.idx "
                "LEFT OUTER JOIN batt B ON A.batteria = B.num AND A.finale = B.finale "
                "LEFT OUTER JOIN country Y ON N.naz = Y.iso3 WHERE A.nomeid <> 0 "
                "AND A.batteria = ?1 AND A.prova = ?2 AND A.finale = ?3 ORDER BY posiz", {b, 3, 0});
        a.Righe("SELECT giri.*, gara.pilota+1 AS nPilota, gara.nMeglio FROM giri LEFT OUTER JOIN gara ON "
                "gara.batteria = giri.batteria AND gara.prova = giri.prova AND gara.finale = giri.finale AND "
                "giri.idxPilota = gara.nomeid WHERE giri.batteria = ?1 AND giri.prova = ?2 AND giri.finale = ?3 "
                "ORDER BY nGiro, idxPilota", {b, 3, 0});
    }
}

// ---- lap times of one driver
void BM_TempiPilota(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    a.tempi->idNome = a.Pilota();
    for (auto _ : state) a.tempi->CaricaPilota();
    if (a.tempi->STG_tempi->columnCount() < 6) state.SkipWithError("the driver's runs are missing");
}
void BM_TempiPilotaSQLite(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    const int p = a.Pilota();
    for (auto _ : state) {
        a.Righe("SELECT batteria, prova, finale, typStart FROM gara WHERE nomeid = ?1", {p});
        a.Righe("SELECT batteria, prova, finale, nGiro, tempo FROM giri WHERE idxPilota = ?1 AND tempo > 0", {p});
        a.Righe("SELECT giri.batteria, giri.prova, giri.finale, giri.nGiro, giri.tempo, batt.descriz FROM giri "
                "LEFT OUTER JOIN batt ON batt.num = giri.batteria AND batt.finale = giri.finale "
                "WHERE giri.idxPilota = ?1 ORDER BY giri.finale, giri.batteria, giri.prova, giri.nGiro", {p});
    }
}

// ---- loading a heat in the timing program: the reads of the race rows' module
void BM_CaricaBatteria(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    const int b = a.Batteria();
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.righe->FindGara(b, 4, 0));
        benchmark::DoNotOptimize(a.righe->SelBatt(b, 0));
        a.righe->CaricaTransponder(b, 0);
        benchmark::DoNotOptimize(a.righe->Orario(b, 0));
        benchmark::DoNotOptimize(a.righe->GaraGiri(b, 4, 0));
    }
}
void BM_CaricaBatteriaSQLite(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    const int b = a.Batteria();
    for (auto _ : state) {
        a.Righe("SELECT gara.*, batt.descriz, batt.nFinale, batt.codFinale, cat.descriz AS categoria, decoder.firstPass, "
                "decoder.tStartPass, decoder.data AS dataDecoder FROM gara LEFT OUTER JOIN batt ON batt.num = gara.batteria "
                "AND batt.finale = gara.finale LEFT OUTER JOIN cat ON cat.num = batt.cat LEFT OUTER JOIN decoder ON "
                "decoder.batteria = gara.batteria AND decoder.finale = gara.finale AND decoder.prova = gara.prova "
                "WHERE gara.batteria = ?1 AND gara.prova = ?2 AND gara.finale = ?3 ORDER BY gara.rowid", {b, 4, 0});
        a.Righe("SELECT cat.descriz AS categoria, batt.num, batt.cat, batt.finale, batt.descriz, batt.nFinale, "
                "batt.codFinale, linkBatt.nPilota, linkBatt.idPilota, nomi.idx, nomi.pres, nomi.nome, nomi.cognome, "
                "nomi.freq, nomi.freq1, nomi.freq2, nomi.freq3, nomi.transp, nomi.transp2, nomi.naz FROM batt "
                "LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale "
                "LEFT OUTER JOIN nomi ON nomi.idx = linkBatt.idPilota LEFT OUTER JOIN cat ON cat.num = batt.cat "
                "WHERE batt.num = ?1 AND batt.finale = ?2 AND (nomi.pres = true OR linkBatt.idPilota IS NULL) "
                "ORDER BY linkBatt.nPilota", {b, 0});
        a.Righe("SELECT linkBatt.nPilota, linkBatt.idPilota, nomi.transp, nomi.transp2, linkTransp.transp AS moretransp "
                "FROM batt LEFT OUTER JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale "
                "LEFT OUTER JOIN nomi ON nomi.idx = linkBatt.idPilota LEFT OUTER JOIN linkTransp ON "
                "linkTransp.nomeid = linkBatt.idPilota WHERE batt.num = ?1 AND batt.finale = ?2 AND nomi.pres = true "
                "ORDER BY linkBatt.nPilota, linkTransp.rowid", {b, 0});
        a.Righe("SELECT orari.*, batt.* FROM orari LEFT OUTER JOIN batt ON orari.batteria = batt.num AND "
                "orari.finale = batt.finale WHERE orari.batteria = ?1 AND orari.finale = ?2 ORDER BY orari.orario", {b, 0});
        a.Righe("SELECT giri, pilota FROM gara WHERE batteria = ?1 AND prova = ?2 AND finale = ?3 AND nomeid <> 0 "
                "ORDER BY pilota", {b, 4, 0});
    }
}

// ---- end of a run in the management program: what the window does before it is free again
// (the automatic backup started on its thread, the finished race's nodes of the timetable);
// the backup's copy is waited for outside the time.
void BM_FineProva(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    GestioneBackup g(*a.dataB);
    const TDatiMainBatt gara = a.ProvaFinita();
    QTreeWidget albero;
    QList<QTreeWidgetItem *> items;
    for (const TNodoOrario &n : a.dmMain->NodiGara(true, gara.num, 0)) {
        items << new QTreeWidgetItem(&albero, {n.testo});
        items.back()->setData(0, TFormMain::RuoloSenzaOrario, n.senzaOrario);
    }
    const QString firma = a.dmMain->FirmaOrari();
    for (auto _ : state) {
        if (g.BackupAutomatico(gara, Now()).isEmpty()) state.SkipWithError("automatic backup");
        if (a.dmMain->FirmaOrari() != firma) state.SkipWithError("timetable changed");
        if (!TFormMain::AggiornaNodi(items, a.dmMain->NodiGara(true, gara.num, 0))) state.SkipWithError("timetable nodes");
        state.PauseTiming();
        if (!g.AttendiBackup(600000)) state.SkipWithError("backup not written");
        state.ResumeTiming();
    }
}
// The same statements through SQLite alone: the reading connection of the backup and its
// snapshot, the heat's description, the fingerprint and one race's timetable reads.
void BM_FineProvaSQLite(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    const int b = a.Batteria();
    const QByteArray file = a.file.toUtf8();
    for (auto _ : state) {
        sqlite3 *snap = nullptr;
        sqlite3_open_v2(file.constData(), &snap, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(snap, "BEGIN; SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
        a.Righe("SELECT batt.*, cat.descriz AS categ FROM batt LEFT OUTER JOIN cat ON batt.cat = cat.num "
                "WHERE batt.num = ?1 AND batt.finale = ?2", {b, 0});
        a.Righe("SELECT (SELECT COUNT(*) FROM batt), (SELECT TOTAL(rowid + 3 * num + 7 * finale + 11 * cat) FROM batt), "
                "(SELECT COUNT(*) FROM cat), (SELECT TOTAL(rowid + 3 * num) FROM cat), (SELECT COUNT(*) FROM orari), "
                "(SELECT TOTAL(rowid + orario + 3 * batteria + 7 * finale) FROM orari)", {});
        a.Righe("SELECT batt.*, cat.descriz AS categoria FROM batt LEFT OUTER JOIN cat ON cat.num = batt.cat "
                "WHERE batt.num = ?1 AND batt.finale = ?2", {b, 0});
        a.Righe("SELECT orario FROM orari WHERE batteria = ?1 AND finale = ?2 ORDER BY orario, rowid", {b, 0});
        a.Righe("SELECT DISTINCT prova FROM gara WHERE batteria = ?1 AND finale = ?2", {b, 0});
        state.PauseTiming();
        sqlite3_exec(snap, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(snap);
        state.ResumeTiming();
    }
}
// The automatic backup's copy on its thread, from its start to its file, against SQLite's
// online backup of the same file.
void BM_BackupAutomatico(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    GestioneBackup g(*a.dataB);
    const TDatiMainBatt gara = a.ProvaFinita();
    for (auto _ : state) {
        if (g.BackupAutomatico(gara, Now()).isEmpty() || !g.AttendiBackup(600000)) state.SkipWithError("automatic backup");
    }
}
void BM_BackupSQLite(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    const QByteArray dest = (a.dir + QStringLiteral("online.bkp")).toUtf8();
    for (auto _ : state) {
        QFile::remove(QString::fromUtf8(dest));
        sqlite3 *out = nullptr;
        sqlite3_open(dest.constData(), &out);
        sqlite3_backup *b = sqlite3_backup_init(out, "main", a.raw, "main");
        if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE) state.SkipWithError("online backup");
        sqlite3_backup_finish(b);
        sqlite3_close(out);
    }
}
// The whole timetable (F5, a rebuild asked by another window).
void BM_Orari(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(a.dmMain->NodiOrari(true, TTestiOrari()));
}
void BM_OrariSQLite(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        a.Righe("SELECT finale, batteria, MAX(prova) AS totale FROM gara GROUP BY batteria, finale", {});
        a.Righe("SELECT DISTINCT finale, batteria, prova FROM gara ORDER BY finale, batteria, prova", {});
        a.Righe("SELECT num, finale FROM batt EXCEPT SELECT batteria, finale FROM orari", {});
        a.Righe("SELECT orari.batteria, orari.finale, orari.orario, batt.num, batt.descriz, batt.cat, cat.descriz AS "
                "categoria FROM orari LEFT OUTER JOIN batt ON orari.batteria = batt.num AND orari.finale = batt.finale "
                "LEFT OUTER JOIN cat ON cat.num = batt.cat ORDER BY orari.orario, orari.rowid", {});
    }
}

// ---- the journal's delivery of 1,000 waiting laps (50 laps of 20 drivers of a new run)
void BM_Giornale(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int prova = a.prossimaProva++;
        for (int g = 1; g <= 50; ++g)
            for (int p = 1; p <= 20; ++p) a.righe->ScriviGiro(1, prova, 0, g, p, 0.0004, 0, 5, 90, -1.0f, -1.0f, 0);
        if (!a.righe->Giornale()->AttendiVuoto(600000)) state.SkipWithError("journal not delivered");
    }
}
void BM_GiornaleSQLite(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    sqlite3_stmt *del = nullptr, *ins = nullptr;
    sqlite3_prepare_v2(a.raw,
                       "DELETE FROM giri WHERE batteria = ?1 AND prova = ?2 AND finale = ?3 AND idxPilota = ?4 AND nGiro = ?5",
                       -1, &del, nullptr);
    sqlite3_prepare_v2(a.raw,
                       "INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, strength, trVolt, "
                       "trTemp, trCarId) VALUES (?1, ?2, ?3, ?5, ?4, 0.0004, 0, 5, 90, -1, -1, 0)",
                       -1, &ins, nullptr);
    for (auto _ : state) {
        const int prova = a.prossimaProva++;
        for (int g = 1; g <= 50; ++g)
            for (int p = 1; p <= 20; ++p) {
                sqlite3_exec(a.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                for (sqlite3_stmt *st : {del, ins}) {
                    int i = 1;
                    for (int v : {1, prova, 0, p, g}) sqlite3_bind_int(st, i++, v);
                    sqlite3_step(st);
                    sqlite3_reset(st);
                }
                sqlite3_exec(a.raw, "COMMIT", nullptr, nullptr, nullptr);
            }
    }
    sqlite3_finalize(del);
    sqlite3_finalize(ins);
}

// ---- the window's pauses: the longest time between two of its turns while a command works
// (each turn is the step the command gives the window, which paints then)
struct Pausa {
    QElapsedTimer orologio;
    qint64 ultimo = 0, massima = 0;
    void Inizio() {
        orologio.start();
        ultimo = massima = 0;
    }
    void Giro() {
        const qint64 ora = orologio.nsecsElapsed();
        massima = std::max(massima, ora - ultimo);
        ultimo = ora;
    }
    double Ms() const { return static_cast<double>(massima) / 1e6; }
};

// Runs `comando` with the window's step on the session; its longest pause in milliseconds.
template <typename F>
double PausaDi(Ambiente &a, F &&comando) {
    Pausa p;
    db::StepScope passi(a.dataB->DBDatabase1(), [&p] {
        p.Giro();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    });
    p.Inizio();
    comando();
    p.Giro();
    return p.Ms();
}

int Giri(Ambiente &a) { return a.dataB->DBDatabase1().Execute(QStringLiteral("SELECT COUNT(*) FROM giri")).rows[0][0].toInt(); }

// A manual backup, the new meeting with `state.range(1)` automatic backups of the meeting in
// the folder (copies of the manual one), then the restore of the manual backup; the counters
// are the longest pauses of each. The iteration's time is the three commands'.
void BM_PauseFinestra(benchmark::State &state) {
    Ambiente &a = Env(static_cast<int>(state.range(0)));
    const int automatici = static_cast<int>(state.range(1));
    GestioneBackup g(*a.dataB);
    const int giri = Giri(a);
    double backup = 0, nuova = 0, ripristino = 0;
    int n = 0;
    for (auto _ : state) {
        QString file;
        backup = std::max(backup, PausaDi(a, [&] { file = g.BackupManuale(QStringLiteral("bench"), Now()); }));
        state.PauseTiming();
        for (int i = 0; i < automatici; ++i)
            if (!QFile::copy(file, a.dir + QStringLiteral("A%1.bkp").arg(1000000 + i)))
                state.SkipWithError("automatic backups not made");
        state.ResumeTiming();
        nuova = std::max(nuova, PausaDi(a, [&] { NuovaGara(*a.dataB); }));
        if (Giri(a) != 0 || !LeggiBackup(a.dir).automatici.isEmpty()) state.SkipWithError("new meeting");
        ripristino = std::max(ripristino, PausaDi(a, [&] { g.Ripristina(file); }));
        state.PauseTiming();
        if (Giri(a) != giri) state.SkipWithError("restore");
        // the deleted files go on the backups' thread; the manual backup goes too
        g.AttendiBackup(600000);
        QFile::remove(file);
        ++n;
        state.ResumeTiming();
    }
    state.counters["backup_ms"] = backup;
    state.counters["nuova_gara_ms"] = nuova;
    state.counters["ripristino_ms"] = ripristino;
}

}  // namespace

// the club meeting, and the big one but in short mode
#define RIUNIONI(b)                                                                                        \
    BENCHMARK(b)                                                                                           \
        ->Arg(0)                                                                                           \
        ->Apply([](benchmark::internal::Benchmark *x) {                                                    \
            if (!ModoBreve()) x->Arg(1);                                                                   \
        })                                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                                    \
        ->UseRealTime()
#define SCALA(b) RIUNIONI(b)->MinTime(MinTempo(0.3))

SCALA(BM_StampaProva);
SCALA(BM_StampaProvaSQLite);
SCALA(BM_TempiPilota);
SCALA(BM_TempiPilotaSQLite);
SCALA(BM_CaricaBatteria);
SCALA(BM_CaricaBatteriaSQLite);
SCALA(BM_FineProva);
SCALA(BM_FineProvaSQLite);
SCALA(BM_BackupAutomatico);
SCALA(BM_BackupSQLite);
SCALA(BM_Orari);
SCALA(BM_OrariSQLite);
RIUNIONI(BM_Giornale)->Iterations(ModoBreve() ? 1 : 3);
RIUNIONI(BM_GiornaleSQLite)->Iterations(ModoBreve() ? 1 : 3);
BENCHMARK(BM_PauseFinestra)
    ->Apply([](benchmark::internal::Benchmark *x) {
        for (int grande : {0, 1})
            for (int automatici : {10, 40})
                if (!grande || !ModoBreve()) x->Args({grande, automatici});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char **argv) {
    QTemporaryDir casa;
    qputenv("HOME", casa.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", casa.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", casa.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", casa.filePath(QStringLiteral("run")).toLocal8Bit());
    QDir().mkpath(casa.filePath(QStringLiteral("run")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // a box would wait for a person: its text is printed and the run goes on
    SetMessageHandler([](const MessageRequest &m) {
        std::fprintf(stderr, "box: %s\n", m.text.toUtf8().constData());
        return m.defaultButton;
    });
    const int rc = RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        const char *nomi[][3] = {{"BM_StampaProva", "BM_StampaProvaSQLite", "one run's result print"},
                                 {"BM_TempiPilota", "BM_TempiPilotaSQLite", "lap times of one driver"},
                                 {"BM_CaricaBatteria", "BM_CaricaBatteriaSQLite", "loading a heat"},
                                 {"BM_FineProva", "BM_FineProvaSQLite", "end of a run (window free again)"},
                                 {"BM_BackupAutomatico", "BM_BackupSQLite", "automatic backup's copy (own thread)"},
                                 {"BM_Orari", "BM_OrariSQLite", "whole timetable (F5, rebuild)"},
                                 {"BM_Giornale", "BM_GiornaleSQLite", "journal delivery of 1,000 laps"}};
        // the full name of a benchmark and argument, whatever its options add
        auto nome = [&](const char *b, int arg) {
            const std::string inizio = std::string(b) + "/" + std::to_string(arg) + "/";
            for (const auto &[k, v] : r.perIter)
                if (k.rfind(inizio, 0) == 0) return k;
            return inizio;
        };
        std::printf("\n%-48s %10s %10s %9s %14s %14s\n", "work", "club ms", "big ms", "big/club", "club/SQLite", "big/SQLite");
        for (const auto &n : nomi) {
            double c = 0, g = 0, cb = 0, gb = 0;
            if (!r.Pair(nome(n[0], 0), nome(n[1], 0), c, cb) || !r.Pair(nome(n[0], 1), nome(n[1], 1), g, gb)) continue;
            std::printf("%-48s %10.2f %10.2f %9.2f %14.2f %14.2f\n", n[2], c * 1e3, g * 1e3, g / c, c / cb, g / gb);
        }
        std::printf("\nthe window's longest pause, ms (target at most 300)\n%-40s %10s %10s\n", "command", "club", "big");
        auto pausa = [&](int grande, int automatici, const char *k) {
            const auto it = r.counters.find("BM_PauseFinestra/" + std::to_string(grande) + "/" + std::to_string(automatici) +
                                            "/iterations:1/real_time");
            if (it == r.counters.end() || !it->second.count(k)) return std::string("-");
            char t[32];
            std::snprintf(t, sizeof t, "%.1f", it->second.at(k));
            return std::string(t);
        };
        const char *righe[][3] = {{"manual backup", "backup_ms", "40"},
                                  {"new meeting, 10 automatic backups", "nuova_gara_ms", "10"},
                                  {"new meeting, 40 automatic backups", "nuova_gara_ms", "40"},
                                  {"restore", "ripristino_ms", "40"}};
        for (const auto &riga : righe) {
            const int n = std::atoi(riga[2]);
            std::printf("%-40s %10s %10s\n", riga[0], pausa(0, n, riga[1]).c_str(), pausa(1, n, riga[1]).c_str());
        }
        double c = 0, g = 0, x = 0;
        if (r.Pair(nome("BM_FineProva", 0), nome("BM_FineProva", 0), c, x))
            std::printf("%-40s %10.1f", "end of a run (the whole handling)", c * 1e3);
        if (r.Pair(nome("BM_FineProva", 1), nome("BM_FineProva", 1), g, x)) std::printf(" %10.1f", g * 1e3);
        std::printf("\n");
    });
    for (auto &a : g_ambienti) a.reset();
    return rc;
}

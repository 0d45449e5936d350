// The journal of the race rows on real SQLite files: a race database that cannot be
// reached or that fails its commit on demand, rows that wait and come back in order,
// replays that store nothing twice, a journal left by an earlier run, and the race
// window's status line.
#include "tests/timing/race/FormGaraFixture.h"

#include "timing/race/DMGara.h"
#include "timing/race/FormSelezione.h"
#include "timing/race/RaceJournal.h"

#include "platform/db/Backup.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConfig.h"

#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <mutex>
#include <sqlite3.h>

namespace corvane::test {
namespace {

using timing::RaceJournal;
using timing::TDM_gara;
using timing::VoceGiornale;

// A session on the race database that fails on demand: its commit goes through and then
// reports the connection lost (an uncertain commit).
class SessioneIncerta final : public db::Session {
public:
    SessioneIncerta(std::unique_ptr<db::Session> s, std::atomic<int> &commitIncerti)
        : s_(std::move(s)), incerti_(commitIncerti) {}
    QString Name() const override { return s_->Name(); }
    bool IsOpen() const override { return s_->IsOpen(); }
    db::Result Execute(const QString &sql, const db::Params &p) override { return s_->Execute(sql, p); }
    int64_t LastInsertId() override { return s_->LastInsertId(); }
    void Begin() override { s_->Begin(); }
    void Commit() override {
        s_->Commit();
        if (incerti_.fetch_sub(1) > 0)
            throw db::DbError(QStringLiteral("Connection lost during the commit"), db::DbFault::Uncertain);
    }
    void Rollback() override { s_->Rollback(); }
    bool InTransaction() const override { return s_->InTransaction(); }

private:
    std::unique_ptr<db::Session> s_;
    std::atomic<int> &incerti_;
};

// The race database as the writer reaches it: down while `giu`, uncertain commits on demand.
struct Rete {
    std::atomic<bool> giu{false};
    std::atomic<int> commitIncerti{0};
    std::atomic<int> aperture{0};

    RaceJournal::ApriSessione Fabbrica() {
        return [this]() -> std::unique_ptr<db::Session> {
            ++aperture;
            if (giu) throw db::DbError(QStringLiteral("Server 10.0.0.9:12005 not reachable"));
            return std::make_unique<SessioneIncerta>(Connessione(), commitIncerti);
        };
    }
};

QString FileGiornale() { return CartellaDati() + QStringLiteral("giornaleGara.db"); }

void CancellaGiornale() {
    for (const char *s : {"", "-wal", "-shm"}) QFile::remove(FileGiornale() + QLatin1String(s));
}

QVariantMap Giro(int batteria, int prova, int pilota, int nGiro, double tempo) {
    return {{"Pbatteria", batteria}, {"Pprova", prova}, {"Pfinale", 0}, {"PnGiro", nGiro},
            {"PidxPilota", pilota}, {"Ptempo", tempo}, {"Ptipo", 0}, {"Phits", 3}, {"Pstrength", 80},
            {"PtrVolt", -1.0}, {"PtrTemp", -1.0}, {"PtrCarId", 0}, {"loop2", false}};
}

// Lap rows as (driver, lap) -> time, and the number of rows.
QMap<QPair<int, int>, double> Giri(int batteria, int prova, int *righe = nullptr) {
    const db::Result r = DatabaseTest::Esegui(
        QStringLiteral("SELECT idxPilota, nGiro, tempo FROM giri WHERE batteria = :b AND prova = :p"),
        {{"b", batteria}, {"p", prova}});
    QMap<QPair<int, int>, double> out;
    for (const QVariantList &row : r.rows) out.insert({row[0].toInt(), row[1].toInt()}, row[2].toDouble());
    if (righe) *righe = static_cast<int>(r.rows.size());
    return out;
}

class RaceJournalTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        CancellaGiornale();
    }
    void TearDown() override {
        CancellaGiornale();
        DatabaseTest::TearDown();
    }
    std::unique_ptr<RaceJournal> Giornale(const QString &file = FileGiornale()) {
        auto j = std::make_unique<RaceJournal>(file, rete.Fabbrica(), QStringLiteral("10.0.0.9"));
        return j;
    }
    Rete rete;
};

TEST_F(RaceJournalTest, RowsWaitWhileTheDatabaseIsDownAndArriveInOrderOnce) {
    rete.giu = true;
    auto j = Giornale();
    QSignalSpy stato(j.get(), &RaceJournal::StatoCambiato);
    EXPECT_EQ(j->Open(), 0);
    for (int g = 1; g <= 5; ++g) j->Add(VoceGiornale::Giro, Giro(1, 1, 7, g, 0.0003 + g * 1e-6));
    ASSERT_TRUE(waitFor([&] { return j->InErrore(); }, 5000));
    EXPECT_EQ(j->InAttesa(), 5);
    EXPECT_EQ(j->GiriInAttesa(), 5);
    EXPECT_TRUE(j->UltimoErrore().contains(QStringLiteral("not reachable"))) << j->UltimoErrore().toStdString();
    EXPECT_TRUE(j->PersoDalle().isValid());
    EXPECT_TRUE(waitFor([&] { return stato.count() >= 1; }, 5000));
    EXPECT_TRUE(Giri(1, 1).isEmpty());
    // the writer keeps trying with its back-off
    ASSERT_TRUE(waitFor([&] { return rete.aperture >= 3; }, 5000));

    rete.giu = false;
    ASSERT_TRUE(j->AttendiVuoto(10000));
    EXPECT_FALSE(j->InErrore());
    EXPECT_TRUE(j->UltimoErrore().isEmpty());
    int righe = 0;
    const auto giri = Giri(1, 1, &righe);
    EXPECT_EQ(righe, 5);
    for (int g = 1; g <= 5; ++g) EXPECT_DOUBLE_EQ(giri.value({7, g}), 0.0003 + g * 1e-6) << g;
    // the journal file holds nothing any more
    db::LocalSession f;
    f.Open(FileGiornale());
    EXPECT_TRUE(waitFor([&] { return f.Execute(QStringLiteral("SELECT COUNT(*) FROM voci")).rows[0][0].toInt() == 0; },
                        5000));
}

TEST_F(RaceJournalTest, ReplayAfterUncertainCommitsStoresEveryRowOnce) {
    Esegui(QStringLiteral("INSERT INTO imposta (campo, valore) VALUES ('webStato', '1')"));
    rete.commitIncerti = 3;  // the first three commits go through and are reported lost
    auto j = Giornale();
    j->Open();
    QVariantMap corsa{{"Pbatteria", 2}, {"Pprova", 1}, {"Pfinale", 0}, {"loop2", false}};
    QVariantMap dec = corsa;
    dec.insert({{"PfirstPass", 11}, {"PtStartPass", 123456789LL}, {"Pdata", 46000.5}});
    j->Add(VoceGiornale::Decoder, dec);
    for (int g = 1; g <= 4; ++g) j->Add(VoceGiornale::Giro, Giro(2, 1, 9, g, g * 0.0004));
    QVariantMap riga{{"PnomeId", 9},  {"Ppilota", 0},   {"Pposiz", 1},        {"Pgiri", 4},     {"PgiriCC", 4},
                     {"PtTotale", 0.0016}, {"PtTotaleCC", 0.0016}, {"PtMeglio", 0.0004}, {"PnMeglio", 1},
                     {"PcorrTempo", QString()}, {"PcorrGiri", QString()}, {"Pdata", 46000.6}, {"PtypStart", 0},
                     {"PtGiriCons", 0.0}, {"Pdurata", 0.0035}, {"Ptkpausa", 0}};
    QSignalSpy scritta(j.get(), &RaceJournal::GaraScritta);
    j->Add(VoceGiornale::Gara, corsa, {riga});
    QVariantMap web{{"Pbatteria", 2}, {"Pprova", 1}, {"Pfinale", 0}, {"Ptabella", "gara"}, {"Porario", 46000.7}};
    j->Add(VoceGiornale::Web, web);
    ASSERT_TRUE(j->AttendiVuoto(15000));
    EXPECT_LE(rete.commitIncerti.load(), 0);

    int righe = 0;
    EXPECT_EQ(Giri(2, 1, &righe).size(), 4);
    EXPECT_EQ(righe, 4);
    EXPECT_EQ(Conta(QStringLiteral("decoder")), 1);
    EXPECT_EQ(Esegui(QStringLiteral("SELECT firstPass FROM decoder")).Value(QStringLiteral("firstPass")).toInt(), 11);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 1);
    EXPECT_EQ(Esegui(QStringLiteral("SELECT giri FROM gara")).Value(QStringLiteral("giri")).toInt(), 4);
    EXPECT_EQ(Conta(QStringLiteral("toWeb")), 1);
    ASSERT_TRUE(waitFor([&] { return scritta.count() >= 1; }, 5000));
    EXPECT_EQ(scritta.last().value(3).toInt(), 4);  // the stored lap count of the run
}

TEST_F(RaceJournalTest, DeletionOfARunComesInItsPlace) {
    auto j = Giornale();
    j->Open();
    rete.giu = true;
    for (int g = 1; g <= 3; ++g) j->Add(VoceGiornale::Giro, Giro(3, 1, 5, g, 0.001));
    // the run is loaded again: its old rows go, then the new laps
    j->Add(VoceGiornale::Cancella, {{"Pbatteria", 3}, {"Pprova", 1}, {"Pfinale", 0}, {"Pskip", false}, {"loop2", false}});
    j->Add(VoceGiornale::Giro, Giro(3, 1, 5, 1, 0.002));
    j->Add(VoceGiornale::Giro, Giro(3, 1, 6, 1, 0.003));
    rete.giu = false;
    ASSERT_TRUE(j->AttendiVuoto(10000));
    int righe = 0;
    const auto giri = Giri(3, 1, &righe);
    EXPECT_EQ(righe, 2);
    EXPECT_DOUBLE_EQ(giri.value({5, 1}), 0.002);
    EXPECT_DOUBLE_EQ(giri.value({6, 1}), 0.003);
}

TEST_F(RaceJournalTest, RowsLeftByAnEarlierRunAreDeliveredFirst) {
    rete.giu = true;
    {
        auto j = Giornale();
        j->Open();
        for (int g = 1; g <= 6; ++g) j->Add(VoceGiornale::Giro, Giro(4, 1, 8, g, g * 0.001));
        ASSERT_TRUE(waitFor([&] { return j->InErrore(); }, 5000));
    }  // the program ends with the rows waiting
    EXPECT_TRUE(Giri(4, 1).isEmpty());

    rete.giu = false;
    auto j = Giornale();
    QSignalSpy stato(j.get(), &RaceJournal::StatoCambiato);
    EXPECT_EQ(j->Open(), 6);
    EXPECT_EQ(j->Recuperate(), 6);
    // a deletion of that run added now comes after them
    j->Add(VoceGiornale::Cancella, {{"Pbatteria", 4}, {"Pprova", 1}, {"Pfinale", 0}, {"Pskip", true}, {"loop2", false}});
    j->Add(VoceGiornale::Giro, Giro(4, 1, 8, 1, 0.5));
    ASSERT_TRUE(j->AttendiVuoto(10000));
    int righe = 0;
    const auto giri = Giri(4, 1, &righe);
    EXPECT_EQ(righe, 1);
    EXPECT_DOUBLE_EQ(giri.value({8, 1}), 0.5);
    EXPECT_TRUE(waitFor([&] { return stato.count() >= 1; }, 5000));
}

// A lap costs the caller one statement on the journal file, its own commit: the delivered
// entries leave the file on the writer's thread, a group at a time.
TEST_F(RaceJournalTest, ALapCostsTheCallerOneCommitAndTheWriterRemovesWhatWent) {
    struct Istruzione {
        bool chiamante;  // on the caller's thread while it adds laps
        QString sql;
    };
    std::mutex mu;
    QList<Istruzione> istruzioni;
    std::atomic<bool> giri{false};
    const Qt::HANDLE chiamante = QThread::currentThreadId();
    db::LocalSession::OsservaIstruzioni([&](const QString &sql) {
        std::lock_guard<std::mutex> l(mu);
        istruzioni.append({giri && QThread::currentThreadId() == chiamante, sql});
    });
    auto j = Giornale();
    j->Open();
    giri = true;
    for (int g = 1; g <= 20; ++g) {
        j->Add(VoceGiornale::Giro, Giro(9, 1, 2, g, 0.001 * g));
        ASSERT_TRUE(waitFor([&] { return j->InAttesa() == 0; }, 10000));
    }
    giri = false;
    // the file empties by itself once the writer's group is due
    db::LocalSession f;
    f.Open(FileGiornale());
    const bool vuoto =
        waitFor([&] { return f.Execute(QStringLiteral("SELECT COUNT(*) FROM voci")).rows[0][0].toInt() == 0; }, 5000);
    db::LocalSession::OsservaIstruzioni({});
    ASSERT_TRUE(vuoto);
    int inserite = 0, rimozioni = 0;
    for (const Istruzione &i : istruzioni) {
        if (i.chiamante) {
            EXPECT_TRUE(i.sql.startsWith(QLatin1String("INSERT INTO voci"))) << i.sql.toStdString();
            ++inserite;
        } else if (i.sql.startsWith(QLatin1String("DELETE FROM voci"))) {
            ++rimozioni;
        }
    }
    EXPECT_EQ(inserite, 20);
    EXPECT_GE(rimozioni, 1);
    EXPECT_LT(rimozioni, 20);  // grouped
    EXPECT_EQ(Giri(9, 1).size(), 20);
}

// A row the race database refuses is set aside with the database's message and the rows
// after it go on; the refusal stays in the journal file over a restart; Riprova tries it
// once more, and once the database takes it, it is stored and leaves the file.
TEST_F(RaceJournalTest, ARefusedRowIsSetAsideAndTheRowsAfterItAreDelivered) {
    struct Caso {
        const char *nome;
        const char *trigger;  // refuses lap 3 of driver 9
        const char *messaggio;
    };
    const Caso casi[] = {
        {"trigger", "SELECT RAISE(ABORT, 'lap 3 refused')", "lap 3 refused"},
        {"constraint", "INSERT INTO vietato VALUES (NULL)", "NOT NULL constraint failed"},
        // words of a failing database in a trigger's message: still the database's refusal
        {"trigger saying timeout", "SELECT RAISE(ABORT, 'timeout: lap 3 locked, interrupted')", "timeout"},
        {"trigger saying disk full", "SELECT RAISE(ABORT, 'database or disk is full')", "disk is full"},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        CancellaGiornale();
        Esegui(QStringLiteral("DELETE FROM giri"));
        Esegui(QStringLiteral("CREATE TABLE IF NOT EXISTS vietato (x INTEGER NOT NULL)"));
        Esegui(QStringLiteral("DROP TRIGGER IF EXISTS rifiuta"));
        Esegui(QStringLiteral("CREATE TRIGGER rifiuta BEFORE INSERT ON giri WHEN NEW.idxPilota = 9 AND NEW.nGiro = 3 "
                              "BEGIN %1; END")
                   .arg(QLatin1String(c.trigger)));
        {
            auto j = Giornale();
            j->Open();
            for (int g = 1; g <= 6; ++g) j->Add(VoceGiornale::Giro, Giro(5, 1, 9, g, g * 0.001));
            ASSERT_TRUE(waitFor([&] { return j->InAttesa() == 0; }, 10000));
            EXPECT_EQ(j->Rifiutate(), 1);
            EXPECT_FALSE(j->InErrore());
            EXPECT_EQ(j->GiriInAttesa(), 0);
            const QList<timing::VoceRifiutata> r = j->ElencoRifiutate();
            ASSERT_EQ(r.size(), 1);
            EXPECT_EQ(r[0].valori.value("PnGiro").toInt(), 3);
            EXPECT_TRUE(r[0].errore.contains(QLatin1String(c.messaggio))) << r[0].errore.toStdString();
            EXPECT_EQ(Giri(5, 1).keys(), (QList<QPair<int, int>>{{9, 1}, {9, 2}, {9, 4}, {9, 5}, {9, 6}}));
            // a row after it goes too, and the refused one stays aside
            j->Add(VoceGiornale::Giro, Giro(5, 1, 9, 7, 0.007));
            ASSERT_TRUE(j->AttendiVuoto(10000));
            EXPECT_EQ(j->Rifiutate(), 1);
            EXPECT_EQ(Giri(5, 1).size(), 6);
        }
        // kept in the journal file, refused, over a restart
        auto j = Giornale();
        EXPECT_EQ(j->Open(), 0);
        EXPECT_EQ(j->Rifiutate(), 1);
        j->Riprova();  // refused once more: set aside again
        ASSERT_TRUE(waitFor([&] { return !j->RiprovaInCorso(); }, 10000));
        EXPECT_EQ(j->Rifiutate(), 1);
        Esegui(QStringLiteral("DROP TRIGGER rifiuta"));
        j->Riprova();
        ASSERT_TRUE(waitFor([&] { return !j->RiprovaInCorso(); }, 10000));
        EXPECT_EQ(j->Rifiutate(), 0);
        EXPECT_EQ(Giri(5, 1).size(), 7);
        j.reset();
        auto k = Giornale();
        EXPECT_EQ(k->Open(), 0);
        EXPECT_EQ(k->Rifiutate(), 0);
    }
}

// A database whose disk is full is not a refusal: the rows wait, and are stored once space
// comes back. The disk is the race database's size limit, reached by the rows of another run.
TEST_F(RaceJournalTest, AFullDiskOfTheDatabaseIsAFailureToWaitFor) {
    const int limite = Esegui(QStringLiteral("PRAGMA page_count")).rows[0][0].toInt() + 2;
    auto riempi = Connessione();
    riempi->Execute(QStringLiteral("PRAGMA max_page_count = %1").arg(limite));
    // fills every page, indexes too, up to the limit
    int righe = 0;
    try {
        for (;; ++righe)
            riempi->Execute(QStringLiteral("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo) "
                                           "VALUES (6, 1, 0, :n, 9, 0.5)"),
                            {{QStringLiteral("n"), 1000 + righe}});
    } catch (const db::DbError &e) {
        ASSERT_EQ(e.PrimaryCode(), SQLITE_FULL) << e.message().toStdString();
    }
    ASSERT_GT(righe, 0);
    // every session of the writer meets the same limit
    auto fabbrica = [limite]() -> std::unique_ptr<db::Session> {
        auto s = Connessione();
        s->Execute(QStringLiteral("PRAGMA max_page_count = %1").arg(limite));
        return s;
    };
    RaceJournal j(FileGiornale(), fabbrica, QStringLiteral("10.0.0.9"));
    j.Open();
    for (int g = 1; g <= 3; ++g) j.Add(VoceGiornale::Giro, Giro(6, 1, 9, g, 0.001 * g));
    ASSERT_TRUE(waitFor([&] { return j.InErrore(); }, 10000));
    EXPECT_TRUE(j.UltimoErrore().contains(QStringLiteral("full"))) << j.UltimoErrore().toStdString();
    EXPECT_EQ(j.Rifiutate(), 0);
    EXPECT_EQ(j.InAttesa(), 3);
    // the office makes room: the rows go by themselves
    riempi->Execute(QStringLiteral("DELETE FROM giri WHERE nGiro >= 1000"));
    ASSERT_TRUE(j.AttendiVuoto(10000));
    EXPECT_EQ(j.Rifiutate(), 0);
    EXPECT_EQ(Giri(6, 1).keys(), (QList<QPair<int, int>>{{9, 1}, {9, 2}, {9, 3}}));
}

// A session opened on a file that is not a database (while the file is being replaced) is a
// failure to wait for: the rows are stored once the file is the race database again.
TEST_F(RaceJournalTest, ASessionOnAFileThatIsNotADatabaseWaits) {
    const QString rotto = CartellaDati() + QStringLiteral("sostituito.db");
    {
        QFile f(rotto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    std::atomic<bool> sostituito{false};
    auto fabbrica = [&]() -> std::unique_ptr<db::Session> {
        auto s = std::make_unique<db::LocalSession>();
        db::LocalOptions o;
        o.create = false;
        s->Open(sostituito ? FileDati() : rotto, o);
        return s;
    };
    {
        db::LocalSession prova;
        try {
            prova.Open(rotto);
            FAIL() << "opened";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.PrimaryCode(), SQLITE_NOTADB) << e.message().toStdString();
        }
    }
    RaceJournal j(FileGiornale(), fabbrica, QStringLiteral("10.0.0.9"));
    j.Open();
    for (int g = 1; g <= 4; ++g) j.Add(VoceGiornale::Giro, Giro(7, 1, 3, g, 0.001 * g));
    ASSERT_TRUE(waitFor([&] { return j.InErrore(); }, 10000));
    EXPECT_TRUE(j.UltimoErrore().contains(QStringLiteral("not a database"))) << j.UltimoErrore().toStdString();
    EXPECT_EQ(j.Rifiutate(), 0);
    EXPECT_EQ(j.InAttesa(), 4);
    sostituito = true;
    j.Sollecita();
    ASSERT_TRUE(j.AttendiVuoto(10000));
    EXPECT_EQ(j.Rifiutate(), 0);
    EXPECT_EQ(Giri(7, 1).size(), 4);
    QFile::remove(rotto);
}

// The race database served by the database server; mid-heat the office backs it up, then
// restores it, through its own session: the laps that come meanwhile are stored, none is set
// aside (the restore holds the database: the writer waits for it).
TEST_F(RaceJournalTest, TheOfficesBackupAndRestoreOfTheServedDatabaseSetNoLapAside) {
    const QString config = CartellaDati() + QStringLiteral("dbsrvr");
    QFile::remove(config);
    db::EnsureMeetingConfig(config, CartellaDati(), QStringLiteral("usr_giornale"), QStringLiteral("pw-giornale"));
    db::ServerOptions o;
    o.configFile = config;
    o.address = QHostAddress::LocalHost;
    o.port = 0;
    o.encryptionPassword = QStringLiteral("cifra");
    o.busyTimeoutMs = 100;
    db::DbServer server(o);
    server.Start();
    db::RemoteSettings rs;
    rs.address = QStringLiteral("127.0.0.1");
    rs.port = server.Port();
    rs.user = QStringLiteral("usr_giornale");
    rs.password = QStringLiteral("pw-giornale");
    rs.encryptionPassword = QStringLiteral("cifra");
    RaceJournal j(FileGiornale(), [rs] { return db::ConnectRemote(rs); }, QStringLiteral("127.0.0.1"));
    j.Open();
    int giro = 1;
    for (; giro <= 3; ++giro) j.Add(VoceGiornale::Giro, Giro(8, 1, 4, giro, 0.001 * giro));
    ASSERT_TRUE(j.AttendiVuoto(10000));

    db::RemoteSession ufficio;
    ufficio.Open(rs);
    const QString copia = CartellaDati() + QStringLiteral("ufficio.bkp");
    {
        // a lap between the pieces of the backup, stored before the next piece
        db::StepScope passo(ufficio, [&] {
            j.Add(VoceGiornale::Giro, Giro(8, 1, 4, giro, 0.001 * giro));
            ++giro;
            EXPECT_TRUE(waitFor([&] { return j.InAttesa() == 0; }, 10000));
        }, 0);
        db::BackupTables(ufficio, copia, {QStringLiteral("giri"), QStringLiteral("gara")}, QStringLiteral("mid-heat"));
    }
    ASSERT_GT(giro, 4) << "no lap came during the backup";
    EXPECT_EQ(j.Rifiutate(), 0);
    EXPECT_EQ(Giri(8, 1).size(), giro - 1);

    bool attese = false;
    const int duranteRipristino = 50;
    {
        db::StepScope passo(ufficio, [&] {
            if (attese) return;
            attese = true;
            j.Add(VoceGiornale::Giro, Giro(8, 1, 4, duranteRipristino, 0.05));
            EXPECT_TRUE(waitFor([&] { return j.InErrore(); }, 10000)) << "the writer did not meet the restore";
        }, 0);
        db::RestoreTables(ufficio, copia, {QStringLiteral("giri")});
    }
    ASSERT_TRUE(attese);
    ASSERT_TRUE(j.AttendiVuoto(10000)) << j.UltimoErrore().toStdString();
    EXPECT_EQ(j.Rifiutate(), 0);
    EXPECT_FALSE(j.InErrore());
    EXPECT_TRUE(Giri(8, 1).contains({4, duranteRipristino}));
    QFile::remove(copia);
}

TEST_F(RaceJournalTest, AJournalFileThatCannotBeWrittenKeepsRowsInMemoryWithTheAlarm) {
    rete.giu = true;
    auto j = Giornale(CartellaDati() + QStringLiteral("manca/non/giornale.db"));
    j->Open();
    for (int g = 1; g <= 3; ++g) j->Add(VoceGiornale::Giro, Giro(5, 1, 4, g, 0.001 * g));
    EXPECT_EQ(j->SoloInMemoria(), 3);
    EXPECT_EQ(j->InAttesa(), 3);
    rete.giu = false;
    ASSERT_TRUE(j->AttendiVuoto(10000));
    EXPECT_EQ(j->SoloInMemoria(), 0);
    EXPECT_EQ(Giri(5, 1).size(), 3);
}

// ------------------------------------------------------------ race rows

class RaceJournalGaraTest : public RaceJournalTest {
protected:
    void SetUp() override {
        RaceJournalTest::SetUp();
        dataB = ModuloAperto();
        dm = std::make_unique<TDM_gara>(*dataB);
        dm->ApriGiornale(FileGiornale(), rete.Fabbrica(), QStringLiteral("10.0.0.9"));
    }
    void TearDown() override {
        dm.reset();
        dataB.reset();
        RaceJournalTest::TearDown();
    }
    // A finished run of two drivers.
    void Gara2Piloti() {
        s_gara &g = Gara();
        g.batteria = 6;
        g.manche = 2;
        g.finale = 0;
        g.tempoGara = 0.0035;
        for (int s = 0; s < 2; ++s) {
            s_piloti &p = g.piloti[static_cast<size_t>(s)];
            p.nomeid = 50 + s;
            p.giri = 3 - s;
            p.posiz = s + 1;
            p.tTotale = 0.003;
            for (int k = 1; k <= p.giri; ++k) dm->ScriviGiro(6, 2, 0, k, p.nomeid, 0.001, 0, 1, 1, -1, -1, 0);
        }
    }
    // The run of two drivers ended with the race database down, and "No" to the box: its
    // results stay in the journal.
    void RisultatiTenuti() {
        rete.giu = true;
        Gara2Piloti();
        ASSERT_TRUE(waitFor([&] { return dm->Giornale()->InErrore(); }, 5000));
        messages().answers << mrNo;
        dm->SalvaGara();
    }
    std::unique_ptr<timing::TDataB> dataB;
    std::unique_ptr<TDM_gara> dm;
};

TEST_F(RaceJournalGaraTest, ResultsOfARunWithoutDatabaseWaitAndRetrySucceedsOnceItIsBack) {
    rete.giu = true;
    Gara2Piloti();
    ASSERT_TRUE(waitFor([&] { return dm->Giornale()->InErrore(); }, 5000));
    EXPECT_TRUE(dm->UltimoErrore().isEmpty());  // no lap write failed: they wait
    int boxes = 0;
    Risponditore r([&](const MessageRequest &m) {
        ++boxes;
        EXPECT_EQ(m.buttons, MsgButtons::RetryNo);
        EXPECT_TRUE(m.text.contains(QStringLiteral("salvati su questo computer"))) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QStringLiteral("10.0.0.9")));
        if (boxes == 1) return mrRetry;  // still down: the box comes again
        rete.giu = false;
        return mrRetry;
    });
    dm->SalvaGara();
    EXPECT_EQ(boxes, 2);
    EXPECT_FALSE(dm->Giornale()->GaraInAttesa(6, 2, 0));
    ASSERT_TRUE(dm->Giornale()->AttendiVuoto(10000));
    EXPECT_EQ(Conta(QStringLiteral("gara")), 2);
    EXPECT_EQ(Esegui(QStringLiteral("SELECT SUM(giri) AS n FROM gara")).Value(QStringLiteral("n")).toInt(),
              Conta(QStringLiteral("giri")));
}

// A second loop stores its run in giri2: the count that comes with its stored results, and
// the database module's, are of that table, not of the first loop's rows of the same run
// (7 of them, or none yet).
TEST_F(RaceJournalGaraTest, TheSavedLapsCountOfASecondLoopIsOfItsOwnLaps) {
    dataB->ImpostaLoop2(true);
    for (int primoLoop : {7, 0}) {
        SCOPED_TRACE(primoLoop);
        Esegui(QStringLiteral("DELETE FROM giri"));
        Esegui(QStringLiteral("DELETE FROM giri2"));
        Esegui(QStringLiteral("DELETE FROM gara2"));
        for (int g = 1; g <= primoLoop; ++g)
            Esegui(QStringLiteral("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota) VALUES (6, 2, 0, :g, 50)"),
                   {{QStringLiteral("g"), g}});
        QSignalSpy scritta(dm->Giornale(), &RaceJournal::GaraScritta);
        Gara2Piloti();  // 3 + 2 laps
        dm->SalvaGara();
        ASSERT_TRUE(dm->Giornale()->AttendiVuoto(10000));
        ASSERT_EQ(Conta(QStringLiteral("giri2")), 5);
        ASSERT_EQ(Conta(QStringLiteral("giri")), primoLoop);
        ASSERT_TRUE(waitFor([&] { return scritta.count() >= 1; }, 5000));
        EXPECT_EQ(scritta.last().value(3).toInt(), 5);
        EXPECT_EQ(dataB->ContaGiri(), 5);
    }
}

// The box of the refused rows says what the database refused: laps, with the results
// stored, or a result, which is the results not saved.
TEST_F(RaceJournalGaraTest, TheRefusedRowsBoxSaysWhatWasRefused) {
    struct Caso {
        const char *trigger;
        const char *testo;
    };
    const Caso casi[] = {
        {"CREATE TRIGGER rifiuta BEFORE INSERT ON giri WHEN NEW.nGiro = 2 BEGIN SELECT RAISE(ABORT, 'no lap 2'); END",
         "Il database ha rifiutato 2 giri; sono tenuti su questo computer:\n"
         "Pilota 50, giro 2: no lap 2\nPilota 51, giro 2: no lap 2\n"
         "Riprova: li scrive ancora una volta. No: restano da parte."},
        {"CREATE TRIGGER rifiuta BEFORE INSERT ON gara WHEN NEW.nomeid = 51 BEGIN SELECT RAISE(ABORT, 'no result'); END",
         "Errore nel salvataggio dei risultati della gara!\n(no result)\n"
         "Il database ha rifiutato queste righe; sono tenute su questo computer:\n"
         "Pilota 51, risultato della manche: no result\n"
         "Riprova: le scrive ancora una volta. No: restano da parte."},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.trigger);
        Esegui(QStringLiteral("DROP TRIGGER IF EXISTS rifiuta"));
        Esegui(QStringLiteral("DELETE FROM giri"));
        Esegui(QStringLiteral("DELETE FROM gara"));
        dm->CancellaGara(6, 2, 0, false);  // drops what the case before set aside
        ASSERT_TRUE(dm->Giornale()->AttendiVuoto(10000));
        Esegui(QString::fromUtf8(c.trigger));
        QStringList scatole;
        Risponditore risposte([&](const MessageRequest &r) {
            scatole << r.text;
            return mrNo;
        });
        Gara2Piloti();
        dm->SalvaGara();
        ASSERT_TRUE(waitFor([&] { return dm->Giornale()->Rifiutate() > 0 && dm->Giornale()->InAttesa() == 0; }, 10000));
        dm->ChiediRiprova();
        ASSERT_FALSE(scatole.isEmpty());
        EXPECT_EQ(scatole.last().toStdString(), std::string(c.testo));
    }
}

TEST_F(RaceJournalGaraTest, ARunWhoseResultsWaitIsTimedForTheHeatChoice) {
    ASSERT_NO_FATAL_FAILURE(RisultatiTenuti());
    ASSERT_TRUE(dm->Giornale()->GaraInAttesa(6, 2, 0));
    Esegui(QStringLiteral("INSERT INTO cat (descriz) VALUES ('Buggy')"));
    Esegui(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, inUso) "
                          "VALUES (6, 'Batteria 6', 0, (SELECT MAX(num) FROM cat), 0, '', 0)"));
    timing::TFORM_selezione w;
    ASSERT_TRUE(w.FormShow());
    ASSERT_EQ(w.NonPianificate()->childCount(), 1);
    w.TreeView1->setCurrentItem(w.NonPianificate()->child(0));
    ASSERT_EQ(w.battScelta, 6);
    // run 2 has no row in the race database, only in the journal: the office is asked
    w.ComboBox1->setEditText(QStringLiteral("2"));
    messages().clear();
    messages().answers << mrNo;
    w.ACT_selezionaExecute();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Prova già cronometrata. Ripetere la prova?")});
    // run 3 was never timed: loaded without a question
    w.ComboBox1->setEditText(QStringLiteral("3"));
    messages().clear();
    w.ACT_selezionaExecute();
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(Gara().batteria, 6);
    EXPECT_EQ(Gara().manche, 3);
}

TEST_F(RaceJournalGaraTest, NoKeepsTheResultsAndTheyArriveLater) {
    ASSERT_NO_FATAL_FAILURE(RisultatiTenuti());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(dm->Giornale()->GaraInAttesa(6, 2, 0));
    EXPECT_EQ(Conta(QStringLiteral("gara")), 0);
    rete.giu = false;
    ASSERT_TRUE(dm->Giornale()->AttendiVuoto(10000));
    EXPECT_EQ(Conta(QStringLiteral("gara")), 2);
    EXPECT_EQ(Conta(QStringLiteral("giri")), 5);
}

TEST_F(RaceJournalGaraTest, ResultsWithTheDatabaseUpAskNothing) {
    Gara2Piloti();
    dm->SalvaGara();
    EXPECT_TRUE(messages().shown.isEmpty());
    ASSERT_TRUE(dm->Giornale()->AttendiVuoto(10000));
    EXPECT_EQ(Conta(QStringLiteral("gara")), 2);
    EXPECT_EQ(Conta(QStringLiteral("toWeb")), 0);  // webStato off
}

// ------------------------------------------------------------ status line

class RaceJournalFormTest : public FormGaraTest {};

TEST_F(RaceJournalFormTest, StatusLineCountsTheWaitingLapsInTheMeetingsLanguageAndGoesWhenTheyAreStored) {
    CancellaGiornale();
    Rete rete;
    rete.giu = true;
    dm->ApriGiornale(FileGiornale(), rete.Fabbrica(), QStringLiteral("192.168.1.10"));
    form->ImpostaRighe(dm.get());
    form->show();
    ASSERT_NE(form->LAB_statoDb, nullptr);
    EXPECT_FALSE(form->LAB_statoDb->isVisible());
    for (int g = 1; g <= 23; ++g) dm->ScriviGiro(1, 1, 0, g, 7, 0.001, 0, 1, 1, -1, -1, 0);
    ASSERT_TRUE(waitFor([&] { return form->LAB_statoDb->isVisible(); }, 5000));
    EXPECT_EQ(form->LAB_statoDb->text(),
              QStringLiteral("Database non raggiungibile (192.168.1.10): 23 giri in attesa, salvati su questo computer"));
    Lang().SetActive(kEnglish);
    dm->ScriviGiro(1, 1, 0, 24, 7, 0.001, 0, 1, 1, -1, -1, 0);
    ASSERT_TRUE(waitFor([&] { return form->LAB_statoDb->text().contains(QStringLiteral("24")); }, 5000));
    EXPECT_EQ(form->LAB_statoDb->text(),
              QStringLiteral("Database not reachable (192.168.1.10): 24 laps waiting, kept on this computer"));
    Lang().SetActive(kItaliano);
    rete.giu = false;
    ASSERT_TRUE(waitFor([&] { return !form->LAB_statoDb->isVisible(); }, 10000));
    EXPECT_EQ(Conta(QStringLiteral("giri")), 24);
}

// A refused lap of the running heat: Rossi's lap 2, refused by a trigger of the race database.
class RifiutoFormTest : public RaceJournalFormTest {
protected:
    void SetUp() override {
        RaceJournalFormTest::SetUp();
        CancellaGiornale();
        HeatStandard();
        Esegui(QStringLiteral("CREATE TRIGGER rifiuta BEFORE INSERT ON giri WHEN NEW.nGiro = 2 AND NEW.idxPilota = "
                              "(SELECT idx FROM nomi WHERE cognome = 'Rossi') "
                              "BEGIN SELECT RAISE(ABORT, 'lap 2 of Rossi not allowed'); END"));
        dm->ApriGiornale(FileGiornale(), rete.Fabbrica(), QStringLiteral("192.168.1.10"));
        form->ImpostaRighe(dm.get());
    }
    void TearDown() override {
        form.reset();
        dm.reset();
        CancellaGiornale();
        RaceJournalFormTest::TearDown();
    }
    RaceJournal *Giornale() const { return dm->Giornale(); }
    // Three laps of Rossi, one of Smith; Rossi's second is set aside.
    void Corri() {
        form->CaricaBatteria(1, 1, 0);
        form->IMG_startClick();
        ASSERT_TRUE(Gara().inCorso);
        Passa(0, 20000);
        Passa(1, 21000);
        Passa(0, 40000);
        Passa(0, 60000);
        ASSERT_TRUE(waitFor([&] { return Giornale()->Rifiutate() == 1 && Giornale()->InAttesa() == 0; }, 10000));
    }
    int GiriSalvati() const {
        return Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM giri WHERE batteria = 1 AND prova = 1"))
            .Value(QStringLiteral("n"))
            .toInt();
    }
    Rete rete;
};

// The results box at the end of the run names the refused lap; the operator puts the cause
// right while the run's results are being stored and presses Retry: the lap is stored and the
// saved-laps count follows it.
TEST_F(RifiutoFormTest, TheSavedLapsCountFollowsALapStoredByRiprova) {
    ASSERT_NO_FATAL_FAILURE(Corri());
    QStringList scatole;
    Risponditore risposte([&](const MessageRequest &r) {
        scatole << r.text;
        if (r.text == QStringLiteral("Chiudere la gara?")) return mrYes;
        // the results are stored while the box is open, then the trigger goes
        EXPECT_TRUE(waitFor([&] { return !Giornale()->GaraInAttesa(1, 1, 0); }, 10000));
        EXPECT_EQ(GiriSalvati(), 3);
        Esegui(QStringLiteral("DROP TRIGGER rifiuta"));
        return mrRetry;
    });
    form->IMG_stopClick(true);
    ASSERT_TRUE(Gara().fineGara);
    ASSERT_EQ(scatole.size(), 2) << scatole.join(QStringLiteral(" | ")).toStdString();
    // the results are stored: the box tells of the refused lap alone
    EXPECT_EQ(scatole[1].toStdString(), std::string("Il database ha rifiutato un giro; è tenuto su questo computer:\n"
                                         "Rossi Mario, giro 2: lap 2 of Rossi not allowed\n"
                                         "Riprova: lo scrive ancora una volta. No: resta da parte."));
    ASSERT_TRUE(waitFor([&] { return Giornale()->Rifiutate() == 0 && !Giornale()->RiprovaInCorso(); }, 10000));
    EXPECT_EQ(GiriSalvati(), 4);
    EXPECT_TRUE(waitFor([&] { return form->LAB_giriSalvati->text() == QStringLiteral("4"); }, 10000))
        << form->LAB_giriSalvati->text().toStdString();
}

// "No" keeps the refused lap on this computer; after a restart of the program the lap is still
// named by its driver, and the box offers Retry as soon as the window is up.
TEST_F(RifiutoFormTest, AfterARestartTheRefusedLapIsNamedAndOfferedAgain) {
    ASSERT_NO_FATAL_FAILURE(Corri());
    messages().answers << mrYes << mrNo;  // "Chiudere la gara?", then the refused lap stays aside
    form->IMG_stopClick(true);
    ASSERT_TRUE(Gara().fineGara);
    ASSERT_EQ(messages().shown.size(), 2);
    ASSERT_TRUE(Giornale()->AttendiVuoto(10000));
    ASSERT_EQ(Giornale()->Rifiutate(), 1);

    // the program ends and starts again, with no heat loaded
    form.reset();
    dm.reset();
    Gara() = s_gara{};
    dm = std::make_unique<TDM_gara>(*dataB);
    dm->ApriGiornale(FileGiornale(), rete.Fabbrica(), QStringLiteral("192.168.1.10"));
    ASSERT_EQ(Giornale()->Rifiutate(), 1);
    EXPECT_EQ(dm->RigheRifiutate(), QStringList{QStringLiteral("Rossi Mario, giro 2: lap 2 of Rossi not allowed")});
    form = std::make_unique<timing::TFormGara>(nullptr, Peers());
    form->ImpostaRighe(dm.get());
    FermaTimer();
    QStringList scatole;
    Risponditore risposte([&](const MessageRequest &r) {
        scatole << r.text;
        EXPECT_EQ(r.buttons, MsgButtons::RetryNo);
        Esegui(QStringLiteral("DROP TRIGGER IF EXISTS rifiuta"));
        return mrRetry;
    });
    {
        struct Italiano {
            ~Italiano() { Lang().SetActive(kItaliano); }
        } torna;
        Lang().SetActive(kEnglish);
        form->show();
        ASSERT_TRUE(waitFor([&] { return !scatole.isEmpty(); }, 10000)) << "no box after the start";
    }
    EXPECT_EQ(scatole[0].toStdString(), std::string("The database refused a lap; it is kept on this computer:\n"
                                         "Rossi Mario, lap 2: lap 2 of Rossi not allowed\n"
                                         "Retry: writes it once more. No: it stays set aside."));
    ASSERT_TRUE(waitFor([&] { return Giornale()->Rifiutate() == 0 && !Giornale()->RiprovaInCorso(); }, 10000));
    EXPECT_EQ(GiriSalvati(), 4);
    // no heat is loaded: the saved-laps count is the run's that the lap completed
    EXPECT_TRUE(waitFor([&] { return form->LAB_giriSalvati->text() == QStringLiteral("4"); }, 10000))
        << form->LAB_giriSalvati->text().toStdString();
    EXPECT_EQ(scatole.size(), 1);
    form->hide();
}

}  // namespace
}  // namespace corvane::test

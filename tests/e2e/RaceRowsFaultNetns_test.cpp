// Faults of the race database during a heat: the stand-alone database server as a process
// of its own, reached by the timing program through a relay on 127.0.0.1 that can hold
// bytes or drop connections; the timing program's own start-up with a simulated network
// decoder. Each fault strikes in the middle of a timed heat: the server killed and started
// again, frozen, a cable that holds bytes, one that drops connections, a full disk on the
// server, and the timing program itself killed with rows waiting. After each, every counted
// lap is stored once with its time, each driver has one result row matching his laps, and
// the database passes its integrity check. In a network namespace of its own: the decoder
// port 5403 and the database server's port 12005 are fixed.
#include "manager/core/db/DataB.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "tests/e2e/AvvioTiming.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/testenv.h"
#include "timing/decoders/families/SimulatoreP3.h"
#include "timing/race/DMGara.h"
#include "timing/race/FormGara.h"
#include "timing/race/RaceJournal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr uint64_t kInizioDecoder = 5'000'000'000ull;  // decoder clock at the race start, microseconds
constexpr int kAttesa = 10000;
constexpr int kGiroMs = 20000;     // every lap takes 20 s of race time
constexpr int kGiriGara = 15;      // a 5-minute race: the 15th crossing comes after 5 minutes

QString Nome() {
    const auto *i = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(i->test_suite_name()) + QLatin1Char('_') + QString::fromLatin1(i->name());
}

// A relay on 127.0.0.1 between the timing program and the database server: it passes bytes,
// holds them (a cable that stops carrying) or drops every connection and refuses new ones.
class Relay : public QObject {
public:
    enum class Modo { Passa, Trattieni, Taglia };

    Relay(quint16 porta, quint16 destinazione) : destinazione_(destinazione) {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { Nuove(); });
        ok_ = server_.listen(QHostAddress::LocalHost, porta);
    }
    bool Ok() const { return ok_; }
    void ImpostaModo(Modo m) {
        modo_ = m;
        if (m == Modo::Taglia) {
            for (auto &c : coppie_) Chiudi(*c);
            coppie_.clear();
        } else if (m == Modo::Passa) {
            for (auto &c : coppie_) Versa(*c);
        }
    }
    int Connessioni() const { return static_cast<int>(coppie_.size()); }

private:
    struct Coppia {
        QPointer<QTcpSocket> a, b;  // client side, server side
        QByteArray ab, ba;          // held bytes
    };
    void Nuove() {
        while (QTcpSocket *a = server_.nextPendingConnection()) {
            if (modo_ == Modo::Taglia) {
                a->abort();
                a->deleteLater();
                continue;
            }
            auto c = std::make_shared<Coppia>();
            c->a = a;
            c->b = new QTcpSocket(this);
            c->b->connectToHost(QHostAddress::LocalHost, destinazione_);
            std::weak_ptr<Coppia> w = c;
            auto inoltra = [this, w] {
                if (auto c = w.lock()) Versa(*c);
            };
            QObject::connect(a, &QTcpSocket::readyRead, this, inoltra);
            QObject::connect(c->b, &QTcpSocket::readyRead, this, inoltra);
            QObject::connect(c->b, &QTcpSocket::connected, this, inoltra);
            auto fine = [this, w] {
                auto c = w.lock();
                if (!c) return;
                Chiudi(*c);
                coppie_.erase(std::remove(coppie_.begin(), coppie_.end(), c), coppie_.end());
            };
            QObject::connect(a, &QTcpSocket::disconnected, this, fine);
            QObject::connect(c->b, &QTcpSocket::disconnected, this, fine);
            QObject::connect(c->b, &QTcpSocket::errorOccurred, this, fine);
            coppie_.push_back(c);
        }
    }
    void Versa(Coppia &c) {
        if (c.a) c.ab += c.a->readAll();
        if (c.b) c.ba += c.b->readAll();
        if (modo_ != Modo::Passa) return;
        if (c.b && c.b->state() == QAbstractSocket::ConnectedState && !c.ab.isEmpty()) {
            c.b->write(c.ab);
            c.ab.clear();
        }
        if (c.a && !c.ba.isEmpty()) {
            c.a->write(c.ba);
            c.ba.clear();
        }
    }
    void Chiudi(Coppia &c) {
        for (QTcpSocket *s : {c.a.data(), c.b.data()}) {
            if (!s) continue;
            s->disconnect(this);
            s->abort();
            s->deleteLater();
        }
    }

    QTcpServer server_;
    quint16 destinazione_;
    bool ok_ = false;
    Modo modo_ = Modo::Passa;
    std::vector<std::shared_ptr<Coppia>> coppie_;
};

// The relay in a thread of its own: it goes on while the test's thread waits in a call.
class RelayInThread {
public:
    RelayInThread(quint16 porta, quint16 destinazione) {
        thread_.start();
        contesto_.moveToThread(&thread_);
        QMetaObject::invokeMethod(&contesto_, [&] { relay_ = new Relay(porta, destinazione); },
                                  Qt::BlockingQueuedConnection);
    }
    ~RelayInThread() {
        QMetaObject::invokeMethod(&contesto_, [&] { delete relay_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool Ok() const { return relay_->Ok(); }
    void ImpostaModo(Relay::Modo m) {
        QMetaObject::invokeMethod(&contesto_, [&] { relay_->ImpostaModo(m); }, Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    QObject contesto_;
    Relay *relay_ = nullptr;
};

struct Iscritto {
    const char *cognome;
    int transp;
};
const Iscritto kPiloti[] = {{"Rossi", 1234567}, {"Smith", 2345678}, {"Dupre", 3456789}};
constexpr int kNumPiloti = 3;

// The stand-alone database server on a folder of its own, on a port it keeps across
// restarts; optionally on a small file system of its own that the test can fill.
class ServerDb {
public:
    explicit ServerDb(const QString &root, bool discoPiccolo) : child_(QStringLiteral("CorvaneDBServer"), root),
                                                                 root_(root), piccolo_(discoPiccolo) {
        dati_ = piccolo_ ? root_ + QStringLiteral("/disco") : child_.DataDir();
        QDir().mkpath(dati_);
    }
    // Where the race database is made before the first start.
    QString FilePreparato() const { return piccolo_ ? root_ + QStringLiteral("/Corvane5.db") : dati_ + "/Corvane5.db"; }
    bool Avvia() {
        QStringList args{QStringLiteral("--data"), dati_, QStringLiteral("--port"), QString::number(porta_),
                         QStringLiteral("--listen"), QStringLiteral("127.0.0.1")};
        if (piccolo_ && !montato_) {
            // its own mount namespace with a small tmpfs as the data folder, the database copied in
            const QString script = QStringLiteral(
                "mount -t tmpfs -o size=6m tmpfs \"$1\" && cp \"$2\" \"$1\"/ && shift 2 && exec \"$@\"");
            child_.Proc().setProgram(QStringLiteral("unshare"));
            child_.Proc().setArguments(QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                   script, QStringLiteral("sh"), dati_, FilePreparato(),
                                                   binPath(QStringLiteral("CorvaneDBServer"))} +
                                       args);
        } else {
            child_.Proc().setArguments(args);
        }
        letto_ = child_.Err().size();
        child_.Proc().start();
        if (!child_.Proc().waitForStarted(10000)) return false;
        porta_ = child_.ListeningPort(letto_, 20000);
        return porta_ != 0;
    }
    void Uccidi() {
        child_.Signal(SIGKILL);
        child_.Proc().waitForFinished(10000);
    }
    Child &Processo() { return child_; }
    quint16 Porta() const { return porta_; }
    // The data folder as this process sees it (inside the server's mount namespace when small).
    QString DatiVisti() {
        return piccolo_ ? QStringLiteral("/proc/%1/root%2").arg(child_.Proc().processId()).arg(dati_) : dati_;
    }
    QString Log() { return child_.Err(); }

private:
    Child child_;
    QString root_, dati_;
    bool piccolo_;
    bool montato_ = false;
    quint16 porta_ = 0;
    qsizetype letto_ = 0;
};

db::RemoteSettings Diretto(quint16 porta) {
    db::RemoteSettings s = db::RemoteSettingsFromRegistry();
    s.address = QStringLiteral("127.0.0.1");
    s.host.clear();
    s.port = porta;
    return s;
}

// The race database as the management program makes it, with heat 1 of three drivers.
QList<int> CreaDatabase(const QString &file) {
    auto s = std::make_unique<db::LocalSession>();
    s->Open(file);
    manager::TDataB m;
    m.ImpostaSessione(std::move(s));
    m.CreaTabelle();
    for (const auto &[c, v] : QList<QPair<QString, QString>>{{"tempoGara", "00:05:00"}, {"giriGara", "0"},
                                                             {"start", "0"}, {"tempoMinimo", "00:00:06"},
                                                             {"hideDecoder", "0"}, {"webStato", "1"}})
        m.ScriviImpo(c, v);
    db::Session &d = m.DBDatabase1();
    d.Execute(QStringLiteral("INSERT INTO cat (descriz) VALUES ('Buggy')"));
    d.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, inUso) "
                             "VALUES (1, 'Batteria 1', 0, 1, 0, '', 0)"));
    QList<int> ids;
    for (int k = 0; k < kNumPiloti; ++k) {
        d.Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, naz, freq, pres, transp, transp2, cat) "
                                 "VALUES ('N', :c, 'ITA', 27.145, 1, :t, 0, 1)"),
                  {{QStringLiteral("c"), QLatin1String(kPiloti[k].cognome)}, {QStringLiteral("t"), kPiloti[k].transp}});
        ids << static_cast<int>(d.LastInsertId());
        d.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 0, :p, :i)"),
                  {{QStringLiteral("p"), k + 1}, {QStringLiteral("i"), ids.last()}});
    }
    return ids;
}

// Lap n of driver k ends at n x 20 s + k x 0.7 s of race time.
int64_t Arrivo(int k, int giro) { return static_cast<int64_t>(giro) * kGiroMs + k * 700; }

class RaceRowsFaultNetns : public ::testing::Test {
protected:
    void SetUp() override { PreparaTiming(clock_); }
    void TearDown() override {
        ChiudiTimingAvviato(sequenza_);
        sim_.reset();
        relay_.reset();
        server_.reset();
        RegKey::Common().DeleteValue(QStringLiteral("serverDati"));
    }

    // Server, relay on the fixed port, and the timing program started on them, heat loaded and started.
    void Avvia(bool discoPiccolo = false) {
        server_ = std::make_unique<ServerDb>(tempDir() + QLatin1Char('/') + Nome(), discoPiccolo);
        ids_ = CreaDatabase(server_->FilePreparato());
        ASSERT_TRUE(server_->Avvia()) << server_->Log().toStdString();
        relay_ = std::make_unique<RelayInThread>(db::kDefaultServerPort, server_->Porta());
        ASSERT_TRUE(relay_->Ok());
        RegKey::Common().WriteString(QStringLiteral("serverDati"), QStringLiteral("127.0.0.1"));

        SimulatoreP3::Opzioni o;
        o.udp = false;
        sim_ = std::make_unique<SimulatoreP3>(o);
        ASSERT_TRUE(sim_->Avvia());
        sim_->ImpostaOrologio(kInizioDecoder, false);
        ASSERT_NO_FATAL_FAILURE(AvviaTiming(clock_, sequenza_, gara_, kAttesa));
        ASSERT_NE(timing::DM_gara, nullptr);
        ASSERT_NE(Giornale(), nullptr);
        gara_->CaricaBatteria(1, 1, 0);
        ASSERT_TRUE(Gara().battCaricata);
        ASSERT_TRUE(waitFor([&] { return gara_->IMG_start->isVisible(); }, kAttesa));
        gara_->IMG_startClick();
        ASSERT_TRUE(Gara().inCorso);
    }
    timing::RaceJournal *Giornale() const { return timing::DM_gara ? timing::DM_gara->Giornale() : nullptr; }

    // One lap of every driver; the race window counts each at once, whatever the database does.
    void Giro(int giro) {
        for (int k = 0; k < kNumPiloti; ++k) {
            SimulatoreP3::Passaggio p;
            p.transponder = static_cast<uint32_t>(kPiloti[k].transp);
            p.tempo = kInizioDecoder + static_cast<uint64_t>(Arrivo(k, giro)) * 1000;
            sim_->InviaPassaggio(p);
            ASSERT_TRUE(waitFor([&] { return Gara().piloti[static_cast<size_t>(k)].giri == giro; }, 3000))
                << "lap " << giro << " of driver " << k << " not counted at once";
        }
    }
    void Giri(int da, int a) {
        for (int g = da; g <= a; ++g) ASSERT_NO_FATAL_FAILURE(Giro(g));
    }
    // Waits until the journal reports the database out of reach with rows waiting.
    void AttendiErrore() {
        ASSERT_TRUE(waitFor([&] { return Giornale()->InErrore(); }, kAttesa)) << "the fault was not seen";
        ASSERT_TRUE(waitFor([&] { return gara_->LAB_statoDb && gara_->LAB_statoDb->isVisible(); }, kAttesa));
        EXPECT_TRUE(gara_->LAB_statoDb->text().startsWith(QStringLiteral("Database non raggiungibile (127.0.0.1): ")))
            << gara_->LAB_statoDb->text().toStdString();
    }

    // After the fault: the journal empties, the status line goes, and the database holds every
    // counted lap once with its time, one result row per driver matching his laps, and passes
    // its integrity check.
    void Verifica(bool finita = true) {
        ASSERT_TRUE(Giornale()->AttendiVuoto(30000)) << Giornale()->InAttesa() << " rows still wait: "
                                                     << Giornale()->UltimoErrore().toStdString();
        EXPECT_TRUE(waitFor([&] { return !gara_->LAB_statoDb->isVisible(); }, kAttesa));
        std::unique_ptr<db::Session> s = db::ConnectRemote(Diretto(server_->Porta()));
        VerificaDatabase(*s, finita);
    }
    void VerificaDatabase(db::Session &s, bool finita) {
        for (int k = 0; k < kNumPiloti; ++k) {
            SCOPED_TRACE(k);
            const int contati = Gara().piloti[static_cast<size_t>(k)].giri;
            const db::Result r = s.Execute(QStringLiteral("SELECT nGiro, tempo FROM giri WHERE batteria = 1 AND "
                                                          "prova = 1 AND finale = 0 AND idxPilota = :i ORDER BY nGiro"),
                                           {{QStringLiteral("i"), ids_[k]}});
            ASSERT_EQ(static_cast<int>(r.rows.size()), contati);
            for (int g = 1; g <= contati; ++g) {
                EXPECT_EQ(r.rows[static_cast<size_t>(g - 1)][0].toInt(), g);
                EXPECT_EQ(ToMs(r.rows[static_cast<size_t>(g - 1)][1].toDouble()), Arrivo(k, g) - (g > 1 ? Arrivo(k, g - 1) : 0))
                    << "lap " << g;
            }
            if (!finita) continue;
            const db::Result ris = s.Execute(QStringLiteral("SELECT giri FROM gara WHERE batteria = 1 AND prova = 1 "
                                                            "AND finale = 0 AND nomeid = :i"),
                                             {{QStringLiteral("i"), ids_[k]}});
            ASSERT_EQ(ris.rows.size(), 1u);
            EXPECT_EQ(ris.rows[0][0].toInt(), contati);
        }
        if (finita) {
            EXPECT_EQ(s.Execute(QStringLiteral("SELECT COUNT(*) FROM decoder")).rows[0][0].toInt(), 1);
            EXPECT_EQ(s.Execute(QStringLiteral("SELECT COUNT(*) FROM toWeb")).rows[0][0].toInt(), 1);
            // the saved-laps count comes once the run's results are stored
            EXPECT_TRUE(waitFor(
                [&] { return gara_->LAB_giriSalvati->text() == QString::number(kNumPiloti * kGiriGara); }, kAttesa))
                << gara_->LAB_giriSalvati->text().toStdString();
        }
        EXPECT_EQ(s.Execute(QStringLiteral("PRAGMA integrity_check")).rows[0][0].toString(), QStringLiteral("ok"));
    }

    TestClock clock_{50000};
    std::unique_ptr<ServerDb> server_;
    std::unique_ptr<RelayInThread> relay_;
    std::unique_ptr<SimulatoreP3> sim_;
    std::unique_ptr<StartSequence> sequenza_;
    timing::TFormGara *gara_ = nullptr;
    QList<int> ids_;
};

// The server dies in the middle of the heat, the race ends while it is away ("No" in the
// results box keeps them), and it comes back on its port.
TEST_F(RaceRowsFaultNetns, ServerKilledAndStartedAgain) {
    ASSERT_NO_FATAL_FAILURE(Avvia());
    ASSERT_NO_FATAL_FAILURE(Giri(1, 5));
    server_->Uccidi();
    ASSERT_NO_FATAL_FAILURE(Giri(6, 9));
    ASSERT_NO_FATAL_FAILURE(AttendiErrore());
    EXPECT_TRUE(gara_->LAB_statoDb->text().contains(QStringLiteral("giri in attesa, salvati su questo computer")));
    messages().answers << mrNo;
    ASSERT_NO_FATAL_FAILURE(Giri(10, kGiriGara));
    ASSERT_TRUE(Gara().fineGara);
    ASSERT_EQ(messages().shown.size(), 1) << messages().texts().join("|").toStdString();
    EXPECT_TRUE(messages().shown[0].text.contains(QStringLiteral("salvati su questo computer")));
    EXPECT_TRUE(Giornale()->GaraInAttesa(1, 1, 0));
    ASSERT_TRUE(server_->Avvia()) << server_->Log().toStdString();
    ASSERT_NO_FATAL_FAILURE(Verifica());
}

// The server stops answering for a few seconds: the writer waits, the race does not.
TEST_F(RaceRowsFaultNetns, ServerFrozenAndThawed) {
    ASSERT_NO_FATAL_FAILURE(Avvia());
    ASSERT_NO_FATAL_FAILURE(Giri(1, 4));
    server_->Processo().Signal(SIGSTOP);
    ASSERT_TRUE(waitFor([&] { return server_->Processo().Stopped(); }, kAttesa));
    ASSERT_NO_FATAL_FAILURE(Giri(5, 9));
    EXPECT_GT(Giornale()->InAttesa(), 0);
    server_->Processo().Signal(SIGCONT);
    ASSERT_NO_FATAL_FAILURE(Giri(10, kGiriGara));
    ASSERT_NO_FATAL_FAILURE(Verifica());
}

// A cable that stops carrying bytes for a few seconds, then carries them again.
TEST_F(RaceRowsFaultNetns, RelayHoldsBytes) {
    ASSERT_NO_FATAL_FAILURE(Avvia());
    ASSERT_NO_FATAL_FAILURE(Giri(1, 4));
    relay_->ImpostaModo(Relay::Modo::Trattieni);
    ASSERT_NO_FATAL_FAILURE(Giri(5, 10));
    EXPECT_GT(Giornale()->InAttesa(), 0);
    relay_->ImpostaModo(Relay::Modo::Passa);
    ASSERT_NO_FATAL_FAILURE(Giri(11, kGiriGara));
    ASSERT_NO_FATAL_FAILURE(Verifica());
}

// A cable that drops every connection and refuses new ones for a while.
TEST_F(RaceRowsFaultNetns, RelayDropsConnections) {
    ASSERT_NO_FATAL_FAILURE(Avvia());
    ASSERT_NO_FATAL_FAILURE(Giri(1, 4));
    relay_->ImpostaModo(Relay::Modo::Taglia);
    ASSERT_NO_FATAL_FAILURE(Giri(5, 8));
    ASSERT_NO_FATAL_FAILURE(AttendiErrore());
    EXPECT_TRUE(gara_->LAB_statoDb->text().contains(QStringLiteral(" giri in attesa")));
    relay_->ImpostaModo(Relay::Modo::Passa);
    ASSERT_NO_FATAL_FAILURE(Giri(9, kGiriGara));
    ASSERT_NO_FATAL_FAILURE(Verifica());
}

// The server's disk fills up: its writes fail until space comes back.
TEST_F(RaceRowsFaultNetns, ServerDiskFull) {
    ASSERT_NO_FATAL_FAILURE(Avvia(true));
    ASSERT_NO_FATAL_FAILURE(Giri(1, 3));
    ASSERT_TRUE(Giornale()->AttendiVuoto(kAttesa));
    // fill the server's file system to the last byte
    const QString riempi = server_->DatiVisti() + QStringLiteral("/riempi");
    {
        QFile f(riempi);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << riempi.toStdString() << ": " << f.errorString().toStdString();
        const QByteArray blocco(4096, 'x');
        while (f.write(blocco) == blocco.size() && f.flush()) {
        }
    }
    ASSERT_NO_FATAL_FAILURE(Giri(4, 9));
    ASSERT_NO_FATAL_FAILURE(AttendiErrore());
    EXPECT_TRUE(Giornale()->UltimoErrore().contains(QStringLiteral("full"), Qt::CaseInsensitive))
        << Giornale()->UltimoErrore().toStdString();
    ASSERT_TRUE(QFile::remove(riempi));
    ASSERT_NO_FATAL_FAILURE(Giri(10, kGiriGara));
    ASSERT_NO_FATAL_FAILURE(Verifica());
}

// The process that carries the race path is killed while its rows wait for the database;
// its next start delivers them before anything else.
TEST_F(RaceRowsFaultNetns, TimingProgramKilledWithRowsWaiting) {
    server_ = std::make_unique<ServerDb>(tempDir() + QLatin1Char('/') + Nome() + QStringLiteral("_db"), false);
    CreaDatabase(server_->FilePreparato());
    ASSERT_TRUE(server_->Avvia()) << server_->Log().toStdString();
    relay_ = std::make_unique<RelayInThread>(db::kDefaultServerPort, server_->Porta());
    ASSERT_TRUE(relay_->Ok());

    Child writer(QStringLiteral("lap_writer"), tempDir() + QLatin1Char('/') + Nome());
    {
        QSettings ini(writer.ConfigDir() + QStringLiteral("/Ostrabel/Corvane5.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Corvane5/serverDati"), QStringLiteral("127.0.0.1"));
    }
    writer.Proc().setArguments({QStringLiteral("5"), QStringLiteral("1000000")});
    writer.Proc().setProcessChannelMode(QProcess::SeparateChannels);
    writer.Proc().start();
    ASSERT_TRUE(writer.Proc().waitForStarted(10000));
    QByteArray uscita;
    auto righe = [&] {
        uscita += writer.Proc().readAllStandardOutput();
        return uscita.count('\n');
    };
    ASSERT_TRUE(waitFor([&] { return righe() >= 20 || writer.Proc().state() == QProcess::NotRunning; }, 3 * kAttesa))
        << writer.Err().toStdString();
    relay_->ImpostaModo(Relay::Modo::Taglia);
    const int prima = static_cast<int>(righe());
    ASSERT_TRUE(waitFor([&] { return righe() >= prima + 100 || writer.Proc().state() == QProcess::NotRunning; },
                        3 * kAttesa));
    ASSERT_EQ(writer.Proc().state(), QProcess::Running) << writer.Err().toStdString();
    writer.Signal(SIGKILL);
    ASSERT_TRUE(writer.Proc().waitForFinished(10000));
    righe();

    QSet<QPair<int, int>> riportati;
    for (const QByteArray &r : uscita.split('\n')) {
        const QList<QByteArray> p = r.split(' ');
        if (p.size() == 3 && p[0] == "giro") riportati.insert({p[1].toInt(), p[2].toInt()});
    }
    ASSERT_GE(riportati.size(), prima + 100);

    // the next start with the cable back: the rows left are delivered, then it ends
    relay_->ImpostaModo(Relay::Modo::Passa);
    writer.Proc().setArguments({QStringLiteral("5"), QStringLiteral("0")});
    writer.Proc().start();
    ASSERT_TRUE(writer.Proc().waitForFinished(30000));
    EXPECT_EQ(writer.Proc().exitCode(), 0) << writer.Err().toStdString();
    EXPECT_TRUE(writer.Err().contains(QStringLiteral("left on this computer by the last session")))
        << writer.Err().toStdString();

    std::unique_ptr<db::Session> s = db::ConnectRemote(Diretto(server_->Porta()));
    const db::Result r = s->Execute(QStringLiteral(
        "SELECT idxPilota, nGiro, COUNT(*) FROM giri WHERE batteria = 1 AND prova = 1 GROUP BY idxPilota, nGiro"));
    QSet<QPair<int, int>> memorizzati;
    for (const QVariantList &row : r.rows) {
        memorizzati.insert({row[0].toInt(), row[1].toInt()});
        EXPECT_EQ(row[2].toInt(), 1) << "lap " << row[1].toInt() << " of " << row[0].toInt() << " twice";
    }
    for (const auto &g : riportati) EXPECT_TRUE(memorizzati.contains(g)) << g.first << " lap " << g.second;
    EXPECT_LE(memorizzati.size(), riportati.size() + 1);  // at most the passing it was in
    EXPECT_EQ(s->Execute(QStringLiteral("PRAGMA integrity_check")).rows[0][0].toString(), QStringLiteral("ok"));
}

// The race clock keeps repainting while the cable holds every byte for 10 s and laps are counted.
TEST_F(RaceRowsFaultNetns, RaceClockRepaintsDuringATenSecondCut) {
    ASSERT_NO_FATAL_FAILURE(Avvia());
    ASSERT_NO_FATAL_FAILURE(Giri(1, 2));
    struct Pitture : QObject {
        QList<qint64> istanti;
        QElapsedTimer t;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint) istanti << t.elapsed();
            return false;
        }
    } pitture;
    pitture.t.start();
    gara_->LAB_trascorso->installEventFilter(&pitture);
    relay_->ImpostaModo(Relay::Modo::Trattieni);
    QElapsedTimer taglio;
    taglio.start();
    int giro = 3;
    while (taglio.elapsed() < 10000) {
        // the race clock moves on (a tenth of a second of race time per turn) and laps come in
        clock_.Advance(1000);
        if (giro <= 12 && taglio.elapsed() > (giro - 2) * 800) ASSERT_NO_FATAL_FAILURE(Giro(giro++));
        waitFor([] { return false; }, 50);
    }
    relay_->ImpostaModo(Relay::Modo::Passa);
    gara_->LAB_trascorso->removeEventFilter(&pitture);
    ASSERT_GE(pitture.istanti.size(), 20);
    qint64 massimo = 0;
    for (int i = 1; i < pitture.istanti.size(); ++i)
        massimo = std::max(massimo, pitture.istanti[i] - pitture.istanti[i - 1]);
    // a window that waited for the database would stop for most of the cut; a loaded machine
    // (the whole suite beside it) delays a paint by up to a second
    EXPECT_LE(massimo, 2000) << "the race clock was not repainted for " << massimo << " ms";
    EXPECT_GT(giro, 12);
    ASSERT_NO_FATAL_FAILURE(Giri(13, kGiriGara));
    ASSERT_NO_FATAL_FAILURE(Verifica());
}

}  // namespace

// The race database refuses one lap row (a trigger on giri) and one result row (a trigger on
// gara), and answers every other statement: the race goes on, the laps after the refused one
// and the other results are stored, the operator reads "Salvataggio giri!" with the refused
// lap and is never told that the database cannot be reached; once the triggers are dropped,
// Riprova in the results box stores both.
TEST_F(RaceRowsFaultNetns, ARefusedRowIsSetAsideAndTheRowsAfterItAreStored) {
    ASSERT_NO_FATAL_FAILURE(Avvia());
    auto sql = [&](const QString &testo) {
        std::unique_ptr<db::Session> s = db::ConnectRemote(Diretto(server_->Porta()));
        s->Execute(testo);
    };
    sql(QStringLiteral("CREATE TRIGGER rifiutaGiro BEFORE INSERT ON giri WHEN NEW.idxPilota = %1 AND NEW.nGiro = 2 "
                       "BEGIN SELECT RAISE(ABORT, 'lap 2 of Smith not allowed'); END")
            .arg(ids_[1]));
    sql(QStringLiteral("CREATE TRIGGER rifiutaGara BEFORE INSERT ON gara WHEN NEW.nomeid = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'result of Dupre not allowed'); END")
            .arg(ids_[2]));
    bool mostratoNonRaggiungibile = false;
    auto guarda = [&] {
        if (gara_->LAB_statoDb && gara_->LAB_statoDb->isVisible()) mostratoNonRaggiungibile = true;
    };

    ASSERT_NO_FATAL_FAILURE(Giri(1, 4));
    ASSERT_TRUE(waitFor([&] { guarda(); return Giornale()->Rifiutate() == 1 && Giornale()->InAttesa() == 0; }, kAttesa));
    ASSERT_TRUE(waitFor([&] { return !gara_->LAB_errore->isHidden(); }, kAttesa));
    const QString errore = gara_->LAB_errore->text();
    EXPECT_TRUE(errore.contains(QStringLiteral("Salvataggio giri!"))) << errore.toStdString();
    EXPECT_TRUE(errore.contains(QStringLiteral("Smith N, giro 2: lap 2 of Smith not allowed"))) << errore.toStdString();
    EXPECT_FALSE(Giornale()->InErrore());
    {
        // the laps after the refused one are stored
        std::unique_ptr<db::Session> s = db::ConnectRemote(Diretto(server_->Porta()));
        const db::Result r = s->Execute(QStringLiteral("SELECT nGiro FROM giri WHERE idxPilota = :i ORDER BY nGiro"),
                                        {{QStringLiteral("i"), ids_[1]}});
        QList<int> giri;
        for (const QVariantList &row : r.rows) giri << row[0].toInt();
        EXPECT_EQ(giri, (QList<int>{1, 3, 4}));
    }

    // The results box: No while it names the lap alone; once it names the refused result too,
    // the triggers go and Retry stores both.
    QStringList scatole;
    SetMessageHandler([&](const MessageRequest &r) {
        scatole << r.text;
        if (!r.text.contains(QStringLiteral("risultato della manche"))) return mrNo;
        sql(QStringLiteral("DROP TRIGGER rifiutaGiro"));
        sql(QStringLiteral("DROP TRIGGER rifiutaGara"));
        return mrRetry;
    });
    ASSERT_NO_FATAL_FAILURE(Giri(5, kGiriGara));
    ASSERT_TRUE(Gara().fineGara);
    const bool riprovato = waitFor(
        [&] {
            guarda();
            return scatole.size() >= 2 && Giornale()->Rifiutate() == 0 && !Giornale()->RiprovaInCorso();
        },
        kAttesa);
    answerDialogsFromLog();
    ASSERT_TRUE(riprovato) << scatole.join(QStringLiteral(" | ")).toStdString();
    ASSERT_GE(scatole.size(), 2);
    // the results are not saved only once the box names the refused result
    EXPECT_TRUE(scatole[0].startsWith(QStringLiteral("Il database ha rifiutato un giro;"))) << scatole[0].toStdString();
    EXPECT_TRUE(scatole.last().startsWith(QStringLiteral("Errore nel salvataggio dei risultati della gara!")))
        << scatole.last().toStdString();
    EXPECT_TRUE(scatole.last().contains(QStringLiteral("Smith N, giro 2: lap 2 of Smith not allowed")))
        << scatole.last().toStdString();
    EXPECT_TRUE(scatole.last().contains(QStringLiteral("Dupre N, risultato della manche: result of Dupre not allowed")))
        << scatole.last().toStdString();
    for (const QString &t : scatole) EXPECT_FALSE(t.contains(QStringLiteral("raggiungibile"))) << t.toStdString();
    EXPECT_FALSE(mostratoNonRaggiungibile);
    ASSERT_NO_FATAL_FAILURE(Verifica());
    EXPECT_TRUE(waitFor([&] { return gara_->LAB_errore->isHidden(); }, kAttesa)) << gara_->LAB_errore->text().toStdString();
}

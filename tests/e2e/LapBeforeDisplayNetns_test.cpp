// A lap that a display has shown is never lost: the timing program runs as a process of its
// own (this test program started again with the timing program's start-up as CorvaneTime's
// main() runs it, driven over its standard input), a simulated network decoder sends the
// passings, and a display logged in on the race stream reads each lap text on a thread of its
// own and kills the timing program (SIGKILL) the moment it has read the lap it waits for. The
// program is started again; the race rows it left on its computer reach the race database,
// and every lap the display received is there once, with its time. Many runs, each killed at
// another lap. In a network namespace of its own: the decoder port 5403, the stream port 6634
// and the database server's port are fixed.
#include "manager/core/db/DataB.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/StartSequence.h"
#include "platform/db/LocalSession.h"
#include "tests/e2e/AvvioTiming.h"
#include "tests/support/testenv.h"
#include "timing/decoders/families/SimulatoreP3.h"
#include "timing/frame/Startup.h"
#include "timing/race/DataB.h"
#include "timing/race/FormGara.h"
#include "timing/race/net/StreamLogin.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr uint64_t kInizioDecoder = 5'000'000'000ull;  // decoder clock at the race start, microseconds
constexpr int kAvvio = 90000;                          // a start-up under the sanitizers on a busy machine
constexpr int kAttesa = 20000;
constexpr int kGiroMs = 20000;  // lap n of driver k ends at n x 20 s + k x 0.7 s of race time

struct Iscritto {
    const char *cognome;
    int transp;
};
const Iscritto kPiloti[] = {{"Rossi", 1234567}, {"Smith", 2345678}, {"Dupre", 3456789}};
constexpr int kNumPiloti = 3;

int64_t Arrivo(int k, int giro) { return static_cast<int64_t>(giro) * kGiroMs + k * 700; }

// ------------------------------------------------------------------ the driven program

void Scrivi(const QString &riga) {
    std::fprintf(stdout, "%s\n", riga.toUtf8().constData());
    std::fflush(stdout);
}

QByteArray LeggiRiga() {
    QByteArray riga;
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n') riga += c;
    return riga;
}

// "carica <heat> <run> <final>" loads a heat and answers "caricata" once its start button
// shows; "avvia" starts the race and answers "avviata".
class Comandi : public QObject {
public:
    Comandi() : notifier_(0, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { Leggi(); });
    }

private:
    static timing::TFormGara *Gara() {
        return dynamic_cast<timing::TFormGara *>(StartSequence::ProgramMainWindow());
    }
    void Leggi() {
        const QList<QByteArray> c = LeggiRiga().split(' ');
        timing::TFormGara *gara = Gara();
        if (!gara) return;
        if (c.value(0) == "carica" && c.size() == 4) {
            QTimer::singleShot(0, this, [gara, c] {
                gara->CaricaBatteria(c[1].toInt(), c[2].toInt(), c[3].toInt());
                auto *attesa = new QTimer(gara);
                QObject::connect(attesa, &QTimer::timeout, gara, [gara, attesa] {
                    if (!gara->IMG_start->isVisible()) return;
                    attesa->deleteLater();
                    Scrivi(QStringLiteral("caricata"));
                });
                attesa->start(10);
            });
        } else if (c.value(0) == "avvia") {
            QTimer::singleShot(0, this, [gara] {
                gara->IMG_startClick();
                Scrivi(corvane::Gara().inCorso ? QStringLiteral("avviata") : QStringLiteral("non avviata"));
            });
        }
    }
    QSocketNotifier notifier_;
};

// Runs the timing program when this test program was started as one (CORVANE_TIMING_FIGLIO
// set), in the folder tree of the driver, which both share as on one computer.
TEST(TimingFiglio, Esegui) {
    if (qEnvironmentVariable("CORVANE_TIMING_FIGLIO").isEmpty()) GTEST_SKIP() << "started by the lap kill test only";
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        qputenv(v, qgetenv((QByteArray("CORVANE_TIMING_FIGLIO_") + v).constData()));
    SetCurrentProfile(ProgramProfile::Time());
    SetMessageHandler([](const MessageRequest &r) {
        Scrivi(QStringLiteral("messaggio ") + QString(r.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return r.defaultButton;
    });
    Comandi comandi;
    std::_Exit(test::EseguiTimingFiglio(Scrivi));
}

// ------------------------------------------------------------------ the driver

class Programma : public FiglioGuidato {
public:
    Programma() : FiglioGuidato(QStringLiteral("CORVANE_TIMING_FIGLIO"), QStringLiteral("1"), QStringLiteral("TimingFiglio.Esegui")) {}
};

// One lap as a display received it.
struct GiroVisto {
    int slot;
    int nGiro;
    int64_t ms;
};

// A display on a thread of its own with a plain blocking socket: it logs in as "NET", reads
// every "<NUOVO_GIRO>", notes each lap it shows for the first time, and kills `pid` with
// SIGKILL as soon as it has noted the `uccidiAl`-th one.
class DisplayUccisore {
public:
    DisplayUccisore(pid_t pid, int uccidiAl) : pid_(pid), uccidiAl_(uccidiAl) {}
    ~DisplayUccisore() {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (t_.joinable()) t_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool Connetti() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(6634);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return false;
        const QByteArray login = TestoLogin(kClientNET, QStringLiteral("E2E-DISPLAY"), Now()) + '\x03';
        if (::send(fd_, login.constData(), static_cast<size_t>(login.size()), MSG_NOSIGNAL) != login.size()) return false;
        t_ = std::thread([this] { Leggi(); });
        return true;
    }
    int Giri() const {
        std::lock_guard<std::mutex> l(m_);
        return static_cast<int>(visti_.size());
    }
    int Testi() const { return testi_.load(); }
    QList<GiroVisto> Visti() const {
        std::lock_guard<std::mutex> l(m_);
        return visti_;
    }
    bool Ucciso() const { return ucciso_.load(); }

private:
    static QByteArray Voce(const QByteArray &testo, const QByteArray &nome) {
        const QByteArray apre = "<" + nome + "=";
        const qsizetype i = testo.indexOf(apre);
        if (i < 0) return {};
        const qsizetype j = testo.indexOf('>', i);
        return testo.mid(i + apre.size(), j - i - apre.size()).trimmed();
    }
    void Testo(const QByteArray &t) {
        ++testi_;
        if (!t.startsWith("<NUOVO_GIRO>")) return;
        for (int s = 0; s < kNumPiloti; ++s) {
            int giri = 0;
            double ultimo = 0;
            for (const QByteArray &v : Voce(t, "driver" + QByteArray::number(s + 1)).split(';')) {
                if (v.startsWith('G')) giri = v.mid(1).toInt();
                if (v.startsWith('L')) ultimo = v.mid(1).toDouble();
            }
            std::lock_guard<std::mutex> l(m_);
            if (giri <= giri_[s]) continue;
            giri_[s] = giri;
            visti_.append({s, giri, ToMs(ultimo)});
            if (visti_.size() == uccidiAl_ && !ucciso_) {
                ::kill(pid_, SIGKILL);
                ucciso_ = true;
            }
        }
    }
    void Leggi() {
        QByteArray resto;
        char buf[8192];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return;
            resto.append(buf, static_cast<qsizetype>(n));
            qsizetype fine;
            while ((fine = resto.indexOf('\x03')) >= 0) {
                Testo(resto.left(fine));
                resto.remove(0, fine + 1);
            }
        }
    }

    pid_t pid_;
    int uccidiAl_;
    int fd_ = -1;
    std::thread t_;
    mutable std::mutex m_;
    int giri_[kNumPiloti] = {};
    QList<GiroVisto> visti_;
    std::atomic<int> testi_{0};
    std::atomic<bool> ucciso_{false};
};

class LapBeforeDisplayNetns : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentProfile(ProgramProfile::Time());
        for (const QString &n : RegKey::Program().ValueNames()) RegKey::Program().DeleteValue(n);
        RegKey::Common().DeleteValue(QStringLiteral("serverDati"));
        RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 4);
        RegKey::Program().WriteString(QStringLiteral("port1"), QStringLiteral("127.0.0.1"));
        const std::unique_ptr<manager::TDataB> dati = CreaDatabaseGara();
        for (const auto &[c, v] : QList<QPair<QString, QString>>{{"tempoGara", "00:05:00"}, {"giriGara", "0"},
                                                                 {"start", "0"}, {"tempoMinimo", "00:00:06"},
                                                                 {"hideDecoder", "0"}})
            dati->ScriviImpo(c, v);
        db::Session &d = dati->DBDatabase1();
        d.Execute(QStringLiteral("INSERT INTO cat (descriz) VALUES ('Buggy')"));
        d.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, inUso) "
                                 "VALUES (1, 'Batteria 1', 0, 1, 0, '', 0)"));
        for (int k = 0; k < kNumPiloti; ++k) {
            d.Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, naz, freq, pres, transp, transp2, cat) "
                                     "VALUES ('N', :c, 'ITA', 27.145, 1, :t, 0, 1)"),
                      {{QStringLiteral("c"), QLatin1String(kPiloti[k].cognome)}, {QStringLiteral("t"), kPiloti[k].transp}});
            ids_ << static_cast<int>(d.LastInsertId());
            d.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 0, :p, :i)"),
                      {{QStringLiteral("p"), k + 1}, {QStringLiteral("i"), ids_.last()}});
        }
        SimulatoreP3::Opzioni o;
        o.udp = false;
        sim_ = std::make_unique<SimulatoreP3>(o);
        ASSERT_TRUE(sim_->Avvia());
        sim_->ImpostaOrologio(kInizioDecoder, false);
    }
    void TearDown() override { sim_.reset(); }

    // The lap rows of run `prova` in the race database: (slot, lap) -> count and time.
    QMap<QPair<int, int>, QPair<int, int64_t>> Memorizzati(int prova) {
        QMap<QPair<int, int>, QPair<int, int64_t>> out;
        try {
            db::LocalSession s;
            s.Open(timing::TDataB::FileDatabase(CommonDataDir()));
            const db::Result r = s.Execute(QStringLiteral("SELECT idxPilota, nGiro, COUNT(*), MIN(tempo) FROM giri "
                                                          "WHERE batteria = 1 AND prova = :p AND finale = 0 "
                                                          "GROUP BY idxPilota, nGiro"),
                                           {{QStringLiteral("p"), prova}});
            for (const QVariantList &row : r.rows)
                out.insert({static_cast<int>(ids_.indexOf(row[0].toInt())), row[1].toInt()},
                           {row[2].toInt(), ToMs(row[3].toDouble())});
        } catch (const db::DbError &) {
        }
        return out;
    }

    std::unique_ptr<SimulatoreP3> sim_;
    QList<int> ids_;
};

}  // namespace

// Six runs, each killed as the display reads its n-th lap (n = 1 to 6: each driver's first
// and second lap); after each restart every lap the display received is stored once with the
// time it showed. Twice, so that each moment is tried more than once.
class LapBeforeDisplayKillNetns : public LapBeforeDisplayNetns, public ::testing::WithParamInterface<int> {};

TEST_P(LapBeforeDisplayKillNetns, EveryLapADisplayReceivedIsStoredAfterAKillAtThatMoment) {
    constexpr int kRound = 6;
    QMap<int, QList<GiroVisto>> visti;  // run -> laps the display received
    auto programma = std::make_unique<Programma>();
    ASSERT_TRUE(programma->Avvia());
    ASSERT_TRUE(programma->Attendi(QStringLiteral("mostrata"), kAvvio)) << programma->Uscita();
    for (int prova = 1; prova <= kRound; ++prova) {
        SCOPED_TRACE(prova);
        const int uccidiAl = prova;
        programma->Invia("carica 1 " + QByteArray::number(prova) + " 0");
        ASSERT_TRUE(programma->Attendi(QStringLiteral("caricata"), kAttesa)) << programma->Uscita();
        DisplayUccisore display(static_cast<pid_t>(programma->Pid()), uccidiAl);
        ASSERT_TRUE(display.Connetti());
        ASSERT_TRUE(waitFor([&] { return display.Testi() >= 3; }, kAttesa));  // login answer, race, state
        programma->Invia("avvia");
        ASSERT_TRUE(programma->Attendi(QStringLiteral("avviata"), kAttesa)) << programma->Uscita();
        // one passing at a time, each shown before the next, until the display has killed it
        for (int n = 0; !display.Ucciso(); ++n) {
            ASSERT_LT(n, 3 * kNumPiloti) << "no kill";
            const int k = n % kNumPiloti;
            const int giro = n / kNumPiloti + 1;
            SimulatoreP3::Passaggio p;
            p.transponder = static_cast<uint32_t>(kPiloti[k].transp);
            p.tempo = kInizioDecoder + static_cast<uint64_t>(Arrivo(k, giro)) * 1000;
            const int prima = display.Giri();
            sim_->InviaPassaggio(p);
            ASSERT_TRUE(waitFor([&] { return display.Giri() > prima; }, kAttesa)) << "lap " << giro << " of " << k;
        }
        ASSERT_TRUE(programma->Finito(kAttesa));
        visti[prova] = display.Visti();
        ASSERT_EQ(visti[prova].size(), uccidiAl);

        // started again: what it left on its computer reaches the race database
        programma = std::make_unique<Programma>();
        ASSERT_TRUE(programma->Avvia());
        ASSERT_TRUE(programma->Attendi(QStringLiteral("mostrata"), kAvvio)) << programma->Uscita();
        const bool tutti = waitFor(
            [&] {
                const auto m = Memorizzati(prova);
                for (const GiroVisto &g : visti[prova])
                    if (!m.contains(QPair<int, int>{g.slot, g.nGiro})) return false;
                return true;
            },
            kAttesa);
        const auto m = Memorizzati(prova);
        for (const GiroVisto &g : visti[prova]) {
            SCOPED_TRACE(testing::Message() << "driver " << g.slot << " lap " << g.nGiro);
            const QPair<int, int> chiave{g.slot, g.nGiro};
            ASSERT_TRUE(m.contains(chiave)) << "lost: the display showed it, the race database has it not";
            EXPECT_EQ(m[chiave].first, 1);
            EXPECT_EQ(m[chiave].second, g.ms);
            EXPECT_EQ(g.ms, Arrivo(g.slot, g.nGiro) - (g.nGiro > 1 ? Arrivo(g.slot, g.nGiro - 1) : 0));
        }
        ASSERT_TRUE(tutti);
    }
}

INSTANTIATE_TEST_SUITE_P(Volte, LapBeforeDisplayKillNetns, ::testing::Values(1, 2));

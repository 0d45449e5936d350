// Time from a passing handled by the race core to "<NUOVO_GIRO>" received by the last of
// 30 logged-in displays, against one plain loopback echo measured in the same run: in a test
// run (no race rows), and in a race whose lap rows go through the journal of the race rows,
// durable on this computer before the lap text is sent. Reported as counters: "ratio" =
// stream fan-out time / echo round trip, and the fan-out's median, 99th percentile and
// maximum over the 500 passings (target: p99 under 10 ms). With the journal also the lap
// write inside each passing ("scrivi_p99_us") and the disk's own commit of a journal entry,
// one between each two passings while the writer delivers ("commit_p50_us", "commit_p99_us":
// a file beside the journal with its options): a passing is meant to cost that one commit, so
// the target is p99_us within commit_p99_us + 1 ms ("margine_us" = p99_us - commit_p99_us).
// Each passing is also split: "core_p99_us" until the race core returns (the lap write and
// the texts queued), "dopo_p99_us" from there to the last display. The floor of the stream
// itself in a race is the third run: the same race with lap rows that write nothing.
#include "bench/BancoRighe.h"
#include "bench/RatioReporter.h"
#include "manager/core/db/DataB.h"
#include "platform/Clock.h"
#include "platform/db/LocalSession.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"
#include "platform/Framing.h"
#include "timing/race/RaceCore.h"
#include "timing/race/net/DataNet.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace corvane;

namespace {

bool Attendi(const std::function<bool()> &pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct Display {
    QTcpSocket sock;
    Byte3Framer framer;
    int ricevuti = 0;
    explicit Display(quint16 porta) {
        QObject::connect(&sock, &QTcpSocket::readyRead, [this] { ricevuti += int(framer.Feed(sock.readAll()).size()); });
        sock.connectToHost(QHostAddress::LocalHost, porta);
    }
};

double EchoBaselineNs(int rounds) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTcpSocket *peer = nullptr;
    Attendi([&] { return (peer = server.nextPendingConnection()) != nullptr || server.hasPendingConnections(); });
    if (!peer) peer = server.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [peer] { peer->write(peer->readAll()); });
    Attendi([&] { return client.state() == QAbstractSocket::ConnectedState; });
    const QByteArray msg(4800, 'x');
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        qint64 got = 0;
        const auto t0 = std::chrono::steady_clock::now();
        client.write(msg);
        Attendi([&] {
            got += client.readAll().size();
            return got >= msg.size();
        });
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    return total / rounds;
}


// The race rows of the core, with the time of each lap write.
class RigheCronometrate : public IRaceRows {
public:
    explicit RigheCronometrate(IRaceRows &righe) : righe_(righe) { tempi.reserve(1000); }
    void ScriviGiro(int32_t batteria, int32_t prova, int32_t finale, int32_t nGiro, int32_t idxPilota, TDateTime tempo,
                    int16_t tipo, int16_t hits, int16_t strength, float trVolt, float trTemp, int16_t trCarId) override {
        const auto t0 = std::chrono::steady_clock::now();
        righe_.ScriviGiro(batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, strength, trVolt, trTemp, trCarId);
        tempi.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    void ScriviDecoder(int32_t batteria, int32_t prova, int32_t finale, int32_t firstPass, int64_t tStartPass) override {
        righe_.ScriviDecoder(batteria, prova, finale, firstPass, tStartPass);
    }
    QString UltimoErrore() const override { return righe_.UltimoErrore(); }
    std::vector<double> tempi;

private:
    IRaceRows &righe_;
};

// The disk's own commit of one journal entry: a single-row commit on a file of `cartella`
// opened as the journal's (WAL, synchronous FULL, no automatic checkpoint), of the size of a
// lap entry.
class CommitGiornale {
public:
    explicit CommitGiornale(const QString &cartella) : f_(QStringLiteral("Commit")) {
        db::LocalOptions o;
        o.synchronous = db::Synchronous::Full;
        f_.Open(cartella + QStringLiteral("/commit.db"), o);
        f_.Execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        f_.Execute(QStringLiteral("CREATE TABLE voci (id INTEGER PRIMARY KEY AUTOINCREMENT, tipo INTEGER NOT NULL, "
                                  "dati BLOB NOT NULL, rifiuto TEXT)"));
        QVariantMap giro{{"Pbatteria", 1}, {"Pprova", 1}, {"Pfinale", 0}, {"PnGiro", 1}, {"PidxPilota", 1},
                         {"Ptempo", 0.0003}, {"Ptipo", 0}, {"Phits", 0}, {"Pstrength", 0}, {"PtrVolt", -1.0},
                         {"PtrTemp", -1.0}, {"PtrCarId", 0}, {"loop2", false}, {"nome", QStringLiteral("Rossi Mario")}};
        QDataStream d(&dati_, QIODevice::WriteOnly);
        d.setVersion(QDataStream::Qt_6_0);
        d << giro << QVariantList();
    }
    // One commit; its time in ns.
    double Uno() {
        const auto t0 = std::chrono::steady_clock::now();
        f_.Execute(QStringLiteral("INSERT INTO voci (tipo, dati, rifiuto) VALUES (1, :Pdati, NULL)"),
                   {{QStringLiteral("Pdati"), dati_}});
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }

private:
    db::LocalSession f_;
    QByteArray dati_;
};

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void NuovoGiroA30Display(benchmark::State &state, bool conGiornale, bool garaSenzaRighe = false) {
    s_gara gara;
    s_impo impo;
    TestClock clock(5000);
    gara.piloti[0].nomeid = 1;
    gara.piloti[0].transp[0] = 4711;
    std::unique_ptr<bench::BancoRighe> righe;
    if (conGiornale) {
        righe = std::make_unique<bench::BancoRighe>(true);
        impo.tipoTransponder = 4;
        gara.batteria = gara.manche = 1;
        gara.tempoGara = 100.0;  // a long race: every passing is a lap
        gara.battCaricata = true;
    } else if (garaSenzaRighe) {
        impo.tipoTransponder = 4;
        gara.batteria = gara.manche = 1;
        gara.tempoGara = 100.0;
        gara.battCaricata = true;
    } else {
        gara.inTest = true;  // a test run: the passing counts without race rows
    }
    TDataNet::Opzioni o;
    o.porta = 0;
    TDataNet net(o);
    net.ImpostaSorgente(&gara, &impo);
    net.Attiva(true);
    RaceCore core(gara, impo, clock);
    core.ImpostaStream(&net);
    std::unique_ptr<RigheCronometrate> cronometro;
    std::unique_ptr<CommitGiornale> commit;
    std::vector<double> commits;
    if (righe) {
        commit = std::make_unique<CommitGiornale>(righe->dir.path());
        commits.reserve(500);
        cronometro = std::make_unique<RigheCronometrate>(*righe->righe);
        core.ImpostaRighe(cronometro.get());
        core.AvviaStatoGara(1);
    }
    RigheGaraNulle nulle;
    if (garaSenzaRighe) {
        core.ImpostaRighe(&nulle);
        core.AvviaStatoGara(1);
    }

    std::vector<std::unique_ptr<Display>> displays;
    for (int i = 0; i < kMaxConnessioniStream; ++i) {
        displays.push_back(std::make_unique<Display>(net.Porta()));
        Display &d = *displays.back();
        Attendi([&] { return d.sock.state() == QAbstractSocket::ConnectedState; });
        d.sock.write(TestoLogin(kClientNET, QStringLiteral("bench"), Now()) + kEndByte);
    }
    if (!Attendi([&] {
            for (auto &d : displays)
                if (d->ricevuti < 3) return false;
            return true;
        })) {
        state.SkipWithError("displays did not log in");
        return;
    }

    TDatiPassaggio passaggio;
    passaggio.modo = 1;
    passaggio.numero = 4711;
    double fanout = 0;
    int n = 0;
    std::vector<double> tempi;
    std::vector<double> msgT;
    tempi.reserve(500);
    for (auto _ : state) {
        // the next lap, 30 s after the one before
        const int64_t ms = static_cast<int64_t>(n + 1) * 30000;
        passaggio.ore = static_cast<uint16_t>(ms / 3600000);
        passaggio.minuti = static_cast<uint16_t>(ms / 60000 % 60);
        passaggio.secondi = static_cast<uint16_t>(ms / 1000 % 60);
        passaggio.millesimi = 0;
        passaggio.nPassaggio = n + 1;
        std::vector<int> attesi;
        for (auto &d : displays) attesi.push_back(d->ricevuti + 1);
        const auto t0 = std::chrono::steady_clock::now();
        core.MsgDecoder(kDecPassaggio, &passaggio);
        msgT.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
        Attendi([&] {
            for (size_t i = 0; i < displays.size(); ++i)
                if (displays[i]->ricevuti < attesi[i]) return false;
            return true;
        });
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ns / 1e9);
        fanout += ns;
        tempi.push_back(ns);
        ++n;
        // between two passings, while the writer delivers this one: the disk's own commit
        if (commit) commits.push_back(commit->Uno());
    }
    // the tail: a late text is what a display shows as a frozen screen
    const double echo = EchoBaselineNs(200);
    state.counters["fanout_us"] = fanout / n / 1000.0;
    state.counters["echo_us"] = echo / 1000.0;
    state.counters["ratio"] = (fanout / n) / echo;
    state.counters["p50_us"] = Quantile(tempi, 0.50) / 1000.0;
    state.counters["p99_us"] = Quantile(tempi, 0.99) / 1000.0;
    state.counters["core_p99_us"] = Quantile(msgT, 0.99) / 1000.0;
    {
        std::vector<double> dopo;
        for (size_t i = 0; i < tempi.size(); ++i) dopo.push_back(tempi[i] - msgT[i]);
        state.counters["dopo_p99_us"] = Quantile(dopo, 0.99) / 1000.0;
    }
    state.counters["max_us"] = *std::max_element(tempi.begin(), tempi.end()) / 1000.0;
    if (righe && righe->righe->Giornale() && !righe->righe->Giornale()->AttendiVuoto(60000))
        state.SkipWithError("journal not delivered");
    if (righe && gara.piloti[0].giri != n) state.SkipWithError("a passing was not counted as a lap");
    if (cronometro) {
        const double p99Commit = Quantile(commits, 0.99);
        state.counters["scrivi_p99_us"] = Quantile(cronometro->tempi, 0.99) / 1000.0;
        state.counters["commit_p50_us"] = Quantile(commits, 0.50) / 1000.0;
        state.counters["commit_p99_us"] = p99Commit / 1000.0;
        state.counters["margine_us"] = (Quantile(tempi, 0.99) - p99Commit) / 1000.0;
    }
}

void BM_NuovoGiroTo30Displays(benchmark::State &state) { NuovoGiroA30Display(state, false); }
void BM_NuovoGiroTo30DisplaysGiornale(benchmark::State &state) { NuovoGiroA30Display(state, true); }
void BM_NuovoGiroTo30DisplaysGaraNulla(benchmark::State &state) { NuovoGiroA30Display(state, false, true); }
BENCHMARK(BM_NuovoGiroTo30DisplaysGaraNulla)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NuovoGiroTo30Displays)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NuovoGiroTo30DisplaysGiornale)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}

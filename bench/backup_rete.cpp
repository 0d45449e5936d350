// A second loop receiving and storing a 16 MB "<DB_BACKUP>" from the first program's race
// stream (server queue, socket, client framing, posted text, unescaping, file), against
// writing the same bytes to a file, measured in the same run. Target: at most 20 times.
#include "bench/RatioReporter.h"
#include "platform/WinMsg.h"
#include "timing/race/net/DataNet.h"
#include "timing/race/net/NetTime.h"
#include "timing/race/net/StreamLogin.h"
#include "timing/race/net/StreamReaders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace corvane;

namespace {

// Must stay a multiple of 4, because Dati() fills the buffer in 32-bit words.
constexpr qsizetype kDimensione = 16 * 1024 * 1024;

// Waits by running the event loop in slices of up to 5 ms, so that socket events and posted
// messages of this thread are handled meanwhile. The condition is tested before the clock, so one
// that becomes true in the last slice still counts.
bool Attendi(const std::function<bool()> &pred, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QByteArray Dati() {
    // every byte value, the escaped ones included
    QByteArray d(kDimensione, Qt::Uninitialized);
    auto *p = reinterpret_cast<quint32 *>(d.data());
    // The fixed seed gives the same bytes at each call, so both benchmarks handle identical data.
    // 16 MB makes 4,194,304 words.
    QRandomGenerator gen(42);
    gen.fillRange(p, d.size() / 4);
    return d;
}

// Created at first use and shared by both benchmarks; QTemporaryDir removes the folder when the
// program ends.
QTemporaryDir &Cartella() {
    static QTemporaryDir dir;
    return dir;
}

void BM_ScritturaFile(benchmark::State &state) {
    const QByteArray dati = Dati();
    const QString percorso = Cartella().filePath(QStringLiteral("B1.bkp"));
    for (auto _ : state) {
        // QSaveFile writes a temporary file and renames it on commit(), so the baseline includes
        // replacing the previous copy.
        QSaveFile f(percorso);
        if (!f.open(QIODevice::WriteOnly) || f.write(dati) != dati.size() || !f.commit()) state.SkipWithError("write");
    }
}
BENCHMARK(BM_ScritturaFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BackupRete(benchmark::State &state) {
    const QByteArray dati = Dati();
    const QString sorgente = Cartella().filePath(QStringLiteral("autobackup.bkp"));
    {
        // The inner scope closes the file, which flushes it, before the server is asked to send
        // it.
        QFile f(sorgente);
        f.open(QIODevice::WriteOnly);
        f.write(dati);
    }
    s_gara gara;
    s_impo impo;
    TDataNet::Opzioni os;
    // Port 0 lets the system choose a free one; the client reads the real number from
    // server.Porta() after the server has started.
    os.porta = 0;
    TDataNet server(os);
    server.ImpostaSorgente(&gara, &impo);
    // The first callback gives the backup's name, under which the stored file is looked up at the
    // end; the second gives the path of the file to send.
    server.ImpostaBackup([](int, int, int) { return QStringLiteral("B2.bkp"); }, [sorgente] { return sorgente; });
    if (!server.Attiva(true)) {
        state.SkipWithError("no server");
        return;
    }
    const QString dest = Cartella().filePath(QStringLiteral("ricevuti"));
    int salvati = 0;
    // The count rises only when SalvaBackupRete returns a non-empty result, so a failed store
    // shows up as a time-out in the loop below.
    FunctionReceiver finestra([&](const WinMessage &m) -> intptr_t {
        if (m.msg == WM_TESTO_RETE && m.lParam == 7) {
            if (!SalvaBackupRete(std::any_cast<QByteArray>(m.data), dest).isEmpty()) ++salvati;
        }
        return 0;
    });
    TNetTime::Opzioni oc;
    oc.porta = server.Porta();
    oc.tipoClient = kClientLoop2;
    TNetTime client(oc);
    client.Connetti(&finestra, QStringLiteral("127.0.0.1"));
    // The server must know the client as the second loop before a backup is sent. Waiting here
    // also keeps the log-in out of the measured time.
    if (!Attendi([&] { return server.ClientLoop2() != 0; })) {
        state.SkipWithError("no log-in");
        return;
    }
    for (auto _ : state) {
        // Taken before sending, so each iteration lasts from the request until one more file is
        // stored.
        const int prima = salvati;
        server.InviaBackup(1, 1, 0);
        if (!Attendi([&] { return salvati > prima; })) state.SkipWithError("backup not stored");
    }
    // Outside the timing, the last stored file is compared with the source, so a quick but damaged
    // transfer is reported as an error.
    QFile f(dest + QStringLiteral("/B2.bkp"));
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != dati) state.SkipWithError("stored bytes differ");
}
// A fixed count adds "/iterations:5" to the reported name. The names given to Pair() in main()
// must change with it.
BENCHMARK(BM_BackupRete)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        // Both are set only when Pair() returns true. They are in seconds per iteration, hence the
        // factor 1e3 for milliseconds.
        double rete, base;
        if (r.Pair("BM_BackupRete/iterations:5", "BM_ScritturaFile/iterations:5", rete, base))
            std::printf("16 MB backup over the race stream: %.1f ms, %.1f times writing the file (target: at most 20)\n",
                        rete * 1e3, rete / base);
    });
}

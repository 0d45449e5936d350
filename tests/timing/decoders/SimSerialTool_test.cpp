// tools/sim_serial: the simulated serial decoders run as a program on a pseudo-terminal of
// their own and feed the drivers through a mapped port.
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/PorteCom.h"
#include "platform/Registry.h"
#include "timing/decoders/families/SimulatoreSeriale.h"
#include "tools/ScriptSim.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Checks the simulated decoders end to end: a TDecoder opens a pseudo-terminal or a network
// address, and an EventRecorder collects the events it delivers. The first test runs the simulator
// inside the test process and measures arrivals against one clock; the other two start a simulator
// program, read from its output where it can be reached, and only then create the driver. Both
// serial tests use the same mapped port number, so the mapping has to name the current terminal
// before the decoder is built.
constexpr int kPorta = 41;

}  // namespace

// The script's passings reach the driver at their times from the script's start, the late
// ones as exactly as the first: each step is timed from the start, not from the step before,
// and by a precise timer even seconds ahead.
TEST(ScriptSim, PassingsGoOutAtTheirTimesFromTheScriptStart) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    pty.MapTo(kPorta);
    std::unique_ptr<SimulatoreSeriale> s = CreaSimulatore(2, pty.master());
    ASSERT_TRUE(s);
    s->ImpostaOrologio(10000, true);
    s->Avvia();
    // If each step were timed from the one before, a lag of 10 ms per step would add up to 50 ms
    // at the fifth passing and break the 40 ms limit checked at the end.
    const QList<qint64> tempi{40, 2230, 4470, 6710, 8950};
    QList<sim::Passo> passi;
    for (int i = 0; i < tempi.size(); ++i)
        passi << sim::Passo{tempi[i], {QStringLiteral("pass"), QString::number(11 + i)}};
    QElapsedTimer inizio;
    QMutex lock;
    QList<std::pair<int, qint64>> arrivi;  // transponder, ms from the script's start
    EventRecorder rec;
    // Each arrival is stamped inside the hook, so the polling interval of waitFor does not enter
    // the measured time. The hook and the test body share arrivi, hence the lock around each
    // access.
    rec.SetHook([&](const Evento &e) {
        if (e.tipo != kDecPassaggio) return;
        QMutexLocker l(&lock);
        arrivi << std::pair<int, qint64>{e.dati.numero, inizio.elapsed()};
    });
    rec.RunOnOwnThread();
    {
        TDecoder dec(&rec, QString::number(kPorta), kPorta, 2, 1, QString(), QString(), QString());
        dec.AvviaGara();
        SimulatoreSeriale *d = s.get();
        // the driver delivers passings (a family may drop what comes while it opens)
        auto arrivate = [&] {
            QMutexLocker l(&lock);
            return !arrivi.isEmpty();
        };
        // Warm-up: passing 99 is sent again about every 300 ms, for up to 10 s, until one comes
        // through and shows that the path is open.
        ASSERT_TRUE(waitFor(
            [&] {
                d->PassaggioOra(99, 25, 120);
                return waitFor(arrivate, 300);
            },
            10000));
        {
            QMutexLocker l(&lock);
            // Without this the warm-up passings would shift the list, and arrivi[i] would no
            // longer match tempi[i].
            arrivi.clear();
        }
        QObject radice;
        // Started before the scheduler, so a measured time cannot fall below the planned one;
        // started after it, a step planned at 40 could measure 39 and fail the lower bound.
        inizio.start();
        // The callback skips the word "pass" and takes parole[1] as the transponder, so the five
        // steps go out as 11 to 15.
        auto *p = new sim::Pianificatore(&radice, passi, false,
                                         [d](const sim::Passo &x) { d->PassaggioOra(x.parole[1].toUInt(), 25, 120); });
        p->Avvia();
        ASSERT_TRUE(waitFor(
            [&] {
                QMutexLocker l(&lock);
                return arrivi.size() >= tempi.size();
            },
            static_cast<int>(tempi.last()) + 5000))
            << [&] {
                   QMutexLocker l(&lock);
                   QString t;
                   for (const auto &[n, ms] : arrivi) t += QStringLiteral(" %1@%2").arg(n).arg(ms);
                   return t.toStdString();
               }();
    }
    QMutexLocker l(&lock);
    ASSERT_EQ(arrivi.size(), tempi.size());
    for (int i = 0; i < tempi.size(); ++i) {
        EXPECT_EQ(arrivi[i].first, 11 + i);
        // a few ms of the event loop and of the driver's read turn; a coarse timer errs by
        // hundreds of ms seconds ahead
        EXPECT_GE(arrivi[i].second, tempi[i]) << i;
        EXPECT_LE(arrivi[i].second, tempi[i] + 40) << i << " arrived at " << arrivi[i].second;
    }
}

TEST(SimSerialTool, EveryFamilyFeedsItsDriver) {
    const QString programma = binPath(QStringLiteral("sim_serial"));
    if (!QFileInfo::exists(programma)) GTEST_SKIP() << "sim_serial not built";
    const QString script = tempDir() + QStringLiteral("/giri-serial.txt");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# test laps\n300 pass 12 9 80\n300 status 22\n");
    f.close();
    for (int tipo : {1, 2, 3, 5, 7, 8}) {
        QProcess sim;
        sim.start(programma, {QStringLiteral("--type"), QString::number(tipo), QStringLiteral("--script"), script,
                              QStringLiteral("--repeat"), QStringLiteral("--status-ms"), QStringLiteral("0")});
        ASSERT_TRUE(sim.waitForReadyRead(5000)) << tipo;
        QByteArray uscita;
        // The output may come in pieces, so it is gathered until the text is there before the
        // terminal's name is searched in it.
        ASSERT_TRUE(waitFor([&] {
            uscita += sim.readAllStandardOutput();
            return uscita.contains("map it");
        })) << tipo;
        const auto m = QRegularExpression(QStringLiteral("simulated on (\\S+)")).match(QString::fromLatin1(uscita));
        ASSERT_TRUE(m.hasMatch()) << uscita.constData();
        MappaPorta(kPorta, m.captured(1));
        EventRecorder rec;
        {
            // The decoder lives in an inner block, so it is gone before the port is unmapped and
            // the simulator killed.
            TDecoder dec(&rec, QString::number(kPorta), kPorta, tipo, 1, QString(), QString(), QString());
            dec.AvviaGara();
            ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1, 6000)) << tipo;
            const TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
            EXPECT_EQ(p.numero, 12) << tipo;
            EXPECT_EQ(p.hits, tipo == 1 ? -1 : 9) << tipo;
            // Types 1 and 7 send no status.
            if (tipo != 1 && tipo != 7) ASSERT_TRUE(rec.WaitCount(kDecStato, 1, 6000)) << tipo;
        }
        MappaPorta(kPorta, QString());
        sim.kill();
        sim.waitForFinished(3000);
    }
}

TEST(SimX2Tool, FeedsTheDriverThroughThePlugin) {
    const QString programma = binPath(QStringLiteral("sim_x2"));
    const QString plugin = binPath(QStringLiteral("libx2sim.so"));
    if (!QFileInfo::exists(programma) || !QFileInfo::exists(plugin)) GTEST_SKIP() << "sim_x2 not built";
    const QString script = tempDir() + QStringLiteral("/giri-x2.txt");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("300 pass 12 9 -5000\n300 status -60\n");
    f.close();
    QProcess sim;
    sim.start(programma, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--script"), script,
                          QStringLiteral("--repeat"), QStringLiteral("--status-ms"), QStringLiteral("0")});
    QByteArray uscita;
    ASSERT_TRUE(waitFor([&] {
        uscita += sim.readAllStandardOutput();
        return uscita.contains("\n");
    }));
    const auto m = QRegularExpression(QStringLiteral("simulated on (\\S+)")).match(QString::fromLatin1(uscita));
    ASSERT_TRUE(m.hasMatch()) << uscita.constData();
    // Written before the decoder is created, because the driver finds its library through this
    // value; it is deleted again below so that it does not outlive the test.
    RegKey::Common().WriteString(QStringLiteral("libreriaX2"), plugin);
    EventRecorder rec;
    {
        // Here the address goes in as the first argument and the port number is 0; in the serial
        // tests both carry port 41.
        TDecoder dec(&rec, m.captured(1), 0, 6, 1, QString(), QStringLiteral("user"), QStringLiteral("quvol"));
        ASSERT_TRUE(waitFor([&] { return dec.Attivo(); }));
        ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1, 6000));
        EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 12);
        EXPECT_EQ(rec.Last(kDecPassaggio).dati.hits, 9);
        // The signal figure changes scale on the way: the script's -5000 is expected as 141, and
        // below its status of -60 as 112.
        EXPECT_EQ(rec.Last(kDecPassaggio).dati.forza, 141);
        ASSERT_TRUE(rec.WaitCount(kDecStato, 1, 6000));
        EXPECT_EQ(rec.Last(kDecStato).dati.rumore, 112);
    }
    RegKey::Common().DeleteValue(QStringLiteral("libreriaX2"));
    sim.kill();
    sim.waitForFinished(3000);
}

// The simple serial drivers (types 2, 1 and 5) against their simulated decoders on
// pseudo-terminals.
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/families/SerSemplici.h"
#include "timing/decoders/families/SimulatoriSemplici.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace corvane;
using namespace corvane::test;

namespace {

// Tests three line-based drivers through one fixture template, which pairs a simulator, a driver
// class and the type number that builds it. The simulator sits on the master side of the pty, Apri
// opens the driver on the mapped port, and what the driver reads comes back as events in rec. The
// drivers take a passing's time from different places: type 2 from the line itself, type 1 from
// the PC clock since the race start, and type 5 from the line less the time of the
// synchronisation.
constexpr int kPorta = 24;

// Tipo and Driver must belong together: the front builds its driver from the number, and the cast
// in Apri gives null on a mismatch.
template <typename Sim, typename Driver, int Tipo>
class Famiglia : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        ASSERT_TRUE(pty.ok());
        pty.MapTo(kPorta);
        sim = std::make_unique<Sim>(pty.master());
        // The clock is held at 10000, the synchronisation time from which the type 5 passings are
        // reckoned.
        sim->ImpostaOrologio(10000, false);
        sim->Avvia();
    }
    void TearDown() override {
        front.reset();
        sim.reset();
    }
    void Apri() {
        front = std::make_unique<TDecoder>(&rec, QString::number(kPorta), kPorta, Tipo, 1, QString(), QString(),
                                           QString());
        drv = dynamic_cast<Driver *>(front->driver);
        ASSERT_NE(drv, nullptr);
    }
    PtyPair pty;
    EventRecorder rec;
    std::unique_ptr<Sim> sim;
    std::unique_ptr<TDecoder> front;
    Driver *drv = nullptr;
};

using AMB20Test = Famiglia<SimulatoreAMB20, TThSerAMB20, 2>;
using CompNTTest = Famiglia<SimulatoreCompNT, TThSerCompNT, 1>;
using TranXTest = Famiglia<SimulatoreTranX, TThSerTranX, 5>;

}  // namespace

// --- type 2 ---

TEST_F(AMB20Test, OpeningRaisesRtsUntilALineArrivesAndDeliversNothingOfIt) {
    // The decoder answers once the port is open (raw mode), as a real one does under RTS.
    std::thread decoder([&] {
        // A cleared ICANON shows that the driver has set up the port. The line must come from
        // another thread, because Apri does not return until it is heard or the wait runs out.
        if (waitFor([&] { return (pty.Attributes().c_lflag & ICANON) == 0; }, 5000))
            pty.Write("@051234567803\r\n");
    });
    Apri();
    decoder.join();
    EXPECT_TRUE(drv->vivo.load());
    EXPECT_TRUE(front->Attivo());
    EXPECT_EQ(drv->RichiesteRts(), QList<bool>({true, false}));
    // The line is a complete passing, yet at the opening it only proves that the decoder is there.
    EXPECT_EQ(rec.Count(kDecPassaggio), 0);
    ASSERT_EQ(rec.Count(kDecStato), 1);
    const TDatiPassaggio s = rec.Last(kDecStato).dati;
    EXPECT_TRUE(s.decoderVivo);
    EXPECT_EQ(s.rumore, -1);
    EXPECT_EQ(s.satelliti, -1);
    EXPECT_EQ(s.temperaturaDecoder, -1.0f);
    EXPECT_FALSE(s.gps);
    EXPECT_EQ(drv->Dcb().bitStop, QSerialPort::TwoStop);
    EXPECT_EQ(drv->Dcb().baudRate, 9600);
    EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("Com: %1").arg(kPorta));
}

TEST_F(AMB20Test, SilentOpeningReportsTheDecoderNotHeardAndTheRaceHoldsRts) {
    Apri();
    ASSERT_EQ(rec.Count(kDecStato), 1);
    EXPECT_FALSE(rec.Last(kDecStato).dati.decoderVivo);
    EXPECT_EQ(drv->RichiesteRts(), QList<bool>({true, false}));
    EXPECT_EQ(front->AvviaGara(), 0);
    EXPECT_TRUE(drv->inGara.load());
    front->FermaGara();
    EXPECT_FALSE(drv->inGara.load());
    // The list still holds the pair of the opening; the race adds true at the start and false at
    // the stop.
    EXPECT_EQ(drv->RichiesteRts(), QList<bool>({true, false, true, false}));
}

TEST_F(AMB20Test, PassingAndClockLinesCarryTheDecoderClock) {
    std::thread decoder([&] {
        if (waitFor([&] { return (pty.Attributes().c_lflag & ICANON) == 0; }, 5000)) pty.Write("@00000000\r\n");
    });
    Apri();
    decoder.join();
    // Passings are delivered whether or not a race runs; bad fields drop their line only.
    ASSERT_TRUE(pty.Write("@051234567803\r\n@0A1234567803\r\n@05123456\r\n@-1123456\r\n@00123456\r\n"));
    ASSERT_TRUE(rec.WaitCount(kDecOrologio, 1));
    ASSERT_EQ(rec.Count(kDecPassaggio), 1);
    const TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
    EXPECT_EQ(p.modo, 1);
    EXPECT_EQ(p.numero, 5);
    EXPECT_EQ(p.ore, 12);
    EXPECT_EQ(p.minuti, 34);
    EXPECT_EQ(p.secondi, 56);
    EXPECT_EQ(p.millesimi, 780);
    EXPECT_EQ(p.hits, 3);
    EXPECT_EQ(p.nPassaggio, -1);
    EXPECT_EQ(p.forza, -1);
    EXPECT_EQ(p.tensioneTransp, -1.0f);
    EXPECT_FALSE(p.bitStato);
    const TDatiPassaggio c = rec.Last(kDecOrologio).dati;
    EXPECT_EQ(c.ore, 12);
    EXPECT_EQ(c.minuti, 34);
    EXPECT_EQ(c.secondi, 56);
    EXPECT_EQ(c.millesimi, 0);

    // A line of 2000 bytes without its end is dropped; the next one is read.
    ASSERT_TRUE(pty.Write("@" + QByteArray(2100, '1') + "\r\n" + SimulatoreAMB20::RigaPassaggio(7, 3600000, 9)));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 7);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.ore, 1);
    // Only the overlong line is counted; the lines with bad fields sent earlier leave the count
    // alone.
    EXPECT_EQ(drv->RigheScartate(), 1);
}

// --- type 1 ---

TEST_F(CompNTTest, PassingsTakeThePcTimeSinceTheRaceStart) {
    ScopedTestClock tc;
    Apri();
    EXPECT_TRUE(front->Attivo());
    EXPECT_EQ(rec.Count(), 0);  // nothing at the opening
    EXPECT_EQ(drv->Dcb().bitStop, QSerialPort::OneStop);
    EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("Com: %1").arg(kPorta));
    front->AvviaGara();
    EXPECT_EQ(drv->RichiesteRts(), QList<bool>({true}));
    // 61789 ms since the start are 1 min 1.789 s. The clock must move before the line is written,
    // as the passing takes the PC time when it is read.
    tc.clock.Advance(61789);
    // Number 00, a letter and a single digit give no passing; the last line does. The total of 2
    // at the end of the test confirms it, since @5 would also read as 5.
    ASSERT_TRUE(pty.Write("@00\r\n@A5\r\n@5\r\n@05\r\n"));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    const TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
    EXPECT_EQ(p.numero, 5);
    EXPECT_EQ(p.minuti, 1);
    EXPECT_EQ(p.secondi, 1);
    EXPECT_EQ(p.millesimi, 789);
    EXPECT_EQ(p.hits, -1);
    EXPECT_EQ(p.nPassaggio, -1);
    EXPECT_EQ(p.forza, -1);

    // After the stop the PC time still counts from the start.
    front->FermaGara();
    EXPECT_EQ(drv->RichiesteRts(), QList<bool>({true, false}));
    tc.clock.Advance(1000);
    sim->PassaggioOra(12, 0, 0);
    // 61789 + 1000 = 62789 ms, so the seconds are 2.
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 12);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 2);
    EXPECT_EQ(rec.Count(kDecPassaggio), 2);
}

TEST_F(CompNTTest, OverlongLineIsDroppedAndTheNextRead) {
    Apri();
    ASSERT_TRUE(pty.Write("@" + QByteArray(2100, '3') + "\r\n" + SimulatoreCompNT::RigaPassaggio(9)));
    // No race was started here: this driver delivers passings without one.
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 9);
    EXPECT_EQ(rec.Count(kDecPassaggio), 1);
}

// --- type 5 ---

TEST_F(TranXTest, RaceStartSynchronisesAndPassingsCountFromIt) {
    Apri();
    EXPECT_TRUE(front->Attivo());  // heard once the port is open
    EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("Com. %1").arg(kPorta));
    // Outside a race passing lines are not read.
    sim->Passaggio(0, 1, 20000, 1, 1);
    front->AvviaGara();
    ASSERT_TRUE(waitFor([&] { return drv->Sincronizzato(); }));
    EXPECT_EQ(sim->Comandi(), QList<QByteArray>({"t"}));
    EXPECT_EQ(sim->Ricevuto(), QByteArray("t\r\n"));

    sim->Passaggio(0x80, 1, 10000, 1, 1);  // at the synchronisation time: nothing
    // Less the 10000 of the synchronisation, 90500 ms remain, or 1:30.500. In the first argument
    // 0x80 makes bitStato, so 0x81 sets it and 0x01 does not.
    sim->Passaggio(0x81, 0x123456, 10000 + 90500, 0x2A, 0xC8);
    sim->Passaggio(0x01, 77, 10000 + 1, 3, 4);
    // Fields that are no number read 0.
    ASSERT_TRUE(pty.Write("$0100ZZZZZZ000032E00102\r\n"));  // transponder
    // Time 0001ADB0 is 110000, so 100000 ms or 1:40 remain; flags read as 0 leave bitStato false.
    ASSERT_TRUE(pty.Write("$01ZZ00004D0001ADB00102\r\n"));  // flags
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 4));
    const QList<Evento> e = rec.Events(kDecPassaggio);
    ASSERT_EQ(e.size(), 4);
    EXPECT_EQ(e[0].dati.numero, 0x123456);
    EXPECT_EQ(e[0].dati.minuti, 1);
    EXPECT_EQ(e[0].dati.secondi, 30);
    EXPECT_EQ(e[0].dati.millesimi, 500);
    EXPECT_EQ(e[0].dati.hits, 0x2A);
    EXPECT_EQ(e[0].dati.forza, 0xC8);
    EXPECT_TRUE(e[0].dati.bitStato);
    EXPECT_EQ(e[0].dati.flags, 0);
    EXPECT_EQ(e[0].dati.nPassaggio, 0);
    EXPECT_EQ(e[1].dati.numero, 77);
    EXPECT_EQ(e[1].dati.millesimi, 1);
    EXPECT_FALSE(e[1].dati.bitStato);
    EXPECT_EQ(e[2].dati.numero, 0);
    EXPECT_EQ(e[2].dati.secondi, 3);
    EXPECT_EQ(e[3].dati.numero, 77);
    EXPECT_EQ(e[3].dati.minuti, 1);
    EXPECT_EQ(e[3].dati.secondi, 40);
    EXPECT_FALSE(e[3].dati.bitStato);
}

TEST_F(TranXTest, NoPassingBeforeTheSynchronisation) {
    Apri();
    sim->Silenzio(true);
    front->AvviaGara();
    sim->Passaggio(0, 5, 50000, 1, 1);
    sim->StatoOra(0x33, 0, 0);
    // The status is sent behind the passing, so its arrival shows that the passing has been read
    // and dropped.
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    EXPECT_EQ(rec.Last(kDecStato).dati.rumore, 0x33);
    EXPECT_TRUE(rec.Last(kDecStato).dati.decoderVivo);
    EXPECT_EQ(rec.Count(kDecPassaggio), 0);
    EXPECT_FALSE(drv->Sincronizzato());

    // A new start forgets the last synchronisation.
    sim->Silenzio(false);
    front->AvviaGara();
    ASSERT_TRUE(waitFor([&] { return drv->Sincronizzato(); }));
    sim->Silenzio(true);
    front->AvviaGara();
    // Checked without a wait: the start clears the synchronisation before it returns.
    EXPECT_FALSE(drv->Sincronizzato());
}

TEST_F(TranXTest, CommandsWatchdogAndOverlongLines) {
    ScopedTestClock tc;
    Apri();
    front->InviaComando("r5");
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 1; }));
    // This type adds only CR LF to a command, no checksum.
    EXPECT_EQ(sim->Ricevuto(), QByteArray("r5\r\n"));

    ASSERT_TRUE(pty.Write("#01" + QByteArray(2100, '1') + "\r\n" + SimulatoreTranX::RigaStato(5)));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    EXPECT_EQ(rec.Last(kDecStato).dati.rumore, 5);
    tc.clock.Advance(7001);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 2));
    EXPECT_FALSE(rec.Last(kDecStato).dati.decoderVivo);
    EXPECT_EQ(rec.Last(kDecStato).dati.rumore, -1);
    // A piece of the overlong line taken as a status would raise this count; the two are noise 5
    // and the loss.
    EXPECT_EQ(rec.Count(kDecStato), 2);
}

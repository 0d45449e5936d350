// The text record driver (type 3) on a serial port and on a USB byte device, against the
// simulated decoder on a pseudo-terminal.
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/PorteCom.h"
#include "timing/decoders/families/SerAMBrc.h"
#include "timing/decoders/families/SimulatoreAMBrc.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

// Runs the type 3 driver against a simulator at the far end of a pseudo-terminal. The fixture
// starts the simulator first; Apri then opens the driver on the mapped port, and Gara starts a
// race and waits for the clock reference. Records travel from the simulator through the pty and
// the driver into rec, while commands go the other way and are read back from the simulator's log.
// Events arrive asynchronously, so the tests wait for them, and a later record that is delivered
// often shows that an earlier one was dropped.
constexpr int kPorta = 23;

class SerAMBrcTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        ASSERT_TRUE(pty.ok());
        pty.MapTo(kPorta);
        // The simulator answers as id 7 with its clock held at 5500, the reference from which most
        // times below are reckoned.
        sim = std::make_unique<SimulatoreAMBrc>(pty.master(), 7);
        sim->ImpostaOrologio(5500, false);
        sim->Avvia();
    }
    void TearDown() override {
        // The front goes first: its destructor still sends a command, which needs the simulator at
        // the other end. The USB mapping is not part of the fixture, so it is emptied for the next
        // test.
        front.reset();
        sim.reset();
        MappaUsb(0, QString());
    }
    void Apri(const QString &testo = QString::number(kPorta), int porta = kPorta) {
        front = std::make_unique<TDecoder>(&rec, testo, porta, 3, 1, QString(), QString(), QString());
        // drv is borrowed from front and must not be used after front.reset(). The cast gives null
        // unless type 3 built this driver.
        drv = dynamic_cast<TThSerAMBrc *>(front->driver);
        ASSERT_NE(drv, nullptr);
    }
    // Starts a race and waits for the decoder's clock answer.
    void Gara() {
        EXPECT_EQ(front->AvviaGara(), 0);
        ASSERT_TRUE(waitFor([&] { return drv->Riferimento() == sim->Orologio(); }));
    }

    // Members are destroyed in reverse order, so the front that was given &rec goes before rec,
    // and the simulator before the pty whose master it uses.
    PtyPair pty;
    EventRecorder rec;
    std::unique_ptr<SimulatoreAMBrc> sim;
    std::unique_ptr<TDecoder> front;
    TThSerAMBrc *drv = nullptr;
};

}  // namespace

TEST_F(SerAMBrcTest, OpeningWaitsForTheAcknowledgementThenAsksVersionAndClock) {
    sim->ImpostaVersione({"A", "B"});
    Apri();
    // Apri returned after the acknowledgement: the id was learnt and the port runs with the
    // stop bits of the acknowledged state.
    EXPECT_TRUE(drv->Pronto());
    EXPECT_EQ(drv->IdDecoder(), 7);
    EXPECT_EQ(drv->CodiceStop(), 15);
    EXPECT_EQ(drv->Dcb().baudRate, 9600);
    EXPECT_EQ(drv->Dcb().bitStop, QSerialPort::TwoStop);
    EXPECT_EQ(drv->Dcb().parita, QSerialPort::NoParity);
    EXPECT_EQ(pty.BaudRate(), 9600);
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 4 && front->Attivo(); }));
    // The first query goes to id 0, as the id is still unknown; its repeat and the two questions
    // after it carry the learnt id 7.
    EXPECT_EQ(sim->Comandi(), QList<QByteArray>({"37;0", "37;0", "33", "10"}));
    EXPECT_EQ(sim->Id(), QList<int>({0, 7, 7, 7}));
    // The checksum behind the last x is hexadecimal without leading zeros: the second command has
    // only the three digits D21.
    EXPECT_EQ(sim->Ricevuto(), QByteArray("\x01?;0;0;37;0;x1465\r\n"
                                          "\x01?;7;0;37;0;xD21\r\n"
                                          "\x01?;7;0;33;x5735\r\n"
                                          "\x01?;7;0;10;x7477\r\n"));
    EXPECT_EQ(sim->Errati(), 0);
    ASSERT_TRUE(waitFor([&] { return front->NomeDecoder() == QStringLiteral("A B "); }));
    EXPECT_EQ(drv->Riferimento(), 5500);
    EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("Com. %1").arg(kPorta));
    EXPECT_TRUE(messages().shown.isEmpty());

    sim->Azzera();
    front->InviaComando("12;3");
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 1; }));
    EXPECT_EQ(sim->Ricevuto(), QByteArray("\x01?;7;0;12;3;x9FB4\r\n"));

    // The destructor says goodbye before it closes the port.
    sim->Azzera();
    front.reset();
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 1; }));
    EXPECT_EQ(sim->Ricevuto(), QByteArray("\x01?;7;0;0;xC1A6\r\n"));
}

TEST_F(SerAMBrcTest, UnacknowledgedDecoderIsWaitedForThreeSeconds) {
    sim->Conferma(false);
    // Silence stops the answers, not the recording of commands. The opening then goes on without
    // repeating 37;0 and keeps sending id 0.
    sim->Silenzio(true);
    Apri();
    EXPECT_FALSE(drv->Pronto());
    EXPECT_EQ(drv->CodiceStop(), 2);
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 3; }));
    EXPECT_EQ(sim->Comandi(), QList<QByteArray>({"37;0", "33", "10"}));
    EXPECT_EQ(sim->Id(), QList<int>({0, 0, 0}));
    // An unacknowledged decoder is no error: the race start still asks its clock.
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(SerAMBrcTest, PassingsAreMeasuredAgainstTheDecoderClockOfTheStart) {
    Apri();
    // Before any race start passings are not delivered.
    sim->Passaggio(1, 99, 9000, 3, 4, 0);
    Gara();
    // Times count from 5500: 3725500 - 5500 = 3720000 ms is 1 h 2 min, and 3725007 leaves 3719507
    // ms, or 1:01:59.507. Flags 3 and 2 tell the bits apart: only the lowest one makes bitStato.
    struct Caso {
        const char *nome;
        int64_t tempo;
        int flags;
        int ore, minuti, secondi, ms;
    } casi[] = {
        {"an hour and two minutes", 3725500, 3, 1, 2, 0, 0},
        {"exact decimals", 3725007, 0, 1, 1, 59, 507},
        {"a millisecond after", 5501, 2, 0, 0, 0, 1},
    };
    int n = 0;
    for (const Caso &c : casi) {
        sim->Passaggio(40 + n, 1234, c.tempo, 12, 88, c.flags);
        // n goes up here, so the passing number sent as 40 + n is checked below as 40 + n - 1.
        ASSERT_TRUE(rec.WaitCount(kDecPassaggio, ++n)) << c.nome;
        const TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
        EXPECT_EQ(p.modo, 1) << c.nome;
        EXPECT_EQ(p.numero, 1234) << c.nome;
        EXPECT_EQ(p.nPassaggio, 40 + n - 1) << c.nome;
        EXPECT_EQ(p.ore, c.ore) << c.nome;
        EXPECT_EQ(p.minuti, c.minuti) << c.nome;
        EXPECT_EQ(p.secondi, c.secondi) << c.nome;
        EXPECT_EQ(p.millesimi, c.ms) << c.nome;
        EXPECT_EQ(p.hits, 12) << c.nome;
        EXPECT_EQ(p.forza, 88) << c.nome;
        EXPECT_EQ(p.flags, c.flags) << c.nome;
        EXPECT_EQ(p.bitStato, (c.flags & 1) != 0) << c.nome;
        EXPECT_EQ(p.tensioneTransp, -1.0f) << c.nome;
        EXPECT_EQ(p.temperaturaTransp, -1.0f) << c.nome;
        EXPECT_EQ(p.extra, 0) << c.nome;
    }
    // At the reference itself and before it: nothing; the next one is read.
    sim->Passaggio(50, 1, 5500, 1, 1, 0);
    sim->Passaggio(51, 1, 1000, 1, 1, 0);
    sim->Passaggio(52, 2, 6500, 1, 1, 0);
    // Records are read in the order sent, so the third passing, 1000 ms after the reference, shows
    // that the two before it gave no event.
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, n + 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 2);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 1);

    // After the stop passings are dropped, status still arrives.
    front->FermaGara();
    sim->Passaggio(53, 3, 9500, 1, 1, 0);
    // The status doubles as a marker: once it is in, the passing sent before it has been read and
    // dropped.
    sim->Stato(21);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    EXPECT_EQ(rec.Count(kDecPassaggio), n + 1);
    const TDatiPassaggio s = rec.Last(kDecStato).dati;
    EXPECT_EQ(s.rumore, 21);
    EXPECT_TRUE(s.decoderVivo);
    EXPECT_EQ(s.satelliti, -1);
    EXPECT_EQ(s.temperaturaDecoder, -1.0f);
    EXPECT_EQ(s.tensioneDecoder, -1.0f);
}

TEST_F(SerAMBrcTest, ARaceStartForgetsTheReferenceUntilTheClockAnswers) {
    Apri();
    sim->Silenzio(true);
    front->AvviaGara();
    EXPECT_EQ(drv->Riferimento(), -1);
    sim->Passaggio(1, 5, 9000, 1, 1, 0);
    sim->Silenzio(false);
    // The new clock has to be set before the second start, which asks for it. 9000 - 8000 gives 1
    // s; the old reference 5500 would give 3.5 s.
    sim->ImpostaOrologio(8000, false);
    front->AvviaGara();
    ASSERT_TRUE(waitFor([&] { return drv->Riferimento() == 8000; }));
    sim->Passaggio(2, 6, 9000, 1, 1, 0);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 6);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 1);
    EXPECT_EQ(rec.Count(kDecPassaggio), 1);
}

TEST_F(SerAMBrcTest, BadRecordsDropOnlyThemselves) {
    Apri();
    Gara();
    QByteArray cattivo = SimulatoreAMBrc::Record('@', {"0", "1", "100", "9.000", "1", "1", "0"});
    // Index 7 is the first digit of 100, behind \x01, @, tab, 0, tab, 1, tab.
    cattivo[7] = '7';  // transponder 700, CRC no longer matches
    QByteArray senzaCr = SimulatoreAMBrc::Record('@', {"0", "2", "200", "9.000", "1", "1", "0"});
    senzaCr.remove(senzaCr.size() - 2, 1);
    // A record that grows past 2000 bytes is dropped even when its end comes later.
    const QByteArray lungo = "\x01#" + QByteArray(2100, 'A') + "\r\n";
    // The three passings are all timed 9.000 s, after the 5.5 s reference, so a missing event
    // comes from the form of the record and not from its time.
    ASSERT_TRUE(pty.Write(cattivo + senzaCr + lungo + "garbage\r\n" +
                          SimulatoreAMBrc::Record('@', {"0", "3", "300", "9.000", "1", "1", "0"})));
    // Without any tab a record is taken without a CRC check.
    ASSERT_TRUE(pty.Write("\x01#\r\n"));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    ASSERT_EQ(rec.Count(kDecPassaggio), 1);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 300);
    EXPECT_EQ(rec.Last(kDecStato).dati.rumore, 0);
    // The error code stays set although good records followed.
    EXPECT_EQ(drv->UltimoErrore(), -5);
}

TEST_F(SerAMBrcTest, SilentDecoderIsReportedLostOnce) {
    ScopedTestClock tc;
    Apri();
    ASSERT_TRUE(waitFor([&] { return front->Attivo(); }));  // the opening's answers are in
    sim->Stato(3);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    // 7000 ms of silence is still within the limit; the 7001 further down is over it.
    tc.clock.Advance(7000);
    sim->Stato(4);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 2));
    tc.clock.Advance(7001);
    // The text after << is built only on failure: each status as its noise, with + for alive or -
    // for lost.
    ASSERT_TRUE(rec.WaitCount(kDecStato, 3)) << [&] {
        std::string t;
        for (const Evento &e : rec.Events(kDecStato)) t += std::to_string(e.dati.rumore) + (e.dati.decoderVivo ? "+ " : "- ");
        return t;
    }();
    EXPECT_FALSE(rec.Last(kDecStato).dati.decoderVivo);
    EXPECT_EQ(rec.Last(kDecStato).dati.rumore, -1);
    tc.clock.Advance(20000);
    sim->Stato(5);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 4));
    EXPECT_TRUE(rec.Last(kDecStato).dati.decoderVivo);
    // The 20 s of further silence added no second loss report: the four are noise 3, noise 4, the
    // loss and noise 5.
    EXPECT_EQ(rec.Count(kDecStato), 4);
}

TEST_F(SerAMBrcTest, UsbFormOnAMappedDevice) {
    MappaUsb(0, pty.slavePath());
    Apri(QStringLiteral("USB"), 0);
    EXPECT_TRUE(drv->Usb());
    EXPECT_TRUE(drv->Pronto());
    EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("USB"));
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 4 && front->Attivo(); }));
    EXPECT_EQ(sim->Comandi(), QList<QByteArray>({"37;0", "37;0", "33", "10"}));
    Gara();
    sim->Passaggio(9, 77, 3725500, 5, 6, 0);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 77);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.ore, 1);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.minuti, 2);
    sim->Azzera();
    front.reset();
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 1; }));
    EXPECT_EQ(sim->Comandi(), QList<QByteArray>({"0"}));
}

TEST_F(SerAMBrcTest, UsbFormWithoutDeviceReadsNothing) {
    struct Caso {
        const char *nome;
        QString percorso;
    } casi[] = {{"not mapped", QString()}, {"missing device", tempDir() + "/no-such-device"}};
    for (const Caso &c : casi) {
        MappaUsb(0, c.percorso);
        Apri(QStringLiteral("usb"), 0);
        EXPECT_FALSE(drv->Aperto()) << c.nome;
        EXPECT_FALSE(front->Attivo()) << c.nome;
        // The start returns 0 even with no device, so the result alone does not tell whether a
        // race runs; inGara does.
        EXPECT_EQ(front->AvviaGara(), 0) << c.nome;
        EXPECT_FALSE(drv->inGara.load()) << c.nome;
        EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("USB")) << c.nome;
        EXPECT_TRUE(messages().shown.isEmpty()) << c.nome;
        front.reset();
    }
    EXPECT_TRUE(sim->Ricevuto().isEmpty());
}

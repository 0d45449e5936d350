/*
 * Exercises the serial base class through a minimal derived driver: checksum, port settings,
 * opening errors, and the events its loop sends to a receiver. The driver opens its port while it
 * is constructed and then runs on a thread of its own, so tests map a port number to a
 * pseudo-terminal or path first and wait for results instead of reading them at once. Port 0 gives
 * a running driver without a device, which lets clock events and pending passings be tested alone
 * under a test clock. The last tests hold up or ignore the receiver to check what happens to
 * deliveries while a driver is blocked or destroyed.
 */
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/PorteCom.h"
#include "timing/decoders/Seriale.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

// A minimal family: a port of the given settings, the loop duties, and every byte that arrives
// is kept.
class DriverProva : public TThSeriale {
public:
    // The thread is started here and not in the base constructor, because it calls the virtual
    // Execute(), which reaches this class only once its members exist.
    DriverProva(int porta, int baud = 9600, char parita = 'N', int bit = 8, int stop = 1, int modo = 1)
        : TThSeriale(99, porta, baud, parita, bit, stop, modo) {
        Avvia();
    }
    // The thread must have ended before lock_ and ricevuti_ are destroyed, since the read handler
    // uses both.
    ~DriverProva() override { Ferma(); }

    // Runs on the driver's thread. The port itself is the context of the connection, so the
    // handler runs in the thread the port belongs to; without an open port just the loop duties
    // remain.
    void Execute() override {
        if (PortaAperta())
            QObject::connect(Porta(), &QSerialPort::readyRead, Porta(), [this]() {
                // The read happens before the lock is taken, so a test calling Ricevuti() waits no
                // longer than the append.
                const QByteArray b = LeggiPorta();
                QMutexLocker l(&lock_);
                ricevuti_ += b;
            });
        CicloEventi(5, [this]() { DoveriCiclo(); });
    }
    int64_t AvviaGara() override {
        // The start time is set before the flag, so that the loop cannot see a running race that
        // still has the previous start.
        SegnaInizioGara();
        inGara = true;
        return 0;
    }
    void FermaGara() override { inGara = false; }

    // Tests call this from their own thread, while the port belongs to the driver's. It gives
    // false when no port is open.
    bool Scrivi(const QByteArray &b) { return ScriviPortaDaQualsiasi(b); }
    QByteArray Ricevuti() {
        QMutexLocker l(&lock_);
        return ricevuti_;
    }

private:
    QMutex lock_;
    QByteArray ricevuti_;
};

class SerialeTest : public ::testing::Test {
protected:
    void SetUp() override { messages().clear(); }
};

}  // namespace

TEST(CrcTest, KnownValues) {
    struct Caso {
        const char *testo;
        uint16_t crc;
    } casi[] = {{"123456789", 0xA69D}, {"abc", 0xD278}, {"", 0xFFFF}};
    for (const Caso &c : casi) {
        EXPECT_EQ(TThSeriale::CrcTesto(c.testo), c.crc) << c.testo;
        EXPECT_EQ(TThSeriale::CrcDati(QByteArray(c.testo)), c.crc) << c.testo;
    }
    // A null text counts as an empty one and gives the start value 0xFFFF.
    EXPECT_EQ(TThSeriale::CrcTesto(nullptr), 0xFFFF);
}

TEST(CrcTest, TextStopsAtZeroByteDataDoesNot) {
    // The explicit length keeps the bytes after the zero. The text version stops there and gives
    // the value of "abc"; the data version must go on through all seven bytes.
    const QByteArray conZero("abc\0def", 7);
    EXPECT_EQ(TThSeriale::CrcTesto(conZero.constData()), 0xD278);
    EXPECT_NE(TThSeriale::CrcDati(conZero), 0xD278);
}

TEST(CrcTest, TableEntries) {
    const auto &t = TThSeriale::TabellaCrc();
    EXPECT_EQ(t[0], 0x0000);
    // Entry 1 is the polynomial itself: its single bit reaches the top after seven shifts and
    // drops out on the eighth, which applies the polynomial once.
    EXPECT_EQ(t[1], 0x1021);
    EXPECT_EQ(t[255], 0x1EF0);
}

TEST(ImpostazioniPortaTest, MapsBaudDataBitsParityAndStopBits) {
    for (int b : {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 128000, 256000})
        EXPECT_EQ(TThSeriale::ImpostazioniPorta(b, 'N', 8, 1).baudRate, b);
    // A rate outside the list falls back to 9600, even a common one such as 230400.
    for (int b : {0, 14400, 56000, 230400, -1}) EXPECT_EQ(TThSeriale::ImpostazioniPorta(b, 'N', 8, 1).baudRate, 9600);

    // The mapping keeps 4 although QSerialPort has no setting below 5 data bits; other values
    // outside 4 to 7 become 8.
    for (int bit : {4, 5, 6, 7}) EXPECT_EQ(TThSeriale::ImpostazioniPorta(9600, 'N', bit, 1).bitDati, bit);
    for (int bit : {0, 3, 8, 9}) EXPECT_EQ(TThSeriale::ImpostazioniPorta(9600, 'N', bit, 1).bitDati, 8);

    struct {
        char lettera;
        QSerialPort::Parity parita;
    } parita[] = {{'E', QSerialPort::EvenParity}, {'e', QSerialPort::EvenParity}, {'O', QSerialPort::OddParity},
                  {'o', QSerialPort::OddParity},  {'N', QSerialPort::NoParity},   {'M', QSerialPort::NoParity},
                  {0, QSerialPort::NoParity}};
    // Case does not matter, and a letter other than E or O, mark parity included, means no parity.
    for (const auto &p : parita) EXPECT_EQ(TThSeriale::ImpostazioniPorta(9600, p.lettera, 8, 1).parita, p.parita);

    EXPECT_EQ(TThSeriale::ImpostazioniPorta(9600, 'N', 8, 2).bitStop, QSerialPort::TwoStop);
    EXPECT_EQ(TThSeriale::ImpostazioniPorta(9600, 'N', 8, 15).bitStop, QSerialPort::TwoStop);  // 1.5 not settable
    for (int s : {0, 1, 3, 10}) EXPECT_EQ(TThSeriale::ImpostazioniPorta(9600, 'N', 8, s).bitStop, QSerialPort::OneStop);

    const TDcb d = TThSeriale::ImpostazioniPorta(9600, 'N', 8, 1);
    EXPECT_EQ(d.flusso, QSerialPort::NoFlowControl);
    EXPECT_FALSE(d.dtr);
    EXPECT_FALSE(d.rts);
}

// Port 0 is a valid choice and not a failure: no error code and no message.
TEST_F(SerialeTest, PortZeroOpensNothing) {
    DriverProva d(0);
    EXPECT_EQ(d.UltimoErrore(), 0);
    EXPECT_EQ(d.NumeroPorta(), 0);
    EXPECT_FALSE(d.PortaAperta());
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(d.DescrizionePorta(), QStringLiteral("Com: 0"));
    EXPECT_TRUE(d.NomeDecoder().isEmpty());
    EXPECT_TRUE(d.InfoDecoder().isEmpty());
}

TEST_F(SerialeTest, PseudoTerminalTakesTheBaudRateHandedToIt) {
    for (int baud : {110, 2400, 14400, 38400, 115200, 256000}) {
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        // The number has to be mapped before the driver is made, because its constructor opens the
        // port.
        pty.MapTo(7);
        DriverProva d(7, baud, 'N', 8, 1);
        ASSERT_EQ(d.UltimoErrore(), 0) << baud;
        EXPECT_EQ(d.NumeroPorta(), 7);
        EXPECT_TRUE(d.PortaAperta());
        // 14400 is not in the accepted list, so both the stored settings and the terminal must
        // show 9600.
        const int atteso = baud == 14400 ? 9600 : baud;
        EXPECT_EQ(d.Dcb().baudRate, atteso);
        EXPECT_EQ(pty.BaudRate(), atteso) << baud;
        // Read back from the terminal, these flags prove that the settings arrived there. The
        // character size takes several bits, so it is masked with CSIZE and compared as a whole.
        const termios t = pty.Attributes();
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & PARENB, 0u);
        EXPECT_EQ(d.DescrizionePorta(), QStringLiteral("Com: 7"));
    }
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(SerialeTest, StopBitsReachTheTerminal) {
    PtyPair pty;
    pty.MapTo(8);
    DriverProva d(8, 9600, 'N', 8, 2);
    ASSERT_EQ(d.UltimoErrore(), 0);
    EXPECT_NE(pty.Attributes().c_cflag & CSTOPB, 0u);
}

TEST_F(SerialeTest, BytesTravelBothWays) {
    PtyPair pty;
    pty.MapTo(3);
    EventRecorder rec;
    DriverProva d(3);
    d.ImpostaFinestra(&rec);
    ASSERT_TRUE(d.PortaAperta());
    // Eight bytes including control codes and values above 0x7F, which have to arrive unchanged.
    const QByteArray in("\x8e\x02hello\x8f", 8);
    ASSERT_TRUE(pty.Write(in));
    EXPECT_TRUE(waitFor([&]() { return d.Ricevuti() == in; }));
    ASSERT_TRUE(d.Scrivi(QByteArray("\x01ping\r\n")));
    // The CR and LF must come out as sent, seven bytes in all; a terminal that translates line
    // ends would alter them.
    EXPECT_EQ(pty.Read(7), QByteArray("\x01ping\r\n"));
}

TEST_F(SerialeTest, MissingDeviceGivesInvalidHandleAndNoEvent) {
    EventRecorder rec;
    MappaPorta(9, QStringLiteral("/dev/corvane-no-such-port"));
    {
        DriverProva d(9);
        d.ImpostaFinestra(&rec);
        EXPECT_EQ(d.UltimoErrore(), -2);
        EXPECT_EQ(d.NumeroPorta(), 0);
        EXPECT_FALSE(d.PortaAperta());
        EXPECT_FALSE(d.Scrivi("x"));
        // Unlike port 0, a port that failed to open must stay silent: neither the race start nor
        // the passing may produce an event.
        d.AvviaGara();
        d.SegnaPassaggio(5);
        // A condition that is never true turns waitFor into a fixed pause, here 100 ms for an
        // unwanted event to show up.
        waitFor([] { return false; }, 100);
    }
    MappaPorta(9, QString());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Error opening COM (9).\nInvalid Handle!"));
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_EQ(messages().shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(rec.Count(), 0);
}

TEST_F(SerialeTest, PlainFileIsNotASerialDevice) {
    const QString file = tempDir() + QStringLiteral("/not-a-port");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    MappaPorta(4, file);
    DriverProva d(4);
    // The constructor has already tried the port, so the mapping can be withdrawn before the
    // result is checked.
    MappaPorta(4, QString());
    EXPECT_EQ(d.UltimoErrore(), -3);
    EXPECT_EQ(d.NumeroPorta(), 0);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Error opening COM (4).\nNot a COM Handle!"));
}

TEST_F(SerialeTest, SettingsTheDeviceRefusesGiveStatusError) {
    // A pseudo-terminal keeps 8 data bits; a device that cannot take 7 fails the same way.
    PtyPair pty;
    pty.MapTo(5);
    DriverProva d(5, 9600, 'N', 7, 1);
    // The settings keep the 7 data bits asked for, even though the opening failed on them.
    EXPECT_EQ(d.Dcb().bitDati, 7);
    EXPECT_EQ(d.UltimoErrore(), -8);
    EXPECT_EQ(d.NumeroPorta(), 0);
    EXPECT_FALSE(d.PortaAperta());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Error opening COM (5).\nError setting COM status !"));
}

TEST_F(SerialeTest, ClockEventsAtEachNewSecondOfTheRace) {
    ScopedTestClock tc(50000);
    EventRecorder rec;
    DriverProva d(0);
    d.ImpostaFinestra(&rec);
    d.AvviaGara();
    ASSERT_TRUE(rec.WaitCount(kDecOrologio, 1));
    Evento e = rec.Last(kDecOrologio);
    EXPECT_EQ(e.dati.modo, 1);
    EXPECT_EQ(e.dati.ore, 0);
    EXPECT_EQ(e.dati.secondi, 0);
    EXPECT_EQ(e.dati.millesimi, 0);

    // Each step jumps straight to a later race time and must give one event, not one per second
    // skipped. 3723250 ms is 1 h 2 min 3.250 s, and 90061007 ms shows that hours run on past 24,
    // to 25.
    struct Passo {
        uint32_t t;  // race time in ms
        int ore, minuti, secondi, ms;
    } passi[] = {{1250, 0, 0, 1, 250}, {59999, 0, 0, 59, 999}, {61000, 0, 1, 1, 0}, {3723250, 1, 2, 3, 250},
                 {90061007, 25, 1, 1, 7}};
    int attesi = 1;
    for (const Passo &p : passi) {
        tc.clock.Set(50000 + p.t);
        ++attesi;
        ASSERT_TRUE(rec.WaitCount(kDecOrologio, attesi)) << p.t;
        e = rec.Last(kDecOrologio);
        EXPECT_EQ(e.dati.ore, p.ore) << p.t;
        EXPECT_EQ(e.dati.minuti, p.minuti) << p.t;
        EXPECT_EQ(e.dati.secondi, p.secondi) << p.t;
        EXPECT_EQ(e.dati.millesimi, p.ms) << p.t;
    }

    // Within the same second no clock event: the pending passing of the same turn comes alone.
    tc.clock.Advance(100);
    d.SegnaPassaggio(777);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Count(kDecOrologio), attesi);
    EXPECT_EQ(rec.Events().last().tipo, kDecPassaggio);

    d.FermaGara();
    tc.clock.Advance(5000);
    EXPECT_FALSE(rec.WaitCount(kDecOrologio, attesi + 1, 300));
}

TEST_F(SerialeTest, PendingPassingBecomesOneEventAtPcTimeDuringARace) {
    ScopedTestClock tc(1000);
    EventRecorder rec;
    DriverProva d(0);
    d.ImpostaFinestra(&rec);

    d.SegnaPassaggio(4242);  // no race: dropped
    // Outside a race the loop still takes the pending number and sets it back to 0, so it cannot
    // turn up in the next race.
    ASSERT_TRUE(waitFor([&]() { return d.pendente.load() == 0; }));
    EXPECT_EQ(rec.Count(kDecPassaggio), 0);

    d.AvviaGara();
    tc.clock.Advance(83456);
    d.SegnaPassaggio(1234567);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    const TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
    EXPECT_EQ(p.modo, 1);
    EXPECT_EQ(p.numero, 1234567);
    EXPECT_EQ(p.ore, 0);
    EXPECT_EQ(p.minuti, 1);
    // 83456 ms after the start is 1 minute 23.456 seconds.
    EXPECT_EQ(p.secondi, 23);
    EXPECT_EQ(p.millesimi, 456);
    // What only a decoder could measure stays at -1.
    EXPECT_EQ(p.nPassaggio, -1);
    EXPECT_EQ(p.hits, -1);
    EXPECT_EQ(p.forza, -1);
    EXPECT_EQ(p.tensioneTransp, -1.0f);
    EXPECT_EQ(p.temperaturaTransp, -1.0f);
    EXPECT_FALSE(p.bitStato);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.extra, 0);
    EXPECT_FALSE(p.fineRecupero);
    EXPECT_EQ(d.pendente.load(), 0);
    EXPECT_FALSE(rec.WaitCount(kDecPassaggio, 2, 200));
}

TEST_F(SerialeTest, WithoutReceiverNothingIsSentAndTheLoopRunsOn) {
    ScopedTestClock tc;
    DriverProva d(0);
    d.AvviaGara();
    d.SegnaPassaggio(12);
    EXPECT_TRUE(waitFor([&]() { return d.pendente.load() == 0; }));
    // A second number being taken shows that the loop survived the first one without a receiver.
    d.SegnaPassaggio(13);
    EXPECT_TRUE(waitFor([&]() { return d.pendente.load() == 0; }));
}

TEST_F(SerialeTest, DumpCarriesAtMost2000BytesAndTheFullLength) {
    EventRecorder rec;
    DriverProva d(0, 9600, 'N', 8, 1, 3);
    d.ImpostaFinestra(&rec);
    QByteArray dati(2500, '\0');
    // Steps of 7 run through all 256 byte values before they repeat, so shifted or lost bytes
    // would show in the comparison.
    for (int i = 0; i < dati.size(); ++i) dati[i] = static_cast<char>(i * 7);
    d.InviaDebug(3, 36, "<1 = 5,\"x\">", dati, dati.size());
    ASSERT_EQ(rec.Count(kDecDebug), 1);  // same thread: delivered directly
    const TDatiDecoderDBG g = rec.Last(kDecDebug).debug;
    EXPECT_EQ(g.modo, 3);
    EXPECT_EQ(g.tipoRecord, 36);
    // The full length is reported although just the first 2000 bytes are carried, so the receiver
    // can tell that the dump was cut.
    EXPECT_EQ(g.lunghezza, 2500);
    EXPECT_EQ(g.testo, QByteArray("<1 = 5,\"x\">"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(g.dati.data()), 2000), dati.left(2000));

    d.InviaLista({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(rec.Count(kDecLista), 1);
    EXPECT_EQ(rec.Last(kDecLista).lista, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(SerialeTest, SlowReceiverHoldsTheSender) {
    ScopedTestClock tc;
    EventRecorder rec;
    rec.RunOnOwnThread();
    QSemaphore entrato, rilascia;
    // The first semaphore tells the test that a delivery is under way, the second keeps the
    // receiver inside it. The test clock stands still, so no further clock event comes to block
    // the hook again.
    rec.SetHook([&](const Evento &e) {
        if (e.tipo == kDecOrologio) {
            entrato.release();
            rilascia.acquire();
        }
    });
    DriverProva d(0);
    d.ImpostaFinestra(&rec);
    d.AvviaGara();
    ASSERT_TRUE(entrato.tryAcquire(1, 5000));
    d.SegnaPassaggio(99);
    // The decoder thread waits inside the delivery: the pending passing is not taken.
    EXPECT_FALSE(waitFor([&]() { return d.pendente.load() == 0; }, 300));
    EXPECT_EQ(rec.Count(kDecPassaggio), 0);
    rilascia.release();
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 99);
    EXPECT_EQ(rec.Count(kDecOrologio), 1);
    // The hook refers to the semaphores, which are destroyed before the recorder, so it is taken
    // out first.
    rec.SetHook({});
}

TEST_F(SerialeTest, DestructionStopsADeliveryInProgress) {
    ScopedTestClock tc;
    EventRecorder rec;
    rec.RunOnOwnThread();
    QSemaphore entrato, rilascia;
    rec.SetHook([&](const Evento &e) {
        if (e.tipo == kDecOrologio) {
            entrato.release();
            rilascia.acquire();
        }
    });
    auto d = std::make_unique<DriverProva>(0);
    d->ImpostaFinestra(&rec);
    d->AvviaGara();
    ASSERT_TRUE(entrato.tryAcquire(1, 5000));
    d->SegnaPassaggio(31);
    d.reset();  // returns although the receiver still holds the delivery
    // Lets the receiver's thread leave the hook, where it would otherwise wait on; the pending 31
    // must not be delivered even now.
    rilascia.release();
    waitFor([] { return false; }, 100);
    EXPECT_EQ(rec.Count(kDecPassaggio), 0);
    rec.SetHook({});
}

TEST_F(SerialeTest, NoQueuedEventArrivesAfterDestruction) {
    ScopedTestClock tc;
    EventRecorder rec;  // on this thread, which handles nothing while the drivers run
    // Twenty rounds with a yield end the driver at varying points of its loop, before, during or
    // after it has sent something.
    for (int i = 0; i < 20; ++i) {
        auto d = std::make_unique<DriverProva>(0);
        d->ImpostaFinestra(&rec);
        d->AvviaGara();
        d->SegnaPassaggio(31);
        QThread::yieldCurrentThread();
    }
    // Gives anything still queued for the recorder the time to arrive before the count is taken.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(rec.Count(), 0);
}

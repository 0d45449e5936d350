// The binary driver with settings (type 8) against its simulated decoder on a pseudo-terminal.
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/families/SerMyWer.h"
#include "timing/decoders/families/SimulatoreMyWer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

// Runs the type 8 driver against a simulated binary decoder, from the bare frame of a command up
// to race events. Apri opens the driver and only then fixes the decoder's clock at kInizio,
// because the opening itself sets that clock from the PC. Gara then starts a race whose reference
// is exactly kInizio, and passings are sent at offsets from it. Opening, race start and settings
// calls return after their answers, so their checks need no waiting, while events are waited for
// in rec.
constexpr int kPorta = 26;

QList<int> Codici(const QList<QByteArray> &comandi) {
    QList<int> c;
    // The first byte of a command is its code. It goes through uint8_t since plain char may be
    // signed and codes over 127 would turn negative; the command must not be empty.
    for (const QByteArray &x : comandi) c << static_cast<uint8_t>(x[0]);
    return c;
}

class SerMyWerTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        ASSERT_TRUE(pty.ok());
        pty.MapTo(kPorta);
        sim = std::make_unique<SimulatoreMyWer>(pty.master());
        sim->Avvia();
    }
    void TearDown() override {
        front.reset();
        sim.reset();
    }
    void Apri() {
        front = std::make_unique<TDecoder>(&rec, QString::number(kPorta), kPorta, 8, 1, QString(), QString(), QString());
        drv = dynamic_cast<TThSerMyWer *>(front->driver);
        ASSERT_NE(drv, nullptr);
        // The decoder's clock stands still from here, for exact times.
        sim->ImpostaOrologio(0, false);
        sim->ImpostaDataOra(kInizio);
    }
    void Gara() {
        front->AvviaGara();
        // No wait is needed: AvviaGara has the decoder's answer before it returns.
        ASSERT_EQ(drv->Riferimento(), kInizio.toMSecsSinceEpoch());
    }

    const QDateTime kInizio = QDateTime(QDate(2025, 6, 7), QTime(14, 30, 15, 250), Qt::UTC);
    PtyPair pty;
    EventRecorder rec;
    std::unique_ptr<SimulatoreMyWer> sim;
    std::unique_ptr<TDecoder> front;
    TThSerMyWer *drv = nullptr;
};

}  // namespace

TEST(SerMyWerFrame, CheckBytesOfACommand) {
    // In these two frames the last check byte is half the sum, rounded down: here 0 + 1 + 1 = 2
    // gives 01, below 0x3B = 59 gives 29 = 0x1D.
    EXPECT_EQ(TThSerMyWer::Cornice(QByteArray(1, 1)).toHex(' '), QByteArray("00 01 01 00 00 00 01 0d 0a"));
    // s = 0 + 0x35 + 1 + 1 + 4 = 0x3B: 0, 0, 0, 0x1D
    EXPECT_EQ(TThSerMyWer::Cornice(QByteArray::fromHex("350104")).toHex(' '),
              QByteArray("00 35 01 01 04 00 00 00 1d 0d 0a"));
    // Binary data may hold 13, 10 just like the end of a record, so that pair alone cannot fix the
    // length; each code has its own minimum.
    struct Caso {
        uint8_t codice;
        int minimo;
    } casi[] = {{80, 32}, {81, 27}, {83, 13}, {129, 9}, {131, 10}, {133, 20}, {181, 10}, {182, 11}, {255, 12}, {7, 100}};
    for (const Caso &c : casi) EXPECT_EQ(TThSerMyWer::LunghezzaMinima(c.codice), c.minimo) << int(c.codice);
}

TEST_F(SerMyWerTest, OpeningSetsTheClockAsksVersionAndDateTime) {
    const QDateTime prima = QDateTime::currentDateTime();
    Apri();
    EXPECT_EQ(drv->Dcb().baudRate, 115200);
    EXPECT_EQ(pty.BaudRate(), 115200);
    EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("Com. %1").arg(kPorta));
    EXPECT_EQ(Codici(sim->Comandi()), QList<int>({3, 1, 5}));
    EXPECT_EQ(sim->Errati(), 0);
    const QByteArray c3 = sim->Comandi()[0];
    // The code and seven bytes. The year goes without its century, and Sunday is sent as 0: Qt
    // counts it as 7, and 7 % 7 is 0.
    ASSERT_EQ(c3.size(), 8);
    EXPECT_EQ(uint8_t(c3[1]), prima.date().year() % 100);
    EXPECT_EQ(uint8_t(c3[2]), prima.date().month());
    EXPECT_EQ(uint8_t(c3[4]), prima.date().dayOfWeek() % 7);
    EXPECT_EQ(front->NomeDecoder(), QStringLiteral("MyWer Sim 2.1"));
    EXPECT_TRUE(front->Attivo());
    // 0 means that no reference is known; the date answer of the opening already gives one.
    EXPECT_NE(drv->Riferimento(), 0);
    front->InviaComando(QByteArray(1, 1));
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 4; }));
    EXPECT_TRUE(sim->Ricevuto().endsWith(QByteArray::fromHex("000101000000010d0a")));
}

TEST_F(SerMyWerTest, SettingsAreClampedWrittenTwiceAndReadBack) {
    Apri();
    sim->Azzera();
    // Mode is cut to 1 and value to 4, which gives 35 01 04. The call returns after the read-back
    // with code 54, so the log can be compared at once.
    front->ScriviImpostazioni(7, 9);
    EXPECT_EQ(sim->Comandi(), QList<QByteArray>({QByteArray::fromHex("350104"), QByteArray::fromHex("350104"),
                                                 QByteArray(1, 54)}));
    EXPECT_EQ(sim->ModoImp(), 1);
    EXPECT_EQ(sim->ValoreImp(), 4);
    front->ScriviImpostazioni(0, 0);
    // With mode 0 the decoder keeps the value 4 it had.
    EXPECT_EQ(sim->ValoreImp(), 4);
    EXPECT_EQ(sim->ModoImp(), 0);
    front->ScriviImpostazioni(1, 2);
    int32_t modo = -1, valore = -1;
    front->LeggiImpostazioni(modo, valore);
    EXPECT_EQ(modo, 1);
    EXPECT_EQ(valore, 2);
    // Unanswered: the last values stay.
    sim->Silenzio(true);
    // Both go back to -1 so that the values below can only come from the call.
    modo = valore = -1;
    front->LeggiImpostazioni(modo, valore);
    EXPECT_EQ(modo, 1);
    EXPECT_EQ(valore, 2);
}

TEST_F(SerMyWerTest, StatusRecordsAndTheirValues) {
    Apri();
    // The voltage is sent in tenths, 124 for 12.4, and negative values such as -9 and -5 keep
    // their sign.
    ASSERT_TRUE(sim->Scrivi(SimulatoreMyWer::RecordStato(17, 3, -9, 124, -5, 8)));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    const TDatiPassaggio s = rec.Last(kDecStato).dati;
    EXPECT_EQ(s.rumore, 17);
    EXPECT_FLOAT_EQ(s.temperaturaDecoder, -5);
    EXPECT_FLOAT_EQ(s.tensioneDecoder, 12.4f);
    EXPECT_TRUE(s.decoderVivo);
    EXPECT_EQ(s.satelliti, -1);
    int32_t v1 = 0, v2 = 0, t = 0, v5 = 0;
    float tensione = 0;
    front->LeggiStato(v1, v2, t, tensione, v5);
    EXPECT_EQ(v1, 3);
    EXPECT_EQ(v2, -9);
    EXPECT_EQ(t, -5);
    EXPECT_FLOAT_EQ(tensione, 12.4f);
    EXPECT_EQ(v5, 8);
}

TEST_F(SerMyWerTest, PassingsCountFromTheDateTimeOfTheStart) {
    Apri();
    sim->Passaggio(kInizio.addSecs(60), 1, 1, false);  // no race: nothing
    Gara();
    sim->Passaggio(kInizio, 2, 1, false);              // at the reference: nothing
    sim->Passaggio(kInizio.addMSecs(-500), 3, 1, false);  // before it: nothing
    sim->Passaggio(kInizio.addMSecs(90500), 0x0D0A0D0A, 0x0D0A, true);  // 13, 10 inside the data
    ASSERT_TRUE(pty.Write(QByteArray(1, '\x55')));  // a stray byte costs at most one record
    // Hours are not cut at a day: 86400 + 3600 s read as 25 h.
    sim->Passaggio(kInizio.addSecs(86400 + 3600).addMSecs(1), 77, 5, false);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    const QList<Evento> e = rec.Events(kDecPassaggio);
    // The weaker check comes first, so e[0] is still examined when the second passing is missing.
    ASSERT_GE(e.size(), 1);
    EXPECT_EQ(e[0].dati.numero, 0x0D0A0D0A);
    EXPECT_EQ(e[0].dati.ore, 0);
    EXPECT_EQ(e[0].dati.minuti, 1);
    EXPECT_EQ(e[0].dati.secondi, 30);
    EXPECT_EQ(e[0].dati.millesimi, 500);
    EXPECT_EQ(e[0].dati.hits, 0x0D0A);
    EXPECT_TRUE(e[0].dati.bitStato);
    EXPECT_EQ(e[0].dati.nPassaggio, 0);
    EXPECT_EQ(e[0].dati.forza, -1);
    EXPECT_EQ(e[0].dati.flags, 0);
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[1].dati.numero, 77);
    EXPECT_EQ(e[1].dati.ore, 25);
    EXPECT_EQ(e[1].dati.millesimi, 1);
}

TEST_F(SerMyWerTest, PassingsBeforeTheReferenceAreHeldUntilItComes) {
    Apri();
    sim->Rispondi(5, false);
    front->AvviaGara();
    EXPECT_EQ(drv->Riferimento(), 0);
    sim->Passaggio(kInizio.addSecs(2), 8, 1, false);
    sim->Passaggio(kInizio.addSecs(-2), 9, 1, false);
    // One query with code 5 comes from the opening, so at least three belong to this start and its
    // repeats.
    ASSERT_TRUE(waitFor([&] { return Codici(sim->Comandi()).count(5) >= 4; }));  // asked again
    EXPECT_EQ(rec.Count(kDecPassaggio), 0);
    sim->Rispondi(5, true);
    // The held passings are measured once the answer is in: number 8 lies 2 s after the reference
    // and goes out, number 9 lies 2 s before it and is dropped.
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 8);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 2);
    EXPECT_EQ(drv->Riferimento(), kInizio.toMSecsSinceEpoch());
    sim->Passaggio(kInizio.addSecs(3), 10, 1, false);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    EXPECT_EQ(rec.Count(kDecPassaggio), 2);
}

TEST_F(SerMyWerTest, WatchdogAfterFortySecondsOfSilence) {
    ScopedTestClock tc;
    Apri();
    ASSERT_TRUE(sim->Scrivi(SimulatoreMyWer::RecordStato(1, 0, 0, 120, 20, 0)));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    tc.clock.Advance(40001);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 2));
    EXPECT_FALSE(rec.Last(kDecStato).dati.decoderVivo);
    EXPECT_EQ(rec.Last(kDecStato).dati.tensioneDecoder, -1.0f);
}

TEST_F(SerMyWerTest, GarbageAndOverlongBuffers) {
    Apri();
    Gara();
    // 2100 bytes without an end pair, then a short piece with one: neither may hold back the
    // passing behind them.
    ASSERT_TRUE(pty.Write(QByteArray(2100, '\x07')));
    ASSERT_TRUE(pty.Write(QByteArray("\x11\x12\r\n")));
    sim->Passaggio(kInizio.addSecs(1), 5, 1, false);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 5);
}

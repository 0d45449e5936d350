// The lap-record driver (type 7) against its simulated decoder on a pseudo-terminal.
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/families/SerdHXtra.h"
#include "timing/decoders/families/SimulatoredHXtra.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kPorta = 25;

class SerdHXtraTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        ASSERT_TRUE(pty.ok());
        pty.MapTo(kPorta);
        sim = std::make_unique<SimulatoredHXtra>(pty.master());
        sim->Avvia();
        front = std::make_unique<TDecoder>(&rec, QString::number(kPorta), kPorta, 7, 1, QString(), QString(), QString());
        drv = dynamic_cast<TThSerdHXtra *>(front->driver);
        ASSERT_NE(drv, nullptr);
    }
    void TearDown() override {
        front.reset();
        sim.reset();
    }
    void Gara() {
        front->AvviaGara();
        ASSERT_TRUE(waitFor([&] { return drv->Riferimento() == 0; }));
    }
    // Sends the lap lines and a last lap of transponder 999 as a marker, waits for the marker.
    QList<Evento> Giri(const QList<std::pair<uint32_t, int32_t>> &giri) {
        for (const auto &[t, ms] : giri) sim->Giro(t, ms, 7, 90);
        sim->Giro(999, ++marcatore_ * 10000000, 1, 1);
        const int prima = rec.Count(kDecPassaggio);
        QList<Evento> out;
        if (!waitFor([&] {
                const QList<Evento> e = rec.Events(kDecPassaggio);
                return !e.isEmpty() && e.last().dati.numero == 999 && e.size() > prima;
            }))
            return out;
        out = rec.Events(kDecPassaggio).mid(prima);
        out.removeLast();
        rec.Clear();
        return out;
    }

    PtyPair pty;
    EventRecorder rec;
    std::unique_ptr<SimulatoredHXtra> sim;
    std::unique_ptr<TDecoder> front;
    TThSerdHXtra *drv = nullptr;
    int marcatore_ = 0;
};

}  // namespace

TEST_F(SerdHXtraTest, RaceStartAsksTheHostTime) {
    EXPECT_TRUE(front->Attivo());
    EXPECT_EQ(drv->Dcb().baudRate, 19200);
    EXPECT_EQ(pty.BaudRate(), 19200);
    EXPECT_EQ(drv->Dcb().bitStop, QSerialPort::OneStop);
    EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("Com. %1").arg(kPorta));
    EXPECT_EQ(drv->Riferimento(), -1);
    Gara();
    EXPECT_EQ(sim->Ricevuto(), QByteArray("#0:2HOST TIME\r\n"));
    front->InviaComando("RESET");
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().size() == 2; }));
    EXPECT_EQ(sim->Comandi().last(), QByteArray("RESET"));
}

TEST_F(SerdHXtraTest, RepetitionsWithinFiveSecondsAreDropped) {
    Gara();
    const QList<Evento> e = Giri({{12, 60000}, {12, 63000}, {12, 66000}, {13, 64000}});
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].dati.numero, 12);
    EXPECT_EQ(e[0].dati.minuti, 1);
    EXPECT_EQ(e[0].dati.secondi, 0);
    EXPECT_EQ(e[0].dati.hits, 7);
    EXPECT_EQ(e[0].dati.forza, 90);
    EXPECT_EQ(e[0].dati.nPassaggio, 0);
    EXPECT_EQ(e[1].dati.numero, 12);
    EXPECT_EQ(e[1].dati.secondi, 6);
    EXPECT_EQ(e[2].dati.numero, 13);
    EXPECT_EQ(drv->Capacita(), 100);

    // The 101st distinct transponder grows the table by 100.
    QList<std::pair<uint32_t, int32_t>> molti;
    for (uint32_t t = 100; t < 198; ++t) molti << std::make_pair(t, 70000);  // 98 more, with 999: 101
    EXPECT_EQ(Giri(molti).size(), 98);
    EXPECT_EQ(drv->Capacita(), 200);
}

TEST_F(SerdHXtraTest, LapsOutsideARaceOrBeforeTheHostTimeAreNotDelivered) {
    sim->Giro(5, 60000, 1, 1);
    ASSERT_TRUE(pty.Write(SimulatoredHXtra::RigaOra()));  // read after the lap: the lap was read
    ASSERT_TRUE(waitFor([&] { return drv->Riferimento() == 0; }));
    sim->Silenzio(true);
    front->AvviaGara();
    sim->Giro(6, 60000, 1, 1);  // no reference yet: lap time 0
    ASSERT_TRUE(pty.Write(SimulatoredHXtra::RigaOra()));
    ASSERT_TRUE(waitFor([&] { return drv->Riferimento() == 0; }));
    EXPECT_TRUE(Giri({}).isEmpty());
    // Transponder 6 went through the filter at 60000 although it was not delivered; 5 never did.
    EXPECT_TRUE(Giri({{6, 62000}}).isEmpty());
    EXPECT_EQ(Giri({{5, 62000}}).size(), 1);
}

TEST_F(SerdHXtraTest, ARaceStartClearsTheRepetitionTable) {
    Gara();
    ASSERT_EQ(Giri({{12, 60000}}).size(), 1);
    front->FermaGara();
    Gara();
    // The decoder clock restarted: a first lap near the last one of the previous race counts.
    const QList<Evento> e = Giri({{12, 61000}});
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].dati.secondi, 1);
}

TEST_F(SerdHXtraTest, BadAndOverlongLines) {
    Gara();
    // Without a CR before the LF, and with a transponder that is no number (read as 0).
    ASSERT_TRUE(pty.Write("$0:/S44:\\LAP1,0,65000,0,1,1X\n"));
    ASSERT_TRUE(pty.Write("$0:/Sxx:\\LAP1,0,65000,0,1,1X\r\n"));
    ASSERT_TRUE(pty.Write("$" + QByteArray(2100, 'S') + "\r\n"));
    const QList<Evento> e = Giri({{44, 70000}});
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].dati.numero, 0);
    EXPECT_EQ(e[1].dati.numero, 44);
    EXPECT_EQ(drv->RigheScartate(), 1);
}

TEST_F(SerdHXtraTest, ADroppedLineIsCountedBeforeTheLapReadWithIt) {
    Gara();
    // The count as it stands while the lap is handed over (the driver waits for the handler).
    int contate = -1;
    rec.SetHook([&](const Evento &e) {
        if (e.tipo == kDecPassaggio) contate = drv->RigheScartate();
    });
    // One write, so that the driver reads the overlong line and the lap after it together.
    ASSERT_TRUE(pty.Write("$" + QByteArray(2100, 'S') + "\r\n" + SimulatoredHXtra::RigaGiro(45, 70000, 3, 80)));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 45);
    EXPECT_EQ(contate, 1);
    EXPECT_EQ(drv->RigheScartate(), 1);
}

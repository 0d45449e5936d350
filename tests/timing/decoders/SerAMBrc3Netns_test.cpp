// The binary record driver over TCP port 5403 and the UDP search, against the decoder simulator.
// Each test runs in a network namespace of its own (fixed ports, broadcasts).
#include "platform/Registry.h"
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/families/SerAMBrc3.h"
#include "timing/decoders/families/SimulatoreP3.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::test;
using Passaggio = SimulatoreP3::Passaggio;

namespace {

// Opens the network form of the driver: an address with port 0. The tests read Connesso, Richieste
// and NomeDecoder straight after this call, so with a simulator listening they rely on the
// constructor returning only when the connection is made and the opening answers are in.
std::unique_ptr<TDecoder> Rete(EventRecorder &rec, const QString &indirizzo = QStringLiteral("127.0.0.1")) {
    return std::make_unique<TDecoder>(&rec, indirizzo, 0, 4, 1, QString(), QString(), QString());
}

// An empty address with port -1 gives a decoder that opens no connection at all; only the UDP
// search and the address change are used through it.
std::unique_ptr<TDecoder> SoloRicerca(EventRecorder &rec) {
    return std::make_unique<TDecoder>(&rec, QString(), -1, 4, 0, QString(), QString(), QString());
}

QList<uint16_t> Tipi(const QList<QByteArray> &frames) {
    QList<uint16_t> t;
    for (const QByteArray &f : frames) {
        p3::Record r;
        if (p3::Decodifica(f, r) == p3::Esito::Ok) t << r.tipo;
    }
    return t;
}

// Strength, hits and flags stay as a new Passaggio has them; the race test expects 120 and 25 for
// the first two.
Passaggio P(uint32_t transponder, uint64_t tempo) {
    Passaggio p;
    p.transponder = transponder;
    p.tempo = tempo;
    return p;
}

// One line for each of the three search requests, in the order they are sent. The MAC ends in
// 12-34-56, the bytes that the address change below passes in reverse.
const QStringList kRighe = {
    QStringLiteral("MAC: 00-04-B7-12-34-56; Desc: \"RC4 Sim\"; Ver: \"4.5\"; Rel: 15/03/2021"),
    QStringLiteral("MAC: 00-04-B7-12-34-56; Name: \"Corvane sim\"; Index: 2"),
    QStringLiteral("MAC: 00-04-B7-12-34-56; Active IP: 10.77.0.2; Active Subnet: 255.255.255.0; Obtained: Static"),
};

}  // namespace

TEST(SerAMBrc3ReteNetns, ConnectsAndAsksTheThreeRequestsInOrder) {
    SimulatoreP3 sim;
    sim.ImpostaOrologio(123456789, false);
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = Rete(rec);
    auto *drv = dynamic_cast<TThSerAMBrc3 *>(dec->driver);
    ASSERT_NE(drv, nullptr);
    EXPECT_TRUE(drv->Rete());
    EXPECT_TRUE(drv->Connesso());
    EXPECT_TRUE(dec->Attivo());
    // Time, identification and settings. In the frames the type is the little-endian pair at bytes
    // 8 and 9, so 36 appears as 2400.
    EXPECT_EQ(Tipi(sim.Richieste()), (QList<uint16_t>{36, 3, 74}));
    EXPECT_EQ(sim.Richieste().first().toHex(), QByteArray("8e020000643400002400040001008f"));
    EXPECT_EQ(dec->NomeDecoder(), QStringLiteral("0x1a2b \"RC4 Sim\" \"4.5\" 15/03/2021"));
    EXPECT_EQ(dec->InfoDecoder(), QStringLiteral("0x2 \"Corvane sim\" 1"));
    EXPECT_EQ(dec->DescrizionePorta(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(drv->Riferimento(), 123456789);
    EXPECT_EQ(sim.ConnessioniTotali(), 1);
}

TEST(SerAMBrc3ReteNetns, NoDecoderMeansNotActive) {
    EventRecorder rec;
    auto dec = Rete(rec);
    EXPECT_FALSE(dec->Attivo());
    // Zero stands for no reference: without a decoder there is no time answer to measure the race
    // from.
    EXPECT_EQ(dec->AvviaGara(), 0);
    // It keeps trying: a decoder that appears later is reached.
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    ASSERT_TRUE(waitFor([&]() { return sim.ConnessioniTotali() >= 1; }));
}

TEST(SerAMBrc3ReteNetns, RaceWithPassingsAndStatus) {
    SimulatoreP3 sim;
    sim.ImpostaOrologio(50000000000ull, false);
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = Rete(rec);
    // Its time is one second after the clock, so the time alone would let it through; it is the
    // missing race that drops it. Were it kept, it would come first in the list and shift e[0].
    sim.InviaPassaggio(P(5, 50001000000ull));  // before the race: dropped
    const int64_t rif = dec->AvviaGara();
    ASSERT_EQ(rif, 50000000000ll);
    sim.ProssimoNumero(40);
    // Times are in microseconds: 61234567 after the reference is 1 min 1 s 234 ms, and the last
    // 567 are cut off.
    sim.InviaPassaggio(P(1234567, rif + 61234567));
    Passaggio q = P(7654321, rif + 125000000);
    q.forza = 200;
    q.hits = 12;
    q.flags = 1;
    sim.InviaPassaggio(q);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    const QList<Evento> e = rec.Events(kDecPassaggio);
    EXPECT_EQ(e[0].dati.numero, 1234567);
    EXPECT_EQ(e[0].dati.minuti, 1);
    EXPECT_EQ(e[0].dati.secondi, 1);
    EXPECT_EQ(e[0].dati.millesimi, 234);
    EXPECT_EQ(e[0].dati.nPassaggio, 40);
    EXPECT_EQ(e[0].dati.forza, 120);
    EXPECT_EQ(e[0].dati.hits, 25);
    EXPECT_EQ(e[1].dati.numero, 7654321);
    EXPECT_EQ(e[1].dati.minuti, 2);
    EXPECT_EQ(e[1].dati.secondi, 5);
    EXPECT_EQ(e[1].dati.nPassaggio, 41);
    EXPECT_EQ(e[1].dati.forza, 200);
    EXPECT_EQ(e[1].dati.hits, 12);
    EXPECT_TRUE(e[1].dati.bitStato);
    EXPECT_EQ(e[0].thread, QThread::currentThreadId());  // handled on the receiver's thread

    // The voltage travels in tenths, so 131 is reported as 13.1; temperature 28 goes through
    // unchanged.
    sim.InviaStato(12, 28, 131, true, 7);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    const TDatiPassaggio s = rec.Last(kDecStato).dati;
    EXPECT_TRUE(s.decoderVivo);
    EXPECT_EQ(s.rumore, 12);
    EXPECT_FLOAT_EQ(s.temperaturaDecoder, 28);
    EXPECT_FLOAT_EQ(s.tensioneDecoder, 13.1f);
    EXPECT_TRUE(s.gps);
    EXPECT_EQ(s.satelliti, 7);
    dec->FermaGara();
}

// The reference taken at the race start must outlive the connection: passings sent over a new link
// are still measured against the old rif, with no new AvviaGara.
TEST(SerAMBrc3ReteNetns, DroppedConnectionReconnects) {
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = Rete(rec);
    auto *drv = dynamic_cast<TThSerAMBrc3 *>(dec->driver);
    const int64_t rif = dec->AvviaGara();
    sim.ChiudiConnessioni();
    // All three conditions are needed: the second connection was accepted, the first is gone from
    // the simulator, and the driver itself counts as connected. A passing sent earlier could be
    // lost.
    ASSERT_TRUE(waitFor([&]() { return sim.ConnessioniTotali() == 2 && sim.Connessioni() == 1 && drv->Connesso(); }));
    sim.InviaPassaggio(P(99, rif + 10000000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 10);
    // And again.
    sim.ChiudiConnessioni();
    ASSERT_TRUE(waitFor([&]() { return sim.ConnessioniTotali() == 3 && sim.Connessioni() == 1 && drv->Connesso(); }));
    sim.InviaPassaggio(P(98, rif + 11000000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
}

TEST(SerAMBrc3ReteNetns, WatchdogAfterSevenSecondsOfSilence) {
    // Set up before the driver so that its silence timer runs on this clock, and being the first
    // local it is also the last destroyed.
    ScopedTestClock tc;
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = Rete(rec);
    ASSERT_TRUE(dec->Attivo());
    sim.Silenzio(true);
    // 6999 ms is still within the limit; the 2 ms added after the check bring it to 7001, past the
    // 7000 allowed.
    tc.clock.Advance(6999);
    EXPECT_FALSE(rec.WaitCount(kDecStato, 1, 200));
    tc.clock.Advance(2);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    EXPECT_FALSE(rec.Last(kDecStato).dati.decoderVivo);
    tc.clock.Advance(30000);
    EXPECT_FALSE(rec.WaitCount(kDecStato, 2, 200));
    sim.Silenzio(false);
    sim.InviaStato(3, -1, -1, false, -1);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 2));
    EXPECT_TRUE(rec.Last(kDecStato).dati.decoderVivo);
}

// No race is started here: recovered passings are accepted on their own, measured against the
// reference handed to RecuperaPassaggi.
TEST(SerAMBrc3ReteNetns, RecoveryWithItsFilters) {
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = Rete(rec);
    const uint64_t rif = 9000000000ull;
    sim.ProssimoNumero(117);
    for (int i = 0; i < 10; ++i) sim.MemorizzaPassaggio(P(500 + i, rif + 60000000ull + i * 1000000ull));  // 117..126

    // An upper number of 0 with false leaves the range open: 120 to 126 are seven passings, and
    // the end record makes eight events.
    dec->RecuperaPassaggi(120, 0, false, static_cast<int64_t>(rif), nullptr);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 8));
    QList<Evento> e = rec.Events(kDecPassaggio);
    EXPECT_EQ(e.first().dati.nPassaggio, 120);
    // Number 120 is the fourth stored, i = 3: transponder 503 and 63 s after the reference, so 1
    // min 3 s.
    EXPECT_EQ(e.first().dati.numero, 503);
    EXPECT_EQ(e.first().dati.minuti, 1);
    EXPECT_EQ(e.first().dati.secondi, 3);
    EXPECT_EQ(e[6].dati.nPassaggio, 126);
    EXPECT_TRUE(e[7].dati.fineRecupero);
    EXPECT_EQ(e[7].dati.nPassaggio, 126);

    rec.Clear();
    dec->RecuperaPassaggi(118, 119, true, static_cast<int64_t>(rif), nullptr);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 3));
    e = rec.Events(kDecPassaggio);
    EXPECT_EQ(e[0].dati.nPassaggio, 118);
    EXPECT_EQ(e[1].dati.nPassaggio, 119);
    EXPECT_TRUE(e[2].dati.fineRecupero);
    EXPECT_FALSE(dynamic_cast<TThSerAMBrc3 *>(dec->driver)->Recuperando());
}

TEST(SerAMBrc3ReteNetns, GarbageBetweenRecordsOnTcp) {
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = Rete(rec);
    const int64_t rif = dec->AvviaGara();
    QByteArray cattivo = SimulatoreP3::FramePassaggio(P(1, rif + 1000000));
    // One flipped bit inside the frame leaves its start and end marks in place, so it is still cut
    // out as a frame and then refused.
    cattivo[9] = static_cast<char>(cattivo[9] ^ 0x10);
    // The explicit length keeps the bytes after the zero, where a plain literal would stop. A
    // stray end mark, the spoiled frame and two loose letters all come before the good record.
    sim.InviaGrezzo(QByteArray("\x8f\x00\x01", 3) + cattivo + QByteArray("zz") +
                    SimulatoreP3::FramePassaggio(P(2, rif + 2000000)));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 2);
    EXPECT_EQ(dec->driver->UltimoErrore(), -5);
}

TEST(SerAMBrc3ReteNetns, DestroyedWhileConnectedStopsPromptly) {
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = Rete(rec);
    const int64_t rif = dec->AvviaGara();
    for (int i = 0; i < 50; ++i) sim.InviaPassaggio(P(1, rif + 1000000 + i));
    dec.reset();
    const int n = rec.Count();
    // The condition never holds, so this spends the full 200 ms giving late events the chance to
    // arrive.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(rec.Count(), n);
    ASSERT_TRUE(waitFor([&]() { return sim.Connessioni() == 0; }));
}

TEST(RicercaDecoderNetns, SearchOnLoopbackGivesTheAnswerLines) {
    // Sends the search to loopback, where the simulator listens. The value is removed at the end
    // because the test on the real broadcast expects the default address.
    RegKey::Common().WriteString(QStringLiteral("broadcast"), QStringLiteral("127.0.0.1"));
    ScopedTestClock tc;
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = SoloRicerca(rec);
    auto *drv = dynamic_cast<TThSerAMBrc3 *>(dec->driver);
    ASSERT_NE(drv, nullptr);
    EXPECT_FALSE(drv->vivo.load());
    EXPECT_EQ(dec->DescrizionePorta(), QString());
    EXPECT_EQ(sim.ConnessioniTotali(), 0);
    dec->CercaDecoder();
    EXPECT_TRUE(drv->RicercaInCorso());
    dec->CercaDecoder();  // not restarted while it runs
    ASSERT_TRUE(waitFor([&]() { return sim.Datagrammi().size() == 3; }));
    // After the type come the numbers of the fields asked for, two bytes each, low byte first:
    // type 3 asks for 1, 2, 3, 4 and 12. The other two are types 74 and 22.
    EXPECT_EQ(sim.Datagrammi()[0].toHex(), QByteArray("8e02000046210000030001000200030004000c008f"));
    EXPECT_EQ(sim.Datagrammi()[1].toHex(), QByteArray("8e020000833900004a00010002008f"));
    EXPECT_EQ(sim.Datagrammi()[2].toHex(), QByteArray("8e0200000be900001600020003000400050006000700080009000a000b008f"));
    // The answers must be in before the clock jumps, or the search could end with lines missing.
    ASSERT_TRUE(waitFor([&]() { return drv->RisposteRicerca() == 3; }));
    EXPECT_EQ(rec.Count(kDecLista), 0);  // the list waits for the 3 s
    tc.clock.Advance(3001);
    ASSERT_TRUE(rec.WaitCount(kDecLista, 1));
    EXPECT_EQ(rec.Last(kDecLista).lista, kRighe);
    EXPECT_FALSE(drv->RicercaInCorso());
    RegKey::Common().DeleteValue(QStringLiteral("broadcast"));
}

TEST(RicercaDecoderNetns, NoAnswerGivesAnEmptyListAfterThreeSeconds) {
    RegKey::Common().WriteString(QStringLiteral("broadcast"), QStringLiteral("127.0.0.1"));
    ScopedTestClock tc;
    EventRecorder rec;
    auto dec = SoloRicerca(rec);
    dec->CercaDecoder();
    // At exactly 3000 ms the search is still open; one more millisecond closes it.
    tc.clock.Advance(3000);
    EXPECT_FALSE(rec.WaitCount(kDecLista, 1, 200));
    tc.clock.Advance(1);
    ASSERT_TRUE(rec.WaitCount(kDecLista, 1));
    EXPECT_TRUE(rec.Last(kDecLista).lista.isEmpty());
    // A new search may start now.
    dec->CercaDecoder();
    tc.clock.Advance(3001);
    ASSERT_TRUE(rec.WaitCount(kDecLista, 2));
    RegKey::Common().DeleteValue(QStringLiteral("broadcast"));
}

TEST(RicercaDecoderNetns, RealBroadcastFindsTheDecoderAndChangesItsAddress) {
    ASSERT_TRUE(setupBroadcastNetwork());
    SimulatoreP3 sim;
    ASSERT_TRUE(sim.Avvia());
    EventRecorder rec;
    auto dec = SoloRicerca(rec);
    EXPECT_EQ(TThSerAMBrc3::IndirizzoBroadcast().toString(), QStringLiteral("255.255.255.255"));
    dec->CercaDecoder();
    // No test clock here, so the three seconds pass in real time; the 8 s limit leaves room for
    // them.
    ASSERT_TRUE(rec.WaitCount(kDecLista, 1, 8000));
    const QStringList righe = rec.Last(kDecLista).lista;
    // A broadcast may also come back over loopback: each line at least once, no other line.
    EXPECT_EQ(QSet<QString>(righe.begin(), righe.end()), QSet<QString>(kRighe.begin(), kRighe.end()));

    dec->CambiaIndirizzo({0x56, 0x34, 0x12}, {10, 1, 168, 192}, {0, 255, 255, 255});
    ASSERT_TRUE(waitFor([&]() { return sim.Riavvii() >= 1; }));
    EXPECT_EQ(sim.Ip().toString(), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(sim.Maschera().toString(), QStringLiteral("255.255.255.0"));
    QByteArrayList hex;
    for (const QByteArray &d : sim.Datagrammi()) hex << d.toHex();
    // Field 2 is the address, 3 the mask, and 0x81 holds the MAC bytes that name the decoder
    // meant; the shorter record below carries 0x81 alone. The list is only searched, since
    // broadcasts can arrive twice.
    EXPECT_TRUE(hex.contains("8e02000019fc0000160002040a01a8c0030400ffffff0404000000000504000000008104563412008f"));
    EXPECT_TRUE(hex.contains("8e020000a1c1000000008104563412008f"));

    // A change for another decoder leaves this one alone.
    const int riavvii = sim.Riavvii();
    dec->CambiaIndirizzo({0x01, 0x02, 0x03}, {20, 1, 168, 192}, {0, 255, 255, 255});
    const int visti = static_cast<int>(sim.Datagrammi().size());
    ASSERT_TRUE(waitFor([&]() { return sim.Datagrammi().size() >= visti + 2; }));
    EXPECT_EQ(sim.Ip().toString(), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(sim.Riavvii(), riavvii);

    rec.Clear();
    dec->CercaDecoder();
    ASSERT_TRUE(rec.WaitCount(kDecLista, 1, 8000));
    EXPECT_TRUE(rec.Last(kDecLista).lista.contains(
        QStringLiteral("MAC: 00-04-B7-12-34-56; Active IP: 192.168.1.10; Active Subnet: 255.255.255.0; Obtained: Static")));
}

TEST(SimAmbToolNetns, RaceOfficeSimulatorFeedsTheDriver) {
    const QString programma = binPath(QStringLiteral("sim_amb"));
    if (!QFileInfo::exists(programma)) GTEST_SKIP() << "sim_amb not built";
    const QString script = tempDir() + QStringLiteral("/giri.txt");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# test laps\n200 pass 1234567 90 14\n400 status 22\n");
    f.close();
    QProcess sim;
    sim.start(programma, {QStringLiteral("--script"), script, QStringLiteral("--repeat"), QStringLiteral("--status-ms"),
                          QStringLiteral("0")});
    // The first output is taken as the sign that the tool is running, so that the driver does not
    // try too early.
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    EventRecorder rec;
    auto dec = Rete(rec);
    EXPECT_TRUE(dec->Attivo());
    EXPECT_EQ(dec->NomeDecoder(), QStringLiteral("0x1a2b \"RC4 Sim\" \"4.5\" 15/03/2021"));
    dec->AvviaGara();
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1, 6000));
    const TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
    EXPECT_EQ(p.numero, 1234567);
    EXPECT_EQ(p.forza, 90);
    EXPECT_EQ(p.hits, 14);
    EXPECT_EQ(p.ore, 0);
    EXPECT_LE(p.secondi, 3);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1, 6000));
    EXPECT_EQ(rec.Last(kDecStato).dati.rumore, 22);
    // The driver goes first; with the tool killed under it, it would see a dropped connection and
    // start to reconnect.
    dec.reset();
    sim.kill();
    sim.waitForFinished(3000);
}

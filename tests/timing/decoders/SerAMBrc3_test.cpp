// The binary record driver on its serial form, against a decoder played on a pseudo-terminal.
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/families/RecordP3.h"
#include "timing/decoders/families/SerAMBrc3.h"

#include <QBuffer>
#include <QMutex>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;
using p3::ByteLE;
using p3::Campo;

namespace {

constexpr int kPorta = 21;
constexpr uint64_t kOrologio = 7200000000ull;  // decoder clock answered to the time request

// Plays the decoder on the master end of a pseudo-terminal: answers the time, identification
// and settings requests, and a recovery request with the records it was given.
class DecoderPty {
public:
    // The thread starts in the constructor body, when all members exist. It could not start in the
    // initialisers: thread_ is declared before stop_, the locks and the lists that Ciclo uses.
    explicit DecoderPty(PtyPair &pty) : pty_(pty) {
        thread_ = std::thread([this]() { Ciclo(); });
    }
    // Ciclo looks at stop_ at least every 10 ms when idle, so the join is short. It must come
    // before the members and the terminal go away.
    ~DecoderPty() {
        stop_ = true;
        thread_.join();
    }

    // Flipped by the test while the decoder thread reads them, hence atomic. A switch at false
    // leaves the request recorded but unanswered, which is how the tests play a mute or late
    // decoder.
    std::atomic<bool> tempo{true}, identificazione{true}, impostazioni{true};
    std::atomic<uint64_t> orologio{kOrologio};

    void Scrivi(const QByteArray &b) {
        QMutexLocker l(&scrittura_);
        pty_.Write(b);
    }
    QList<QByteArray> Richieste() {
        QMutexLocker l(&lock_);
        return richieste_;
    }
    QList<uint16_t> Tipi() {
        QList<uint16_t> t;
        for (const QByteArray &f : Richieste()) {
            p3::Record r;
            if (p3::Decodifica(f, r) == p3::Esito::Ok) t << r.tipo;
        }
        return t;
    }
    // These frames are sent whole for each recovery request, whatever range it asks for, and stay
    // until replaced. So it is the driver that has to filter them.
    void SuRecupero(const QList<QByteArray> &frames) {
        QMutexLocker l(&lock_);
        recupero_ = frames;
    }

private:
    // Reads the driver's bytes and hands on complete frames. The separator lives outside the loop
    // because a frame may be split over two reads and its first part must be kept.
    void Ciclo() {
        p3::Separatore sep;
        while (!stop_) {
            pollfd p{pty_.master(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
            if (n <= 0) continue;
            sep.Aggiungi(buf, n, [this](const QByteArray &f) { Richiesta(f); });
        }
    }
    // The request is recorded before it is answered. A driver that has its answer therefore finds
    // the request already in the list, and the tests can count requests straight after the
    // constructor.
    void Richiesta(const QByteArray &f) {
        QList<QByteArray> recupero;
        {
            QMutexLocker l(&lock_);
            richieste_ << f;
            recupero = recupero_;
        }
        p3::Record r;
        if (p3::Decodifica(f, r) != p3::Esito::Ok) return;
        if (r.tipo == p3::kTempo && tempo)
            Scrivi(p3::Incornicia(p3::Corpo(p3::kTempo, {{1, ByteLE(orologio.load(), 8)}})));
        // Field 4 is in Unix seconds, the last second of 1 January 2010 UTC. The expected date
        // 01/01/2010 thus also fails if the driver reads it in a zone ahead of UTC.
        if (r.tipo == p3::kIdentificazione && identificazione)
            Scrivi(p3::Incornicia(p3::Corpo(p3::kIdentificazione, {{1, ByteLE(0xBEEF, 4)},
                                                                   {2, "RC3 decoder"},
                                                                   {3, "3.1"},
                                                                   {4, ByteLE(1262304000 + 86399, 4)}})));
        if (r.tipo == p3::kImpostazioni && impostazioni)
            Scrivi(p3::Incornicia(
                p3::Corpo(p3::kImpostazioni, {{1, "Finish line"}, {2, ByteLE(0x2A, 2)}, {4, ByteLE(9, 1)}})));
        if (r.tipo == p3::kRecupero)
            for (const QByteArray &x : recupero) Scrivi(x);
    }

    PtyPair &pty_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // lock_ guards the two lists, while scrittura_ keeps frames written by the test and by the
    // decoder thread from mixing. They are never held together, so their order does not matter.
    QMutex lock_, scrittura_;
    QList<QByteArray> richieste_, recupero_;
};

// Builds a framed passing from a default set of fields: 5 is the strength 77, 6 the hits 31, 8 the
// flags. Each entry of altri replaces the default with the same code or is added at the end.
// campi4 writes four-byte field lengths and must also be told to Incornicia, or frame and body
// would disagree.
QByteArray Passaggio(uint32_t numero, uint32_t transponder, uint64_t tempo, QList<Campo> altri = {},
                     bool campi4 = false) {
    QList<Campo> c{{1, ByteLE(numero, 4)}, {3, ByteLE(transponder, 4)}, {4, ByteLE(tempo, 8)},
                   {5, ByteLE(77, 2)},     {6, ByteLE(31, 2)},          {8, ByteLE(0, 2)}};
    for (const Campo &a : altri) {
        bool sostituito = false;
        for (Campo &x : c)
            if (x.codice == a.codice) {
                x = a;
                sostituito = true;
            }
        if (!sostituito) c << a;
    }
    return p3::Incornicia(p3::Corpo(p3::kPassaggio, c, campi4), campi4 ? 1 : 0);
}

// Ties the terminal, the played decoder and the driver together. Apri is not part of SetUp, so a
// test can first silence the decoder or install its clock; after Apri the opening answers are in
// or have timed out.
class SerAMBrc3Test : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        ASSERT_TRUE(pty.ok());
        pty.MapTo(kPorta);
        decoder = std::make_unique<DecoderPty>(pty);
    }
    void TearDown() override {
        // The driver closes first while the decoder thread is still there, then the thread is
        // joined while the terminal it reads still exists.
        front.reset();
        decoder.reset();
    }
    void Apri() {
        front = std::make_unique<TDecoder>(&rec, QString::number(kPorta), kPorta, 4, 1, QString(), QString(),
                                           QString());
        drv = dynamic_cast<TThSerAMBrc3 *>(front->driver);
        ASSERT_NE(drv, nullptr);
    }

    PtyPair pty;
    EventRecorder rec;
    std::unique_ptr<DecoderPty> decoder;
    std::unique_ptr<TDecoder> front;
    TThSerAMBrc3 *drv = nullptr;
};

}  // namespace

TEST_F(SerAMBrc3Test, OpeningAsksTimeIdentificationAndSettingsInOrder) {
    Apri();
    EXPECT_FALSE(drv->Rete());
    EXPECT_TRUE(front->Attivo());
    EXPECT_EQ(front->DescrizionePorta(), QStringLiteral("Com. %1").arg(kPorta));
    const QList<QByteArray> r = decoder->Richieste();
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].toHex(), QByteArray("8e020000643400002400040001008f"));
    EXPECT_EQ(r[1].toHex(), QByteArray("8e020000a12e0000030001000200030004008f"));
    EXPECT_EQ(r[2].toHex(), QByteArray("8e020000570600004a0001000200040007008f"));
    EXPECT_EQ(front->NomeDecoder(), QStringLiteral("0xbeef \"RC3 decoder\" \"3.1\" 01/01/2010"));
    EXPECT_EQ(front->InfoDecoder(), QStringLiteral("0x2a \"Finish line\" 9"));
    EXPECT_EQ(drv->Riferimento(), static_cast<int64_t>(kOrologio));
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(drv->Dcb().baudRate, 9600);
    EXPECT_EQ(drv->Dcb().bitStop, QSerialPort::OneStop);
    EXPECT_EQ(pty.BaudRate(), 9600);
}

TEST_F(SerAMBrc3Test, PassingsAreMeasuredAgainstTheReference) {
    Apri();
    // Changed after the opening, so the value returned by AvviaGara must come from a new time
    // request and not from the one at opening.
    decoder->orologio = 1000000000;
    const int64_t rif = front->AvviaGara();
    ASSERT_EQ(rif, 1000000000);
    EXPECT_TRUE(drv->inGara.load());

    // Some rows worked out: 83456789 microseconds are 1 min 23 s 456 ms; 90061007000 are 25 h 1
    // min 1 s 7 ms, so hours do not wrap at 24. Voltage 37 is in tenths, 3.7, and temperature 125
    // comes out as 25. Digits after the dash in field 10 replace the transponder of field 3, while
    // KVX1234, without the dash, leaves the 3. Transponder 0x8E8F8D is made of the bytes that the
    // frame must escape.
    struct Caso {
        const char *nome;
        QByteArray frame;
        int numero, ore, minuti, secondi, ms, nPassaggio, forza, hits, flags;
        bool bitStato;
        float tensione, temperatura;
        int extra;
    } casi[] = {
        {"plain", Passaggio(5, 1234567, rif + 83456789), 1234567, 0, 1, 23, 456, 5, 77, 31, 0, false, -1, -1, 0},
        {"truncated toward zero", Passaggio(6, 42, rif + 1999), 42, 0, 0, 0, 1, 6, 77, 31, 0, false, -1, -1, 0},
        {"long race", Passaggio(7, 42, rif + 90061007000ull), 42, 25, 1, 1, 7, 7, 77, 31, 0, false, -1, -1, 0},
        {"flags", Passaggio(8, 9, rif + 2000000, {{8, ByteLE(0x0103, 2)}}), 9, 0, 0, 2, 0, 8, 77, 31, 0x103, true,
         -1, -1, 0},
        {"voltage, temperature, extra",
         Passaggio(9, 9, rif + 3000000, {{48, ByteLE(37, 1)}, {49, ByteLE(125, 1)}, {64, ByteLE(4711, 4)}}), 9, 0,
         0, 3, 0, 9, 77, 31, 0, false, 3.7f, 25, 4711},
        {"code text", Passaggio(10, 3, rif + 4000000, {{10, "KV-7654321"}}), 7654321, 0, 0, 4, 0, 10, 77, 31, 0,
         false, -1, -1, 0},
        {"code text with blanks", Passaggio(11, 3, rif + 4000000, {{10, "KV- 12 "}}), 12, 0, 0, 4, 0, 11, 77, 31,
         0, false, -1, -1, 0},
        {"code text padded with zero bytes", Passaggio(16, 3, rif + 4000000, {{10, QByteArray("KV-4321\0\0", 9)}}),
         4321, 0, 0, 4, 0, 16, 77, 31, 0, false, -1, -1, 0},
        {"code text with control bytes", Passaggio(17, 3, rif + 4000000, {{10, QByteArray("KV-\t55\x01", 7)}}), 55,
         0, 0, 4, 0, 17, 77, 31, 0, false, -1, -1, 0},
        {"code text not a number", Passaggio(12, 3, rif + 4000000, {{10, "KV-ABCDE"}}), 11, 0, 0, 4, 0, 12, 77, 31,
         0, false, -1, -1, 0},
        {"third character not a dash", Passaggio(13, 3, rif + 4000000, {{10, "KVX1234"}}), 3, 0, 0, 4, 0, 13, 77,
         31, 0, false, -1, -1, 0},
        {"four-byte lengths", Passaggio(14, 555, rif + 5000000, {}, true), 555, 0, 0, 5, 0, 14, 77, 31, 0, false,
         -1, -1, 0},
        {"escaped bytes", Passaggio(15, 0x8E8F8D, rif + 0x8D8E8F), 0x8E8F8D, 0, 0, 9, 277, 15, 77, 31, 0, false, -1,
         -1, 0},
    };
    int n = 0;
    for (const Caso &c : casi) {
        decoder->Scrivi(c.frame);
        ASSERT_TRUE(rec.WaitCount(kDecPassaggio, ++n)) << c.nome;
        const TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
        EXPECT_EQ(p.modo, 1) << c.nome;
        EXPECT_EQ(p.numero, c.numero) << c.nome;
        EXPECT_EQ(p.ore, c.ore) << c.nome;
        EXPECT_EQ(p.minuti, c.minuti) << c.nome;
        EXPECT_EQ(p.secondi, c.secondi) << c.nome;
        EXPECT_EQ(p.millesimi, c.ms) << c.nome;
        EXPECT_EQ(p.nPassaggio, c.nPassaggio) << c.nome;
        EXPECT_EQ(p.forza, c.forza) << c.nome;
        EXPECT_EQ(p.hits, c.hits) << c.nome;
        EXPECT_EQ(p.flags, c.flags) << c.nome;
        EXPECT_EQ(p.bitStato, c.bitStato) << c.nome;
        EXPECT_FLOAT_EQ(p.tensioneTransp, c.tensione) << c.nome;
        EXPECT_FLOAT_EQ(p.temperaturaTransp, c.temperatura) << c.nome;
        EXPECT_EQ(p.extra, c.extra) << c.nome;
        EXPECT_FALSE(p.fineRecupero) << c.nome;
    }

    // Before the reference, or exactly at it: dropped. The next one is read.
    decoder->Scrivi(Passaggio(20, 1, rif - 5000000));
    // 999 microseconds round down to 0 ms, which counts as being at the reference; 1999 in the
    // table above gives 1 ms and is kept.
    decoder->Scrivi(Passaggio(21, 1, rif + 999));
    decoder->Scrivi(Passaggio(22, 1, rif + 6000000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, n + 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.nPassaggio, 22);

    front->FermaGara();
    decoder->Scrivi(Passaggio(23, 1, rif + 7000000));
    // Records are read in order, so once the status has arrived the passing sent before it has
    // been handled too. An unchanged count then proves it was dropped.
    decoder->Scrivi(p3::Incornicia(p3::Corpo(p3::kStato, {{1, ByteLE(3, 1)}})));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    EXPECT_EQ(rec.Count(kDecPassaggio), n + 1);
}

TEST_F(SerAMBrc3Test, CorruptRecordsAndGarbageDropOnlyThemselves) {
    Apri();
    const int64_t rif = front->AvviaGara();
    QByteArray cattivo = Passaggio(1, 100, rif + 1000000);
    cattivo[12] = static_cast<char>(cattivo[12] ^ 0x40);
    QByteArray tagliato = Passaggio(2, 200, rif + 2000000);
    // Without its final mark this record runs into the bytes after it; the next start mark must
    // open a new frame.
    tagliato.chop(1);
    // The body 0100010aff is well framed but false inside: field 1 claims ten bytes and only one
    // is there. Just before passing 3 stands an escape byte, which must not swallow the start mark
    // behind it.
    decoder->Scrivi(QByteArray("noise\x01\x8f", 7) + cattivo + tagliato + QByteArray("\x00\x8d", 2) +
                    Passaggio(3, 300, rif + 3000000) + p3::Incornicia(QByteArray::fromHex("0100010aff")) +
                    Passaggio(4, 400, rif + 4000000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    const QList<Evento> e = rec.Events(kDecPassaggio);
    EXPECT_EQ(e[0].dati.numero, 300);
    EXPECT_EQ(e[1].dati.numero, 400);
    EXPECT_EQ(drv->UltimoErrore(), -5);
}

// Times with the top bit set: valid records whose time the race arithmetic cannot hold.
TEST_F(SerAMBrc3Test, TimesOutOfRangeDropOnlyTheirPassing) {
    Apri();
    const int64_t rif = front->AvviaGara();
    ASSERT_EQ(rif, static_cast<int64_t>(kOrologio));
    // The first two do not fit a signed 64-bit number. The third does, but lies more than 2.5
    // billion hours after the start, beyond a 32-bit count of hours. The good passing goes last,
    // so when it arrives the others have been handled.
    decoder->Scrivi(Passaggio(1, 100, 0x8000000000000000ull) + Passaggio(2, 200, 0xFFFFFFFFFFFFFFFFull) +
                    Passaggio(3, 300, 0x7FFFFFFFFFFFFFFFull) + Passaggio(4, 400, rif + 2500000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    const QList<Evento> e = rec.Events(kDecPassaggio);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].dati.numero, 400);
    EXPECT_EQ(e[0].dati.secondi, 2);
    EXPECT_EQ(e[0].dati.millesimi, 500);
    EXPECT_EQ(drv->UltimoErrore(), -5);
}

// A late time answer with the top bit set cannot be moved back to the race start; the
// passings measured against it are dropped without harm.
TEST_F(SerAMBrc3Test, LateTimeAnswerOutOfRangeDoesNotOverflow) {
    ScopedTestClock tc(500000);
    Apri();
    decoder->tempo = false;
    EXPECT_EQ(front->AvviaGara(), 0);
    decoder->Scrivi(Passaggio(1, 111, 5250000));
    // Set before tempo is turned on, so no answer can leave with the old clock. As a signed number
    // it is the lowest there is, and moving it back by the 3 s of race time would overflow.
    decoder->orologio = 0x8000000000000000ull;
    decoder->tempo = true;
    tc.clock.Advance(3000);
    ASSERT_TRUE(waitFor([&]() { return drv->Riferimento() == std::numeric_limits<int64_t>::min(); }));
    // 222 is 4 s after that reference. 333 and the held 111 have small positive times, whose
    // distance from the lowest 64-bit number does not fit, so they are dropped.
    decoder->Scrivi(Passaggio(2, 222, 0x8000000000000000ull + 4000000) + Passaggio(3, 333, 6000000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 222);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 4);
}

TEST_F(SerAMBrc3Test, StatusRecord) {
    Apri();
    // Field 1 is the noise, 6 the GPS state, 7 the temperature, 10 the satellites and 12 the
    // voltage in tenths, so 126 is 12.6.
    decoder->Scrivi(p3::Incornicia(p3::Corpo(
        p3::kStato, {{1, ByteLE(42, 1)}, {6, ByteLE(3, 1)}, {7, ByteLE(31, 1)}, {10, ByteLE(9, 1)}, {12, ByteLE(126, 2)}})));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    TDatiPassaggio s = rec.Last(kDecStato).dati;
    EXPECT_EQ(s.modo, 1);
    EXPECT_TRUE(s.decoderVivo);
    EXPECT_EQ(s.rumore, 42);
    EXPECT_TRUE(s.gps);
    EXPECT_FLOAT_EQ(s.temperaturaDecoder, 31);
    EXPECT_EQ(s.satelliti, 9);
    EXPECT_FLOAT_EQ(s.tensioneDecoder, 12.6f);

    // Only the noise this time: the absent values must fall back to -1 or false and not keep those
    // of the status before.
    decoder->Scrivi(p3::Incornicia(p3::Corpo(p3::kStato, {{1, ByteLE(5, 1)}})));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 2));
    s = rec.Last(kDecStato).dati;
    EXPECT_EQ(s.rumore, 5);
    EXPECT_FALSE(s.gps);
    EXPECT_FLOAT_EQ(s.temperaturaDecoder, -1);
    EXPECT_FLOAT_EQ(s.tensioneDecoder, -1);
    EXPECT_EQ(s.satelliti, -1);
    EXPECT_EQ(decoder->Richieste().size(), 3);  // answered decoder: nothing asked again
}

TEST_F(SerAMBrc3Test, StatusOfADecoderThatNeverAnsweredAsksAgain) {
    decoder->tempo = false;
    decoder->identificazione = false;
    decoder->impostazioni = false;
    Apri();  // waits out its three time-outs
    EXPECT_FALSE(front->Attivo());
    // Only the time is answered from here on. That is enough to make the decoder active, and the
    // identification and settings requests are still sent again.
    decoder->tempo = true;
    decoder->Scrivi(p3::Incornicia(p3::Corpo(p3::kStato, {{1, ByteLE(5, 1)}})));
    ASSERT_TRUE(waitFor([&]() { return front->Attivo(); }));
    ASSERT_TRUE(waitFor([&]() { return decoder->Richieste().size() >= 6; }));
    EXPECT_EQ(decoder->Tipi(), (QList<uint16_t>{36, 3, 74, 36, 3, 74}));
}

TEST_F(SerAMBrc3Test, WatchdogReportsASilentDecoderOnce) {
    ScopedTestClock tc;
    Apri();
    tc.clock.Advance(7000);
    EXPECT_FALSE(rec.WaitCount(kDecStato, 1, 200));
    tc.clock.Advance(1);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    const TDatiPassaggio s = rec.Last(kDecStato).dati;
    EXPECT_FALSE(s.decoderVivo);
    EXPECT_EQ(s.rumore, -1);
    EXPECT_EQ(s.satelliti, -1);
    EXPECT_FLOAT_EQ(s.tensioneDecoder, -1);
    EXPECT_FLOAT_EQ(s.temperaturaDecoder, -1);
    EXPECT_FALSE(s.gps);
    EXPECT_FALSE(drv->vivo.load());
    tc.clock.Advance(20000);
    EXPECT_FALSE(rec.WaitCount(kDecStato, 2, 200));
    // A record brings it back.
    decoder->Scrivi(p3::Incornicia(p3::Corpo(p3::kStato, {{1, ByteLE(8, 1)}})));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 2));
    EXPECT_TRUE(rec.Last(kDecStato).dati.decoderVivo);
}

TEST_F(SerAMBrc3Test, PassingsWaitForALateReference) {
    ScopedTestClock tc(500000);
    Apri();
    decoder->tempo = false;
    EXPECT_EQ(front->AvviaGara(), 0);  // no answer within its wait
    const uint64_t inizio = 3000000000ull;  // the decoder's clock at the race start
    decoder->Scrivi(Passaggio(1, 111, inizio + 5250000));
    decoder->Scrivi(Passaggio(2, 222, inizio + 7500000));
    EXPECT_FALSE(rec.WaitCount(kDecPassaggio, 1, 300));  // held, not measured against 0
    EXPECT_EQ(front->RiferimentoGara(), 0);

    // Three seconds into the race the decoder answers again.
    decoder->orologio = inizio + 3000000;
    decoder->tempo = true;
    // The race is now 3 s old and the clock answered is inizio + 3 s, so the reference is moved
    // back to inizio. The held passings are then measured: 5250000 gives 5 s 250 ms.
    tc.clock.Advance(3000);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    const QList<Evento> e = rec.Events(kDecPassaggio);
    EXPECT_EQ(e[0].dati.numero, 111);
    EXPECT_EQ(e[0].dati.secondi, 5);
    EXPECT_EQ(e[0].dati.millesimi, 250);
    EXPECT_EQ(e[1].dati.numero, 222);
    EXPECT_EQ(e[1].dati.secondi, 7);
    EXPECT_EQ(e[1].dati.millesimi, 500);
    EXPECT_EQ(drv->Riferimento(), static_cast<int64_t>(inizio));
    EXPECT_EQ(front->RiferimentoGara(), static_cast<int64_t>(inizio));
    decoder->Scrivi(Passaggio(3, 333, inizio + 9000000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 3));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 9);
}

// A slow link: the start's request and the repeated one are both answered late. The race
// keeps the reference of the first answer; the second must not move the laps that follow.
TEST_F(SerAMBrc3Test, ASecondLateAnswerKeepsTheRaceReference) {
    ScopedTestClock tc(500000);
    Apri();
    decoder->tempo = false;
    EXPECT_EQ(front->AvviaGara(), 0);
    const uint64_t inizio = 3000000000ull;
    decoder->Scrivi(Passaggio(1, 111, inizio + 5250000));
    tc.clock.Advance(1000);  // asked again, still without an answer
    // Three time requests: at opening, at the race start and the repeated one. Waiting for them
    // makes both answers below belong to a request already sent.
    ASSERT_TRUE(waitFor([&]() { return decoder->Tipi().count(p3::kTempo) == 3; }));
    auto tempo = [](uint64_t v) { return p3::Incornicia(p3::Corpo(p3::kTempo, {{1, ByteLE(v, 8)}})); };
    decoder->Scrivi(tempo(inizio + 1200000));  // the start's request
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    const int64_t riferimento = drv->Riferimento();
    // 50 ms later than the first answer. Were the reference to follow it, the lap below would come
    // out at 24700 ms instead of 24750.
    decoder->Scrivi(tempo(inizio + 1250000));  // the repeated request
    decoder->Scrivi(Passaggio(2, 111, inizio + 30000000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    EXPECT_EQ(drv->Riferimento(), riferimento);
    auto ms = [](const TDatiPassaggio &d) {
        return ((d.ore * 60 + d.minuti) * 60 + d.secondi) * 1000 + d.millesimi;
    };
    const QList<Evento> e = rec.Events(kDecPassaggio);
    EXPECT_EQ(ms(e[1].dati) - ms(e[0].dati), 24750);  // the lap as the decoder measured it
}

// An answer that arrives while the passings of a recovery come in leaves them measured
// against the reference the recovery was given.
TEST_F(SerAMBrc3Test, TimeAnswerDuringARecoveryKeepsItsReference) {
    Apri();
    const uint64_t inizio = 4000000000ull;
    // No frames were given to SuRecupero, so the recovery gets no end record and stays open while
    // the rest of the test runs.
    front->RecuperaPassaggi(1, 0, false, static_cast<int64_t>(inizio), nullptr);
    ASSERT_TRUE(waitFor([&]() { return decoder->Tipi().contains(p3::kRecupero); }));
    // 90 s after the reference in use: if it were taken over, the passing at 61.5 s would lie
    // before it and be dropped.
    decoder->Scrivi(p3::Incornicia(p3::Corpo(p3::kTempo, {{1, ByteLE(inizio + 90000000, 8)}})));
    decoder->Scrivi(Passaggio(5, 111, inizio + 61500000));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    const TDatiPassaggio d = rec.Last(kDecPassaggio).dati;
    EXPECT_EQ(d.minuti, 1);
    EXPECT_EQ(d.secondi, 1);
    EXPECT_EQ(d.millesimi, 500);
    EXPECT_EQ(drv->Riferimento(), static_cast<int64_t>(inizio));
}

TEST_F(SerAMBrc3Test, RecoveryFromTheDecoderWithItsFilters) {
    Apri();
    const int64_t rif = 4000000000;
    QList<QByteArray> memoria;
    // Passing n lies n seconds after the reference, so 120 is 2 min 0 s and 123 is 2 min 3 s. The
    // record added after the loop closes the recovery.
    for (uint32_t n = 118; n <= 126; ++n) memoria << Passaggio(n, 1000 + n, static_cast<uint64_t>(rif) + n * 1000000ull);
    memoria << p3::Incornicia(p3::Corpo(p3::kRecupero, {{2, ByteLE(126, 4)}}));
    decoder->SuRecupero(memoria);

    front->RecuperaPassaggi(120, 123, true, rif, nullptr);
    ASSERT_TRUE(waitFor([&]() { return rec.Events(kDecPassaggio).size() >= 5; }));
    QList<Evento> e = rec.Events(kDecPassaggio);
    ASSERT_EQ(e.size(), 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].dati.nPassaggio, 120 + i);
        EXPECT_EQ(e[i].dati.numero, 1120 + i);
        EXPECT_EQ(e[i].dati.minuti, 2);
        EXPECT_EQ(e[i].dati.secondi, i);
    }
    EXPECT_TRUE(e[4].dati.fineRecupero);
    // The end mark carries the last number the decoder holds, not the 123 asked for.
    EXPECT_EQ(e[4].dati.nPassaggio, 126);
    EXPECT_EQ(e[4].dati.numero, 0);
    EXPECT_EQ(e[4].dati.hits, -1);
    EXPECT_EQ(e[4].dati.forza, -1);
    EXPECT_FALSE(drv->Recuperando());
    // Fields 1 and 2 are the first and last number, 0x78 = 120 and 0x7b = 123. In the open
    // recovery below field 2 is left out.
    EXPECT_EQ(decoder->Richieste().last().toHex(), QByteArray("8e0200002ddc0000040001047800000002047b0000008f"));

    rec.Clear();
    front->RecuperaPassaggi(120, 0, false, rif, nullptr);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 8));
    e = rec.Events(kDecPassaggio);
    EXPECT_EQ(e.first().dati.nPassaggio, 120);
    EXPECT_EQ(e[6].dati.nPassaggio, 126);
    EXPECT_TRUE(e[7].dati.fineRecupero);
    EXPECT_EQ(decoder->Richieste().last().toHex(), QByteArray("8e0200005244000004000104780000008f"));
}

TEST_F(SerAMBrc3Test, RecoveryFromARecordedFile) {
    Apri();
    const int64_t rif = 100000000;
    QByteArray file;
    for (uint32_t n = 119; n <= 121; ++n) file += Passaggio(n, 7, static_cast<uint64_t>(rif) + n * 1000000ull);
    // Junk in front, then a start mark with 3000 bytes that are no record before the end mark.
    // Passing 122 comes after it to show that reading goes on.
    file = QByteArray("\x00\x01junk", 6) + file + QByteArray("\x8e") + QByteArray(3000, 'z') + QByteArray("\x8f");
    file += Passaggio(122, 8, static_cast<uint64_t>(rif) + 122000000ull);
    QBuffer buffer(&file);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(file.size());  // read from its start whatever the position

    front->RecuperaPassaggi(120, 0, false, rif, &buffer);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 3));
    const QList<Evento> e = rec.Events(kDecPassaggio);
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].dati.nPassaggio, 120);
    EXPECT_EQ(e[1].dati.nPassaggio, 121);
    EXPECT_EQ(e[2].dati.nPassaggio, 122);
    EXPECT_EQ(e[2].dati.minuti, 2);
    EXPECT_EQ(e[2].dati.secondi, 2);
    EXPECT_TRUE(drv->Recuperando());  // a file has no end-of-recovery record
    EXPECT_EQ(decoder->Richieste().size(), 3);  // nothing was asked of the decoder

    // A race start ends the recovery.
    front->AvviaGara();
    EXPECT_FALSE(drv->Recuperando());
}

TEST_F(SerAMBrc3Test, RawDumpOnRequest) {
    Apri();
    front->ImpostaDebug(true);
    const QByteArray f = p3::Incornicia(p3::Corpo(p3::kStato, {{1, ByteLE(0x8E, 1)}, {12, ByteLE(120, 2)}}));
    decoder->Scrivi(f);
    ASSERT_TRUE(rec.WaitCount(kDecDebug, 1));
    const TDatiDecoderDBG d = rec.Last(kDecDebug).debug;
    EXPECT_EQ(d.modo, 1);
    EXPECT_EQ(d.tipoRecord, 2);
    QByteArray grezzo;
    ASSERT_TRUE(p3::Ripristina(f, grezzo));
    // Bytes 4 and 5 hold the checksum, which the dump shows as zero; the rest is the frame with
    // its escapes undone.
    grezzo[4] = grezzo[5] = 0;
    EXPECT_EQ(d.lunghezza, grezzo.size());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(d.dati.data()), d.lunghezza), grezzo);
    // The length 28 is given because the text holds a zero byte, where a plain literal would end.
    // 120 takes two bytes in the record: x, which is 0x78, and the zero.
    EXPECT_EQ(d.testo, QByteArray("<1 = 142,\"\x8e\"><12 = 120,\"x\x00\">", 28));
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
}

TEST_F(SerAMBrc3Test, CommandsAreFramedRecordBodies) {
    Apri();
    // The caller gives only type and fields; header, checksum and marks are added by the driver.
    // This body makes the same time request as the opening.
    front->InviaComando(QByteArray::fromHex("240004000100"));
    ASSERT_TRUE(waitFor([&]() { return decoder->Richieste().size() == 4; }));
    EXPECT_EQ(decoder->Richieste().last().toHex(), QByteArray("8e020000643400002400040001008f"));
}

TEST(SerAMBrc3PortaTest, MissingPortReportsAndNeverAnswers) {
    messages().clear();
    MappaPorta(kPorta, QStringLiteral("/dev/corvane-none"));
    EventRecorder rec;
    {
        TDecoder front(&rec, QString::number(kPorta), kPorta, 4, 1, QString(), QString(), QString());
        EXPECT_FALSE(front.Attivo());
        EXPECT_EQ(front.DescrizionePorta(), QString());
        EXPECT_EQ(front.AvviaGara(), 0);
        front.FermaGara();
    }
    // Takes the mapping away again, as the port number is shared with the other tests.
    MappaPorta(kPorta, QString());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Error opening COM (%1).\nInvalid Handle!").arg(kPorta));
    EXPECT_EQ(rec.Count(), 0);
}

// The vendor-library driver (type 6) through the simulated library plug-in and its simulated
// decoder on 127.0.0.1.
#include "platform/Registry.h"
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/families/SerX2.h"
#include "timing/decoders/families/SimulatoreX2.h"

#include <QFileInfo>
#include <QLibrary>
#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::test;

namespace {

// Passing and race-start times in these tests are offsets from this value in microseconds:
// 90500000 past it has to come out as 1 minute 30.500 seconds.
constexpr int64_t kOrologio = 1750000000000000;  // library clock at the log-in, us

QString Plugin() { return binPath(QStringLiteral("libx2sim.so")); }

// The calls the simulated library recorded, and the test's hooks into it.
class Registro {
public:
    // A symbol that is not found leaves its pointer null, so ok() has to be checked before another
    // method is called. The path is the one SetUp gives the driver, and a process maps one library
    // file once, so the log read here is the driver's own.
    Registro() : lib_(Plugin()) {
        lib_.load();
        leggi_ = reinterpret_cast<int (*)(char *, int)>(lib_.resolve("x2sim_registro"));
        azzera_ = reinterpret_cast<void (*)()>(lib_.resolve("x2sim_azzera"));
        fallisci_ = reinterpret_cast<void (*)(const char *)>(lib_.resolve("x2sim_fallisci"));
        vivi_ = reinterpret_cast<int (*)()>(lib_.resolve("x2sim_vivi"));
    }
    bool ok() const { return leggi_ && azzera_ && fallisci_ && vivi_; }
    // The first call, without a buffer, asks for the length; one byte more holds the closing zero.
    // The buffer size goes with the second call, because a driver thread may record more between
    // the two.
    QStringList Chiamate() const {
        QByteArray b(leggi_(nullptr, 0) + 1, '\0');
        leggi_(b.data(), static_cast<int>(b.size()));
        return QString::fromUtf8(b.constData()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void Azzera() { azzera_(); }
    // Names the library call that is to fail from now on; an empty text cancels it.
    void Fallisci(const char *c) { fallisci_(c); }
    // Handles the library has given out and not got back; 0 means the driver released what it
    // took.
    int Vivi() const { return vivi_(); }

private:
    QLibrary lib_;
    int (*leggi_)(char *, int) = nullptr;
    void (*azzera_)() = nullptr;
    void (*fallisci_)(const char *) = nullptr;
    int (*vivi_)() = nullptr;
};

class SerX2Test : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        if (!QFileInfo::exists(Plugin())) GTEST_SKIP() << "x2sim not built";
        // Has to be in place before the first driver is made, because the driver finds the
        // simulated library through this value.
        RegKey::Common().WriteString(QStringLiteral("libreriaX2"), Plugin());
        ASSERT_TRUE(reg.ok());
        // The library stays loaded from one test to the next, so its log and a failure set by an
        // earlier test have to be cleared here.
        reg.Azzera();
        reg.Fallisci("");
        sim.ImpostaOrologio(kOrologio, false);
        sim.Anello(1, "   ");      // blanks only: the race window's empty decoder name
        // A driver made with the name "Loop B" must still match this one, so the blanks around a
        // loop name may not count.
        sim.Anello(2, " Loop B ");
        sim.Anello(3, "Other");
        // Passings carry the id, 50 or 51, while events must show the number, 1234 or 777. The
        // last value, 4 or 0, decides whether bitStato is expected true or false.
        sim.Transponder(50, 1234, 4);
        sim.Transponder(51, 777, 0);
        ASSERT_TRUE(sim.Avvia());
    }
    void TearDown() override {
        // The drivers go first, while the simulated decoder and the recorder they use still exist.
        fronti.clear();
        RegKey::Common().DeleteValue(QStringLiteral("libreriaX2"));
    }
    // The fixture owns the decoder, so the pointer is good until its element leaves fronti. The
    // first one made becomes the master; later ones become its slaves and need a loop name to
    // receive passings of their own.
    TDecoder *Crea(EventRecorder &r, const QString &nome = QString(), const QString &password = "quvol") {
        fronti.push_back(std::make_unique<TDecoder>(&r, sim.Indirizzo(), 0, 6, 1, nome, QStringLiteral("user"), password));
        return fronti.back().get();
    }
    TThSerX2 *Drv(TDecoder *f) { return dynamic_cast<TThSerX2 *>(f->driver); }
    // Strength is in hundredths of a decibel: -6000 is -60 dB, which the driver must report as
    // 112.
    SimulatoreX2::Passaggio P(int64_t dopoUs, uint32_t loop, uint32_t tr, int16_t forza, uint16_t hits = 9) {
        return {kOrologio + dopoUs, loop, tr, forza, hits};
    }

    Registro reg;
    SimulatoreX2 sim;
    EventRecorder rec;
    std::vector<std::unique_ptr<TDecoder>> fronti;
};

}  // namespace

TEST_F(SerX2Test, MasterSetsUpTheLibraryInOrderAndLogsIn) {
    TDecoder *f = Crea(rec);
    ASSERT_TRUE(waitFor([&] { return f->Attivo(); }));
    EXPECT_FALSE(Drv(f)->Slave());
    EXPECT_EQ(Drv(f)->Voce(), 0);
    EXPECT_EQ(Drv(f)->Riferimento(), kOrologio);
    EXPECT_EQ(f->DescrizionePorta(), sim.Indirizzo());
    EXPECT_EQ(sim.Accessi(), QList<QByteArray>({"user:accepted"}));
    const QStringList c = reg.Chiamate();
    const QStringList attese{
        "mdp_sdk_alloc(\"C: Decoder\", 0)",
        "mta_handle_alloc(sdk, 0)",
        "mta_eventdata_handle_alloc_live_with_resend(mta, 0, 0, 0)",
        "mta_notify_passing(ev, cb)",
        "mta_notify_decoderstatus(ev, cb)",
        "mta_eventdata_subscribe(ev, 4, 0, 0)",
        "mta_eventdata_subscribe(ev, 2, 0, 0)",
        "mta_objectdata_subscribe(mta, 2)",
        "mta_objectdata_subscribe(mta, 6)",
        "mta_objectdata_subscribe(mta, 0)",
        "mta_connect(mta, \"" + sim.Indirizzo() + "\", \"user\", <5 characters>, 1)",
        "mdp_sdk_messagequeue_process(sdk, 1, 100000, 0)",
    };
    // Comparing just the first twelve calls fixes the order of the set-up and leaves out whatever
    // the running loop adds later.
    ASSERT_GE(c.size(), attese.size());
    EXPECT_EQ(c.mid(0, attese.size()), attese);
    EXPECT_TRUE(messages().shown.isEmpty());

    reg.Azzera();
    fronti.clear();
    // Handles go back in the reverse order of their making: event data, then mta, then sdk, with
    // the connection closed before them.
    EXPECT_EQ(reg.Chiamate(), QStringList({"mta_disconnect(mta)", "mta_eventdata_handle_dealloc(mta, ev)",
                                           "mta_handle_dealloc(sdk, mta)", "mdp_sdk_dealloc(sdk)"}));
    EXPECT_EQ(reg.Vivi(), 0);
    EXPECT_FALSE(TThSerX2::MasterPresente());
}

TEST_F(SerX2Test, PassingsAndStatusThroughTheCallbacks) {
    TDecoder *f = Crea(rec);
    ASSERT_TRUE(waitFor([&] { return f->Attivo(); }));
    // Three of the six may come through. Loop 9 and transponder 99 are not defined in SetUp, and
    // loop 3 is named "Other" while this driver listens to the blank name of loop 1.
    sim.Passaggi(1, {P(90500000, 1, 50, -6000, 12), P(1000, 1, 51, -5000), P(2000, 1, 51, -10000),
                     P(3000, 9, 50, 0), P(4000, 1, 99, 0), P(5000, 3, 50, 0)});
    sim.Passaggi(2, {P(6000, 1, 50, 0)});  // another kind: ignored
    sim.Stato(4, 1, {-60}, 30, 121);        // kind 4: ignored
    sim.Stato(1, 1, {-60, -40}, -3, 121);
    sim.Stato(1, 1, {}, 20, 100);
    // Sent last, the second status works as a barrier: once it is here, the passings sent before
    // it have been handled and can be counted.
    ASSERT_TRUE(rec.WaitCount(kDecStato, 2));
    const QList<Evento> p = rec.Events(kDecPassaggio);
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0].dati.numero, 1234);
    EXPECT_EQ(p[0].dati.ore, 0);
    EXPECT_EQ(p[0].dati.minuti, 1);
    EXPECT_EQ(p[0].dati.secondi, 30);
    EXPECT_EQ(p[0].dati.millesimi, 500);
    EXPECT_EQ(p[0].dati.forza, 112);
    EXPECT_EQ(p[0].dati.hits, 12);
    EXPECT_TRUE(p[0].dati.bitStato);
    EXPECT_EQ(p[0].dati.nPassaggio, -1);
    EXPECT_EQ(p[0].dati.modo, 1);
    EXPECT_EQ(p[1].dati.numero, 777);
    EXPECT_EQ(p[1].dati.forza, 141);
    EXPECT_EQ(p[1].dati.millesimi, 1);
    EXPECT_FALSE(p[1].dati.bitStato);
    EXPECT_EQ(p[2].dati.forza, 0);
    const QList<Evento> s = rec.Events(kDecStato);
    EXPECT_TRUE(s[0].dati.decoderVivo);
    EXPECT_EQ(s[0].dati.rumore, 112);
    EXPECT_FLOAT_EQ(s[0].dati.temperaturaDecoder, -3);
    // Voltage travels in tenths of a volt, 121 for 12.1.
    EXPECT_FLOAT_EQ(s[0].dati.tensioneDecoder, 12.1f);
    EXPECT_EQ(s[0].dati.satelliti, 0);
    EXPECT_EQ(s[1].dati.rumore, 0);  // no figure for loop 1
}

// The floor is reached at -100 dB, and -99.4 still gives 0. Nothing is cut off at 0 dB: 10 dB
// gives 312, above the 284 of 0 dB.
TEST(SerX2Forza, StrengthConversion) {
    struct Caso {
        double db;
        int forza;
    } casi[] = {{-60, 112}, {-50, 141}, {-100, 0}, {-99.4, 0}, {0, 284}, {10, 312}};
    for (const Caso &c : casi) EXPECT_EQ(TThSerX2::Forza(c.db), c.forza) << c.db;
}

TEST_F(SerX2Test, RaceStartTakesTheLibraryTimeAndThePendingPassingToo) {
    TDecoder *f = Crea(rec);
    ASSERT_TRUE(waitFor([&] { return f->Attivo(); }));
    sim.ImpostaOrologio(kOrologio + 10000000, false);
    // The new clock needs time to reach the library, so the race is started again on each try
    // until the returned time is the new one.
    ASSERT_TRUE(waitFor([&] { return f->AvviaGara() == kOrologio + 10000000; }));
    EXPECT_TRUE(Drv(f)->inGara.load());
    // Passings count from the reference of the race start.
    sim.Passaggi(1, {P(10000000 + 2500000, 1, 51, -6000)});
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    // The passing lies 12.5 s after the log-in but 2.5 s after the race start, which moved the
    // reference by 10 s.
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 2);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.millesimi, 500);
    f->SegnaPassaggio(42);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 42);
    // A passing entered by hand has no hit count from the decoder, hence -1.
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.hits, -1);
    f->FermaGara();
    EXPECT_FALSE(Drv(f)->inGara.load());
}

TEST_F(SerX2Test, SlavesShareTheConnectionByLoopName) {
    EventRecorder recB, recC;
    TDecoder *m = Crea(rec);
    TDecoder *b = Crea(recB, QStringLiteral("Loop B"));
    // The simulated decoder has no loop of this name: the slave still takes an entry and becomes
    // active but receives no passing.
    TDecoder *c = Crea(recC, QStringLiteral("Loop C"));
    EXPECT_TRUE(Drv(b)->Slave());
    EXPECT_EQ(Drv(b)->Voce(), 1);
    EXPECT_EQ(Drv(c)->Voce(), 2);
    ASSERT_TRUE(waitFor([&] { return m->Attivo() && b->Attivo() && c->Attivo(); }));
    EXPECT_EQ(sim.Accessi().size(), 1);  // one connection
    sim.Passaggi(1, {P(1000000, 2, 50, -6000), P(2000000, 1, 51, -6000)});
    ASSERT_TRUE(recB.WaitCount(kDecPassaggio, 1));
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    EXPECT_EQ(recB.Last(kDecPassaggio).dati.numero, 1234);
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 777);
    EXPECT_EQ(recC.Count(kDecPassaggio), 0);

    // The master goes: slaves drop their handles and never call the library again.
    fronti.erase(fronti.begin());
    // Erasing the first element destroys the master and shifts just the owning pointers, so b and
    // c still point to living drivers.
    EXPECT_FALSE(TThSerX2::MasterPresente());
    EXPECT_EQ(reg.Vivi(), 0);
    reg.Azzera();
    b->AvviaGara();
    b->Apri();
    EXPECT_TRUE(reg.Chiamate().isEmpty());
    // The next one made is the master again, with handles of its own.
    TDecoder *n = Crea(rec);
    EXPECT_FALSE(Drv(n)->Slave());
    EXPECT_EQ(Drv(n)->Voce(), 0);
}

TEST_F(SerX2Test, TwelveEntriesAtMost) {
    Crea(rec);
    // The master holds entry 0, so these eleven slaves fill entries 1 to 11 and the table is full.
    for (int i = 1; i < TThSerX2::kVoci; ++i) EXPECT_EQ(Drv(Crea(rec, QStringLiteral("L%1").arg(i)))->Voce(), i);
    TDecoder *tredicesimo = Crea(rec, QStringLiteral("L12"));
    EXPECT_EQ(Drv(tredicesimo)->Voce(), -1);
    reg.Azzera();
    tredicesimo->AvviaGara();
    EXPECT_TRUE(reg.Chiamate().isEmpty());
    // Element 3 owns entry 3, the one place that becomes free, and the next driver made must take
    // it.
    fronti.erase(fronti.begin() + 3);
    EXPECT_EQ(Drv(Crea(rec, QStringLiteral("L13")))->Voce(), 3);
}

TEST_F(SerX2Test, SilentDecoderIsReportedLostOnceAfterFiveSeconds) {
    ScopedTestClock tc;
    TDecoder *f = Crea(rec, QString(), QStringLiteral("wrong"));
    ASSERT_TRUE(waitFor([&] { return sim.Accessi().size() == 1; }));
    EXPECT_EQ(sim.Accessi(), QList<QByteArray>({"user:refused"}));
    EXPECT_FALSE(f->Attivo());
    // One millisecond past the five-second limit on the test clock.
    tc.clock.Advance(5001);
    ASSERT_TRUE(rec.WaitCount(kDecStato, 1));
    EXPECT_FALSE(rec.Last(kDecStato).dati.decoderVivo);
    EXPECT_EQ(rec.Last(kDecStato).dati.rumore, -1);
    tc.clock.Advance(70000);
    sim.Stato(1, 1, {-60}, 20, 120);  // not logged in: nothing arrives
    tc.clock.Advance(70000);
    // Another 140 s have gone by on the test clock, and still no second report may come.
    EXPECT_FALSE(rec.WaitCount(kDecStato, 2, 300));
}

TEST_F(SerX2Test, FailedSetUpLeavesNothingBehind) {
    // The cases stop the set-up at different depths: with handles already taken, at the very first
    // allocation, and at the connection. The constructor has to give back what it holds before it
    // throws, since no destructor runs for an object that was never completed.
    struct Caso {
        const char *chiamata;
        QString indirizzo;
    } casi[] = {{"mta_eventdata_handle_alloc_live_with_resend", QString()},
                {"mdp_sdk_alloc", QString()},
                {"", QStringLiteral("192.0.2.7")}};  // the simulated library reaches only this computer
    for (const Caso &c : casi) {
        reg.Fallisci(c.chiamata);
        QString errore;
        try {
            TDecoder f(&rec, c.indirizzo.isEmpty() ? sim.Indirizzo() : c.indirizzo, 0, 6, 1, QString(), "user", "quvol");
        } catch (const ErroreDecoder &e) {
            errore = e.testo();
        }
        EXPECT_EQ(errore, QStringLiteral("Error creating X2 connection!")) << c.chiamata;
        EXPECT_FALSE(TThSerX2::MasterPresente()) << c.chiamata;
        EXPECT_EQ(reg.Vivi(), 0) << c.chiamata;
    }
    reg.Fallisci("");
    // Entry 0 shows that the failed attempts did not keep the master's place.
    EXPECT_EQ(Drv(Crea(rec))->Voce(), 0);
}

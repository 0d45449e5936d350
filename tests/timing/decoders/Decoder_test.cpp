/*
 * Checks which driver form TDecoder picks from type, text and port, which errors its constructor
 * throws, and how the keyboard driver works behind it. A test builds a decoder through Crea with
 * an EventRecorder as receiver; the driver sends its events there, and WaitCount processes them
 * until the wanted total is reached. The recorder, and the test clock where one is used, are
 * declared before the decoder, so they are destroyed after it.
 */
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/Tastiera.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;
using namespace corvane::test;
using Forma = TDecoder::FormaDriver;

namespace {

std::unique_ptr<TDecoder> Crea(MessageReceiver *rec, const QString &testo, int porta, int tipo, int modo = 1) {
    return std::make_unique<TDecoder>(rec, testo, porta, tipo, modo, QString(), QStringLiteral("user"),
                                      QStringLiteral("quvol"));
}

// Runs f and returns the text of the ErroreDecoder it throws, or a null string when f returns
// normally. An exception of another type passes through and fails the test.
QString ErroreDi(const std::function<void()> &f) {
    try {
        f();
    } catch (const ErroreDecoder &e) {
        return e.testo();
    }
    return QString();
}

}  // namespace

// The text counts as well as the type: with type 3, "usb" in upper or lower case gives Usb even
// beside port 2, while "3" gives Seriale. With type 4 and an empty text the port decides: -1 gives
// SoloRicerca and 0 gives Seriale. The types outside 1 to 8 end at Tastiera whatever the text
// says.
TEST(DecoderFormaTest, TypeTable) {
    struct Caso {
        int tipo;
        const char *testo;
        int porta;
        Forma forma;
    } casi[] = {
        {1, "3", 3, Forma::Seriale},        {2, "1", 1, Forma::Seriale},
        {3, "usb", 0, Forma::Usb},          {3, "USB", 0, Forma::Usb},
        {3, "Usb", 2, Forma::Usb},          {3, "3", 3, Forma::Seriale},
        {4, "192.168.1.20", 0, Forma::Rete}, {4, "", -1, Forma::SoloRicerca},
        {4, "5", 5, Forma::Seriale},        {4, "", 0, Forma::Seriale},
        {5, "2", 2, Forma::Seriale},        {6, "loop1", 0, Forma::Libreria},
        {7, "4", 4, Forma::Seriale},        {8, "6", 6, Forma::Seriale},
        {0, "3", 3, Forma::Tastiera},       {9, "", 0, Forma::Tastiera},
        {-1, "usb", 0, Forma::Tastiera},    {100, "1.2.3.4", 0, Forma::Tastiera},
    };
    for (const Caso &c : casi)
        EXPECT_EQ(TDecoder::Forma(QString::fromLatin1(c.testo), c.porta, c.tipo), c.forma)
            << c.tipo << " " << c.testo << " " << c.porta;
}

TEST(DecoderTest, SerialTypesRefusePortZero) {
    // Type 6 is left out because its form is not the serial one. Type 4 gets an empty text, which
    // with port 0 selects the serial form.
    for (int tipo : {1, 2, 3, 4, 5, 7, 8}) {
        // The decoder is a temporary: if its constructor did not throw, ErroreDi would return an
        // empty text and the comparison would fail.
        EXPECT_EQ(ErroreDi([&] { Crea(nullptr, tipo == 4 ? QString() : QStringLiteral("0"), 0, tipo); }),
                  QStringLiteral("Invalid port number (0)!"))
            << tipo;
    }
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST(DecoderTest, FamiliesNotBuiltAreReportedUnavailable) {
    struct Caso {
        int tipo;
        const char *testo;
        int porta;
    } casi[] = {{1, "1", 1}, {2, "1", 1}, {3, "usb", 0}, {4, "", -1}, {5, "1", 1}, {6, "", 0}, {7, "1", 1}, {8, "1", 1}};
    EXPECT_TRUE(TDecoder::TipoDisponibile(0));
    EXPECT_TRUE(TDecoder::TipoDisponibile(9));
    for (const Caso &c : casi) {
        // Families registered in this test program are skipped, so the test holds whichever of
        // them are linked in.
        if (TDecoder::TipoDisponibile(c.tipo)) continue;
        EXPECT_EQ(ErroreDi([&] { Crea(nullptr, QString::fromLatin1(c.testo), c.porta, c.tipo); }),
                  QStringLiteral("Decoder type %1 not available!").arg(c.tipo));
    }
}

TEST(DecoderTest, KeyboardFrontWhateverThePort) {
    for (int tipo : {0, 9, -3}) {
        EventRecorder rec;
        auto dec = Crea(&rec, QStringLiteral("usb"), 4, tipo);
        ASSERT_NE(dynamic_cast<TThTastiera *>(dec->driver), nullptr) << tipo;
        EXPECT_EQ(dec->DescrizionePorta(), QStringLiteral("Kbd"));
        EXPECT_TRUE(dec->Attivo());
        // Apri ran on this thread: its status event is already here.
        ASSERT_EQ(rec.Count(kDecStato), 1);
        const TDatiPassaggio s = rec.Last(kDecStato).dati;
        EXPECT_EQ(s.modo, 0);
        EXPECT_TRUE(s.decoderVivo);
        EXPECT_EQ(s.rumore, -1);
        EXPECT_EQ(s.satelliti, -1);
        EXPECT_EQ(s.tensioneDecoder, -1.0f);
        EXPECT_EQ(s.temperaturaDecoder, -1.0f);
        EXPECT_FALSE(s.gps);
    }
}

TEST(DecoderTest, KeyboardDriverKeepsTheRaceClock) {
    ScopedTestClock tc(20000);
    EventRecorder rec;
    auto dec = Crea(&rec, QString(), 0, 0);
    EXPECT_EQ(dec->AvviaGara(), 0);
    ASSERT_TRUE(rec.WaitCount(kDecOrologio, 1));
    tc.clock.Advance(61789);
    // WaitCount takes totals, so 2 means one more event than before. The race time is now 61789
    // ms, or 1:01.789; the clock event drops the 789, while the passing below keeps it.
    ASSERT_TRUE(rec.WaitCount(kDecOrologio, 2));
    TDatiPassaggio c = rec.Last(kDecOrologio).dati;
    EXPECT_EQ(c.modo, 0);
    EXPECT_EQ(c.minuti, 1);
    EXPECT_EQ(c.secondi, 1);
    EXPECT_EQ(c.millesimi, 0);  // the keyboard clock sends no milliseconds

    dec->SegnaPassaggio(3);  // a driver slot
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1));
    TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
    EXPECT_EQ(p.modo, 0);
    EXPECT_EQ(p.numero, 3);
    EXPECT_EQ(p.minuti, 1);
    EXPECT_EQ(p.secondi, 1);
    EXPECT_EQ(p.millesimi, 789);
    EXPECT_EQ(p.nPassaggio, -1);

    dec->FermaGara();
    tc.clock.Advance(2000);
    // Outside a race the clock stops, but a typed passing is still sent at once.
    dec->SegnaPassaggio(4);
    ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 2));
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.numero, 4);
    // 61789 + 2000 = 63789 ms, or 1:03.789: for passings the race time runs on after FermaGara.
    EXPECT_EQ(rec.Last(kDecPassaggio).dati.secondi, 3);
    EXPECT_EQ(rec.Count(kDecOrologio), 2);
}

TEST(DecoderTest, ForwardsToItsDriver) {
    EventRecorder rec;
    auto dec = Crea(&rec, QString(), 0, 0);
    dec->ImpostaDebug(true);
    EXPECT_TRUE(dec->driver->debug.load());
    dec->ImpostaDebug(false);
    EXPECT_FALSE(dec->driver->debug.load());
    EXPECT_EQ(dec->NomeDecoder(), QString());
    EXPECT_EQ(dec->InfoDecoder(), QString());
    EXPECT_EQ(dec->driver->Finestra(), &rec);
    int32_t a = 7, b = 8, t = 9, e = 10;
    float v = 11;
    dec->LeggiStato(a, b, t, v, e);
    dec->LeggiImpostazioni(a, b);
    EXPECT_EQ(a, 7);  // the keyboard has no settings: untouched
    // These calls carry no expectation: they pass when they return without throwing or crashing.
    dec->InviaComando("x");
    dec->CercaDecoder();
    dec->CambiaIndirizzo({1, 2, 3}, {4, 3, 2, 1}, {0, 255, 255, 255});
    dec->RecuperaPassaggi(1, 0, false, 0, nullptr);
}

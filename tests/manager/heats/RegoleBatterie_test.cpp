/*
 * Checks the rules behind the heats editor on plain values, with no database or window. A race is
 * a fixed array of kPosti places in which 0 means an empty place or no frequency, so a test fills
 * only what it needs. The value 99.999 is shown as DIGIT and does not clash with itself. The
 * expected values sit close to the limits of each rule, so a changed tolerance or text format
 * shows up here.
 */
#include "manager/heats/RegoleBatterie.h"

#include <gtest/gtest.h>

using namespace corvane::manager;

namespace {

// Fills from the first place on and leaves the rest at 0. The list must not be longer than kPosti.
std::array<float, kPosti> Freqs(std::initializer_list<float> l) {
    std::array<float, kPosti> f{};
    int i = 0;
    for (float v : l) f[i++] = v;
    return f;
}

}  // namespace

TEST(RegoleBatterie, ClashIconsOfARace) {
    // The pairs mark out the tolerance: 0.005 apart is near, 0.010 apart is no clash, and 0.0005
    // apart still counts as the same frequency. A 0 or a pair of 99.999 gives no icon.
    const struct {
        float a, b;
        int ia, ib;
    } casi[] = {{27.145f, 27.145f, kIconaStessa, kIconaStessa},
                {27.145f, 27.150f, kIconaVicina, kIconaVicina},
                {27.145f, 27.155f, kIconaNessuna, kIconaNessuna},
                {99.999f, 99.999f, kIconaNessuna, kIconaNessuna},
                {27.145f, 0.0f, kIconaNessuna, kIconaNessuna},
                {40.6805f, 40.681f, kIconaStessa, kIconaStessa}};
    for (const auto &c : casi) {
        const auto icone = IconeFrequenze(Freqs({c.a, c.b}));
        EXPECT_EQ(icone[0], c.ia) << c.a << " " << c.b;
        EXPECT_EQ(icone[1], c.ib) << c.a << " " << c.b;
        // The race has a single clash icon: even a pair that is only near, as in the second row,
        // gives kIconaStessa for the race.
        EXPECT_EQ(IconaGara(icone), c.ia == kIconaNessuna && c.ib == kIconaNessuna ? kIconaNessuna : kIconaStessa);
    }
    // Same beats near, whichever comes first.
    const auto icone = IconeFrequenze(Freqs({27.145f, 27.150f, 27.145f}));
    // Place 1 meets the near frequency of place 2 before the equal one of place 3, and still has
    // to end with the stronger icon.
    EXPECT_EQ(icone[0], kIconaStessa);
    EXPECT_EQ(icone[1], kIconaVicina);
    EXPECT_EQ(icone[2], kIconaStessa);
    // The last place takes part.
    auto f = Freqs({27.145f});
    // The empty places between the first and the last must not end the comparison early.
    f[19] = 27.145f;
    EXPECT_EQ(IconeFrequenze(f)[19], kIconaStessa);
}

TEST(RegoleBatterie, ResolutionMovesTheHigherPlaceFirst) {
    // alt is worked out from the frequencies instead of being passed in, so a place always starts
    // with freq and alt in agreement.
    auto posto = [](int id, float f, float f1, float f2, float f3) {
        PostoFreq p;
        p.id = id;
        p.freq = f;
        p.alternative[0] = f1;
        p.alternative[1] = f2;
        p.alternative[2] = f3;
        p.alt = AlternativaInUso(f, f1, f2, f3);
        return p;
    };
    {
        // Both drivers are on 27.145 and the second has 27.195 free, so the second moves. alt
        // counts from 1, so alternative[1] is reported as 2.
        std::array<PostoFreq, kPosti> p{};
        p[0] = posto(1, 27.145f, 27.145f, 0, 0);
        p[1] = posto(2, 27.145f, 27.145f, 27.195f, 0);
        std::array<bool, kPosti> c{};
        EXPECT_EQ(RisolviPassaggio(p, c), 1);
        EXPECT_TRUE(c[1]);
        EXPECT_FALSE(c[0]);
        EXPECT_EQ(p[1].alt, 2);
        EXPECT_FLOAT_EQ(p[1].freq, 27.195f);
        EXPECT_FLOAT_EQ(p[0].freq, 27.145f);
    }
    {
        std::array<PostoFreq, kPosti> p{};
        p[0] = posto(1, 27.145f, 27.145f, 0, 0);
        // 27.148 is only 0.003 from the 27.145 of the other driver and would still clash, so it is
        // passed over for the third alternative.
        p[1] = posto(2, 27.145f, 27.145f, 27.148f, 99.999f);
        std::array<bool, kPosti> c{};
        EXPECT_EQ(RisolviPassaggio(p, c), 1);
        EXPECT_EQ(p[1].alt, 3);
        EXPECT_FLOAT_EQ(p[1].freq, 99.999f);
    }
    {
        // The higher place has nothing usable: the lower one is tried and moves.
        std::array<PostoFreq, kPosti> p{};
        p[4] = posto(1, 27.145f, 27.145f, 27.255f, 0);
        p[19] = posto(2, 27.145f, 27.145f, 0, 0);
        std::array<bool, kPosti> c{};
        EXPECT_EQ(RisolviPassaggio(p, c), 1);
        EXPECT_FALSE(c[19]);
        EXPECT_TRUE(c[4]);
        EXPECT_FLOAT_EQ(p[4].freq, 27.255f);
    }
    {
        // Nothing clashes: 27.145 and 27.255 are far apart and the two 99.999 do not disturb each
        // other. The result is 0 although the first driver has a free alternative.
        std::array<PostoFreq, kPosti> p{};
        p[0] = posto(1, 27.145f, 27.145f, 27.195f, 0);
        p[1] = posto(2, 27.255f, 27.255f, 0, 0);
        p[2] = posto(3, 99.999f, 99.999f, 0, 0);
        p[3] = posto(4, 99.999f, 99.999f, 0, 0);
        std::array<bool, kPosti> c{};
        EXPECT_EQ(RisolviPassaggio(p, c), 0);
    }
}

TEST(RegoleBatterie, PlacesAndShifts) {
    Posti p{};
    // The result is an index from 0, not a place number, and -1 means a full race.
    EXPECT_EQ(PrimoPostoVuoto(p), 0);
    p.fill(7);
    EXPECT_EQ(PrimoPostoVuoto(p), -1);
    p[12] = 0;
    EXPECT_EQ(PrimoPostoVuoto(p), 12);
    EXPECT_EQ(Occupati(p), 19);
    EXPECT_TRUE(Contiene(p, 7));
    // Place 13 is empty at this point, yet 0 is not found: an empty place does not count as a
    // driver.
    EXPECT_FALSE(Contiene(p, 0));

    Posti q{};
    for (int i = 0; i < kPosti; ++i) q[i] = i + 1;
    // The shift does not wrap round. Up drops driver 1 and empties the last place; down drops
    // driver 20 and empties the first.
    const Posti su = Sposta(q, true);
    EXPECT_EQ(su[0], 2);
    EXPECT_EQ(su[18], 20);
    EXPECT_EQ(su[19], 0);
    const Posti giu = Sposta(q, false);
    EXPECT_EQ(giu[0], 0);
    EXPECT_EQ(giu[1], 1);
    EXPECT_EQ(giu[19], 19);
}

TEST(RegoleBatterie, NodeTexts) {
    DatiPilota d;
    d.idx = 12;
    d.cognome = "Rossi";
    d.nome = "Mario";
    d.rank = 3;
    d.freq = 27.145f;
    d.freq1 = 27.145f;
    d.freq2 = 99.999f;
    d.freq3 = 27.195f;
    EXPECT_EQ(TestoPostoVuoto(1), QStringLiteral("01 -"));
    EXPECT_EQ(TestoPostoVuoto(20), QStringLiteral("20 -"));
    // The id is padded to four characters, so 12 becomes "[  12]". The nationality takes its own
    // brackets only when it is set.
    EXPECT_EQ(TestoPosto("03", d), QStringLiteral("03 [  12] Rossi Mario  R:3"));
    d.naz = "ITA";
    EXPECT_EQ(TestoPosto("03", d), QStringLiteral("03 [  12] [ITA] Rossi Mario  R:3"));
    EXPECT_EQ(TestoFreqPosto(1, 27.145f), QStringLiteral("1) 27.145"));
    EXPECT_EQ(TestoFreqPosto(2, 99.999f), QStringLiteral("2) DIGIT"));
    EXPECT_EQ(TestoFreqPosto(3, 0), QStringLiteral("3) "));
    EXPECT_EQ(TestoPilota(d), QStringLiteral("[  12] Rossi Mario 27.145"));
    // Parentheses on both sides mark the frequency in use: freq equals freq1, so 1 is written
    // "(1)" and the others "2)" and "3)".
    EXPECT_EQ(TestoFreqPilota(d), QStringLiteral("(1) 27.145   2) DIGIT   3) 27.195  "));
    d.freq = 0;
    d.freq1 = d.freq2 = d.freq3 = 0;
    EXPECT_EQ(TestoPilota(d), QStringLiteral("[  12] Rossi Mario "));
    EXPECT_EQ(TestoFreqPilota(d), QString());
    d.freq = 99.999f;
    EXPECT_EQ(TestoPilota(d), QStringLiteral("[  12] Rossi Mario DIGIT"));

    EXPECT_EQ(TestoTipo("BATTERIE"), QString(21, ' ') + QStringLiteral("BATTERIE            "));
    EXPECT_EQ(TestoCategoria("Categoria:", "ELE"), QStringLiteral("________Categoria: ELE"));
    EXPECT_EQ(TestoCategoria("Categoria:", ""), QStringLiteral("________Categoria: ??"));
    // The "(-)" at the end holds the place of the driver count, which ConConta fills in below.
    EXPECT_EQ(TestoGara(true, "Finale", "A", "Finale A"), QStringLiteral("[Finale A] Finale A (-)"));
    EXPECT_EQ(TestoGara(false, "", "", "Batteria n.4"), QStringLiteral("Batteria n.4 (-)"));
    EXPECT_EQ(TestoIntestazione("Categoria:", "ELE", "12"), QStringLiteral("Categoria: \"ELE\" (12)"));
    EXPECT_EQ(TestoIntestazione("Categoria:", "", "-"), QStringLiteral("Categoria: \"??\" (-)"));

    // Only a pair of parentheses that closes the text is replaced. "Gara (a) x" goes on after it
    // and stays as it is, while in "Gara (x) (-)" just the last pair changes.
    EXPECT_EQ(ConConta("Batteria n.4 (-)", 0), QStringLiteral("Batteria n.4 (0)"));
    EXPECT_EQ(ConConta("Categoria: \"ELE\" (12)", 11), QStringLiteral("Categoria: \"ELE\" (11)"));
    EXPECT_EQ(ConConta("Gara (a) x", 3), QStringLiteral("Gara (a) x"));
    EXPECT_EQ(ConConta("Gara (x) (-)", 3), QStringLiteral("Gara (x) (3)"));
}

TEST(RegoleBatterie, DropAcceptance) {
    // Category 1 (A) onto races.
    EXPECT_FALSE(AccettaPilota(1, 2, 0, 0, false));  // heat of B
    EXPECT_TRUE(AccettaPilota(1, 2, 1, 0, false));   // single race
    EXPECT_FALSE(AccettaPilota(1, 2, 1, 1, false));  // final of B
    EXPECT_TRUE(AccettaPilota(1, 1, 0, 0, false));
    EXPECT_FALSE(AccettaPilota(1, 1, 0, 0, true));  // already in it

    Posti gara{};
    gara[2] = 10;
    gara[6] = 11;
    // A place dragged out of race 5, kind 0, category 1, holding driver 10.
    PostoTrascinato s{5, 0, 1, 10};
    Bersaglio b;
    b.record = b.posto = true;
    b.numGara = 5;
    b.tipo = 0;
    b.catGara = 1;
    b.postiGara = gara;
    EXPECT_TRUE(AccettaSpostamento(s, b, false));  // 3 onto 7
    // With Ctrl the driver is copied, and a copy within the same race would seat him twice.
    EXPECT_FALSE(AccettaSpostamento(s, b, true));  // same race with Ctrl
    Bersaglio altra = b;
    altra.numGara = 6;
    altra.postiGara = Posti{};
    altra.postiGara.fill(20);
    EXPECT_TRUE(AccettaSpostamento(s, altra, true));  // copy into a full race of the same kind and category
    altra.catGara = 2;
    // Category and kind are changed one at a time, with the other put back, so each refusal has
    // one cause.
    EXPECT_FALSE(AccettaSpostamento(s, altra, false));
    altra.catGara = 1;
    altra.tipo = 1;
    EXPECT_FALSE(AccettaSpostamento(s, altra, false));
    // An empty place onto another race with an empty place.
    PostoTrascinato vuoto{5, 0, 1, 0};
    Bersaglio conVuoto = b;
    conVuoto.numGara = 6;
    conVuoto.postiGara = Posti{};
    // The target race has no driver to give back, so moving an empty place there is refused. The
    // same move is accepted once the race is full.
    EXPECT_FALSE(AccettaSpostamento(vuoto, conVuoto, false));
    conVuoto.postiGara.fill(30);
    EXPECT_TRUE(AccettaSpostamento(vuoto, conVuoto, false));
    // Race, kind and category nodes never qualify.
    Bersaglio nodoGara = b;
    nodoGara.posto = false;
    nodoGara.gara = true;
    EXPECT_FALSE(AccettaSpostamento(s, nodoGara, false));
    // A default target, with neither record nor posto set.
    Bersaglio senza;
    EXPECT_FALSE(AccettaSpostamento(s, senza, false));
}

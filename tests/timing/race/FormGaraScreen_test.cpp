// Race screen: time texts, light, parameters, row cells and colours, lap columns,
// gauges, the layout at real window sizes, title clicks and hints.
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/RaceScreen.h"
#include "timing/race/RaceTexts.h"

#include <QDir>
#include <QFontMetrics>

namespace corvane::test {
namespace {

using namespace timing;

// Checks what the race screen shows, first through the functions that turn a race slot into texts,
// colours and bar limits, then through the real window. The first group feeds hand-filled race
// data and explicit millisecond ticks to those functions, so no clock or window is involved. Some
// of these calls write back into the driver slot (warning ticks, the slow mark), so the steps of a
// test build on each other and cannot be reordered freely. The window group loads a heat, starts
// it, feeds passings with their times and reads labels, hints and geometry back. Times are
// fractions of a day, which is why seconds are divided by 86400 here.
TDateTime S(double secondi) { return secondi / 86400.0; }

// Whole days drop out of the hours: 25:03:04 reads 01:03:04, and 99:59:59 is four days (96 h) plus
// 3 h, so it reads 03:59:59. From 100 hours on the hour field becomes the mark "+9" while minutes
// and seconds stay real, so 100:07:08 reads +9:07:08.
TEST(RaceScreenTesti, Trascorso) {
    EXPECT_EQ(TestoTrascorso(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(TestoTrascorso(EncodeTime(1, 2, 3, 0)), QStringLiteral("01:02:03"));
    EXPECT_EQ(TestoTrascorso(EncodeTime(25, 3, 4, 0)), QStringLiteral("01:03:04"));
    EXPECT_EQ(TestoTrascorso(EncodeTime(100, 7, 8, 0)), QStringLiteral("+9:07:08"));
    EXPECT_EQ(TestoTrascorso(EncodeTime(99, 59, 59, 0)), QStringLiteral("03:59:59"));
}

// With a lap target the laps decide the text and the remaining time is ignored, as in the case
// with 60 s left that still reads "Lp 3/20". Without one the remaining time is shown with a minus
// in front, except at exactly zero, which has no sign. The last argument decides whether 19 of 20
// laps reads "LAST LAP" or the plain count.
TEST(RaceScreenTesti, Resta) {
    EXPECT_EQ(TestoResta(20, 19, 0, true), QStringLiteral("LAST LAP"));
    EXPECT_EQ(TestoResta(20, 19, 0, false), QStringLiteral("Lp 19/20"));
    EXPECT_EQ(TestoResta(20, 20, 0, true), QStringLiteral("END RACE"));
    EXPECT_EQ(TestoResta(20, 3, S(60), true), QStringLiteral("Lp 3/20"));
    EXPECT_EQ(TestoResta(0, 0, 0, true), QStringLiteral("00:00:00"));
    EXPECT_EQ(TestoResta(0, 0, S(90), true), QStringLiteral("-00:01:30"));
    // Minus sign and overflow mark can meet: 120 hours, 1 minute and 2 seconds give "-" followed
    // by "+9:01:02".
    EXPECT_EQ(TestoResta(0, 0, EncodeTime(120, 1, 2, 0), true), QStringLiteral("-+9:01:02"));
}

// One row of the light table. The three times are in seconds and become day fractions in the test
// body; the last field is the expected light code.
struct CasoLuce {
    const char *nome;
    int giriGara, laps, tipoStart;
    double tempoGara, tPrimo, trascorso;
    int luce;
};

class LuceTest : public ::testing::TestWithParam<CasoLuce> {};

// The remaining time is computed from the same slot that the light function gets, so a case covers
// both functions: a wrong remainder shows up as a wrong light.
TEST_P(LuceTest, Semaforo) {
    const CasoLuce &c = GetParam();
    s_gara g;
    g.giriGara = c.giriGara;
    g.laps = c.laps;
    g.tipoStart = static_cast<uint8_t>(c.tipoStart);
    g.tempoGara = S(c.tempoGara);
    g.tPrimo = S(c.tPrimo);
    g.trascorso = S(c.trascorso);
    EXPECT_EQ(LuceCorsa(g, 0, TempoResta(g, 0)), c.luce) << c.nome;
}

// In a 300 s grid race, 290 s leaves 10 and gives 2, while 289 s leaves 11 and still gives 0. With
// a staggered start the first start time moves the end: 300 + 10 = 310, so 305 s leaves 5 (light
// 2) and 309.2 s leaves 0.8, which already counts as the end (light 3). With no first start the
// end stays at 300. The lap cases have no time limit, so 500 s elapsed changes nothing and the
// laps decide.
INSTANTIATE_TEST_SUITE_P(Casi, LuceTest,
                         ::testing::Values(CasoLuce{"griglia lontano", 0, 0, 0, 300, 0, 200, 0},
                                           CasoLuce{"griglia 10 s", 0, 0, 0, 300, 0, 290, 2},
                                           CasoLuce{"griglia 11 s", 0, 0, 0, 300, 0, 289, 0},
                                           CasoLuce{"griglia fine", 0, 0, 0, 300, 0, 300, 3},
                                           CasoLuce{"scaglionata quasi fine", 0, 0, 1, 300, 10, 309.2, 3},
                                           CasoLuce{"scaglionata 5 s", 0, 0, 1, 300, 10, 305, 2},
                                           CasoLuce{"scaglionata nessuno partito", 0, 0, 1, 300, 0, 200, 0},
                                           CasoLuce{"scaglionata nessuno partito a fine", 0, 0, 1, 300, 0, 299.2, 3},
                                           CasoLuce{"giri ultimo giro", 20, 19, 0, 0, 0, 500, 2},
                                           CasoLuce{"giri fine", 20, 20, 0, 0, 0, 500, 3},
                                           CasoLuce{"giri a meta", 20, 10, 0, 0, 0, 500, 0}),
                         [](const auto &i) {
                             // GoogleTest accepts only letters, digits and underscores in the name
                             // of a parameterised test, so the blanks of the readable case names
                             // are replaced.
                             std::string n = i.param.nome;
                             for (char &c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

// A slot with laps, for the cell computations.
s_gara GaraDiProva() {
    s_gara g;
    g.tipoStart = 0;
    g.giroVeloce = kNessunGiroVeloce;
    // All four drivers share the best time 29.25 s, so that time alone cannot tell them apart;
    // slot 0 is named here as the fastest, and Distacchi expects its best lap in red.
    g.fastPilota = 0;
    // Fills one slot; totals come in seconds, while the gap is passed through as it stands. Slots
    // that are not filled keep their defaults, and Distacchi relies on slot 10 being reported as
    // empty.
    auto pilota = [&](int s, int giri, double totale, int posiz, double dist) {
        s_piloti &p = g.piloti[s];
        p.nomeid = s + 1;
        p.nome = QStringLiteral("Pilota %1").arg(s + 1);
        p.naz = QStringLiteral("ITA");
        p.giri = giri;
        p.tTotale = S(totale);
        p.tUltimoGiro = S(30.5);
        p.tMeglio = S(29.25);
        p.posiz = posiz;
        p.distLeader = dist;
    };
    pilota(0, 10, 305, 1, 0);
    // The gap has two forms. Slot 1 is on the leader's lap and carries a time, 1.5 s as a fraction
    // of a day. Slots 2 and 3 have 8 and 9 laps against 10 and carry 12.0 and 11.0, far above what
    // a gap in time could be, and must read as 2 and 1 laps.
    pilota(1, 10, 306.5, 2, S(1.5));
    pilota(2, 8, 300, 3, 12.0);
    pilota(3, 9, 301, 4, 11.0);
    return g;
}

// One slot set is altered step by step: each block sets a flag or a column mode and reads the gap
// cell again. The flags are not cleared in between, so a new check belongs where the state before
// it suits.
TEST(RaceScreenRighe, Distacchi) {
    s_gara g = GaraDiProva();
    s_impo imp;
    ModiColonne m;
    // The lap wording is fetched once and handed in, so the cell function does not look up a
    // language itself. The "%d laps" call below shows that the number goes into whatever pattern
    // the caller gives.
    const QString giri = TestiGara().Text(QStringLiteral("IDS_115"), kItaliano);
    EXPECT_EQ(CalcolaPosizione(g, imp, 0, false, false, m, 1000, giri).distacco, QStringLiteral("Leader"));
    EXPECT_EQ(CalcolaPosizione(g, imp, 1, false, false, m, 1000, giri).distacco, QStringLiteral("01.500"));
    EXPECT_EQ(CalcolaPosizione(g, imp, 2, false, false, m, 1000, giri).distacco, QStringLiteral("2 giri"));
    EXPECT_EQ(CalcolaPosizione(g, imp, 3, false, false, m, 1000, giri).distacco, QStringLiteral("1 giri"));
    EXPECT_EQ(CalcolaPosizione(g, imp, 3, false, false, m, 1000, QStringLiteral("%d laps")).distacco,
              QStringLiteral("1 laps"));
    // While a change of leader is pending the stored 1.5 s gap is still there, but the cell shows
    // a dash in its place.
    g.piloti[1].cambioLeader = true;
    EXPECT_EQ(CalcolaPosizione(g, imp, 1, false, false, m, 1000, giri).distacco, QStringLiteral("-"));
    // a slow driver shows no gap
    g.piloti[3].segnoProve = true;
    EXPECT_TRUE(CalcolaPosizione(g, imp, 3, false, false, m, 1000, giri).distacco.isEmpty());
    // prediction
    m.modoDistacco = 2;
    // The prediction of 5:12.340 loses its minutes and its last digit: place 1, 11 laps and
    // ":12:34", that is 12 seconds and 34 hundredths.
    g.piloti[0].tPrevisto = EncodeTime(0, 5, 12, 340);
    g.piloti[0].giriPrevisti = 11;
    g.piloti[0].posizPrevista = 1;
    EXPECT_EQ(CalcolaPosizione(g, imp, 0, false, false, m, 1000, giri).distacco, QStringLiteral("1\u00BA 11 :12:34"));
    // cells and colours of a normal row
    m.modoDistacco = 0;
    const VistaPosizione v = CalcolaPosizione(g, imp, 0, false, false, m, 1000, giri);
    EXPECT_EQ(v.numero, QStringLiteral("1"));
    EXPECT_EQ(v.giri, QStringLiteral("10"));
    EXPECT_EQ(v.totale, QStringLiteral("5:05.000"));
    EXPECT_EQ(v.giro, QStringLiteral("30.500"));
    EXPECT_EQ(v.best, QStringLiteral("29.250"));
    EXPECT_TRUE(v.bestRosso);
    EXPECT_EQ(v.cBest, colori::rosso);
    EXPECT_EQ(v.cNome, colori::bianco);
    EXPECT_EQ(v.cGiri, colori::giallo);
    EXPECT_EQ(v.cTotale, colori::lime);
    // an empty slot
    EXPECT_TRUE(CalcolaPosizione(g, imp, 10, false, false, m, 1000, giri).vuota);
}

// Follows one driver through short lap, slow, greyed, passing again and finished. The ticks are
// milliseconds and must keep rising, because each state is judged by its distance from a tick that
// an earlier call left in the slot.
TEST(RaceScreenRighe, LentoECorto) {
    s_gara g = GaraDiProva();
    s_impo imp;
    s_piloti &p = g.piloti[1];
    p.tickPassaggio = 50000;
    // short lap: "Cut" for 2 s
    p.giroCorto = true;
    VistaGiro v = CalcolaGiro(g, imp, 1, 60000, 0, false);
    EXPECT_EQ(v.stato, 3);
    EXPECT_EQ(v.testo, QStringLiteral("Cut"));
    EXPECT_EQ(v.barDa, colori::giallo);
    // Computing the lap cell also writes to the slot: the first call that sees the short lap
    // stores its own tick. The next call at 62500 is 2.5 s after that, past the 2 s limit, so the
    // text is gone although the short-lap flag is still set.
    EXPECT_EQ(p.tickGiroCorto, 60000u);
    v = CalcolaGiro(g, imp, 1, 62500, 0, false);
    EXPECT_TRUE(v.testo.isEmpty());
    // Both the flag and the stored tick are cleared by hand, since the slow warning uses the same
    // tick field and would otherwise count from the short lap.
    p.giroCorto = false;
    p.tickGiroCorto = 0;
    // slow: 1.5 of the best lap without a passing
    g.trascorso = S(306.5 + 29.25 * 1.5 + 0.1);
    ControlloLenti lenti;
    // The result is a set of bits, and bit 2 stands for a driver newly found slow. The mask leaves
    // the other bits out of this check.
    EXPECT_EQ(lenti.Controlla(g, 0) & 2, 2);
    EXPECT_TRUE(p.segnoProve);
    // The mark set by the first call keeps the same driver from being reported again, so the
    // warning sound would not repeat at each check.
    EXPECT_EQ(lenti.Controlla(g, 0), 0);  // once
    // This first call in the slow state starts the 30 s count at tick 70000, which is why the row
    // is still white at 71000 and grey at exactly 100000.
    v = CalcolaGiro(g, imp, 1, 70000, 0, false);
    EXPECT_EQ(v.stato, 4);
    EXPECT_EQ(v.testo, QStringLiteral("Slow"));
    EXPECT_EQ(v.barDa, colori::fucsia);
    EXPECT_EQ(v.testoColore, colori::fucsia);
    const ModiColonne m;
    EXPECT_EQ(CalcolaPosizione(g, imp, 1, false, false, m, 71000, QString()).cNome, colori::bianco);
    // 30 s later the row greys
    v = CalcolaGiro(g, imp, 1, 100000, 0, false);
    EXPECT_TRUE(v.grigio);
    EXPECT_TRUE(v.testo.isEmpty());
    // The position cells reach the same verdict from the tick that the lap cell stored, so the lap
    // cell has to be computed first for the two halves of a row to agree.
    const VistaPosizione grigia = CalcolaPosizione(g, imp, 1, false, false, m, 100000, QString());
    EXPECT_EQ(grigia.cNome, colori::grigio);
    EXPECT_EQ(grigia.cGiri, colori::ocra);
    EXPECT_EQ(grigia.cTotale, colori::verdeScuro);
    EXPECT_EQ(grigia.bandiera, StatoBandiera::Scura);
    // the next passing clears the warning: normal colours again
    p.segnoProve = false;
    // The new passing lies 0.5 s before the next call, recent enough for "LAP", and that call also
    // resets the stored warning tick to 0.
    p.tickPassaggio = 101000;
    v = CalcolaGiro(g, imp, 1, 101500, 0, false);
    EXPECT_EQ(v.stato, 2);
    EXPECT_EQ(v.testo, QStringLiteral("LAP"));
    EXPECT_EQ(p.tickGiroCorto, 0u);
    EXPECT_EQ(CalcolaPosizione(g, imp, 1, false, false, m, 101500, QString()).cNome, colori::bianco);
    // finished
    p.arrivato = true;
    v = CalcolaGiro(g, imp, 1, 102000, 0, false);
    EXPECT_EQ(v.stato, 5);
    EXPECT_EQ(v.testo, QStringLiteral("STOP"));
    EXPECT_EQ(v.barDa, colori::rosso);
}

// The bar's full length is the lap time it is measured against, in milliseconds. The steps walk
// down the choices: best lap 29.25 s gives 29250, a typed lap takes the last lap (30500), several
// laps without a best give 6000, a single lap takes the last lap again.
TEST(RaceScreenRighe, RiferimentoDellaBarra) {
    s_gara g = GaraDiProva();
    s_impo imp;
    s_piloti &p = g.piloti[1];
    p.tickPassaggio = 1000;
    EXPECT_EQ(CalcolaGiro(g, imp, 1, 2000, 0, false).massimo, 29250);  // the best lap
    p.tipoGiro = 3;
    EXPECT_EQ(CalcolaGiro(g, imp, 1, 2000, 0, false).massimo, 30500);  // typed: the last lap
    p.tipoGiro = 0;
    p.tMeglio = 0;  // laps but none could be a best lap: the 6 s floor
    EXPECT_EQ(CalcolaGiro(g, imp, 1, 2000, 0, false).massimo, 6000);
    p.giri = 1;
    EXPECT_EQ(CalcolaGiro(g, imp, 1, 2000, 0, false).massimo, 30500);
    // A last lap of 4 s would give 4000, below the floor, so 6000 is used; a shorter reference
    // would fill the bar almost at once.
    p.tUltimoGiro = S(4);
    EXPECT_EQ(CalcolaGiro(g, imp, 1, 2000, 0, false).massimo, 6000);
}

TEST(RaceScreenRighe, BitDiStatoColoraSoloIlNome) {
    s_gara g = GaraDiProva();
    s_impo imp;
    const ModiColonne m;
    s_piloti &p = g.piloti[1];
    p.segnoProve = true;
    // The stored tick is 1000 and the calls below use 40000, so 39 s have gone by and the 30 s of
    // the warning are over.
    p.tickGiroCorto = 1000;
    // slow for 30 s without the status bit: grey row
    VistaPosizione v = CalcolaPosizione(g, imp, 1, false, false, m, 40000, QString());
    EXPECT_TRUE(v.lentoScaduto);
    EXPECT_EQ(v.cNumero, colori::grigio);
    EXPECT_EQ(v.bandiera, StatoBandiera::Scura);
    // with it: the name turns red, the other colours and the flag stay as they are
    p.bitStato = true;
    v = CalcolaPosizione(g, imp, 1, false, false, m, 40000, QString());
    EXPECT_EQ(v.cNome, colori::rosso);
    // An invalid QColor means that the cell proposes no colour, so the caller has to test
    // isValid() before applying one. The best-lap cell is the exception and still gives lime.
    for (const QColor &c : {v.cNumero, v.cNaz, v.cDistacco, v.cGiri, v.cTotale, v.cGiro}) EXPECT_FALSE(c.isValid());
    EXPECT_EQ(v.cBest, colori::lime);
    EXPECT_EQ(v.bandiera, StatoBandiera::Normale);
    EXPECT_TRUE(v.allarme);
    // the header rows (start grid) change no colour
    p.bitStato = false;
    // The slot is still marked slow and its 30 s are over, but a header row leaves out the colours
    // and gives just the texts.
    v = CalcolaPosizione(g, imp, 1, true, false, m, 40000, QString());
    EXPECT_TRUE(v.soloTestata);
    EXPECT_EQ(v.nome, QStringLiteral("Pilota 2"));
    for (const QColor &c : {v.cNumero, v.cNome, v.cNaz}) EXPECT_FALSE(c.isValid());
}

// The sound callback gets 0 for a short lap and 1 for a slow driver, in slot order, while the
// result joins the bits of both. The order matters to whoever plays them, as the last sound asked
// for depends on it.
TEST(RaceScreenRighe, SuoniDeiLentiInOrdineDiSlot) {
    s_gara g = GaraDiProva();
    g.trascorso = S(306.5 + 29.25 * 1.5 + 0.1);  // slot 1 has not passed for 1.5 best laps
    // 349 s against a race time of 350.475 s is 1.475 s ago, so slot 0 cannot count as slow and
    // contributes just its short lap.
    g.piloti[0].tTotale = S(349);                  // slot 0 passed just now, with a short lap
    g.piloti[0].giroCorto = true;
    g.piloti[2].segnoProve = g.piloti[3].segnoProve = true;  // slow already
    QList<int> suoni;
    ControlloLenti lenti;
    // 3 is bit 1 for the short lap of slot 0 plus bit 2 for slot 1 found slow. Slots 2 and 3 were
    // marked beforehand and add nothing.
    EXPECT_EQ(lenti.Controlla(g, 0, [&](int t) { suoni << t; }), 3);
    EXPECT_EQ(suoni, (QList<int>{0, 1}));
    // a slow driver before a short lap: the short-lap sound comes last
    suoni.clear();
    g.piloti[0].giroCorto = false;
    // With its mark removed slot 2 counts as slow again (350.475 - 300 = 50.475 s, above 43.875
    // s). Slot 1 was marked by the first call and stays silent, so the slow sound comes from slot
    // 2 and the short lap from slot 3.
    g.piloti[2].segnoProve = false;
    g.piloti[3].giroCorto = true;
    lenti.Controlla(g, 0, [&](int t) { suoni << t; });
    EXPECT_EQ(suoni, (QList<int>{1, 0}));
}

// One row of the gauge table: four readings, the display mode, then the colour, text and hint
// expected for each of the two gauges. Mode 0 shows strength and hits, mode 1 voltage and
// temperature.
struct CasoSegnale {
    int strength, hits;
    float volt, temp;
    int modo;
    QColor c1, c2;
    const char *t1, *t2, *h1, *h2;
};

class SegnaleTest : public ::testing::TestWithParam<CasoSegnale> {};

// Two settings must be in place for the gauges to appear at all: the signal display switched on
// and a transponder type that delivers these readings. The gauge flag is checked first, since
// without it the other fields would mean little.
TEST_P(SegnaleTest, Gauge) {
    const CasoSegnale &c = GetParam();
    s_gara g = GaraDiProva();
    s_impo imp;
    imp.segnaleTransp = true;
    imp.tipoTransponder = 4;
    s_piloti &p = g.piloti[0];
    p.strength = static_cast<int16_t>(c.strength);
    p.hits = static_cast<int16_t>(c.hits);
    p.trVolt = c.volt;
    p.trTemp = c.temp;
    const VistaGiro v = CalcolaGiro(g, imp, 0, 1000, c.modo, false);
    EXPECT_TRUE(v.gauge);
    EXPECT_EQ(v.g1Colore, c.c1);
    EXPECT_EQ(v.g2Colore, c.c2);
    EXPECT_EQ(v.g1Testo, QString::fromUtf8(c.t1));
    EXPECT_EQ(v.g2Testo, QString::fromUtf8(c.t2));
    EXPECT_EQ(v.g1Hint, QString::fromUtf8(c.h1));
    EXPECT_EQ(v.g2Hint, QString::fromUtf8(c.h2));
}

// Both gauges climb through brown, yellowish and green: strength 50, 80, 150 and hits 5, 15, 25.
// Voltage 3.9 is brown and 4.2 green. A temperature of 31.6 is rounded to 32, not cut to 31. A
// reading of -1 stands for none: grey, no text in the gauge and a dash in the hint, unlike a real
// 0.
INSTANTIATE_TEST_SUITE_P(
    Casi, SegnaleTest,
    ::testing::Values(CasoSegnale{50, 5, 0, 0, 0, colori::marrone, colori::marrone, "50", "5", "Strength: 50", "Hits: 5"},
                      CasoSegnale{80, 15, 0, 0, 0, colori::giallognolo, colori::giallognolo, "80", "15", "Strength: 80",
                                  "Hits: 15"},
                      CasoSegnale{150, 25, 0, 0, 0, colori::verde, colori::verde, "150", "25", "Strength: 150", "Hits: 25"},
                      CasoSegnale{0, 0, 3.9f, 31.6f, 1, colori::marrone, colori::verde, "Volt: 3.9", "Temp: 32",
                                  "Volt: 3.9", "Temp: 32"},
                      CasoSegnale{0, 0, 4.2f, 20, 1, colori::verde, colori::verde, "Volt: 4.2", "Temp: 20", "Volt: 4.2",
                                  "Temp: 20"},
                      CasoSegnale{0, 0, -1, -1, 1, colori::grigio, colori::grigio, "", "", "Volt: -", "Temp: -"}),
    [](const auto &i) { return "caso" + std::to_string(i.index); });

// With transponder type 2 the signal setting is not enough; the last argument brings the gauges
// back for the same slot.
TEST(RaceScreenRighe, GaugeSoloConDecoderAdatti) {
    s_gara g = GaraDiProva();
    s_impo imp;
    imp.segnaleTransp = true;
    imp.tipoTransponder = 2;
    EXPECT_FALSE(CalcolaGiro(g, imp, 0, 1000, 0, false).gauge);
    EXPECT_TRUE(CalcolaGiro(g, imp, 0, 1000, 0, true).gauge);  // display-only program
    imp.tipoTransponder = 3;
    g.piloti[0].tipoGiro = 3;  // a typed lap shows no gauges
    EXPECT_FALSE(CalcolaGiro(g, imp, 0, 1000, 0, false).gauge);
}

// The difference is read as minutes and seconds: a start 125 s ahead is "-2.05" in green, one 65 s
// overdue is " 1.05" in red with a blank where the sign was, and 8 s ahead is yellow. A schedule
// of 0 means none and gives an empty text.
TEST(RaceScreenTesti, OraDiffEConto) {
    const TDateTime ora = 46000 + EncodeTime(10, 0, 0, 0);
    VistaOraDiff d = CalcolaOraDiff(ora + S(125), ora);
    EXPECT_EQ(d.testo, QStringLiteral("-2.05"));
    EXPECT_EQ(d.colore, colori::verde);
    d = CalcolaOraDiff(ora - S(65), ora);
    EXPECT_EQ(d.testo, QStringLiteral(" 1.05"));
    EXPECT_EQ(d.colore, colori::rosso);
    EXPECT_EQ(CalcolaOraDiff(ora + S(8), ora).colore, colori::giallo);
    EXPECT_TRUE(CalcolaOraDiff(0, ora).testo.isEmpty());
    EXPECT_EQ(TestoConto(180), QStringLiteral("03:00"));
    // Zero already takes the minus form, so the countdown switches from "mm:ss" to "-m:ss" at 0
    // and not a second later.
    EXPECT_EQ(TestoConto(0), QStringLiteral("-0:00"));
    EXPECT_EQ(TestoConto(-75), QStringLiteral("-1:15"));
}

// Each channel loses 50 and stops at 0: 200 becomes 150, 100 becomes 50, and 40 becomes 0 rather
// than wrapping round to a high value.
TEST(RaceScreenTesti, Bandiera) {
    QImage b(24, 24, QImage::Format_ARGB32);
    b.fill(QColor(200, 40, 100));
    const QImage s = Scurisci(b);
    EXPECT_EQ(QColor(s.pixel(3, 3)), QColor(150, 0, 50));
}

// ---------------------------------------------------------------- on the window

class SchermoTest : public FormGaraTest {
protected:
    // The folder for the screenshots sits beside the binary folder. It is created on demand,
    // because QPixmap::save does not create missing directories.
    QString Cartella() {
        const QString d = QStringLiteral(CORVANE_BIN_DIR "/../race_screen");
        QDir().mkpath(d);
        return d;
    }
};

TEST_F(SchermoTest, EtichetteDiUnaGara) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    EXPECT_EQ(form->LAB_minimo->text(), QStringLiteral("0.06"));
    EXPECT_EQ(form->LAB_durata->text(), QStringLiteral("0:05"));
    EXPECT_EQ(Colore(form->LAB_durata), colori::lime);
    EXPECT_EQ(form->LAB_partenza->text(), QStringLiteral("Griglia"));
    EXPECT_EQ(form->LAB_partenza->toolTip(), QStringLiteral("Partenza in linea"));
    EXPECT_EQ(form->LAB_tit[6]->text(), QStringLiteral("Best Lap"));
    EXPECT_EQ(form->LAB_resta->text(), QStringLiteral("-00:05:00"));
    // the grid before the start: numbers in start order
    EXPECT_EQ(form->LAB_tit[0]->text(), QStringLiteral("Start"));
    EXPECT_EQ(Testo(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Testo(3, 0), QStringLiteral("4"));
    // Slots 0, 1 and 3 are the ones with drivers, and each passing below is given as slot and
    // milliseconds since the start.
    form->IMG_startClick();
    Passa(0, 30000);
    Passa(1, 31500);
    Passa(3, 32000);
    Passa(0, 60000);
    Passa(1, 62000);
    Passa(0, 90000);
    Passa(3, 95000);  // a lap behind the leader
    // The clock is set before the timer handler runs, because the elapsed time comes from it: 95 s
    // gives 00:01:35, and 300 - 95 = 205 s gives -00:03:25.
    Orologio(95000);
    form->TIM_visTimer();
    form->MostraPosizioni(false);
    EXPECT_EQ(form->LAB_trascorso->text(), QStringLiteral("00:01:35"));
    EXPECT_EQ(form->LAB_resta->text(), QStringLiteral("-00:03:25"));
    EXPECT_EQ(form->LAB_tit[0]->text(), QStringLiteral("Pos."));
    EXPECT_EQ(Testo(0, 6), QStringLiteral("Leader"));
    // The leader has 3 laps and driver 2 has 2, yet the gap is a time: both completed lap 2, at
    // 60.0 and 62.0 s, so it is 2.000. Driver 4 completed lap 2 at 95 s, after the leader's third
    // at 90 s, and is therefore shown one lap down.
    EXPECT_EQ(Testo(1, 6), QStringLiteral("02.000"));
    EXPECT_EQ(Testo(2, 6), QStringLiteral("1 giri"));
    EXPECT_EQ(Testo(2, 0), QStringLiteral("4"));  // driver 4 third
    EXPECT_EQ(form->Luce(), 1);
    EXPECT_EQ(form->righe[0].fill->tag, 2);
    // 10 s before the end the light turns yellow, at the end red
    Orologio(290000);
    form->AggiornaTempi();
    EXPECT_EQ(form->Luce(), 2);
    Orologio(300000);
    form->AggiornaTempi();
    EXPECT_EQ(form->Luce(), 3);
    // decoder link lost and back
    TDatiPassaggio st;
    st.decoderVivo = false;
    // The decoder state travels as the same data record as a passing, told apart by the message
    // code. The elapsed time label doubles as the sign of a lost link, and its normal colour must
    // return with the link.
    SendMessage(form.get(), WM_DECODER, kDecStato, 0, st);
    EXPECT_EQ(Colore(form->LAB_trascorso), colori::rosso);
    EXPECT_EQ(form->LAB_trascorso->toolTip(), QStringLiteral("Errore di collegamento con il Decoder!"));
    st.decoderVivo = true;
    SendMessage(form.get(), WM_DECODER, kDecStato, 0, st);
    EXPECT_EQ(Colore(form->LAB_trascorso), colori::giallo);
}

// Two sets of parameters are shown one after the other on the same window, so the second also
// proves that texts and colours of the first do not linger.
TEST_F(SchermoTest, Parametri) {
    s_gara &g = Gara();
    g.giriGara = 12;
    g.tempoGara = 0;
    g.tipoStart = 1;
    // Ordering 1 changes the best-lap title to "Giri Cons."; ordering 2 below goes back to "Best
    // Lap" but keeps the red colour, so the colour marks that the order is not the usual one.
    g.tipoOrdina = 1;
    g.tempoMinimo = EncodeTime(0, 1, 8, 0);
    form->MostraParametri();
    EXPECT_EQ(form->LAB_durata->text(), QStringLiteral("12 Laps"));
    EXPECT_EQ(form->LAB_minimo->text(), QStringLiteral("1.08"));
    EXPECT_EQ(form->LAB_partenza->text(), QStringLiteral("EFRA"));
    EXPECT_EQ(form->LAB_tit[6]->text(), QStringLiteral("Giri Cons."));
    EXPECT_EQ(Colore(form->LAB_tit[6]), colori::rosso);
    EXPECT_EQ(form->LAB_resta->text(), QStringLiteral("Lp 0/12"));
    // The start type is still 1, which read "EFRA" before; a flying time of 20 s takes over the
    // label.
    Impo().tempoFlyingS = EncodeTime(0, 0, 20, 0);
    // Laps and time together turn the duration yellow, where a race by time alone shows it in
    // lime.
    g.tempoGara = EncodeTime(0, 10, 0, 0);  // boat mode: laps and time
    g.tipoOrdina = 2;
    form->MostraParametri();
    EXPECT_EQ(form->LAB_partenza->text(), QStringLiteral("Flying 20"));
    EXPECT_EQ(Colore(form->LAB_durata), colori::giallo);
    EXPECT_EQ(form->LAB_tit[6]->text(), QStringLiteral("Best Lap"));
    EXPECT_EQ(Colore(form->LAB_tit[6]), colori::rosso);
}

// The number passed with an error names its source. An empty text hides the label when the number
// matches the one being shown, so a source that recovers cannot wipe out the error of another.
TEST_F(SchermoTest, EtichettaErrore) {
    form->MostraErrore(QStringLiteral("Salvataggio giri!"), QStringLiteral("disk full"), 2);
    EXPECT_EQ(form->LAB_errore->text(),
              QStringLiteral("<FONT color=\"#FF0000\"><B>ERROR!</B></FONT><BR><FONT color=\"#FFFF00\">Salvataggio giri!</FONT>"));
    EXPECT_EQ(form->LAB_errore->toolTip(), QStringLiteral("disk full"));
    form->MostraErrore(QString(), QString(), 1);  // another tag: stays
    EXPECT_FALSE(form->LAB_errore->isHidden());
    form->MostraErrore(QString(), QString(), 2);
    EXPECT_TRUE(form->LAB_errore->isHidden());
}

TEST_F(SchermoTest, TitoliColonne) {
    QStringList titoli;
    // Starting from "Distacco" three clicks come full circle; the fourth shows that the cycle goes
    // on.
    for (int i = 0; i < 4; ++i) {
        form->LAB_tit8Click();
        titoli << form->LAB_tit[7]->text();
    }
    EXPECT_EQ(titoli, (QStringList{"Relativo", "Previsione", "Distacco", "Relativo"}));
    // start column only with a staggered start
    Gara().tipoStart = 0;
    // The click is ignored when all start together, since a column of start times would say
    // nothing; the mode stays 0 until the start type changes.
    form->LAB_tit6Click();
    EXPECT_EQ(form->modi.colonnaGiro, 0);
    Gara().tipoStart = 1;
    form->LAB_tit6Click();
    EXPECT_EQ(form->modi.colonnaGiro, 1);
    EXPECT_EQ(form->LAB_tit[5]->text(), QStringLiteral("Start"));
    // rows by number: nothing before any race time
    form->LAB_tit1Click();
    EXPECT_FALSE(form->modi.ordineNumeri);
    // Any race time above zero is enough to allow the order by number. The first two titles then
    // swap their roles, number first and position second.
    Gara().trascorso = S(5);
    form->LAB_tit1Click();
    EXPECT_TRUE(form->modi.ordineNumeri);
    EXPECT_EQ(form->LAB_tit[0]->text(), QStringLiteral("N."));
    EXPECT_EQ(form->LAB_tit[1]->text(), QStringLiteral("Pos."));
    // This click changes the limits of the gauges as well as what they show: the first now ends at
    // 12 and the second reaches down to -10. Old limits would draw the new readings at the wrong
    // length.
    form->LAB_tit10Click();
    EXPECT_EQ(form->righe[0].g1->massimo, 12);
    EXPECT_EQ(form->righe[0].g2->minimo, -10);
}

TEST_F(SchermoTest, Suggerimenti) {
    // The type is written to the registry and to the settings in memory, so both agree whichever
    // of them the heat load consults.
    RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 4);
    Impo().tipoTransponder = 4;
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    Passa(0, 30000);
    Passa(0, 61000);
    form->MostraPosizioni(false);
    // The hint depends on which label of the row is asked: the name gives nation, frequency and
    // transponder, the lap cell gives the lap list.
    const QString nome = form->HintRiga(form->righe[0].l[1]);
    EXPECT_EQ(nome, QStringLiteral("1) Rossi Mario  [ITA]\nFreq: 27.145\n <1234567>"));
    const QString giro = form->HintRiga(form->righe[0].l[4]);
    // Newest lap first: 61.0 - 30.0 = 31.000 for lap 2, and lap 1 counts from the start, 30.000.
    EXPECT_EQ(giro, QStringLiteral("1) Rossi Mario  [ITA]\nn.2   in 31.000\nn.1   in 30.000"));
    Gara().piloti[0].corrGiri = 1;
    Gara().piloti[0].bitStato = true;
    EXPECT_EQ(form->HintRiga(form->righe[0].ImgAlarm), QStringLiteral("1) Rossi Mario  [ITA] Low Battery! Giri Modificati!"));
    // A widget outside the rows gives an empty hint, so the caller need not check beforehand what
    // lies under the mouse.
    EXPECT_TRUE(form->HintRiga(form->LAB_durata).isEmpty());
}

TEST_F(SchermoTest, RigaLentaDiventaGrigiaColTimer) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    Passa(0, 30000);
    Passa(1, 31000);
    Passa(0, 60000);
    Passa(1, 62000);
    Passa(0, 90000);  // slot 1 (second row) stops passing
    // Driver 2 has laps of 31 s and last crossed at 62 s, so the slow limit is 62 + 46.5 = 108.5
    // s; at 110 s it has passed. The leader crossed at 90 s and is well inside his own limit.
    Orologio(110000);
    form->TIM_visTimer();
    ASSERT_TRUE(Gara().piloti[1].segnoProve);
    // Rows follow the positions, which start at 1, so the row of a slot is its position less one.
    // It is worked out again after the later passing, because that can change the order.
    const int riga = Gara().piloti[1].posiz - 1;
    EXPECT_EQ(form->righe[riga].fill->testo, QStringLiteral("Slow"));
    EXPECT_EQ(Colore(form->righe[riga].l[1]), colori::bianco);
    // 30 s later the display timer alone greys the whole row
    clock.Advance(30000);
    form->TIM_visTimer();
    EXPECT_TRUE(form->righe[riga].fill->testo.isEmpty());
    EXPECT_EQ(Colore(form->righe[riga].l[1]), colori::grigio);
    EXPECT_EQ(Colore(form->righe[riga].l[0]), colori::grigio);
    EXPECT_EQ(Colore(form->righe[riga].l[2]), colori::ocra);
    EXPECT_EQ(Colore(form->righe[riga].l[3]), colori::verdeScuro);
    // his next passing gives the normal colours back
    Passa(1, 140000);
    EXPECT_EQ(Colore(form->righe[Gara().piloti[1].posiz - 1].l[1]), colori::bianco);
}

TEST_F(SchermoTest, SuggerimentoSenzaNazione) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    // Without a nation the square brackets go as well, leaving just the blank after the name.
    Gara().piloti[1].naz.clear();
    Gara().piloti[1].freq = 99.999f;
    form->MostraPosizioni(false);
    const int riga = Gara().piloti[1].posiz - 1;
    EXPECT_EQ(form->HintRiga(form->righe[riga].l[1]), QStringLiteral("2) Smith John \nFreq: DIGIT"));
    Gara().piloti[1].freq = 0;
    Gara().piloti[1].bitStato = true;
    EXPECT_EQ(form->HintRiga(form->righe[riga].l[1]), QStringLiteral("2) Smith John \nLOW Battery!\nNO Freq!"));
}

TEST_F(SchermoTest, LayoutAlleDimensioniReali) {
    form->show();  // the program shows the window before any heat is loaded
    QCoreApplication::processEvents();
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    Passa(0, 30000);
    Passa(1, 31000);
    Passa(3, 33000);
    Orologio(34000);
    form->TIM_visTimer();
    form->MostraPosizioni(false);
    for (const QSize sz : {QSize(1280, 800), QSize(1920, 1080)}) {
        // Both flags are cleared for each size: one would keep the former number of rows, the
        // other would let FormResize treat the layout as done, and the second size would be
        // measured with the first one's rows.
        form->mantieniRighe = false;
        form->layoutFatto = false;
        form->resize(sz);
        QCoreApplication::processEvents();
        form->FormResize();
        const int righe = form->RigheVisibili();
        EXPECT_GE(righe, 10) << sz.width();
        for (int r = 0; r < righe; ++r) {
            const auto &w = form->righe[r];
            // The shape is one pixel lower than the step from row to row, so the pixel is added
            // back before comparing with the least row height of 28.
            EXPECT_GE(w.shape->height() + 1, 28);
            // every text of a row fits its cell
            for (QLabel *l : {w.l[1], w.l[3], w.l[4]}) {
                // The samples stand for typical widths: a nine-character name, and the longest
                // form of a lap or total time. Two pixels of slack are allowed in the width, none
                // in the height.
                const QString campione = l == w.l[1] ? QStringLiteral("Pilota AA") : QStringLiteral("00:00.000");
                EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(campione), l->width() + 2) << l->objectName().toStdString();
                EXPECT_LE(QFontMetrics(l->font()).height(), w.shape->height());
                EXPECT_GE(l->font().pixelSize(), 8);
            }
            EXPECT_LE(w.l[6]->geometry().right(), form->tabella->width());
        }
        const QString file = Cartella() + QStringLiteral("/race_%1x%2.png").arg(sz.width()).arg(sz.height());
        EXPECT_TRUE(form->grab().save(file)) << file.toStdString();
    }
    form->hide();
}

TEST_F(SchermoTest, FinestraPiccolaSeiRighe) {
    form->show();
    form->resize(1280, 800);
    QCoreApplication::processEvents();
    form->primoLayout = false;
    form->layoutFatto = false;
    form->FormResize();
    // Everything that is not the visible area of the rows, such as titles and borders. It is
    // measured on the live window, so the sizes below hit the wanted row area whatever the style
    // adds.
    const int fuori = form->height() - form->ScrollBox1->viewport()->height();
    const int h = form->righe[0].shape->height() + 1;
    // room for six rows of the least height, not for seven
    form->setMinimumSize(0, 0);
    // 6 * 28 + 20 = 188 pixels: six rows fit, seven would need 196.
    form->resize(1280, fuori + 6 * 28 + 20);
    QCoreApplication::processEvents();
    form->layoutFatto = false;
    form->FormResize();
    EXPECT_EQ(form->RigheVisibili(), 6);
    EXPECT_EQ(RegKey::Program().ReadInteger(QStringLiteral("rsRighe"), 0), 6);
    EXPECT_GE(form->righe[0].shape->height() + 1, 28);
    // maximized or restored: the row count stays, only the height changes
    form->mantieniRighe = true;
    // Room for twelve of the earlier rows is shared among the six that are kept, so each must come
    // out higher than before.
    form->resize(1280, fuori + 12 * h);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->RigheVisibili(), 6);
    EXPECT_GT(form->righe[0].shape->height() + 1, h);
    form->hide();
}

}  // namespace
}  // namespace corvane::test

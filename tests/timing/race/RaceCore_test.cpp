// Decoder events in the race core: slot lookup, pending passings, test runs, start block,
// recovery, status and clock events, log lines.
#include "tests/support/testenv.h"
#include "tests/timing/race/RaceFixture.h"

namespace corvane::test {
namespace {

using DecoderTest = RaceTest;

// Pins the table sizes other tests rest on: with 20 slots the valid indices are 0 to 19, so slot
// 20 is the first one out of range. Comparing the two addresses shows that Gara() hands out one
// shared object and not a copy.
TEST_F(DecoderTest, RecordsRecord) {
    // the records exist once for the program, zero at start
    EXPECT_EQ(&corvane::Gara(), &corvane::Gara());
    EXPECT_EQ(corvane::Gara().piloti.size(), 20u);
    EXPECT_EQ(corvane::Gara().piloti[0].transp.size(), 9u);
    EXPECT_EQ(corvane::Gara().piloti[0].tempiGiro.size(), 200u);
    EXPECT_EQ(corvane::Gara().giroVeloce, 0);
    // The doubled percent sign is meant to stay. In a printf-style format the first pass fills %s
    // and turns %%d into %d, which leaves a place for a number in a second pass.
    EXPECT_STREQ(kPatternSuoni[6], "%%d_%s.wav");
    EXPECT_STREQ(kPatternSuoni[15], "fineGara_%s.wav");
}

// Follows one passing from the message to every sink. Transponder 1001 belongs to slot 1, whose
// driver id is 101, and 61234 ms must come out as 00:01:01.234 in the log. The hits, strength,
// voltage and temperature are the fixed values that the fixture's Decoder() puts in each message.
TEST_F(DecoderTest, PassingOfKnownTransponderRecordsALap) {
    Carica(3);
    Avvia();
    Decoder(1001, 61234, 1, 77);
    const s_piloti &p = gara.piloti[1];
    EXPECT_EQ(p.giri, 1);
    EXPECT_EQ(p.hits, 12);
    EXPECT_EQ(p.strength, 80);
    EXPECT_FLOAT_EQ(p.trVolt, 3.5f);
    EXPECT_FLOAT_EQ(p.trTemp, 21.0f);
    ASSERT_EQ(righe.giri.size(), 1);
    EXPECT_EQ(righe.giri[0].idxPilota, 101);
    EXPECT_EQ(righe.giri[0].hits, 12);
    EXPECT_EQ(righe.giri[0].strength, 80);
    EXPECT_EQ(stream.nuoviGiri, 1);
    // The number is padded to seven digits, and a recognised passing has no "<!>" mark before it.
    EXPECT_EQ(log.righe, QStringList{"0001001- 00:01:01.234"});
    EXPECT_EQ(finestra.posizioni, 1);  // positions changed
    EXPECT_EQ(finestra.giro, QList<int>{1});
    EXPECT_EQ(finestra.fineGara, 1);
}

TEST_F(DecoderTest, ALapsRowsAreWrittenBeforeItReachesTheDisplaysAndTheScreen) {
    Carica(3);
    Avvia();
    // What had been written as each lap text was queued for the displays, and as the race
    // screen was asked to show the slot.
    QList<std::pair<qsizetype, qsizetype>> scritte;
    // The hooks run inside the sink calls, so they catch how many rows existed at that moment.
    // Sizes read after Decoder() returns could not show the order.
    stream.quandoGiro = [&] { scritte.append({righe.decoder.size(), righe.giri.size()}); };
    QList<qsizetype> mostrate;
    finestra.quandoGiro = [&] { mostrate.append(righe.giri.size()); };
    Decoder(1001, 61234, 1, 77);
    Decoder(1002, 62000, 1, 78);
    // Pairs of decoder rows and lap rows. The first passing has already written one of each when
    // its text is queued. The second adds a lap row only, since the decoder row is written once
    // for the race and keeps 77, the first passing's number.
    EXPECT_EQ(scritte, (QList<std::pair<qsizetype, qsizetype>>{{1, 1}, {1, 2}}));
    EXPECT_EQ(mostrate, (QList<qsizetype>{1, 2}));
    ASSERT_EQ(righe.decoder.size(), 1);
    EXPECT_EQ(righe.decoder[0].firstPass, 77);
    ASSERT_EQ(righe.giri.size(), 2);
    EXPECT_EQ(righe.giri[0].idxPilota, 101);
    EXPECT_EQ(righe.giri[1].idxPilota, 102);
    EXPECT_EQ(righe.giri[1].nGiro, 1);
}

// Slot 2 answers to 1002 in its first entry and to 5555 in its fifth, so the lookup has to go
// through the whole transponder list. The passings are 30 s apart, well over the 6 s minimum lap,
// and both count for the same driver.
TEST_F(DecoderTest, TwoTranspondersOfOneDriver) {
    Carica(3);
    gara.piloti[2].transp[4] = 5555;
    Avvia();
    Decoder(1002, 30000);
    Decoder(5555, 60000);
    EXPECT_EQ(gara.piloti[2].giri, 2);
    EXPECT_TRUE(core.Pendenti().isEmpty());
}

// The lookup goes by slot order: 1001 stands in slots 1 and 2, and the lap goes to slot 1 alone. A
// change in search order would move laps between drivers.
TEST_F(DecoderTest, FirstMatchingSlotWins) {
    Carica(3);
    gara.piloti[2].transp[0] = 1001;  // the same number in two slots
    Avvia();
    Decoder(1001, 30000);
    EXPECT_EQ(gara.piloti[1].giri, 1);
    EXPECT_EQ(gara.piloti[2].giri, 0);
}

// With modo 0 the number is the slot index itself and no transponder is looked up. The log counts
// from one, so slot 11 appears as "12man.", and the lap is marked with tipoGiro 3.
TEST_F(DecoderTest, KeyboardPassingInSlotMode) {
    Carica(12);
    Avvia();
    Decoder(11, 45670, 0);
    EXPECT_EQ(gara.piloti[11].giri, 1);
    EXPECT_EQ(gara.piloti[11].tipoGiro, 3);
    EXPECT_EQ(log.righe, QStringList{"12man. 00:00:45.670"});
    // a slot of 20 or more goes the unassigned path
    Decoder(20, 50000, 0);
    EXPECT_EQ(core.NumeroPendenti(), 1);
    EXPECT_EQ(log.righe.last(), "<!> 0000020");
}

// One row of the table below: the transponder type set, the number received and the slot that must
// get the lap.
struct CasoNumero {
    int tipoTransponder;
    int numero;
    int slotAtteso;  // -1: pending
};

class NumeroPartenzaTest : public RaceTest, public ::testing::WithParamInterface<CasoNumero> {};

// A number that matches no transponder may still name a driver by start number, depending on
// tipoTransponder. Carica(5) gives slot s the start position s + 1, so number 5 under type 2 means
// slot 4.
TEST_P(NumeroPartenzaTest, StartNumberFallback) {
    const CasoNumero &c = GetParam();
    Carica(5);
    impo.tipoTransponder = c.tipoTransponder;
    Avvia();
    Decoder(c.numero, 30000);
    // The sum over all slots shows that the lap went to the expected driver and to nobody else, or
    // to no one when the passing is pending.
    int contati = 0;
    for (const auto &p : gara.piloti) contati += p.giri;
    if (c.slotAtteso >= 0) {
        EXPECT_EQ(gara.piloti[c.slotAtteso].giri, 1);
        EXPECT_EQ(contati, 1);
        EXPECT_TRUE(core.Pendenti().isEmpty());
    } else {
        EXPECT_EQ(contati, 0);
        ASSERT_EQ(core.NumeroPendenti(), 1);
        EXPECT_EQ(core.Pendenti()[0].transp, c.numero);
        EXPECT_EQ(log.righe.last(), QString::asprintf("<!> %07d", c.numero));
    }
}

// Types 1 and 2 use the fallback, while type 4 leaves number 5 pending although slot 4 is loaded.
// Number 21 lies past the 20 slots and must not be used as an index.
INSTANTIATE_TEST_SUITE_P(Casi, NumeroPartenzaTest,
                         ::testing::Values(CasoNumero{2, 5, 4}, CasoNumero{1, 1, 0}, CasoNumero{4, 5, -1},
                                           CasoNumero{2, 21, -1},
                                           CasoNumero{2, 9, -1},   // empty slot 8: no laps for it
                                           CasoNumero{2, 0, -1}));  // 0 never matches an empty entry

// Each unknown passing is kept by itself, so two passings of 777 and one of 888 make three
// entries. Once 777 is entered for slot 1, its passings are replayed with their own times and 888
// goes on waiting.
TEST_F(DecoderTest, UnknownTranspondersArePendingAndAssignedLater) {
    Carica(3);
    Avvia();
    Decoder(777, 20000);
    Decoder(888, 25000);
    Decoder(777, 50000);
    ASSERT_EQ(core.NumeroPendenti(), 3);
    EXPECT_EQ(log.righe, (QStringList{"<!> 0000777", "<!> 0000888", "<!> 0000777"}));
    EXPECT_EQ(log.pendenti, (QList<int>{1, 2, 3}));
    EXPECT_TRUE(righe.giri.isEmpty());
    EXPECT_EQ(finestra.fineGara, 0);

    gara.piloti[1].transp[2] = 777;
    core.AssegnaPendenti();
    ASSERT_EQ(righe.giri.size(), 2);
    // Lap times are fractions of a day, so multiplying by 86400 gives seconds. The passings at 20
    // s and 50 s become laps of 20 s and 30 s, which holds only if they are replayed in the order
    // they came.
    EXPECT_NEAR(righe.giri[0].tempo * 86400.0, 20.0, 1e-6);
    EXPECT_NEAR(righe.giri[1].tempo * 86400.0, 30.0, 1e-6);
    EXPECT_EQ(gara.piloti[1].giri, 2);
    ASSERT_EQ(core.NumeroPendenti(), 1);
    EXPECT_EQ(core.Pendenti()[0].transp, 888);
    // One refresh of the positions covers both replayed laps.
    EXPECT_EQ(finestra.posizioni, 1);
    // The empty line adds no passing to the log; it carries the new pending count, now 1.
    EXPECT_EQ(log.righe.last(), QString());
    EXPECT_EQ(log.pendenti.last(), 1);
}

// With inCorso off, the waiting passing stays in the list even though its transponder is now
// known, and no lap or refresh follows.
TEST_F(DecoderTest, AssegnaPendentiOnlyWhileRaceRuns) {
    Carica(2);
    Avvia();
    Decoder(777, 20000);
    gara.inCorso = false;
    gara.piloti[0].transp[1] = 777;
    core.AssegnaPendenti();
    EXPECT_EQ(gara.piloti[0].giri, 0);
    EXPECT_EQ(core.NumeroPendenti(), 1);
    EXPECT_EQ(finestra.posizioni, 0);
    // a new start empties the list
    Avvia();
    EXPECT_EQ(core.NumeroPendenti(), 0);
}

// A test run needs no start: inTest alone makes passings count. Laps, signal values and the
// display stream are updated, while the row sink, the pending list and the race window stay
// untouched.
TEST_F(DecoderTest, TestRunCountsButWritesNothing) {
    Carica(2);
    gara.inTest = true;
    clock.Set(90000);
    Decoder(1000, 30000, 1, 3);
    // Only 1 s after the passing before, far below the 6 s that Carica() sets, and still counted.
    Decoder(1000, 31000);  // no minimum lap in a test
    Decoder(4242, 32000);  // unknown: logged, not kept
    const s_piloti &p = gara.piloti[0];
    EXPECT_EQ(p.giri, 2);
    EXPECT_EQ(p.tickPassaggio, 90000u);
    EXPECT_EQ(p.hits, 12);
    EXPECT_TRUE(p.suonoGiro);
    EXPECT_TRUE(righe.giri.isEmpty());
    EXPECT_TRUE(righe.decoder.isEmpty());
    // The first passing carried number 3, which a test run must not take over as the race's
    // firstPass.
    EXPECT_EQ(gara.firstPass, 0);
    EXPECT_EQ(stream.nuoviGiri, 2);
    EXPECT_EQ(core.NumeroPendenti(), 0);
    EXPECT_EQ(log.righe, (QStringList{"0001000- 00:00:30.000", "0001000- 00:00:31.000", "<!> 0004242"}));
    EXPECT_EQ(finestra.posizioni, 0);
    EXPECT_TRUE(finestra.posizione.isEmpty());
    EXPECT_EQ(finestra.fineGara, 0);
}

// Neither a race nor a test run is on. The log still shows both passings, but the driver's record
// must not change at all, not even the time of the last passing or the hits.
TEST_F(DecoderTest, IdlePassingOnlyReachesTheLog) {
    Carica(2);
    Decoder(1000, 30000);
    Decoder(999, 31000);
    EXPECT_EQ(gara.piloti[0].giri, 0);
    EXPECT_EQ(gara.piloti[0].tUltimoPassaggio, 0);
    EXPECT_EQ(gara.piloti[0].hits, 0);
    EXPECT_EQ(core.NumeroPendenti(), 0);
    EXPECT_TRUE(righe.giri.isEmpty());
    EXPECT_TRUE(righe.decoder.isEmpty());
    EXPECT_EQ(stream.nuoviGiri, 0);
    EXPECT_EQ(finestra.fineGara, 0);
    EXPECT_EQ(log.righe, (QStringList{"0001000- 00:00:30.000", "<!> 0000999"}));
}

// The block lasts hideDecoder seconds from the start and includes its last millisecond: 9900 and
// 10000 ms are blocked, 10001 counts. Decoder() only fills the race time in the message, so the
// clock has to be advanced by hand beside it.
TEST_F(DecoderTest, StartBlockAfterGridStart) {
    Carica(2);
    impo.hideDecoder = 10;
    // The 32-bit tick wraps 4096 ms after this value, so at 9900 ms it reads 5804. The elapsed
    // time must come from an unsigned difference; comparing the ticks themselves would go wrong
    // here.
    clock.Set(0xFFFFF000u);  // the block runs across the wrap of the tick
    Avvia();
    ASSERT_EQ(uint32_t(gara.tickBlocco), 0xFFFFF000u);
    clock.Advance(9900);
    Decoder(1000, 9900);
    EXPECT_EQ(gara.piloti[0].giri, 0);
    EXPECT_EQ(gara.piloti[0].hits, 0);
    EXPECT_EQ(log.righe, QStringList{QString()});  // only a refresh of the log
    clock.Advance(100);
    Decoder(1000, 10000);  // exactly 10 s: still blocked
    EXPECT_EQ(gara.piloti[0].giri, 0);
    clock.Advance(1);
    Decoder(1000, 10001);
    EXPECT_EQ(gara.piloti[0].giri, 1);
    EXPECT_EQ(gara.tickBlocco, 0);
    // the block is over for this race, whatever the clock does
    clock.Set(uint32_t(gara.tickAvvio) + 500);
    Decoder(1001, 10500);
    EXPECT_EQ(gara.piloti[1].giri, 1);
}

// With tipoStart 1 no block is set, even though hideDecoder is 10. The passing at 2 s is taken and
// sets the driver's own tPartenza, which a block would have swallowed.
TEST_F(DecoderTest, NoStartBlockForStaggeredStart) {
    Carica(1, Sec(300), 0, 1);
    impo.hideDecoder = 10;
    Avvia();
    EXPECT_EQ(gara.tickBlocco, 0);
    Decoder(1000, 2000);
    EXPECT_NE(gara.piloti[0].tPartenza, 0);
}

// A passing with time zero or with 50 hours is refused, and a refused passing must not lead to the
// check for the end of the race. Each still leaves one log line, hence two, and only the valid one
// at 30 s calls FineGara().
TEST_F(DecoderTest, RejectedPassingDoesNotEndAnUnstartedRace) {
    Carica(2);
    Avvia();
    Decoder(1000, 0);  // time zero
    EXPECT_EQ(finestra.fineGara, 0);
    TDatiPassaggio d;
    d.modo = 1;
    d.numero = 1001;
    d.ore = 50;  // beyond two days
    core.MsgDecoder(kDecPassaggio, &d);
    EXPECT_EQ(finestra.fineGara, 0);
    EXPECT_EQ(log.righe.size(), 2);
    Decoder(1001, 30000);
    EXPECT_EQ(finestra.fineGara, 1);
}

// A failed row write does not undo the lap in memory. The error text of the row sink reaches the
// window as the hint.
TEST_F(DecoderTest, LapWriteErrorShowsOnTheErrorLabel) {
    Carica(1);
    Avvia();
    righe.fallisci = true;
    Decoder(1000, 30000);
    EXPECT_EQ(gara.piloti[0].giri, 1);  // the race goes on
    EXPECT_EQ(finestra.errori, QStringList{"Salvataggio giri!|disk I/O error|2"});
}

// In recovery the known passings reach neither the log nor the displays; only unknown ones are
// logged. The minimum lap is 20 s here, so the passing at 40 s, 10 s after the one before, counts
// as short.
TEST_F(DecoderTest, RecoveryCountsAndEnds) {
    Carica(3, Sec(300), 0, 0, Sec(20));
    Avvia();
    gara.recupero = true;
    core.AzzeraContatoriRecupero();
    Decoder(1000, 30000);
    Decoder(1000, 40000);  // short
    Decoder(31, 41000);    // unknown, logged at once
    Decoder(32, 42000);
    Decoder(33, 43000);
    EXPECT_EQ(core.nCorti, 1);
    EXPECT_EQ(core.nSconosciuti, 3);
    EXPECT_EQ(stream.nuoviGiri, 0);
    EXPECT_TRUE(finestra.giro.isEmpty());
    EXPECT_EQ(log.righe, (QStringList{"<!> 0000031", "<!> 0000032", "<!> 0000033"}));
    EXPECT_TRUE(righe.decoder.isEmpty());

    // once a driver is finished, unknown passings are no longer counted
    gara.piloti[2].arrivato = true;
    Decoder(34, 44000);
    EXPECT_EQ(core.nSconosciuti, 3);

    // A counter at zero leaves its line out of the closing message, so only the unknown passings
    // are reported below.
    core.nCorti = 0;
    messages().clear();
    TDatiPassaggio fine;
    // This flag turns the record into the end mark of the recovery, not a passing to be counted.
    fine.fineRecupero = true;
    fine.nPassaggio = 99;
    // FineGara() was already called for passings before this, so only the increase of one is
    // checked.
    const int fineGaraPrima = finestra.fineGara;
    core.MsgDecoder(kDecPassaggio, &fine);
    EXPECT_EQ(finestra.fineGara, fineGaraPrima + 1);
    EXPECT_FALSE(gara.recupero);
    EXPECT_FALSE(gara.inCorso);
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(gara.piloti[s].arrivato);
    EXPECT_FALSE(gara.piloti[3].arrivato);  // empty slot
    EXPECT_EQ(messages().texts(), QStringList{"Recupero terminato!\n3 passaggi transponder non riconosciuti!"});
}

// Unlike 31 to 34 in the test before, number 0 also equals the unused transponder entries.
TEST_F(DecoderTest, RecoveryCountsNumberZeroOnlyWhileNobodyFinished) {
    Carica(3);
    Avvia();
    gara.recupero = true;
    core.AzzeraContatoriRecupero();
    Decoder(0, 30000);
    EXPECT_EQ(core.nSconosciuti, 1);
    gara.piloti[1].arrivato = true;  // every slot is examined for 0, the finished one too
    Decoder(0, 31000);
    EXPECT_EQ(core.nSconosciuti, 1);
    EXPECT_EQ(log.righe, QStringList{"<!> 0000000"});
    // Both passings are kept as pending; the finished driver stops only the counting and the log
    // line.
    EXPECT_EQ(core.NumeroPendenti(), 2);
}

// The counters are set directly, since only the message matters here. With both above zero, the
// line for short laps comes first and the one for unknown passings second.
TEST_F(DecoderTest, RecoveryEndReportsBothCounters) {
    Carica(1);
    Avvia();
    gara.recupero = true;
    core.nCorti = 2;
    core.nSconosciuti = 1;
    messages().clear();
    TDatiPassaggio fine;
    fine.fineRecupero = true;
    core.MsgDecoder(kDecPassaggio, &fine);
    EXPECT_EQ(messages().texts(), QStringList{"Recupero terminato!\n2 tempi inferiori al minimo non considerati!"
                                              "\n1 passaggi transponder non riconosciuti!"});
}

// The end mark has effect only while recupero is set. In a normal race it must not stop the heat,
// mark drivers as arrived or open a box.
TEST_F(DecoderTest, StrayRecoveryEndIsIgnored) {
    Carica(2);
    Avvia();
    messages().clear();
    TDatiPassaggio fine;
    fine.fineRecupero = true;
    core.MsgDecoder(kDecPassaggio, &fine);
    EXPECT_TRUE(gara.inCorso);
    EXPECT_FALSE(gara.piloti[0].arrivato);
    EXPECT_EQ(finestra.fineGara, 0);
    EXPECT_TRUE(messages().shown.isEmpty());
}

// Status events feed two sinks: the noise value reaches the log all three times, while the
// connection colour is left alone during the pause.
TEST_F(DecoderTest, StatusClockAndDebugEvents) {
    TDatiPassaggio stato;
    stato.decoderVivo = false;
    stato.rumore = 40;
    core.MsgDecoder(kDecStato, &stato);
    stato.decoderVivo = true;
    core.MsgDecoder(kDecStato, &stato);
    gara.pausa = true;
    core.MsgDecoder(kDecStato, &stato);  // paused: colours stay
    EXPECT_EQ(finestra.collegamento, (QList<bool>{false, true}));
    EXPECT_EQ(log.stati, (QList<int>{40, 40, 40}));

    TDatiPassaggio ora;
    ora.ore = 25;
    ora.minuti = 2;
    ora.secondi = 3;
    ora.millesimi = 999;  // not used
    clock.Set(123456);
    core.MsgDecoder(kDecOrologio, &ora);
    // 25:02:03 is one day plus 3600 + 123 seconds. The hours may go past 24, and the elapsed time
    // is updated although the race is still marked as paused.
    EXPECT_NEAR(gara.trascorso, 1.0 + (3600 + 123) / 86400.0, 1e-12);
    EXPECT_EQ(gara.tempoCorrente, 123456);

    core.MsgDecoder(kDecDebug, nullptr);
    EXPECT_EQ(finestra.debugSpento, 1);
    // These two have no expectation: it is enough that a null record is not read and the calls
    // return.
    core.MsgDecoder(kDecLista, nullptr);
    core.MsgDecoder(kDecPassaggio, nullptr);
}

// The same passing as in the other tests, but carried by a window message. The receiver plays the
// race window and hands over only WM_DECODER, so the core has to unpack the record itself and
// check its type.
TEST_F(DecoderTest, ThroughTheWindowMessage) {
    Carica(1);
    Avvia();
    TDatiPassaggio d;
    d.modo = 1;
    d.numero = 1000;
    d.secondi = 30;
    FunctionReceiver finestraGara([&](const WinMessage &m) {
        if (m.msg == WM_DECODER) core.MsgDecoder(m);
        return intptr_t(0);
    });
    SendMessage(&finestraGara, WM_DECODER, kDecPassaggio, 0, d);
    EXPECT_EQ(gara.piloti[0].giri, 1);
    // a record of another type is no passing
    SendMessage(&finestraGara, WM_DECODER, kDecPassaggio, 0, QString("x"));
    EXPECT_EQ(gara.piloti[0].giri, 1);
}

// With no race time and two laps, each driver is finished by his own second lap. Slot 0 arrives at
// 60 s, slot 1 races on until 62 s, and the passing at 92 s adds neither a lap nor a row: 2 x 2
// laps make 4 rows.
TEST_F(DecoderTest, LapRaceEndsThroughPassings) {
    Carica(2, 0, 2);
    Avvia();
    Decoder(1000, 30000);
    Decoder(1001, 31000);
    Decoder(1000, 60000);
    EXPECT_TRUE(gara.piloti[0].arrivato);
    Decoder(1001, 62000);
    EXPECT_TRUE(gara.piloti[1].arrivato);
    Decoder(1001, 92000);  // finished: no lap
    EXPECT_EQ(gara.piloti[1].giri, 2);
    EXPECT_EQ(righe.giri.size(), 4);
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// Without a clock argument the core reads the program clock. It is built before SetClock() and
// still follows the new clock, so the clock is not fixed at construction. A tick of 0 is returned
// as 1.
TEST(RaceCoreClock, TempoMsNeverZeroAndFollowsProgramClock) {
    s_gara g;
    s_impo i;
    RaceCore core(g, i);
    TestClock clock(0);
    SetClock(&clock);
    EXPECT_EQ(core.TempoMs(), 1u);  // 0 means "not set"
    clock.Set(4242);
    EXPECT_EQ(core.TempoMs(), 4242u);
    // The test clock is a local object, so the program clock must let go of it before the test
    // ends.
    SetClock(nullptr);
}

}  // namespace
}  // namespace corvane::test

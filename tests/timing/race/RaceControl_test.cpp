// Race control: start, stop, test run, pause, countdown, spoken countdown, keyboard
// passings, the sound queue and the small windows.
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/RaceControl.h"

#include <QKeyEvent>

namespace corvane::test {
namespace {

using timing::RaceControl;

// Fixture for the race control tests. The standard heat, as these tests use it, seats drivers in
// slots 0, 1 and 3 and leaves slot 2 free. Slots count from 0 while the car numbers shown and
// spoken count from 1, so slot 3 appears as "4" in texts and sound names.
class RaceControlTest : public FormGaraTest {
protected:
    // Loads the heat but does not start it: tag 1 on the start image means ready, and it turns 0
    // once the race runs. Settings that matter while the heat loads have to be written before this
    // call. A failed ASSERT here leaves just this helper, so the calling test goes on.
    void Avvia() {
        HeatStandard();
        form->CaricaBatteria(1, 1, 0);
        ASSERT_EQ(form->IMG_start->tag, 1);
    }
    // Names of the sounds recorded so far, in playing order, for one player such as MDP_start.
    // Tests pass no player when they want to prove silence.
    QStringList Suoni(const QString &player = QString()) { return RecordedAudioFiles(player); }
};

// Covers the whole path of a typed passing: key event, race state, database row and window row.
TEST_F(RaceControlTest, SpazioAvviaEIPassaggiDigitatiDiventanoGiri) {
    Avvia();
    RecordedAudio().clear();
    QKeyEvent spazio(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // sendEvent delivers the event before it returns, so the race state can be checked on the next
    // line without running an event loop.
    QCoreApplication::sendEvent(form.get(), &spazio);
    const s_gara &g = Gara();
    ASSERT_TRUE(g.inCorso);
    EXPECT_EQ(form->IMG_start->tag, 0);
    EXPECT_EQ(form->Luce(), 1);
    EXPECT_TRUE(form->TIM_vis->isActive());
    EXPECT_FALSE(form->ACT_batteria->isEnabled());
    EXPECT_FALSE(form->IMG_stop->isHidden());
    EXPECT_EQ(Suoni(QStringLiteral("MDP_start")), QStringList{QStringLiteral("start.wav")});
    // key "1" at 12.345 s: slot 0, milliseconds truncated to tens
    clock.Set(g.tickAvvio + 12345);
    // The typed passing takes its time from the clock, which was set relative to tickAvvio. 12345
    // ms becomes 12340, and the lap is marked with type 3, which tells it from a decoder passing
    // later on.
    QKeyEvent uno(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QCoreApplication::sendEvent(form.get(), &uno);
    EXPECT_EQ(g.piloti[0].giri, 1);
    EXPECT_EQ(ToMs(g.piloti[0].tUltimoGiro), 12340);
    EXPECT_EQ(g.piloti[0].tipoGiro, 3);
    Passa(0, 40000);
    EXPECT_EQ(g.piloti[0].giri, 2);
    // The second lap runs from the stored, truncated time of the first: 40000 - 12340 = 27660 ms.
    // Measuring from 12345 would give 27655 and break the sum of the laps.
    EXPECT_EQ(ToMs(g.piloti[0].tUltimoGiro), 40000 - 12340);
    // Ordering by nGiro makes row 0 the typed lap, so its truncated time and its type are checked
    // as stored, not just as held in memory.
    const db::Result r = Esegui(QStringLiteral("SELECT nGiro, tempo, tipo FROM giri ORDER BY nGiro"));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(ToMs(r.Value(QStringLiteral("tempo"), 0).toDouble()), 12340);
    EXPECT_EQ(r.Value(QStringLiteral("tipo"), 0).toInt(), 3);
    // the row shows the laps and the lap time
    form->MostraPosizioni(false);
    // Column 2 holds the lap count and column 4 the last lap, where 27660 ms reads as 27.660.
    EXPECT_EQ(Testo(0, 2), QStringLiteral("2"));
    EXPECT_EQ(Testo(0, 4), QStringLiteral("27.660"));
}

// One key press by key code. Digits 1 to 9 give slots 0 to 8 and 0 gives slot 9; a modifier adds
// ten, so Ctrl+1 is slot 10 and Shift+0 is slot 19.
struct CasoTasto {
    int key;
    Qt::KeyboardModifiers mods;
    int slot;  // -1 = not a passing key
};

class TastoTest : public ::testing::TestWithParam<CasoTasto> {};

TEST_P(TastoTest, SlotDaTasto) {
    const CasoTasto c = GetParam();
    // Shift, Alt and Ctrl count alike and are folded into one flag. The keypad modifier is left
    // out on purpose of the mask: keypad 5 must stay slot 4 and not become slot 14.
    const bool mod = c.mods & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    const auto s = RaceControl::SlotDaTasto(c.key, mod);
    // A key that is no passing must return an empty optional, not some slot number. In the other
    // branch value_or(-1) turns a missing slot into an ordinary mismatch.
    if (c.slot < 0)
        EXPECT_FALSE(s.has_value());
    else
        EXPECT_EQ(s.value_or(-1), c.slot);
}

// The symbol rows carry no modifier: ")" and "!" alone already mean the second ten, giving slots
// 19 and 10, because on a US layout they are the shifted 0 and 1.
INSTANTIATE_TEST_SUITE_P(Tasti, TastoTest,
                         ::testing::Values(CasoTasto{Qt::Key_1, Qt::NoModifier, 0}, CasoTasto{Qt::Key_9, Qt::NoModifier, 8},
                                           CasoTasto{Qt::Key_0, Qt::NoModifier, 9},
                                           CasoTasto{Qt::Key_0, Qt::ShiftModifier, 19},
                                           CasoTasto{Qt::Key_1, Qt::ControlModifier, 10},
                                           CasoTasto{Qt::Key_5, Qt::AltModifier, 14},
                                           CasoTasto{Qt::Key_5, Qt::KeypadModifier, 4},
                                           CasoTasto{Qt::Key_ParenRight, Qt::NoModifier, 19},
                                           CasoTasto{Qt::Key_Exclam, Qt::NoModifier, 10},
                                           CasoTasto{Qt::Key_A, Qt::NoModifier, -1}),
                         [](const auto &i) {
                             // Test names may hold only letters, digits and underscores, so the
                             // slot is written plus one: -1 would bring in a minus sign. Key_A,
                             // which is no passing, ends in "_slot0".
                             return "tasto" + std::to_string(i.param.key) + "_mod" + std::to_string(int(i.param.mods)) +
                                    "_slot" + std::to_string(i.param.slot + 1);
                         });

// One key press as the platform reports it: native scan code and virtual key beside Qt's key code.
// The expected slot depends on the physical digit key, since a layout may type a symbol there.
struct CasoTastoFisico {
    const char *nome;
    const char *piattaforma;
    quint32 scan, vk;
    int key;
    bool tastierino;
    Qt::KeyboardModifiers mods;
    int slot;  // -1 = no passing
};

class TastoFisicoTest : public ::testing::TestWithParam<CasoTastoFisico> {};

// Runs the two steps in sequence: TastoFisico turns the native codes into a digit key where it
// can, then SlotDaTasto turns that key and the modifier flag into a slot.
TEST_P(TastoFisicoTest, SlotDelTastoPremuto) {
    const CasoTastoFisico c = GetParam();
    const int key = RaceControl::TastoFisico(QString::fromLatin1(c.piattaforma), c.scan, c.vk, c.key, c.tastierino);
    const bool mod = c.mods & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    // An empty result reads as -1, so passing and non-passing keys share one comparison; the case
    // name tells which row failed.
    EXPECT_EQ(RaceControl::SlotDaTasto(key, mod).value_or(-1), c.slot) << c.nome;
}

// On xcb and wayland the digit row has scan codes 10 for "1" up to 19 for "0". Scan 17 is
// therefore "8", slot 7, and Shift makes it 17; that slot and scan code agree there is chance, as
// x_1 shows with scan 10 and slot 0. The windows rows number their keys differently: the same "8"
// has scan 9.
INSTANTIATE_TEST_SUITE_P(
    Tasti, TastoFisicoTest,
    ::testing::Values(
        // Italian layout on X: Shift+8 gives "(", Shift+6 "&", Shift+0 "=", Shift+3 "£"
        CasoTastoFisico{"x_it_shift8", "xcb", 17, 0x28, Qt::Key_ParenLeft, false, Qt::ShiftModifier, 17},
        CasoTastoFisico{"x_it_shift6", "xcb", 15, 0x26, Qt::Key_Ampersand, false, Qt::ShiftModifier, 15},
        CasoTastoFisico{"x_it_shift0", "xcb", 19, 0x3d, Qt::Key_Equal, false, Qt::ShiftModifier, 19},
        CasoTastoFisico{"x_it_shift3", "xcb", 12, 0xa3, Qt::Key_sterling, false, Qt::ShiftModifier, 12},
        CasoTastoFisico{"x_1", "xcb", 10, 0x31, Qt::Key_1, false, Qt::NoModifier, 0},
        CasoTastoFisico{"x_ctrl0", "xcb", 19, 0x30, Qt::Key_0, false, Qt::ControlModifier, 19},
        // French layout: the unshifted digit row types symbols
        CasoTastoFisico{"x_fr_2", "xcb", 11, 0xe9, Qt::Key_Eacute, false, Qt::NoModifier, 1},
        CasoTastoFisico{"wayland_it_shift9", "wayland", 18, 0x29, Qt::Key_ParenRight, false, Qt::ShiftModifier, 18},
        // "(" and "*" typed away from the digit row are no passing
        CasoTastoFisico{"x_it_asterisco", "xcb", 35, 0x2a, Qt::Key_Asterisk, false, Qt::ShiftModifier, -1},
        CasoTastoFisico{"tastierino_asterisco", "xcb", 63, 0xffaa, Qt::Key_Asterisk, true, Qt::KeypadModifier, -1},
        CasoTastoFisico{"tastierino_7", "xcb", 79, 0xffb7, Qt::Key_7, true, Qt::KeypadModifier, 6},
        CasoTastoFisico{"windows_it_shift8", "windows", 9, 0x38, Qt::Key_ParenLeft, false, Qt::ShiftModifier, 17},
        CasoTastoFisico{"windows_a", "windows", 30, 0x41, Qt::Key_A, false, Qt::NoModifier, -1},
        // no physical key known: the key code decides
        CasoTastoFisico{"offscreen_shift0", "offscreen", 0, 0, Qt::Key_ParenRight, false, Qt::ShiftModifier, 19},
        CasoTastoFisico{"offscreen_5", "offscreen", 0, 0, Qt::Key_5, false, Qt::NoModifier, 4}),
    [](const auto &i) { return std::string(i.param.nome); });

// A digit key is reported as handled even if its slot has no driver, but no lap is written. The
// lap table is counted before the next key, so the empty slot alone is tested.
TEST_F(RaceControlTest, TastoDiSlotVuotoNonFaNulla) {
    Avvia();
    form->IMG_startClick();
    clock.Advance(20000);
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_3, Qt::NoModifier));  // slot 2 is empty
    EXPECT_EQ(Conta(QStringLiteral("giri")), 0);
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_4, Qt::NoModifier));
    EXPECT_EQ(Gara().piloti[3].giri, 1);
    // Shift+"0" is slot 19
    Gara().piloti[19].nomeid = 77;
    // Giving slot 19 a nomeid is enough to make it count as occupied, so the same key handling now
    // records a lap there.
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_0, Qt::ShiftModifier));
    EXPECT_EQ(Gara().piloti[19].giri, 1);
}

// The operator's stop asks first. Answers are queued before the click because the message box
// takes its reply from that queue.
TEST_F(RaceControlTest, StopDellOperatore) {
    Avvia();
    form->IMG_startClick();
    Passa(0, 20000);
    messages().answers << mrNo;
    form->IMG_stopClick(true);
    // Answering no must leave the race running; the same click with a yes then ends it.
    EXPECT_TRUE(Gara().inCorso);
    EXPECT_EQ(messages().shown.back().text, QStringLiteral("Chiudere la gara?"));
    EXPECT_EQ(messages().shown.back().caption, QStringLiteral("Attenzione!"));
    messages().answers << mrYes;
    form->IMG_stopClick(true);
    EXPECT_FALSE(Gara().inCorso);
    EXPECT_TRUE(Gara().fineGara);
    // Each driver still racing is marked both as arrived and as stopped by the command, including
    // slots 1 and 3, which never crossed the line.
    for (int s : {0, 1, 3}) EXPECT_TRUE(Gara().piloti[s].arrivato && Gara().piloti[s].fermatoDaStop);
    // the stopped drivers got no stop line: the stop command finished them
    EXPECT_TRUE(form->righeStop().isEmpty());
}

// A test run uses the live slots and rows but must leave no trace: no laps or race rows in the
// database, counters back to zero and the start armed again.
TEST_F(RaceControlTest, ProvaNonScriveERiarma) {
    Impo().tipoTransponder = 4;
    Avvia();
    form->ACT_verificaExecute();
    ASSERT_TRUE(Gara().inTest);
    EXPECT_FALSE(form->IMG_stopTest->isHidden());
    EXPECT_FALSE(form->ACT_batteria->isEnabled());
    // a known transponder during the test counts but writes nothing
    TDatiPassaggio d;
    d.modo = 1;
    d.numero = 1234567;
    d.secondi = 5;
    d.forza = 120;
    // The passing goes in as the decoder's own window message. SendMessage returns after it is
    // handled, so the count can be read at once. Transponder 1234567 belongs to the driver in slot
    // 0.
    SendMessage(form.get(), WM_DECODER, kDecPassaggio, 0, d);
    EXPECT_EQ(Gara().piloti[0].giri, 1);
    // The rows are refreshed by hand here, since no timer tick runs between the passing and the
    // check.
    form->MostraTest();
    EXPECT_EQ(Testo(0, 2), QStringLiteral("1"));
    EXPECT_EQ(form->righe[0].fill->testo, QStringLiteral("LAP"));
    // Esc ends the test with its message
    messages().clear();
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(Gara().inTest);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Test terminato!")});
    // Ending the test clears the lap counted above, and the row shows "-" instead of 0.
    EXPECT_EQ(Gara().piloti[0].giri, 0);
    EXPECT_EQ(Testo(0, 2), QStringLiteral("-"));
    // Both tables are checked because a test could leave laps or a race record behind, and either
    // would mix with real results.
    EXPECT_EQ(Conta(QStringLiteral("giri")), 0);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 0);
    EXPECT_EQ(form->IMG_start->tag, 1);
    EXPECT_FALSE(form->IMG_start->isHidden());
}

// Boat mode shows the pause button. The setting is stored before the heat loads, as the button is
// expected to be visible right after loading.
TEST_F(RaceControlTest, PausaInMotonautica) {
    Imposta(QStringLiteral("motonautica"), QStringLiteral("1"));
    Avvia();
    EXPECT_FALSE(form->BTN_pausa->isHidden());
    form->IMG_startClick();
    s_gara &g = Gara();
    // refused while no race time has elapsed
    form->BTN_pausa->setChecked(true);
    // The button is already down when its handler runs, as after a real click. A refused pause
    // must therefore also release it, or it would show a pause that does not exist.
    form->BTN_pausaClick(true);
    EXPECT_FALSE(g.pausa);
    EXPECT_FALSE(form->BTN_pausa->isChecked());
    Orologio(30000);
    form->BTN_pausaClick(true);
    EXPECT_TRUE(g.pausa);
    EXPECT_TRUE(messages().shown.isEmpty());  // boat mode asks nothing
    // The start of the pause is kept before resuming, to check the total against race time: from
    // 30000 to 37000 ms the pause adds 7000.
    const int inizio = g.pausaInizio;
    clock.Advance(7000);
    Orologio(37000);
    form->BTN_pausaClick(false);
    EXPECT_FALSE(g.pausa);
    EXPECT_EQ(g.pausaTotale, static_cast<int32_t>(g.tempoCorrente) - inizio);
    EXPECT_EQ(g.pausaTotale, 7000);
}

// Outside boat mode a pause needs a yes. With a no the race goes on, and the question is the
// single message shown.
TEST_F(RaceControlTest, PausaChiedeConfermaFuoriDallaMotonautica) {
    Avvia();
    form->IMG_startClick();
    Orologio(10000);
    messages().answers << mrNo;
    form->BTN_pausaClick(true);
    EXPECT_FALSE(Gara().pausa);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Confermi la sospensione della gara?")});
}

// Ticks are called directly, so no real seconds pass. From 2 they reach 1, 0, -1 and -2; at -2 the
// countdown stops itself and the fifth tick changes nothing. Zero already carries the minus sign.
TEST_F(RaceControlTest, ContoAllaRovesciaSenzaPartenzaAutomatica) {
    form->Control().secondiAlVia = 2;
    form->TIM_down->start();
    QStringList testi;
    for (int i = 0; i < 5; ++i) {
        form->TIM_downTimer();
        testi << form->PFL_timDown->testo;
    }
    EXPECT_EQ(testi, (QStringList{"00:01", "-0:00", "-0:01", "-0:02", "-0:02"}));
    EXPECT_FALSE(form->TIM_down->isActive());
    EXPECT_EQ(form->PFL_timDown->testoColore, timing::colori::rosso);
    // Without autoStart, passing zero leaves the start to the operator.
    EXPECT_FALSE(Gara().inCorso);
    EXPECT_TRUE(inviati.contains(QStringLiteral("COUNT_DOWN 1 0 1")));
    EXPECT_EQ(inviati.last(), QStringLiteral("COUNT_DOWN -2 0 0"));
}

// With autoStart the countdown must free the slots from a running test before it starts the race,
// and it does so with 15 seconds left.
TEST_F(RaceControlTest, PartenzaAutomaticaChiudeLaProvaEParteAZero) {
    Impo().autoStart = true;
    Impo().tipoTransponder = 4;
    Avvia();
    form->ACT_verificaExecute();
    ASSERT_TRUE(Gara().inTest);
    form->Control().secondiAlVia = 17;
    form->TIM_downTimer();  // 16
    EXPECT_TRUE(Gara().inTest);
    EXPECT_EQ(form->PFL_timDown->testoColore, timing::colori::bianco);
    messages().clear();
    form->TIM_downTimer();  // 15: the test ends, without a message
    EXPECT_FALSE(Gara().inTest);
    // Unlike Esc, the automatic end shows no message: a box waiting for an answer would be in the
    // way of the start.
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(form->PFL_timDown->testoColore, timing::colori::verde);
    // From 15, fourteen ticks bring the count to 1, where the race must still be waiting; the next
    // one starts it.
    for (int s = 14; s > 0; --s) form->TIM_downTimer();
    EXPECT_FALSE(Gara().inCorso);
    form->TIM_downTimer();  // 0
    EXPECT_TRUE(Gara().inCorso);
}

// From 182 the ticks run through 181 to 0. Sounds come at 180, 120, 60, 30 and 10 seconds and then
// at 8 down to 1; 9 and 0 stay silent.
TEST_F(RaceControlTest, SuoniDelTimer) {
    Impo().snd10secCD = true;
    form->Control().secondiAlVia = 182;
    for (int i = 0; i < 182; ++i) form->TIM_downTimer();
    EXPECT_EQ(Suoni(QStringLiteral("MDP_timer")),
              (QStringList{"auto3m_I.wav", "auto2m_I.wav", "auto1m_I.wav", "auto30s_I.wav", "auto10s_I.wav", "8_I.wav",
                           "7_I.wav", "6_I.wav", "5_I.wav", "4_I.wav", "3_I.wav", "2_I.wav", "1_I.wav"}));
    // with sndTimerCD off: silent
    RecordedAudio().clear();
    Impo().sndTimerCD = false;
    // 31 makes the next tick land on 30, which played a sound above, so the silence can come from
    // the setting alone.
    form->Control().secondiAlVia = 31;
    form->TIM_downTimer();
    EXPECT_TRUE(Suoni().isEmpty());
}

// A double click reloads the countdown from its preset, 120 seconds or 02:00, and starts it with
// the track-open sound. Sounds are cleared first so that those of loading the heat do not count.
TEST_F(RaceControlTest, DoppioClicSulContoSuonaPistaAperta) {
    Impo().sndPistaAperta = true;
    Avvia();
    form->Control().secondiPreset = 120;
    RecordedAudio().clear();
    form->PFL_timDownDblClick(false);
    EXPECT_EQ(form->Control().secondiAlVia, 120);
    EXPECT_TRUE(form->TIM_down->isActive());
    EXPECT_EQ(form->PFL_timDown->testo, QStringLiteral("02:00"));
    EXPECT_EQ(Suoni(QStringLiteral("MDP_altri")), QStringList{QStringLiteral("pistaAperta_I.wav")});
    // a click stops and restarts it
    form->PFL_timDownClick();
    EXPECT_FALSE(form->TIM_down->isActive());
    form->PFL_timDownClick();
    EXPECT_TRUE(form->TIM_down->isActive());
}

// A right click on the start image begins the spoken countdown. While it runs the normal start is
// blocked, so the race cannot begin halfway through the count.
TEST_F(RaceControlTest, ContoParlatoEPartenzaAutomatica) {
    Impo().countdownStart = true;
    Avvia();
    form->IMG_startRightClick();
    EXPECT_TRUE(form->TIM_playDown->isActive());
    EXPECT_FALSE(form->APB_countdown->isHidden());
    // clicks on the start image are ignored meanwhile
    form->IMG_startClick();
    EXPECT_FALSE(Gara().inCorso);
    // The limit of eight keeps a timer that fails to stop itself from looping forever; the check
    // after the loop then reports it.
    for (int i = 0; i < 8 && form->TIM_playDown->isActive(); ++i) form->TIM_playDownTimer();
    EXPECT_FALSE(form->TIM_playDown->isActive());
    EXPECT_EQ(Suoni(QStringLiteral("MDP_call")),
              (QStringList{"9_I.wav", "8_I.wav", "7_I.wav", "6_I.wav", "5_I.wav", "4_I.wav", "3_I.wav", "2_I.wav"}));
    ASSERT_TRUE(form->TIM_autoStart->isActive());
    const int ms = form->TIM_autoStart->interval();
    EXPECT_GE(ms, 300);
    EXPECT_LE(ms, 2800);
    // The wait after the last number varies, so drivers cannot time the start: 300 ms plus a
    // multiple of 250, from 300 up to 2800, which leaves eleven possible values.
    EXPECT_EQ((ms - 300) % 250, 0);
    form->TIM_autoStartTimer();
    EXPECT_TRUE(Gara().inCorso);
}

// Follows the finish from the crossings to the sounds. The stop list and the sound queue keep the
// order of arrival, slots 3, 0 and 1, not the order of the slots.
TEST_F(RaceControlTest, ListaStopEAnnunci) {
    Impo().sndFineGara = true;
    Imposta(QStringLiteral("giriGara"), QStringLiteral("2"));
    Avvia();
    form->IMG_startClick();
    Passa(0, 10000);
    Passa(1, 11000);
    Passa(3, 12000);
    Passa(3, 30000);  // driver 4 completes the two laps first
    EXPECT_FALSE(Gara().fineGara);
    Passa(0, 31000);  // the others finish at their next crossing
    Passa(1, 32000);
    EXPECT_TRUE(Gara().fineGara);
    // Slot 3 finishes first and is listed as car 4, then come cars 1 and 2.
    EXPECT_EQ(form->righeStop(),
              (QStringList{QStringLiteral("  4 -stop- 4 "), QStringLiteral("  1 -stop- 1 "), QStringLiteral("  2 -stop- 2 ")}));
    EXPECT_FALSE(form->FormStop()->isHidden());
    EXPECT_TRUE(form->Control().suonoFinePendente);
    RecordedAudio().clear();
    // the sound timer plays the stops one by one, the race-over sound after them
    form->TIM_suoniTimer();
    EXPECT_EQ(Suoni(QStringLiteral("MDP_stop")), QStringList{QStringLiteral("stop4_I.wav")});
    form->TIM_suoniTimer();  // still playing: nothing new but lap sounds
    EXPECT_EQ(Suoni(QStringLiteral("MDP_stop")).size(), 1);
    // FinishAudio stands for the end of a sound. Each following tick finds the player free and
    // takes the next stop from the queue.
    for (int i = 0; i < 2; ++i) {
        FinishAudio(QStringLiteral("MDP_stop"));
        form->TIM_suoniTimer();
    }
    EXPECT_EQ(Suoni(QStringLiteral("MDP_stop")), (QStringList{"stop4_I.wav", "stop1_I.wav", "stop2_I.wav"}));
    // The last stop is still playing here, so an empty queue is not enough: the race-over sound
    // also waits for the player to finish.
    EXPECT_TRUE(Suoni(QStringLiteral("MDP_altri")).isEmpty());
    FinishAudio(QStringLiteral("MDP_stop"));
    form->TIM_suoniTimer();
    EXPECT_EQ(Suoni(QStringLiteral("MDP_altri")), QStringList{QStringLiteral("fineGara_I.wav")});
    EXPECT_FALSE(form->Control().suonoFinePendente);
    // showing the stop list again empties it
    form->FormStop()->hide();
    form->FormStop()->show();
    EXPECT_TRUE(form->righeStop().isEmpty());
}

// Switching the stop window off hides just the window; the line is still added and the stop still
// queued. The queue holds the slot index as text, so car 1 is "0".
TEST_F(RaceControlTest, ListaStopConFinestraSpenta) {
    Impo().wndStop = false;
    Imposta(QStringLiteral("giriGara"), QStringLiteral("1"));
    Avvia();
    form->IMG_startClick();
    Passa(0, 20000);
    EXPECT_TRUE(form->FormStop()->isHidden());
    EXPECT_EQ(form->righeStop().size(), 1);
    EXPECT_EQ(form->Control().codaSuoni, QStringList{QStringLiteral("0")});
}

// A passing sets the driver's suonoGiro flag and the sound timer clears it when it plays. With
// sndLap 1 every lap sounds the same; with 2 the car number is spoken, so slot 3 gives 4_I.wav.
TEST_F(RaceControlTest, SuoniDelGiro) {
    Avvia();
    form->IMG_startClick();
    Impo().sndLap = 1;
    Passa(0, 20000);
    Passa(3, 21000);
    EXPECT_TRUE(Gara().piloti[0].suonoGiro);
    form->TIM_suoniTimer();
    form->TIM_suoniTimer();
    EXPECT_EQ(Suoni(QStringLiteral("MDP_lap")), (QStringList{"lap.wav", "lap.wav"}));
    EXPECT_FALSE(Gara().piloti[0].suonoGiro);
    Impo().sndLap = 2;
    Passa(3, 45000);
    RecordedAudio().clear();
    form->TIM_suoniTimer();
    EXPECT_EQ(Suoni(QStringLiteral("MDP_lap")), QStringList{QStringLiteral("4_I.wav")});
}

// Remaining time shares the queue with the stops, as negative seconds, so -60 cannot be mistaken
// for a slot. At 240000 ms of 300000, 60 seconds are left; 59 adds nothing and 30 adds -30.
TEST_F(RaceControlTest, AnnunciDelTempoMancante) {
    Impo().sndResta = true;
    Avvia();
    form->IMG_startClick();
    // 5-minute race: 60 s left, twice in a row queues once
    Orologio(240000);
    form->AggiornaTempi();
    form->AggiornaTempi();
    EXPECT_EQ(form->Control().codaSuoni, QStringList{QStringLiteral("-60")});
    Orologio(241000);
    form->AggiornaTempi();
    Orologio(270000);
    form->AggiornaTempi();
    EXPECT_EQ(form->Control().codaSuoni, (QStringList{"-60", "-30"}));
    form->TIM_suoniTimer();
    // The announcement plays on MDP_stop, the same player as the driver stops, so the two cannot
    // talk over each other.
    EXPECT_EQ(Suoni(QStringLiteral("MDP_stop")), QStringList{QStringLiteral("resta60_I.wav")});
}

// These warnings go to the internal audio device, and -1 means none is chosen: they are then
// dropped, not moved to another device.
TEST_F(RaceControlTest, AvvisiSoloSulDispositivoInterno) {
    Audio().didInterno = 1;
    form->SuonaInterno(0);
    form->SuonaInterno(1);
    ASSERT_EQ(RecordedAudio().size(), 2);
    EXPECT_EQ(Suoni(QStringLiteral("MDP_interno")), (QStringList{"wcut.wav", "wslow.wav"}));
    EXPECT_EQ(RecordedAudio()[0].device, 1);
    RecordedAudio().clear();
    Audio().didInterno = -1;
    form->SuonaInterno(1);
    form->SuonaInterno(2);
    EXPECT_TRUE(RecordedAudio().isEmpty());
    Impo().suoni = false;
    // A valid device is set again so that the general sound switch is the one thing left that can
    // keep this silent.
    Audio().didInterno = 0;
    form->SuonaInterno(0);
    EXPECT_TRUE(RecordedAudio().isEmpty());
}

// The race-over event obeys its own setting, and when enabled it plays on the drivers' device,
// here 2.
TEST_F(RaceControlTest, FineGaraSilenziosaSenzaImpostazione) {
    Impo().sndFineGara = false;
    form->SuonaEvento(4);
    EXPECT_TRUE(RecordedAudio().isEmpty());
    Impo().sndFineGara = true;
    Audio().didPiloti = 2;
    form->SuonaEvento(4);
    ASSERT_EQ(RecordedAudio().size(), 1);
    EXPECT_EQ(RecordedAudio()[0].device, 2);
}

// The starting order is read out for start type 1 and not for type 0. Swapping the places of slots
// 0 and 3 shows that the call follows ordPartenza: cars 4, 2, 1.
TEST_F(RaceControlTest, OrdineDiPartenzaSoloConPartenzaScaglionata) {
    Impo().sndStartO = true;
    Avvia();
    Gara().tipoStart = 0;
    form->AudioDialog(2);
    EXPECT_TRUE(RecordedAudio().isEmpty());
    Gara().tipoStart = 1;
    Gara().piloti[0].ordPartenza = 3;
    Gara().piloti[3].ordPartenza = 1;
    form->AudioDialog(2);
    EXPECT_EQ(Suoni(QStringLiteral("MDP_call")), QStringList{QStringLiteral("starto_I.wav")});
    EXPECT_EQ(form->Suoni().elencoChiamata, (QStringList{"4", "2", "1"}));
    // The introduction plays first while the names wait in elencoChiamata; each finished sound
    // brings the next one, so three finishes are needed for three cars.
    for (int i = 0; i < 3; ++i) FinishAudio(QStringLiteral("MDP_call"));
    EXPECT_EQ(Suoni(QStringLiteral("MDP_call")), (QStringList{"starto_I.wav", "4_I.wav", "2_I.wav", "1_I.wav"}));
    // no driver: not even the introduction
    RecordedAudio().clear();
    form->CaricaBatteria(0, 0, 0);
    // The start type is set again after loading the empty heat, so the silence comes from the
    // missing drivers and not from the type.
    Gara().tipoStart = 1;
    form->ChiamaOrdine();
    EXPECT_TRUE(RecordedAudio().isEmpty());
}

// The end of the start sound calls the first driver at once and arms the timer with sndCallStart,
// 1200 ms, for those after. The call stops at the first place nobody holds, so car 4 is not called
// here.
TEST_F(RaceControlTest, ChiamataAllaPartenzaDopoIlSuonoDiStart) {
    Impo().sndCallStart = 1200;
    Avvia();
    Gara().tipoStart = 1;
    form->IMG_startClick();
    RecordedAudio().clear();
    FinishAudio(QStringLiteral("MDP_start"));
    EXPECT_EQ(form->TIM_callStarting->interval(), 1200);
    EXPECT_TRUE(form->TIM_callStarting->isActive());
    EXPECT_EQ(Suoni(QStringLiteral("MDP_call")), QStringList{QStringLiteral("1_I.wav")});
    form->TIM_callStartingTimer();
    form->TIM_callStartingTimer();  // no driver starts third
    EXPECT_EQ(Suoni(QStringLiteral("MDP_call")), (QStringList{"1_I.wav", "2_I.wav"}));
    EXPECT_FALSE(form->TIM_callStarting->isActive());
}

// During a test the rows follow the starting places, not the slots: place 6 is row 5, although the
// passing belongs to slot 0. Slot 5 loses its place so that it does not claim the same row.
TEST_F(RaceControlTest, ProvaSuRigheDiPartenza) {
    Impo().tipoTransponder = 4;
    Avvia();
    // the driver of slot 0 starts sixth; empty slot 5 has no start place
    Gara().piloti[0].ordPartenza = 6;
    Gara().piloti[5].ordPartenza = 0;
    form->ACT_verificaExecute();
    TDatiPassaggio d;
    d.modo = 1;
    d.numero = 1234567;
    d.secondi = 5;
    SendMessage(form.get(), WM_DECODER, kDecPassaggio, 0, d);
    clock.Advance(500);
    form->MostraTest();
    EXPECT_EQ(form->righe[5].fill->testo, QStringLiteral("LAP"));
    // The fill depends on the clock: 500 ms after the passing it stands at 4500.
    EXPECT_EQ(form->righe[5].fill->posizione, 4500);
    EXPECT_EQ(Testo(5, 2), QStringLiteral("1"));
}

// The label announces the decoder block before the start, but a test run must not show it, so the
// first display tick empties it.
TEST_F(RaceControlTest, BloccoDelDecoderVuotoDuranteLaProva) {
    Imposta(QStringLiteral("hideDecoder"), QStringLiteral("10"));
    Imposta(QStringLiteral("start"), QStringLiteral("0"));
    Impo().tipoTransponder = 4;
    Avvia();
    EXPECT_EQ(form->LAB_bloccoDecoder->text(), QStringLiteral("10 sec."));
    form->ACT_verificaExecute();
    form->TIM_visTimer();
    EXPECT_TRUE(form->LAB_bloccoDecoder->text().isEmpty());
}

TEST_F(RaceControlTest, BloccoDelDecoderMostraISecondi) {
    Imposta(QStringLiteral("hideDecoder"), QStringLiteral("10"));
    Imposta(QStringLiteral("start"), QStringLiteral("0"));
    Avvia();
    EXPECT_EQ(form->LAB_bloccoDecoder->text(), QStringLiteral("10 sec."));
    form->IMG_startClick();
    // After 3.5 of the 10 seconds, 6.5 remain and are shown as 7. The next step brings the race to
    // 10.5 seconds, past the block, and the label goes empty.
    clock.Advance(3500);
    form->TIM_visTimer();
    EXPECT_EQ(form->LAB_bloccoDecoder->text(), QStringLiteral("7 sec."));
    clock.Advance(7000);
    form->TIM_visTimer();
    EXPECT_TRUE(form->LAB_bloccoDecoder->text().isEmpty());
}

// ---------------------------------------------------------------- small windows

TEST_F(RaceControlTest, FinestraStopRicordaLaPosizione) {
    // Hiding the window stores its position and showing another instance restores it, so the first
    // must be hidden before the second is shown. The position carries over, the lines do not.
    timing::TFormStop s;
    EXPECT_EQ(s.windowTitle(), QStringLiteral("Stop"));
    s.show();
    s.AggiungiRiga(QStringLiteral(" 1 -stop- 1 "));
    s.move(123, 45);
    s.hide();
    timing::TFormStop s2;
    s2.show();
    EXPECT_EQ(s2.pos(), QPoint(123, 45));
    EXPECT_TRUE(s2.Righe().isEmpty());
}

// FormShow is called directly to fill the box without opening it. It reads the server state at
// that moment, which is why it runs again after ImpostaLoop2.
TEST_F(RaceControlTest, AboutBox) {
    timing::TAboutBox a;
    a.FormShow();
    EXPECT_TRUE(a.LAB_db->text().startsWith(QStringLiteral("DB: ")));
    EXPECT_EQ(a.LAB_db->toolTip(), dataB->dirDatabase);
    EXPECT_FALSE(a.IMG_noServer->isHidden());  // local database, not serving
    EXPECT_TRUE(a.IMG_wireless->isHidden());
    dataB->ImpostaLoop2(true);
    a.FormShow();
    EXPECT_TRUE(a.IMG_noServer->isHidden());
}

// Checks that the car images load at their expected sizes, using the first and last slot. Pixel
// 0,0 lies in the background, so its alpha must be 0.
TEST_F(RaceControlTest, ImmaginiDelleAuto) {
    const auto &im = timing::TfImage::Instance();
    EXPECT_EQ(im.off[0].size(), QSize(75, 44));
    EXPECT_EQ(im.pista[19].size(), QSize(63, 28));
    EXPECT_EQ(qAlpha(im.off[0].pixel(0, 0)), 0);  // background drawn transparent
    timing::TfStartApp splash;
    EXPECT_EQ(splash.size(), QSize(426, 335));
    EXPECT_EQ(timing::TDataClip::Instance().LMDBitmapList1.size(), 5u);
}

}  // namespace
}  // namespace corvane::test

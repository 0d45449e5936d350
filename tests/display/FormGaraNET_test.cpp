// The display program's race window: what it hides, how it connects, the LED and column
// title of its two links, following a race over the real race stream, the end of a race,
// closing, and the timing functions that do nothing here.
#include "tests/display/DisplayFixture.h"
#include "timing/decoders/Seriale.h"
#include "timing/race/FormStop.h"
#include "timing/race/net/StreamMessages.h"

#include <QApplication>

using namespace corvane;
using namespace corvane::test;

namespace {

// The link states of the window's peers set by hand, for the link-event cases.
struct Collegamenti {
    // Both links start as down. The installed functions read these fields at each call, so a case
    // sets the field first and sends the event after it.
    bool tempo = false, libero = false;
    QString ultimo;
    void Installa(timing::TFormGara &f) {
        f.Peers().ConnessoTime = [this] { return tempo; };
        f.Peers().ConnessoFree = [this] { return libero; };
        f.Peers().IndirizzoServer = [] { return QStringLiteral("10.0.0.7"); };
        f.Peers().UltimoMessaggio = [this] { return ultimo; };
    }
};

}  // namespace

// The first checks run before the window is shown, so they cover what creation alone has hidden.
// The widgets are asked with isHidden because isVisible is false for every child of a window not
// yet shown and would prove nothing; an action keeps its own visible flag and can be asked
// directly.
TEST_F(FormGaraNETTest, TimingFunctionsAreHiddenFromCreationOn) {
    EXPECT_EQ(form->Decoder(), nullptr);
    EXPECT_EQ(form->DecoderCreati(), 0);
    for (QAction *a : {form->ACT_recuperoGiri, form->ACT_batteria, form->ACT_verifica, form->ACT_correzioni,
                       form->ACT_stampa, form->ACT_log})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    EXPECT_TRUE(form->ACT_imposta->isVisible());
    for (QWidget *w : {static_cast<QWidget *>(form->PFL_timDown), static_cast<QWidget *>(form->IMG_auto),
                       static_cast<QWidget *>(form->IMG_startOff), static_cast<QWidget *>(form->LAB_errore)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_FALSE(form->AbLED1->isHidden());
    EXPECT_EQ(form->ColoreLed(), QString());
    EXPECT_EQ(form->righe[0].l[1]->contextMenuPolicy(), Qt::NoContextMenu);  // no lap corrections

    // Showing the window must not bring back what creation hid, so the images are checked a second
    // time.
    Mostra();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Corvane NET"));
    EXPECT_TRUE(form->IMG_startOff->isHidden());
    EXPECT_TRUE(form->IMG_auto->isHidden());
    EXPECT_TRUE(form->IMG_rete->isHidden());
    EXPECT_FALSE(form->pulsPista->isEnabled());
    EXPECT_EQ(form->LAB_durata->cursor().shape(), Qt::ArrowCursor);
    // no missing-decoder warning, no stream server switched on, nothing sent
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
    EXPECT_TRUE(inviati.isEmpty()) << inviati.join("|").toStdString();
}

TEST_F(FormGaraNETTest, WithoutAddrTimeBothLinksGoTo127001) {
    Mostra();
    // The list is compared whole, which fixes the order too: the free link is asked for first,
    // then the time link, once each.
    EXPECT_EQ(connessoA, QStringList({"free 127.0.0.1", "time 127.0.0.1"}));
    ASSERT_NE(AttendiFeed(), nullptr);
    ASSERT_TRUE(waitFor([this] { return client->Connesso() && libero->Connesso(); }));
}

TEST_F(FormGaraNETTest, BothLinksGoToTheStoredAddrTime) {
    // The two keys hold different addresses on purpose: "localhost" in both links shows that the
    // display reads its own key, since a read of the timing program's key would give 10.1.1.1.
    RegKey::Program().WriteString(QStringLiteral("addrTime"), QStringLiteral("localhost"));
    RegKey::Sub(ProgramProfile::Time().key).WriteString(QStringLiteral("addrTime"), QStringLiteral("10.1.1.1"));
    Mostra();
    EXPECT_EQ(connessoA, QStringList({"free localhost", "time localhost"}));
    // Takes the value out of the timing program's key again. The EXPECT above does not end the
    // test, so this runs even when the addresses differ.
    RegKey::Sub(ProgramProfile::Time().key).DeleteValue(QStringLiteral("addrTime"));
}

TEST_F(FormGaraNETTest, LinkEventsLightTheLedAndTitleTheColumn) {
    Collegamenti c;
    c.Installa(*form);
    // Sends the window one link event: w is 1 after a link came up, 2 after one went down and 3
    // for a log-in answer, whose code is l. The checks follow without waiting, so the event has to
    // be handled by the time the call returns.
    auto evento = [&](int w, int l = 0) { SendMessage(form.get(), WM_RETE_CLIENT, w, l); };
    auto hint = [&] { return timing::HintTesto(form->AbLED1); };

    // only the feed: green, speeds, the race and its labels emptied, rotation from slot 0
    Gara().piloti[0].nomeid = 5;
    // Slot 7, driver 5 and the "x" in the labels are values other than the emptied ones, so that
    // the checks after the event can tell a reset from fields that were empty all along.
    form->slotLibero = 7;
    for (QLabel *l : {form->LAB_minimo, form->LAB_durata, form->LAB_prova, form->LAB_batteria, form->LAB_orario,
                      form->LAB_oraDiff})
        l->setText(QStringLiteral("x"));
    c.libero = true;
    evento(1);
    EXPECT_EQ(form->ColoreLed(), QStringLiteral("#008000"));
    EXPECT_EQ(form->LAB_tit[4]->text(), QStringLiteral("Velocita'"));
    EXPECT_EQ(Gara().piloti[0].nomeid, 0);
    EXPECT_EQ(form->slotLibero, 0);
    for (QLabel *l : {form->LAB_minimo, form->LAB_durata, form->LAB_prova, form->LAB_batteria, form->LAB_orario,
                      form->LAB_oraDiff})
        EXPECT_EQ(l->text(), QString());
    EXPECT_EQ(hint(), QStringLiteral("IP CorvaneTime: 10.0.0.7"));

    // the stream joins: the column shows total times; the LED stays green with the feed
    c.tempo = true;
    // This is the same message as for the feed. Nothing in it names the link, so the different
    // outcome comes from the state the peers report.
    evento(1);
    EXPECT_EQ(form->LAB_tit[4]->text(), QStringLiteral("T. Totale"));
    EXPECT_EQ(form->ColoreLed(), QStringLiteral("#008000"));
    // each log-in answer adds one line; code 0 turns it lime, others leave it
    c.ultimo = QStringLiteral("<b>OK</b>");
    evento(3, 0);
    EXPECT_EQ(form->ColoreLed(), QStringLiteral("#00FF00"));
    c.ultimo = QStringLiteral("refused");
    // The hint grows by one line for each answer, a refusal included: the address, then
    // "<b>OK</b>", then "refused". Code 103 leaves the lime set by the earlier code 0.
    evento(3, 103);
    EXPECT_EQ(form->ColoreLed(), QStringLiteral("#00FF00"));
    EXPECT_EQ(hint(), QStringLiteral("IP CorvaneTime: 10.0.0.7\n<b>OK</b>\nrefused"));

    // the stream goes, the feed stays: lit, speeds
    c.tempo = false;
    // Losing one link drops the answer lines from the hint but not the colour: the LED stays lime
    // with only the feed left, whereas a feed that connects first gives green.
    evento(2);
    EXPECT_EQ(form->ColoreLed(), QStringLiteral("#00FF00"));
    EXPECT_EQ(form->LAB_tit[4]->text(), QStringLiteral("Velocita'"));
    EXPECT_EQ(hint(), QStringLiteral("IP CorvaneTime: 10.0.0.7"));

    // both gone: out, the display timer stopped, the race cleared
    Gara().piloti[3].nomeid = 9;
    form->LAB_batteria->setText(QStringLiteral("[Buggy] Batteria 1"));
    // The timer, the driver in slot 3 and the heat label are set by hand, so that losing the last
    // link has something to stop and clear.
    form->TIM_vis->start();
    c.libero = false;
    evento(2);
    EXPECT_EQ(form->ColoreLed(), QString());
    EXPECT_FALSE(form->AbLED1->property("acceso").toBool());
    EXPECT_EQ(form->LAB_tit[4]->text(), QStringLiteral("T. Totale"));
    EXPECT_FALSE(form->TIM_vis->isActive());
    EXPECT_EQ(Gara().piloti[3].nomeid, 0);
    EXPECT_EQ(form->LAB_batteria->text(), QString());

    // only the stream: yellow until the answer with code 0; the race stays
    Gara().piloti[3].nomeid = 9;
    c.tempo = true;
    // Unlike the feed, a stream that connects alone does not empty the race: driver 9 is still in
    // slot 3 afterwards.
    evento(1);
    EXPECT_EQ(form->ColoreLed(), QStringLiteral("#FFFF00"));
    EXPECT_EQ(form->LAB_tit[4]->text(), QStringLiteral("T. Totale"));
    EXPECT_EQ(Gara().piloti[3].nomeid, 9);
    evento(3, 0);
    EXPECT_EQ(form->ColoreLed(), QStringLiteral("#00FF00"));
}

TEST_F(FormGaraNETTest, RealLinksFeedOnlyAndStreamOnly) {
    // the feed alone: no stream server yet
    TDataNet::Opzioni o;
    // The port has to be read before the server is destroyed. The second server opens on the same
    // one, because ConnettiTime is given an address and no port.
    o.porta = server->Porta();
    server.reset();
    Mostra();
    ASSERT_NE(AttendiFeed(), nullptr);
    ASSERT_TRUE(waitFor([this] { return form->ColoreLed() == QLatin1String("#008000"); }));
    EXPECT_EQ(form->LAB_tit[4]->text(), QStringLiteral("Velocita'"));

    // the stream comes and logs in; the feed goes: lime stays, total times
    server = std::make_unique<TDataNet>(o);
    // The source is set before the server is switched on, so no client can log in to a server that
    // has no race to send.
    server->ImpostaSorgente(&tempo, &impoTempo);
    ASSERT_TRUE(server->Attiva(true));
    form->Peers().ConnettiTime(form.get(), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitFor([this] { return form->ColoreLed() == QLatin1String("#00FF00"); }));
    EXPECT_TRUE(timing::HintTesto(form->AbLED1).endsWith(QStringLiteral("\nOK")))
        << timing::HintTesto(form->AbLED1).toStdString();
    // Both steps are needed: closing the feed keeps a new link from being taken, and aborting the
    // socket drops the one already open.
    feed.close();
    socketFeed->abort();
    ASSERT_TRUE(waitFor([this] { return !libero->Connesso(); }));
    ASSERT_TRUE(waitFor([this] { return form->LAB_tit[4]->text() == QLatin1String("T. Totale"); }));
    EXPECT_EQ(form->ColoreLed(), QStringLiteral("#00FF00"));

    // the stream goes too: out, race cleared
    Heat();
    server->InviaNuovaGara();
    // a state sent by the login may still be on its way: wait for the heat itself
    ASSERT_TRUE(waitFor([] { return Gara().piloti[0].nomeid == 10; }));
    server.reset();
    ASSERT_TRUE(waitFor([this] { return form->ColoreLed().isEmpty(); }));
    EXPECT_EQ(Gara().piloti[0].nomeid, 0);
}

TEST_F(FormGaraNETTest, FollowsTheRaceAndShowsItsEndOnce) {
    // With the feed closed before the window is shown, only the stream can connect, and the LED
    // goes to lime instead of green.
    feed.close();
    Heat();
    Mostra();
    ASSERT_TRUE(waitFor([this] { return form->ColoreLed() == QLatin1String("#00FF00"); }));
    // the welcome brought the heat
    ASSERT_TRUE(waitFor([this] { return Testo(0, 1) == QLatin1String("Rossi Mario"); }));
    EXPECT_EQ(form->LAB_batteria->text(), QStringLiteral("[Buggy] Batteria 1"));
    EXPECT_EQ(form->LAB_prova->text(), QStringLiteral("2"));

    // The test changes only tempo, the timing side's state. Gara() is the display's own, and the
    // change reaches it over the stream.
    tempo.inCorso = true;
    ASSERT_TRUE(Gestiti());
    EXPECT_TRUE(Gara().inCorso);
    EXPECT_TRUE(form->TIM_vis->isActive());

    // laps: Smith leads after his first lap
    auto giro = [&](int slot, int giri, int ms, int posiz, bool arrivato = false) {
        s_piloti &p = tempo.piloti[slot];
        p.giri = giri;
        // Times are fractions of a day: 86400000 ms make 1.0, so a 20000 ms lap is about 0.00023.
        p.tTotale = ms / 86400000.0;
        p.tUltimoGiro = 20000 / 86400000.0;
        // The place is given by the caller and not worked out from laps and times, so each call
        // has to pass a ranking that fits the others.
        p.posiz = posiz;
        p.arrivato = arrivato;
        server->InviaNuovoGiro();
    };
    giro(1, 1, 20000, 1);
    ASSERT_TRUE(Gestiti());
    // Rows follow the place, not the slot: slot 1 with place 1 fills row 0, and further down slot
    // 3 with place 3 fills row 2. Column 1 holds the name, column 2 the laps.
    EXPECT_EQ(Testo(0, 1), QStringLiteral("Smith John"));
    EXPECT_EQ(Testo(0, 2), QStringLiteral("1"));
    EXPECT_EQ(Gara().piloti[1].giri, 1);
    giro(0, 1, 21000, 2);
    giro(3, 1, 22000, 3);
    ASSERT_TRUE(Gestiti());
    EXPECT_EQ(Testo(2, 1), QStringLiteral("Dupont Luc"));
    EXPECT_TRUE(form->LAB_batteria->toolTip().isEmpty());

    // every driver arrives: the stop list, the end hint and the race-over sound, once
    giro(1, 3, 60000, 1, true);
    giro(0, 3, 61000, 2, true);
    // Slot 3 arrives with 2 laps while the others have 3, so the end depends on the arrival flags
    // and not on equal lap counts.
    giro(3, 2, 62000, 3, true);
    ASSERT_TRUE(Gestiti());
    EXPECT_EQ(form->LAB_batteria->toolTip(), QStringLiteral("Ultima cronometrata: [Buggy] Batteria 1  Manche 2"));
    EXPECT_EQ(form->righeStop().size(), 3);
    ASSERT_TRUE(waitFor([] { return RecordedAudioFiles(QStringLiteral("MDP_altri")).size() == 1; }));
    EXPECT_EQ(RecordedAudioFiles(QStringLiteral("MDP_altri")), QStringList{QStringLiteral("fineGara_I.wav")});
    // the flags stay until the timing program's race state
    EXPECT_TRUE(Gara().inCorso);
    EXPECT_FALSE(Gara().fineGara);
    giro(3, 2, 62000, 3, true);  // the timing program's last lap text
    ASSERT_TRUE(Gestiti());
    // Waits until no end sound is pending and the queue is empty. Counting earlier could miss a
    // second sound that was still to be played.
    ASSERT_TRUE(waitFor([this] { return !form->Control().suonoFinePendente && form->Control().codaSuoni.isEmpty(); }));
    QApplication::processEvents();
    EXPECT_EQ(RecordedAudioFiles(QStringLiteral("MDP_altri")).size(), 1);
    tempo.inCorso = false;
    tempo.fineGara = true;
    ASSERT_TRUE(Gestiti());
    EXPECT_FALSE(Gara().inCorso);
    EXPECT_TRUE(Gara().fineGara);
    // nothing was stored or sent, and the repeat action stays off
    EXPECT_TRUE(inviati.isEmpty()) << inviati.join("|").toStdString();
    EXPECT_FALSE(form->ACT_ripetiGara->isEnabled());

    // the next race ends with its own sound
    tempo.manche = 3;
    // Slots 0, 1 and 3 are the ones this heat uses. Their laps and arrivals go back to the start
    // before the new heat is sent, or the race would begin with every driver already in.
    for (int s : {0, 1, 3}) tempo.piloti[s].giri = 0, tempo.piloti[s].arrivato = false;
    tempo.fineGara = false;
    server->InviaNuovaGara();
    tempo.inCorso = true;
    ASSERT_TRUE(Gestiti());
    giro(1, 1, 20000, 1);
    giro(0, 1, 21000, 2);
    giro(3, 1, 22000, 3);
    ASSERT_TRUE(Gestiti());
    // Counted while the second race is still running, so that the second sound can only belong to
    // its end and not to its start.
    EXPECT_EQ(RecordedAudioFiles(QStringLiteral("MDP_altri")).size(), 1);
    giro(1, 3, 60000, 1, true);
    giro(0, 3, 61000, 2, true);
    giro(3, 3, 62000, 3, true);
    ASSERT_TRUE(Gestiti());
    ASSERT_TRUE(waitFor([] { return RecordedAudioFiles(QStringLiteral("MDP_altri")).size() == 2; }));
    EXPECT_EQ(form->LAB_batteria->toolTip(), QStringLiteral("Ultima cronometrata: [Buggy] Batteria 1  Manche 3"));
}

TEST_F(FormGaraNETTest, TypedPassingsAreNotTaken) {
    // A driver in the slot and a running race are set up so that the missing lap cannot be put
    // down to an empty slot or a stopped race.
    Gara().piloti[0].nomeid = 10;
    Gara().inCorso = true;
    form->show();
    // The key itself is still accepted; it is the passing sent afterwards that must leave laps and
    // last passing time at 0.
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_1, Qt::NoModifier));
    TDatiPassaggio d = form->Control().PassaggioTastiera(0, clock.TickMs());
    SendMessage(form.get(), WM_DECODER, kDecPassaggio, 0, d);
    SendMessage(form.get(), WM_DECODER, kDecDebug, 0, QStringList{QStringLiteral("dump")});
    EXPECT_EQ(Gara().piloti[0].giri, 0);
    EXPECT_EQ(Gara().piloti[0].tUltimoPassaggio, 0);
}

TEST_F(FormGaraNETTest, ClosesAtOnceEvenWhileARaceRuns) {
    Mostra();
    // A running race is the case where a question could hold the window back. close() returning
    // true with no message shown means it went without asking.
    Gara().inCorso = true;
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}

TEST_F(FormGaraNETTest, CountdownCommandsOnlyClearTheHiddenDisplay) {
    auto conto = [&](int valore) {
        // Puts the hidden display into a state worth clearing: a text, and a position such as 120
        // out of 180, with the timer running.
        form->PFL_timDown->Imposta(180, valore, timing::colori::nero, timing::colori::nero, QStringLiteral("2:00"), timing::colori::bianco);
        form->TIM_down->start();
    };
    conto(120);
    form->PFL_timDownDblClick();
    EXPECT_FALSE(form->TIM_down->isActive());
    EXPECT_EQ(form->PFL_timDown->testo, QString());
    EXPECT_EQ(form->PFL_timDown->posizione, 0);
    conto(90);
    // One tick at 90 does not count on to 89: it stops the timer and empties text and position, as
    // the double click does.
    form->TIM_downTimer();
    EXPECT_FALSE(form->TIM_down->isActive());
    EXPECT_EQ(form->PFL_timDown->testo, QString());
    EXPECT_EQ(form->PFL_timDown->posizione, 0);
    form->PFL_timDown->Imposta(180, 0, timing::colori::nero, timing::colori::nero, QStringLiteral("-"), timing::colori::bianco);
    // A single click, with no countdown running, neither starts the timer nor clears the "-".
    form->PFL_timDownClick();
    EXPECT_FALSE(form->TIM_down->isActive());
    EXPECT_EQ(form->PFL_timDown->testo, QStringLiteral("-"));
}

TEST_F(FormGaraNETTest, EndOfATestRunArmsNoStart) {
    feed.close();
    Heat();
    Mostra();
    ASSERT_TRUE(waitFor([this] { return Testo(0, 1) == QLatin1String("Rossi Mario"); }));
    tempo.inTest = true;
    // Each change has to be taken over before the next one is made. Without this wait the display
    // might never see the test run, and its end would go untested.
    ASSERT_TRUE(Gestiti());
    EXPECT_TRUE(Gara().inTest);
    tempo.inTest = false;
    ASSERT_TRUE(Gestiti());
    EXPECT_FALSE(Gara().inTest);
    EXPECT_TRUE(form->IMG_start->isHidden());
    // The start image must stay hidden and its tag at 0, so the end of the test run leaves no
    // start waiting behind it.
    EXPECT_EQ(form->IMG_start->tag, 0);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}

TEST_F(FormGaraNETTest, SettingsCommandShowsTheDialogAndReconnectsNothing) {
    Mostra();
    // Forgets the two connections made on showing, so that an entry found later can only come from
    // the settings command.
    connessoA.clear();
    form->ACT_imposta->trigger();
    EXPECT_EQ(impostazioni, 1);
    EXPECT_EQ(form->Decoder(), nullptr);
    EXPECT_TRUE(connessoA.isEmpty());
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}

TEST_F(FormGaraNETTest, AboutBoxShowsNoDatabase) {
    timing::TAboutBox box(form.get());
    box.show();
    // The box writes the name without a space, unlike the window title "Corvane NET".
    EXPECT_EQ(box.PAN_titolo->text(), QStringLiteral("CorvaneNET"));
    EXPECT_EQ(box.LAB_versione->text(), QStringLiteral("Ver.: ") + QStringLiteral(CORVANE_VERSION));
    EXPECT_TRUE(box.LAB_db->isHidden());
    EXPECT_TRUE(box.IMG_noServer->isHidden());
}

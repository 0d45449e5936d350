// Lap corrections and the race parameters changed from the race screen, with the race
// stream served to a logged-in client.
#include "platform/Framing.h"
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/net/DataNet.h"
#include "timing/race/net/StreamLogin.h"

#include <QApplication>
#include <QTest>
#include <QTcpSocket>

namespace corvane::test {
namespace {

// Edits a race through the window's click and menu handlers, with the input boxes and questions
// answered from a queue, and checks the race data, the messages shown and the texts sent. The
// window's sending callbacks note a name in `inviati` and pass the call to a real stream server on
// a free port. A logged-in socket collects what the server sends in `ricevuti`, so a change can be
// followed from the click to the client. Tests that look at the stream remember the size of
// `ricevuti` first and count from there.
class EditTest : public FormGaraTest {
protected:
    void SetUp() override {
        FormGaraTest::SetUp();
        TDataNet::Opzioni o;
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the client
        // asks the server for the number it got.
        o.porta = 0;
        net = std::make_unique<TDataNet>(o);
        // The server is given the addresses of the fixture's own race data, so that data has to
        // outlive it.
        net->ImpostaSorgente(&Gara(), &Impo());
        ASSERT_TRUE(net->Attiva(true));
        // The note is made before sending, so a test can tell a window that never asked to send
        // from a text that did not arrive.
        form->Peers().InviaNuovoGiro = [this] {
            inviati << QStringLiteral("NUOVO_GIRO");
            net->InviaNuovoGiro();
        };
        form->Peers().InviaDurataGara = [this] {
            inviati << QStringLiteral("DATI_DURATA_GARA");
            net->InviaDurataGara();
        };
        // TCP may deliver half a text or several at once. The framer keeps the incomplete rest
        // between calls and hands out whole texts only.
        QObject::connect(&client, &QTcpSocket::readyRead, [this] {
            for (const QByteArray &m : framer.Feed(client.readAll())) ricevuti.append(m);
        });
        client.connectToHost(QHostAddress::LocalHost, net->Porta());
        ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        // The end byte closes the login text; without it the receiving side could not tell that
        // the text is complete.
        client.write(TestoLogin(kClientNET, QStringLiteral("PC1"), Now()) + kEndByte);
        // Waits for the first three texts after the login, so they are not mistaken for the effect
        // of a later edit.
        ASSERT_TRUE(waitFor([&] { return ricevuti.size() >= 3; }));
    }
    // The socket is dropped first, then the server, and the base fixture last, because the server
    // still points into the race data held there.
    void TearDown() override {
        client.abort();
        net.reset();
        FormGaraTest::TearDown();
    }
    // Texts of one kind received since `da`, waiting until `n` of them have come.
    int Ricevuti(const QByteArray &tag, qsizetype da, int n, int ms = 3000) {
        // The count is taken again after the wait, whatever its outcome: too few texts give a
        // smaller number and extra ones a larger number. Asking for one more than expected with a
        // short time therefore shows that no further text comes.
        auto conta = [&] {
            int k = 0;
            for (qsizetype i = da; i < ricevuti.size(); ++i) k += ricevuti[i].startsWith(tag);
            return k;
        };
        waitFor([&] { return conta() >= n; }, ms);
        return conta();
    }
    void Corsa() {
        HeatStandard();
        form->CaricaBatteria(1, 1, 0);
        form->IMG_startClick();
        ASSERT_TRUE(Gara().inCorso);
        Passa(0, 20000);
        Passa(1, 21000);
        Passa(0, 40000);
        Passa(1, 42000);
        Passa(0, 60000);  // Rossi 3 laps, Smith 2
        // Each of the five passings sends one text. Waiting for all of them here keeps a late one
        // from being counted as the result of a correction.
        ASSERT_EQ(Ricevuti("<NUOVO_GIRO>", 0, 5), 5);
        form->MostraPosizioni(false);
        messages().clear();
        inviati.clear();
    }
    // Finds the name label from the driver's present position, which counts from 1 while rows
    // count from 0. It must be called again after a correction: when Rossi drops from first to
    // second, his label moves from row 0 to row 1. A driver without a position would give row -1.
    QLabel *Nome(int slot) { return form->righe[Gara().piloti[slot].posiz - 1].l[1]; }

    std::unique_ptr<TDataNet> net;
    QTcpSocket client;
    Byte3Framer framer{qsizetype(1) << 26};
    QList<QByteArray> ricevuti;
};

// Uses the two sides of the limit: with three laps timed, -3 is refused and leaves everything as
// it was, while -2 is accepted and leaves one lap.
TEST_F(EditTest, CorrezioneGiriRifiutaPiuGiriDiQuelliCronometrati) {
    Corsa();
    const s_gara &g = Gara();
    ASSERT_EQ(g.piloti[0].giri, 3);
    ASSERT_EQ(g.piloti[0].posiz, 1);
    // The mouse press on the name chooses the driver that the popup menu and the lap command then
    // act on.
    form->l12MouseDown(Nome(0));
    form->POP_nomiPopup();
    EXPECT_TRUE(form->ACT_addLap->isVisible());

    const qsizetype prima = ricevuti.size();
    messages().inputAnswers << QStringLiteral("-3");
    form->ACT_addLapExecute();
    ASSERT_EQ(messages().inputs.size(), 1);
    EXPECT_EQ(messages().inputs[0].caption, QStringLiteral("Rossi Mario"));
    EXPECT_EQ(messages().inputs[0].prompt, QStringLiteral("Quanti giri (+/-)?"));
    EXPECT_EQ(messages().inputs[0].value, QStringLiteral("0"));
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Non posso togliere più giri di quelli cronometrati!")});
    EXPECT_EQ(g.piloti[0].corrGiri, 0);
    // A refused number must not reach the clients either.
    EXPECT_TRUE(inviati.isEmpty());

    messages().clear();
    messages().inputAnswers << QStringLiteral("-2");
    form->ACT_addLapExecute();
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(g.piloti[0].corrGiri, -2);
    // 3 timed laps and a correction of -2 give 1, below Smith's 2, so the order has to be worked
    // out again at once and not at the next passing.
    EXPECT_EQ(g.piloti[0].GiriTotali(), 1);
    EXPECT_EQ(g.piloti[1].posiz, 1);  // Smith's two laps now lead
    EXPECT_EQ(g.piloti[0].posiz, 2);
    EXPECT_EQ(Testo(0, 1), QStringLiteral("Smith John"));
    EXPECT_EQ(inviati, QStringList{QStringLiteral("NUOVO_GIRO")});
    EXPECT_EQ(Ricevuti("<NUOVO_GIRO>", prima, 1), 1);
    // Waits a little for a second text that should not come, so one correction is announced
    // exactly once.
    EXPECT_EQ(Ricevuti("<NUOVO_GIRO>", prima, 2, 300), 1);

    // the number replaces the correction; text that is no number counts as 0; cancel keeps it
    messages().clear();
    // The driver is chosen again because the correction has moved his row.
    form->l12MouseDown(Nome(0));
    // One answer for each of the three calls below. +1 gives a correction of 1 and not -2 + 1 =
    // -1, and an empty optional stands for Cancel.
    messages().inputAnswers << QStringLiteral("+1") << QStringLiteral("x") << std::nullopt;
    form->ACT_addLapExecute();
    EXPECT_EQ(messages().inputs.value(0).value, QStringLiteral("-2"));
    EXPECT_EQ(g.piloti[0].corrGiri, 1);
    form->l12MouseDown(Nome(0));
    form->ACT_addLapExecute();
    EXPECT_EQ(g.piloti[0].corrGiri, 0);
    form->l12MouseDown(Nome(0));
    form->ACT_addLapExecute();
    EXPECT_EQ(g.piloti[0].corrGiri, 0);

    // a driver without laps: nothing asked
    messages().clear();
    // Slot 3 had no passing in `Corsa`, so there is no lap to correct.
    form->l12MouseDown(Nome(3));
    form->ACT_addLapExecute();
    EXPECT_TRUE(messages().inputs.isEmpty());

    // after the race the menu item is hidden
    messages().answers << mrYes;
    form->IMG_stopClick(true);
    form->POP_nomiPopup();
    EXPECT_FALSE(form->ACT_addLap->isVisible());
}

// The steps build on each other: the values, the start kind and the count of sent texts left by
// one part are the starting point of the next.
TEST_F(EditTest, DurataMinimoEPartenzaDalloSchermo) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    s_gara &g = Gara();
    ASSERT_TRUE(g.battCaricata);
    inviati.clear();

    // race by time: whole minutes, absolute value
    g.giriGara = 0;
    g.tempoGara = EncodeTime(0, 5, 0, 0);
    const qsizetype prima = ricevuti.size();
    messages().inputAnswers << QStringLiteral("-7");
    form->LAB_durataClick();
    ASSERT_EQ(messages().inputs.size(), 1);
    EXPECT_EQ(messages().inputs[0].caption, QStringLiteral("Aggiornamento dati temporaneo"));
    EXPECT_EQ(messages().inputs[0].prompt, QStringLiteral("Nuova durata gara in Minuti:"));
    EXPECT_EQ(messages().inputs[0].value, QStringLiteral("5"));
    // The sign is dropped, so -7 becomes 7 minutes, or 420000 ms.
    EXPECT_EQ(ToMs(g.tempoGara), 7 * 60000);
    EXPECT_EQ(inviati, QStringList{QStringLiteral("DATI_DURATA_GARA")});
    EXPECT_EQ(Ricevuti("<DATI_DURATA_GARA>", prima, 1), 1);
    // 25 hours
    messages().inputAnswers << QStringLiteral("1500");
    form->LAB_durataClick();
    // Times are kept as fractions of a day, so 1500 minutes is a value above 1. It must not wrap
    // round to the one hour left over after a full day.
    EXPECT_EQ(ToMs(g.tempoGara), int64_t(1500) * 60000);

    // race by laps
    g.giriGara = 10;
    messages().clear();
    inviati.clear();
    messages().inputAnswers << QStringLiteral("-7");
    form->LAB_durataClick();
    EXPECT_EQ(messages().inputs.value(0).prompt, QStringLiteral("Nuova durata gara in Giri:"));
    EXPECT_EQ(messages().inputs.value(0).value, QStringLiteral("10"));
    EXPECT_EQ(g.giriGara, 7);
    // Zero, a word, a number too large for an int, and the lowest int, whose absolute value does
    // not fit in an int.
    for (const QString &cattivo : {QStringLiteral("0"), QStringLiteral("sette"), QStringLiteral("99999999999"),
                                   QStringLiteral("-2147483648")}) {
        messages().clear();
        messages().inputAnswers << cattivo;
        form->LAB_durataClick();
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Durata non valida!")}) << cattivo.toStdString();
        EXPECT_EQ(g.giriGara, 7);
    }
    messages().clear();
    messages().inputAnswers << std::nullopt;
    form->LAB_durataClick();
    EXPECT_EQ(g.giriGara, 7);
    // Only the accepted 7 was sent; the four refusals and the cancelled box added nothing.
    EXPECT_EQ(inviati.size(), 1);

    // minimum lap
    messages().clear();
    inviati.clear();
    // 3600 and 3599 seconds are the two sides of the limit: a full hour is refused, 59 minutes and
    // 59 seconds is taken.
    messages().inputAnswers << QStringLiteral("3600");
    form->LAB_minimoClick();
    EXPECT_EQ(messages().inputs.value(0).prompt, QStringLiteral("Nuovo tempo minimo sul giro (sec):"));
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Tempo minimo non valido (max 59 minuti)!")});
    EXPECT_TRUE(inviati.isEmpty());
    messages().inputAnswers << QStringLiteral("3599");
    form->LAB_minimoClick();
    EXPECT_EQ(ToMs(g.tempoMinimo), 3599000);
    EXPECT_EQ(inviati, QStringList{QStringLiteral("DATI_DURATA_GARA")});
    messages().clear();
    messages().inputAnswers << QStringLiteral("-8");
    form->LAB_minimoClick();
    // The box offers the value now in force, which also shows that the accepted 3599 was kept.
    EXPECT_EQ(messages().inputs.value(0).value, QStringLiteral("3599"));
    EXPECT_EQ(ToMs(g.tempoMinimo), 8000);

    // start kind: asked, Yes switches, No keeps
    const int tipo = g.tipoStart;
    messages().clear();
    messages().answers << mrNo;
    form->LAB_partenzaClick();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Vuoi cambiare il tipo di partenza?")});
    EXPECT_EQ(g.tipoStart, tipo);
    messages().answers << mrYes;
    form->LAB_partenzaClick();
    EXPECT_EQ(g.tipoStart, tipo == 0 ? 1 : 0);
    // Two accepted minimum laps and one switch of the start kind make 3; the refused 3600 and the
    // No sent nothing.
    EXPECT_EQ(inviati.count(QStringLiteral("DATI_DURATA_GARA")), 3);

    // during a race: a shorter length is asked about, the start kind is not offered
    form->IMG_startClick();
    ASSERT_TRUE(g.inCorso);
    Passa(0, 20000);
    Passa(0, 40000);
    Passa(0, 60000);
    messages().clear();
    ASSERT_EQ(g.laps, 2);  // staggered start: the first passing starts the driver
    // The race is set to 7 laps with 2 done, so a length of 1 is already passed and needs a
    // confirmation. No leaves the 7.
    messages().inputAnswers << QStringLiteral("1");
    messages().answers << mrNo;
    form->LAB_durataClick();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral(
                                      "La nuova durata (1) è inferiore ai giri trascorsi quindi la gara terminerà "
                                      "immediatamente.\nContinuare?")});
    EXPECT_EQ(g.giriGara, 7);
    // Turns the running race into one by time and sets the clock by hand: with 3:30 gone, a new
    // length of 3 minutes is already over.
    g.giriGara = 0;
    g.tempoGara = EncodeTime(0, 5, 0, 0);
    g.trascorso = EncodeTime(0, 3, 30, 0);
    messages().clear();
    messages().inputAnswers << QStringLiteral("3");
    messages().answers << mrYes;
    form->LAB_durataClick();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral(
                                      "La nuova durata (0:3) è inferiore al tempo trascorso quindi la gara terminerà "
                                      "immediatamente.\nContinuare?")});
    // Yes applies the shorter length, 180000 ms.
    EXPECT_EQ(ToMs(g.tempoGara), 3 * 60000);
    messages().clear();
    form->LAB_partenzaClick();
    EXPECT_TRUE(messages().shown.isEmpty());
}

// A new duration equal to the time run ends nothing early and is not asked about; one
// millisecond more run is.
TEST_F(EditTest, DurataUgualeAlTempoTrascorsoNonChiede) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    s_gara &g = Gara();
    ASSERT_TRUE(g.inCorso);
    // The time branch is the one under test, so the lap count is set to 0.
    g.giriGara = 0;
    // The time run is the sum of `tPrimo` and `trascorso`. For 10 minutes with 20000 ms before the
    // first passing, `trascorso` is 580000 ms, which adds up to exactly 600000. Adding fractions
    // of a day can miss equality by a rounding error, so several splits are tried.
    struct Caso {
        int minuti;
        int64_t tPrimoMs;
    } casi[] = {{61, 0}, {10, 20000}, {46, 1234}, {3, 0}};
    for (const Caso &c : casi) {
        for (int64_t oltre : {0, 1}) {
            // Set back to two hours each time, so every new length is a real shortening and the
            // check at the end cannot pass on an old value.
            g.tempoGara = EncodeTime(2, 0, 0, 0);
            g.tPrimo = FromMs(c.tPrimoMs);
            g.trascorso = FromMs(int64_t(c.minuti) * 60000 - c.tPrimoMs + oltre);
            messages().clear();
            messages().inputAnswers << QString::number(c.minuti);
            // No question uses up this answer when the times are equal; as each pass queues the
            // same Yes, one left over does no harm.
            messages().answers << mrYes;
            form->LAB_durataClick();
            // `oltre` is also the expected number of questions: 0 at equality, 1 when a
            // millisecond more has run.
            EXPECT_EQ(messages().shown.size(), static_cast<qsizetype>(oltre)) << c.minuti << " " << c.tPrimoMs << " +" << oltre;
            EXPECT_EQ(ToMs(g.tempoGara), int64_t(c.minuti) * 60000);
        }
    }
}

// No heat is loaded and no answer is queued, so each command has to return before it asks
// anything.
TEST_F(EditTest, SenzaBatteriaCaricataNienteDaCambiare) {
    form->LAB_durataClick();
    form->LAB_minimoClick();
    form->LAB_partenzaClick();
    form->ACT_recuperoGiriExecute();
    EXPECT_TRUE(messages().inputs.isEmpty());
    EXPECT_TRUE(messages().shown.isEmpty());
}

// A mouse click on a parameter of the race screen asks once, whatever the answer.
TEST_F(EditTest, ClicSuUnParametroChiedeUnaVolta) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(Gara().battCaricata);
    form->show();
    struct Caso {
        QLabel *etichetta;
        std::optional<QString> risposta;  // input box: the typed text, nothing when cancelled
        bool domanda;                     // a question instead of an input box
    } casi[] = {{form->LAB_durata, std::nullopt, false}, {form->LAB_durata, QStringLiteral("6"), false},
                {form->LAB_minimo, std::nullopt, false}, {form->LAB_minimo, QStringLiteral("8"), false},
                {form->LAB_partenza, std::nullopt, true}};
    for (const Caso &c : casi) {
        messages().clear();
        // Three answers are ready although one is expected, so a second or third question would be
        // answered and counted.
        for (int i = 0; i < 3; ++i) {
            messages().inputAnswers << c.risposta;
            messages().answers << mrNo;
        }
        // Goes through the label's press and release events instead of calling the handler, since
        // a click handled in both would ask twice.
        QTest::mouseClick(c.etichetta, Qt::LeftButton);
        EXPECT_EQ(messages().inputs.size(), c.domanda ? 0 : 1) << c.etichetta->objectName().toStdString();
        EXPECT_EQ(messages().shown.size(), c.domanda ? 1 : 0) << c.etichetta->objectName().toStdString();
    }
}

// The timer preset and the address of the timing program to follow are asked in input boxes
// that tests answer.
TEST_F(EditTest, PresetDelTimerEIndirizzoDaUnaCasellaDiTesto) {
    // The order matters: the cancelled box keeps the 90 of the first case. Text that is no number
    // gives 180 whatever was set before, and spaces around a number are ignored.
    struct Caso {
        std::optional<QString> risposta;
        int preset;
    } casi[] = {{QStringLiteral("90"), 90}, {std::nullopt, 90}, {QStringLiteral("tre"), 180}, {QStringLiteral(" 45 "), 45}};
    for (const Caso &c : casi) {
        messages().clear();
        messages().inputAnswers << c.risposta;
        const int prima = form->Control().secondiPreset;
        form->PFL_timDownMouseUp();
        ASSERT_EQ(messages().inputs.size(), 1);
        EXPECT_EQ(messages().inputs[0].caption, QStringLiteral("Timer"));
        EXPECT_EQ(messages().inputs[0].value, QString::number(prima));
        EXPECT_EQ(form->Control().secondiPreset, c.preset);
        // The preset is also written to the registry; after a cancel the stored value is still the
        // one from the case before.
        EXPECT_EQ(RegKey::Program().ReadInteger(QStringLiteral("timStart"), 0), c.preset);
    }

    QStringList connessi;
    int cercato = 0;
    // Connecting and searching are replaced by callbacks that only record, so no network is
    // involved here.
    form->Peers().ConnettiTime = [&](MessageReceiver *, const QString &a) { connessi << a; };
    form->Peers().CercaIndirizzo = [&] {
        ++cercato;
        return QStringLiteral("127.0.0.1");
    };
    RegKey::Program().WriteString(QStringLiteral("addrTime"), QStringLiteral("127.0.0.9"));
    messages().clear();
    // The first answer is an empty text that was confirmed, the second is no answer at all. They
    // must be told apart: the first starts a search, the second does nothing.
    messages().inputAnswers << QString() << std::optional<QString>() << QStringLiteral("127.0.0.5");
    form->ACT_connectExecute();  // empty: searched on the network
    form->ACT_connectExecute();  // cancelled
    form->ACT_connectExecute();
    ASSERT_EQ(messages().inputs.size(), 3);
    EXPECT_EQ(messages().inputs[0].value, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(cercato, 1);
    // Three commands give two connections: one to the address the search found, none for the
    // cancelled box, one to the address typed last.
    EXPECT_EQ(connessi, (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.5")}));
    EXPECT_EQ(RegKey::Program().ReadString(QStringLiteral("addrTime")), QStringLiteral("127.0.0.5"));
    EXPECT_TRUE(messages().shown.isEmpty());
    // A wait cursor put up during the search must be taken down again on every path.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // These values are stored outside the fixture's objects, so they are removed to keep them from
    // becoming another test's starting values.
    for (const char *k : {"addrTime", "timStart"}) RegKey::Program().DeleteValue(QLatin1String(k));
}

}  // namespace
}  // namespace corvane::test

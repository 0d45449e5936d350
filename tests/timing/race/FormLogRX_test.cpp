// The receive log window as the race core's log: lines, pending passings, decoder status,
// the transponder lookup of a double click and the assignment to a driver.
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/decoders/PorteCom.h"
#include "timing/decoders/families/SimulatoredHXtra.h"
#include "timing/race/FormLogRX.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace corvane::test {
namespace {

using timing::TFORM_logRX;

// Drives the receive log window beside the race form and records what the log asks of its owner.
// The fixture supplies the log's callbacks: one reads the form's current decoder, the others note
// saves, sends and window openings in lists that the tests compare. The log is also registered
// with the race core, so passings sent as decoder messages end up in the same text as lines added
// directly. A search leaves its result in esito, hint and numeroCercato, and the popup menu and
// the assignment then act on that state, so a search has to come before them.
class LogRXTest : public FormGaraTest {
protected:
    void SetUp() override {
        FormGaraTest::SetUp();
        log = std::make_unique<TFORM_logRX>();
        log->Decoder = [this] { return form->Decoder(); };
        // Notes the slot and the four numbers in the order they arrive and leaves the flag out.
        // Returning true reports the save as done. An assignment of 1234557 to slot 0 is noted as
        // "0 1234557 -1 1234557 -1".
        log->SalvaTransponder = [this](int slot, int32_t n1, int32_t vA, int32_t nA, bool, int32_t n2) {
            salvati << QStringLiteral("%1 %2 %3 %4 %5").arg(slot).arg(n1).arg(vA).arg(nA).arg(n2);
            return true;
        };
        log->InviaTransponder = [this] { inviati << QStringLiteral("DATI_TRANSPONDER"); };
        log->MostraTransponder = [this](int32_t n) { aperture << n; };
        // The core gets a plain pointer and the fixture keeps ownership, so the core must let go
        // of it before the log is destroyed.
        form->Core().ImpostaLog(log.get());
    }
    void TearDown() override {
        // The order matters: the core is detached first, then the log goes, and the base class
        // takes the form down last, because the log's callbacks reach into the form.
        form->Core().ImpostaLog(nullptr);
        log.reset();
        FormGaraTest::TearDown();
    }
    // An empty memo gives a list with one empty string, not an empty list, so emptiness is tested
    // on the text itself.
    QStringList Righe() const { return log->Memo1->toPlainText().split(QLatin1Char('\n')); }
    // Hands a passing straight to the form, with no decoder or port involved. The default slot of
    // -1 gives a time of 20 seconds, slot 0 would give 21, and so on.
    void Decoder(int32_t numero, int slot = -1) {
        TDatiPassaggio d;
        d.modo = 1;
        d.numero = numero;
        d.secondi = 20 + (slot + 1);
        SendMessage(form.get(), WM_DECODER, kDecPassaggio, 0, d);
    }

    std::unique_ptr<TFORM_logRX> log;
    QStringList salvati;
    QList<int32_t> aperture;
};

TEST_F(LogRXTest, CinquantaRigheEPassaggiInAttesa) {
    // The memo holds fifty lines, so the fifty-first pushes out the oldest and "riga 2" becomes
    // the first.
    for (int i = 1; i <= 51; ++i) log->AggiungiRiga(QStringLiteral("riga %1").arg(i), 0);
    QStringList r = Righe();
    ASSERT_EQ(r.size(), 50);
    EXPECT_EQ(r.first(), QStringLiteral("riga 2"));
    EXPECT_EQ(r.last(), QStringLiteral("riga 51"));
    // An empty text adds no line and just updates the pending count. A count of 0 blanks the
    // status bar instead of showing a zero.
    log->AggiungiRiga(QString(), 3);
    EXPECT_EQ(Righe().size(), 50);
    EXPECT_EQ(log->StatusBar1->text(), QStringLiteral("Laps pending: 3"));
    log->AggiungiRiga(QString(), 0);
    EXPECT_TRUE(log->StatusBar1->text().isEmpty());
    log->Pulisci();
    EXPECT_TRUE(log->Memo1->toPlainText().isEmpty());

    // through the race: three passings of a transponder nobody has wait
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    // The three passings carry the same number and the same time, yet each counts as pending; they
    // are not merged by transponder.
    for (int i = 0; i < 3; ++i) Decoder(9999999);
    EXPECT_EQ(log->StatusBar1->text(), QStringLiteral("Laps pending: 3"));
    EXPECT_TRUE(log->Memo1->toPlainText().contains(QStringLiteral("<!> 9999999")));
}

TEST_F(LogRXTest, StatoDelDecoder) {
    ASSERT_NE(form->Decoder(), nullptr);
    TDatiPassaggio s;
    s.decoderVivo = true;
    s.rumore = 120;
    s.tensioneDecoder = 12.345f;
    s.temperaturaDecoder = 25.37f;
    s.gps = true;
    s.satelliti = 7;
    // Voltage and temperature are rounded to one decimal, 12.345 to 12.3 and 25.37 to 25.4. The
    // two escaped bytes in the expected text are the degree sign in UTF-8.
    log->MostraStato(&s);
    EXPECT_EQ(log->LAB_input1->text(), QStringLiteral("12.3 V"));
    EXPECT_EQ(log->LAB_temp1->text(), QString::fromUtf8("25.4\xC2\xB0"));
    EXPECT_EQ(log->LAB_sat1->text(), QStringLiteral("7"));
    EXPECT_EQ(log->Progress1->value(), 120);
    // The bar's colour follows the noise: red at 120, green at 10 further down. The value where it
    // changes is not fixed here.
    EXPECT_TRUE(log->Progress1->styleSheet().contains(QStringLiteral("#ff0000")));
    // A whole temperature loses its decimal, so 25.0 reads 25 and not 25.0. The negative voltage
    // stands for no reading and leaves its label blank.
    s.temperaturaDecoder = 25.0f;
    s.tensioneDecoder = -1;
    s.rumore = 10;
    log->MostraStato(&s);
    EXPECT_EQ(log->LAB_temp1->text(), QString::fromUtf8("25\xC2\xB0"));
    EXPECT_TRUE(log->LAB_input1->text().isEmpty());
    EXPECT_TRUE(log->Progress1->styleSheet().contains(QStringLiteral("#008000")));
    log->MostraStato(nullptr);
    EXPECT_EQ(log->LAB_temp1->text(), QStringLiteral("-"));
    // isHidden is asked because the window itself is not shown in this test: isVisible would be
    // false for any child of it, whatever the alarm's own state.
    EXPECT_FALSE(log->IMG_alarm->isHidden());
}

// A decoder that never reports its status (type 7) on a serial port: while its passings
// arrive the log shows no alarm; a port that did not open shows it.
TEST_F(LogRXTest, AllarmeSoloConDecoderNonVivo) {
    int master = -1, slave = -1;
    char nome[256] = {};
    // The pseudo terminal stands in for the serial line: the simulator talks on the master end
    // while the decoder opens the slave end by its name.
    ASSERT_EQ(openpty(&master, &slave, nome, nullptr, nullptr), 0);
    // Non-blocking, so that a read on the master with nothing waiting returns at once instead of
    // stalling the test.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    constexpr int kPorta = 27;
    MappaPorta(kPorta, QString::fromLocal8Bit(nome));
    auto sim = std::make_unique<SimulatoredHXtra>(master);
    sim->Avvia();
    // Type and port have to be stored before CreaDecoder is called, which builds the decoder from
    // them.
    RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 7);
    RegKey::Program().WriteString(QStringLiteral("port1"), QString::number(kPorta));
    ASSERT_TRUE(form->CreaDecoder());
    ASSERT_TRUE(form->Decoder()->Attivo());

    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    log->show();
    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    // the laps follow the decoder's answer, which gives the reference they are timed from
    ASSERT_TRUE(waitFor([&] { return sim->Comandi().contains("HOST TIME"); }, 15000));
    // The laps are given at 20000, 40000 and 60000, one interval apart.
    for (int i = 1; i <= 3; ++i) sim->Giro(2345678, i * 20000, 7, 90);
    EXPECT_TRUE(waitFor([&] { return log->Memo1->toPlainText().count(QStringLiteral("2345678")) >= 3; }, 15000));
    EXPECT_EQ(log->LAB_addr1->text(), QStringLiteral("Com. %1").arg(kPorta));
    EXPECT_TRUE(log->IMG_alarm->isHidden());
    log->hide();
    // Stopping asks for confirmation, so the answer is queued before the click.
    messages().answers << mrYes;
    form->IMG_stopClick(true);

    // the same type on a port that does not open: the alarm shows
    sim.reset();
    MappaPorta(kPorta, QStringLiteral("/nonexistent/tty"));
    messages().clear();
    // The result is not asserted, because the port cannot open; a decoder object still exists
    // afterwards. The log finds the new one since its callback asks the form each time.
    form->CreaDecoder();
    ASSERT_NE(form->Decoder(), nullptr);
    log->show();
    EXPECT_FALSE(log->IMG_alarm->isHidden());
    log->hide();
    MappaPorta(kPorta, QString());
    ::close(slave);
    ::close(master);
}

TEST_F(LogRXTest, ParolaTraGliSpazi) {
    const QString riga = QStringLiteral("<!> 0001234");
    // Position 6 falls inside the digits, which start at 4, and the whole word between the blanks
    // comes back with its leading zeros.
    EXPECT_EQ(TFORM_logRX::ParolaA(riga, 6), QStringLiteral("0001234"));
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    log->AggiungiRiga(riga, 0);
    log->AggiungiRiga(QStringLiteral("0001234- 00:01:30.500"), 0);
    // The click position counts from the start of the whole text, not of a line. The word found is
    // turned into a number, so 0001234 becomes 1234.
    log->Memo1DblClick(6);
    EXPECT_EQ(log->numeroCercato, 1234);
    for (int colonna : {2, 15}) {
        // The first line has 11 characters and its line break takes one more, so columns 2 and 15
        // of the second line are positions 14 and 27. They hit "0001234-" and the time, and
        // neither is made of digits alone, so the earlier 1234 is cleared.
        log->Memo1DblClick(riga.size() + 1 + colonna);
        EXPECT_EQ(log->numeroCercato, 0) << colonna;
        EXPECT_EQ(log->esito, 0);
    }
    // Eleven digits do not fit in 32 bits. The search gives 0 rather than a truncated number.
    log->Cerca(QStringLiteral("99999999999"));
    EXPECT_EQ(log->numeroCercato, 0);
}

TEST_F(LogRXTest, CercaNellaGaraSimileEAltraBatteria) {
    HeatStandard();  // Rossi 1234567 slot 0, Smith 2345678 slot 1, Dupont 3456789 slot 3
    const int cat = CreaCategoria(QStringLiteral("Touring"));
    CreaBatteria(2, 0, cat, QStringLiteral("Batteria 2"),
                 {{QStringLiteral("Verdi"), QStringLiteral("Gino"), QStringLiteral("ITA"), 7654321, 1}});
    form->CaricaBatteria(1, 1, 0);
    // in the race
    log->Cerca(QStringLiteral("2345678"));
    EXPECT_EQ(log->hint, QStringLiteral("2345678 Smith John"));
    // another heat's present driver: the assignment is not offered
    log->Cerca(QStringLiteral("7654321"));
    EXPECT_EQ(log->esito, 1);
    EXPECT_EQ(log->hint, QStringLiteral("Trovato in altra batteria!\n<7654321>\n[Touring] Verdi Gino -> Batteria 2"));
    // The menu entry is switched when the menu opens, from the outcome of the latest search, so it
    // is opened again after each search.
    log->PopupMenu1Popup();
    EXPECT_FALSE(log->Assegnatransp1->isEnabled());
    // one digit off from a driver without laps
    log->Cerca(QStringLiteral("1234557"));
    EXPECT_EQ(log->esito, 4);
    EXPECT_EQ(log->hint, QStringLiteral("Simile!!\nRossi Mario <1234567>"));
    log->PopupMenu1Popup();
    EXPECT_TRUE(log->Assegnatransp1->isEnabled());
    // The sixth digit is 5 where Rossi has 6, which makes him the candidate. The answer must be
    // waiting before the click, which asks at once.
    messages().answers << mrYes;
    log->Assegnatransp1Click();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text,
              QStringLiteral("Transponder: 1234557\nConfermi l'assegnazione al pilota\nRossi Mario\nattualmente '1234567'?"));
    EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
    EXPECT_EQ(salvati, QStringList{QStringLiteral("0 1234557 -1 1234557 -1")});
    EXPECT_EQ(Gara().piloti[0].transp[0], 1234557);
    EXPECT_EQ(inviati.count(QStringLiteral("DATI_TRANSPONDER")), 1);
    // The candidate is dropped once used, so another click cannot repeat the assignment.
    EXPECT_EQ(log->esito, 0);
    // the same driver with a lap: nothing similar
    Gara().piloti[0].giri = 1;
    // Rossi now holds 1234557, again one digit away, so it is his lap alone that keeps him from
    // being proposed.
    log->Cerca(QStringLiteral("1234577"));
    EXPECT_EQ(log->esito, 0);
    EXPECT_EQ(log->hint, QStringLiteral("Nessuna corrispondenza!"));
    // an empty entry never matches: 0000007 against empty slots and entries
    log->Cerca(QStringLiteral("7"));
    EXPECT_EQ(log->hint, QStringLiteral("Nessuna corrispondenza!"));
    // without a candidate the transponder window opens with the number to place
    log->Assegnatransp1Click();
    EXPECT_EQ(aperture, QList<int32_t>{7});
}

// Keys typed in the log, on its list too, time the race as on the race window.
TEST_F(LogRXTest, ITastiVannoAllaFinestraGara) {
    // The log does not time laps itself; it passes the key event on to the race form.
    log->TastoGara = [this](QKeyEvent *e) { QCoreApplication::sendEvent(form.get(), e); };
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    log->show();
    ASSERT_TRUE(waitFor([&] { return log->isVisible(); }));
    // The clock is moved before each key because the lap takes its time from it. The first key
    // goes to the list and the second to the window, to cover both places the focus can be.
    clock.Set(Gara().tickAvvio + 20000);
    QTest::keyClick(log->Memo1, Qt::Key_1);
    EXPECT_EQ(Gara().piloti[0].giri, 1);
    clock.Set(Gara().tickAvvio + 21000);
    QTest::keyClick(log.get(), Qt::Key_2);
    EXPECT_EQ(Gara().piloti[1].giri, 1);
    log->hide();
}

// The database lookup: which row of the drivers holding the number speaks, and what it says.
TEST_F(LogRXTest, CercaNelDatabase) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    const int cat = CreaCategoria(QStringLiteral("Touring"));
    // Returns the highest idx as the id of the row just added, which holds as long as ids rise and
    // nothing else inserts in between.
    auto pilota = [&](const QString &cognome, const QString &nome, int pres, int transp) {
        Esegui(QStringLiteral("INSERT INTO nomi (nome, cognome, naz, pres, transp, transp2, cat) "
                              "VALUES (:n, :c, 'ITA', :p, :t, 0, :k)"),
               {{QStringLiteral("n"), nome}, {QStringLiteral("c"), cognome}, {QStringLiteral("p"), pres},
                {QStringLiteral("t"), transp}, {QStringLiteral("k"), cat}});
        return Esegui(QStringLiteral("SELECT MAX(idx) AS n FROM nomi")).Value(QStringLiteral("n")).toInt();
    };
    auto inBatteria = [&](int id, int batteria, int finale) {
        Esegui(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, :f, 9, :i)"),
               {{QStringLiteral("b"), batteria}, {QStringLiteral("f"), finale}, {QStringLiteral("i"), id}});
    };
    pilota(QStringLiteral("Neri"), QStringLiteral("Paolo"), 1, 4444444);    // in no heat
    pilota(QStringLiteral("Gialli"), QStringLiteral("Ugo"), 0, 5555555);    // absent
    // The link is made after the heat was loaded, so the database has the driver in this heat
    // while the race in memory does not: outcome 6.
    inBatteria(pilota(QStringLiteral("Blu"), QStringLiteral("Ada"), 1, 6666666), 1, 0);  // this heat, after loading
    const int viola = pilota(QStringLiteral("Viola"), QStringLiteral("Eva"), 1, 7777777);
    CreaBatteria(2, 0, cat, QStringLiteral("Batteria 2"), {});
    CreaBatteria(2, 1, cat, QStringLiteral("Finale A"), {}, 2);
    inBatteria(viola, 2, 0);
    inBatteria(viola, 2, 1);  // in a heat and a final: the final speaks
    // A further number tied to the driver through its own table; it has to lead to the same final
    // as the one in the driver's row.
    Esegui(QStringLiteral("INSERT INTO linkTransp (nomeid, transp) VALUES (:i, 7777001)"), {{QStringLiteral("i"), viola}});

    struct Caso {
        const char *numero;
        int esito;
        QString hint;
    } casi[] = {
        {"4444444", 2, QStringLiteral("Trovato concorrente!\n<4444444>\nNeri Paolo")},
        {"5555555", 3, QStringLiteral("Trovato concorrente ASSENTE!\n[5555555]\nGialli Ugo")},
        {"6666666", 6, QStringLiteral("Trovato concorrente non aggiornato in gara!\n<6666666>\nBlu Ada")},
        {"7777777", 1, QStringLiteral("Trovato in altra batteria!\n<7777777>\n[Touring] Viola Eva -> Finale A")},
        {"7777001", 1, QStringLiteral("Trovato in altra batteria!\n<7777001>\n[Touring] Viola Eva -> Finale A")},
        {"8888888", 0, QStringLiteral("Nessuna corrispondenza!")},
    };
    for (const Caso &c : casi) {
        log->Cerca(QString::fromLatin1(c.numero));
        EXPECT_EQ(log->esito, c.esito) << c.numero;
        EXPECT_EQ(log->hint, c.hint) << c.numero;
        log->PopupMenu1Popup();
        EXPECT_EQ(log->Assegnatransp1->isEnabled(), c.esito != 1) << c.numero;
    }
    // A search leaves its number on the clipboard even when nothing matches, as with this last
    // case.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("8888888"));
}

}  // namespace
}  // namespace corvane::test

// Race window: creation, loading a heat, the end of a race, closing, messages.
#include "tests/timing/race/FormGaraFixture.h"
#include "timing/race/FormSelezione.h"
#include "platform/Ansi.h"
#include "platform/Lang.h"
#include "platform/db/RemoteSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <cmath>
#include <stdexcept>

namespace corvane::test {
namespace {

using timing::TFormGara;

// Drives a real race window against a small race database and checks screen, tables, outgoing
// commands and message boxes together. A heat is loaded into the shared race slots, the start is
// clicked, passings are fed with their times, and the end of the race writes the results and tells
// the other programs. Links to the outside are replaceable functions, so a test can record a call,
// answer it or make it fail. Replies to message boxes are queued before the step that asks. Later
// tests cover the window that chooses the next heat, which hands its choice over through the same
// race data, and closing while another program uses the served database.
TEST_F(FormGaraTest, CaricaBatteriaRiempieGliSlot) {
    HeatStandard();
    const TDateTime oggi = std::floor(Now()) + 1;  // tomorrow: always ahead
    Orario(1, 0, oggi + EncodeTime(9, 15, 0, 0));
    Orario(1, 0, oggi + EncodeTime(23, 59, 0, 0));
    form->CaricaBatteria(1, 2, 0);
    const s_gara &g = Gara();
    EXPECT_TRUE(g.battCaricata);
    EXPECT_EQ(g.descGara, QStringLiteral("[Buggy] Batteria 1"));
    EXPECT_EQ(g.piloti[0].nome, QStringLiteral("Rossi Mario"));
    EXPECT_EQ(g.piloti[0].nomeBreve, QStringLiteral("Rossi M."));
    EXPECT_EQ(g.piloti[0].naz, QStringLiteral("ITA"));
    EXPECT_EQ(g.piloti[0].transp[0], 1234567);
    EXPECT_EQ(g.piloti[1].nome, QStringLiteral("Smith John"));
    EXPECT_EQ(g.piloti[3].nome, QStringLiteral("Dupont Luc"));
    EXPECT_EQ(g.piloti[3].transp[0], 3456789);
    EXPECT_FALSE(g.piloti[2].Usato());
    EXPECT_NEAR(g.piloti[0].freq, 27.145f, 0.001f);
    for (int i = 0; i < kSlotPiloti; ++i) EXPECT_EQ(g.piloti[i].ordPartenza, i + 1);
    // durations of the settings (tempiDiff off)
    EXPECT_EQ(g.giriGara, 0);
    EXPECT_EQ(ToMs(g.tempoGara), 5 * 60000);
    EXPECT_EQ(ToMs(g.tempoMinimo), 6000);
    // the screen shows the grid and announces the heat
    EXPECT_EQ(Testo(0, 1), QStringLiteral("Rossi Mario"));
    EXPECT_EQ(Testo(3, 1), QStringLiteral("Dupont Luc"));
    EXPECT_EQ(form->LAB_batteria->text(), QStringLiteral("[Buggy] Batteria 1"));
    EXPECT_EQ(form->LAB_prova->text(), QStringLiteral("2"));
    // the schedule of run 2 is the heat's second timetable row
    EXPECT_EQ(form->LAB_orario->text(), QStringLiteral("23:59"));
    EXPECT_DOUBLE_EQ(g.orarioPrevisto, oggi + EncodeTime(23, 59, 0, 0));
    form->TIM_statoTimer();
    EXPECT_TRUE(form->LAB_oraDiff->text().startsWith(QLatin1Char('-')));
    EXPECT_TRUE(inviati.contains(QStringLiteral("NUOVA_GARA")));
    // the keyboard driver has been heard: the start is armed
    EXPECT_FALSE(form->IMG_start->isHidden());
    EXPECT_EQ(form->IMG_start->tag, 1);
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join("|").toStdString();
}

// With the start order taken from the previous run, slot 3 (10 laps) starts first, slot 0 (9)
// second and slot 1 (8) third. The results are stored in another order, so reading them as they
// come would not pass by luck unless sorted.
TEST_F(FormGaraTest, OrdineDiPartenzaDallaProvaPrecedente) {
    HeatStandard();
    Imposta(QStringLiteral("startOrder"), QStringLiteral("1"));
    Risultato(1, 1, 0, 3, 3, 10);
    Risultato(1, 1, 0, 0, 1, 9);
    Risultato(1, 1, 0, 1, 2, 8);
    form->CaricaBatteria(1, 2, 0);
    const s_gara &g = Gara();
    EXPECT_EQ(g.piloti[3].ordPartenza, 1);
    EXPECT_EQ(g.piloti[0].ordPartenza, 2);
    EXPECT_EQ(g.piloti[1].ordPartenza, 3);
    // the grid: rows in start order, numbers of the drivers
    EXPECT_EQ(Testo(0, 1), QStringLiteral("Dupont Luc"));
    EXPECT_EQ(Testo(1, 1), QStringLiteral("Rossi Mario"));
    // The row follows the start order but the number stays the driver's own: the first row shows
    // 4, not 1.
    EXPECT_EQ(Testo(0, 0), QStringLiteral("4"));
}

// Heat 0 is the way to empty the window: slots, rows and the start button go, and nothing is read
// in its place.
TEST_F(FormGaraTest, BatteriaZeroPulisceSolo) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->CaricaBatteria(0, 1, 0);
    EXPECT_FALSE(Gara().battCaricata);
    EXPECT_FALSE(Gara().piloti[0].Usato());
    EXPECT_TRUE(Testo(0, 1).isEmpty());
    EXPECT_TRUE(form->IMG_start->isHidden());
}

TEST_F(FormGaraTest, ProvaGiaCronometrataChiedePrimaDiCancellare) {
    HeatStandard();
    Risultato(1, 1, 0, 0, 1, 7);
    Risultato(1, 1, 0, 1, 2, 6);
    // No: nothing deleted, no race loaded
    messages().answers << mrNo;
    form->CaricaBatteria(1, 1, 0);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text,
              QStringLiteral("[Buggy] Batteria 1  Run: 1\nConfermi la cancellazione della prova cronometrata?"));
    EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 2);
    EXPECT_FALSE(Gara().battCaricata);
    // After a No even the slots stay empty, so a refused heat cannot be started by mistake.
    EXPECT_FALSE(Gara().piloti[0].Usato());
    // Yes: the rows go, the earlier laps show until the start
    messages().clear();
    messages().answers << mrYes;
    form->CaricaBatteria(1, 1, 0);
    EXPECT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 0);
    EXPECT_TRUE(Gara().battCaricata);
    // The rows have just been deleted, so 7 and 6 come from what was read before; they live on the
    // screen alone, while the slot itself counts from 0. Laps left in the slot would be added to
    // the new race.
    EXPECT_EQ(Testo(0, 2), QStringLiteral("7"));
    EXPECT_EQ(Testo(1, 2), QStringLiteral("6"));
    EXPECT_EQ(Gara().piloti[0].giri, 0);
}

TEST_F(FormGaraTest, GiriPrecedentiDiUnPostoVuotoNonRestano) {
    HeatStandard();  // places 1, 2 and 4: slot 2 has no driver
    Risultato(1, 1, 0, 0, 1, 7);
    // A result for slot 2, where the heat has no driver. Its laps must not survive in the slot, or
    // an empty place would look like a driver who has raced.
    Risultato(1, 1, 0, 2, 9, 5);
    messages().answers << mrYes;
    form->CaricaBatteria(1, 1, 0);
    ASSERT_TRUE(Gara().battCaricata);
    for (int i = 0; i < kSlotPiloti; ++i) EXPECT_EQ(Gara().piloti[i].giri, 0) << i;
    EXPECT_EQ(Testo(0, 2), QStringLiteral("7"));
    // the race still ends when the drivers who crossed have finished
    Imposta(QStringLiteral("giriGara"), QStringLiteral("1"));
    messages().answers << mrYes;
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    // The target is one lap, so this single passing finishes the leader. The race closes at once
    // because nobody else has crossed; laps left over in an empty slot could hold it open.
    Passa(0, 20000);
    EXPECT_TRUE(Gara().fineGara);
}

// One row of the duration table: the kind of heat, the settings written before loading it, and the
// laps, minutes, start type and minimum lap expected afterwards.
struct CasoDurata {
    const char *nome;
    int finale, nFinale;
    const char *codFinale;
    QList<QPair<QString, QString>> chiavi;
    bool motonautica;
    int giri;
    int minuti;
    int tipoStart;
    int minimoMs;
};

// Takes the parameter interface beside the window fixture. TestWithParam would bring in a second
// copy of the GoogleTest base class, which the fixture already has.
class DurataTest : public FormGaraTest, public ::testing::WithParamInterface<CasoDurata> {};

TEST_P(DurataTest, ImpostaDurata) {
    const CasoDurata &c = GetParam();
    const int cat = CreaCategoria(QStringLiteral("Cat"));
    // The keys of the table contain the category number 1, so a different number would make every
    // lookup miss and the failures would be hard to read.
    ASSERT_EQ(cat, 1);
    // The settings by category are consulted when this switch is on; without it the general
    // duration applies, as in the first test.
    Imposta(QStringLiteral("tempiDiff"), QStringLiteral("1"));
    if (c.motonautica) Imposta(QStringLiteral("motonautica"), QStringLiteral("1"));
    for (const auto &k : c.chiavi) Imposta(k.first, k.second);
    CreaBatteria(3, c.finale, cat, QStringLiteral("R"),
                 {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("ITA"), 1000001, 1}}, c.nFinale,
                 QString::fromLatin1(c.codFinale));
    form->CaricaBatteria(3, 1, c.finale);
    const s_gara &g = Gara();
    EXPECT_EQ(g.giriGara, c.giri) << c.nome;
    EXPECT_EQ(ToMs(g.tempoGara), c.minuti * 60000) << c.nome;
    EXPECT_EQ(g.tipoStart, c.tipoStart) << c.nome;
    EXPECT_EQ(ToMs(g.tempoMinimo), c.minimoMs) << c.nome;
}

// The keys read as final kind, final level, letter and category, with category 0 for all. A value
// without a colon is a number of laps, one with a colon is a time. In the first case both keys
// exist and the category's own "12" wins over the general "00:05". In boat mode the 12 laps come
// with the default 5 minutes. Final H falls back on the entry for G (9 minutes), final B does not
// and gets the default 5. Where no minimum is stored the result is 0.
INSTANTIATE_TEST_SUITE_P(
    Casi, DurataTest,
    ::testing::Values(
        CasoDurata{"giri per categoria", 0, 0, "", {{"durata;0;0;;1", "12"}, {"durata;0;0;;0", "00:05"}}, false, 12, 0, 1, 0},
        CasoDurata{"giri, motonautica", 0, 0, "", {{"durata;0;0;;1", "12"}}, true, 12, 5, 0, 0},
        CasoDurata{"tempo generale", 0, 0, "", {{"durata;0;0;;0", "00:07"}}, false, 0, 7, 1, 0},
        CasoDurata{"finale H usa G", 1, 1, "H", {{"durata;1;1;G;1", "00:09"}, {"minimo;1", "0:08"}}, false, 0, 9, 0, 8000},
        CasoDurata{"finale B non usa G", 1, 1, "B", {{"durata;1;1;G;1", "00:09"}}, false, 0, 5, 0, 0},
        CasoDurata{"semifinale", 1, 2, "", {{"durata;1;2;;0", "15"}, {"minimo;0", "0:12"}}, false, 15, 0, 0, 12000},
        CasoDurata{"superpole", 1, -1, "", {{"durata;1;-1;;0", "00:02"}}, false, 0, 2, 1, 0}),
    [](const auto &i) {
        // Test names may hold neither blanks nor commas, so the former become underscores and the
        // latter are dropped.
        QString n = QString::fromLatin1(i.param.nome);
        n.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char(','), QString());
        return n.toStdString();
    });

// One unreadable value sends the whole group back to the defaults. The minimum of 20 s is
// perfectly readable, but 6 s is expected: mixing half of the category's values with half of the
// defaults would give a race nobody configured.
TEST_F(FormGaraTest, DurataIlleggibileRicadeSuiDefault) {
    const int cat = CreaCategoria(QStringLiteral("Cat"));
    Imposta(QStringLiteral("tempiDiff"), QStringLiteral("1"));
    Imposta(QStringLiteral("durata;0;0;;1"), QStringLiteral("xx:yy"));
    Imposta(QStringLiteral("minimo;1"), QStringLiteral("0:20"));
    CreaBatteria(1, 0, cat, QStringLiteral("R"), {{QStringLiteral("A"), QStringLiteral("B"), QString(), 1000001, 1}});
    form->CaricaBatteria(1, 1, 0);
    EXPECT_EQ(ToMs(Gara().tempoGara), 5 * 60000);
    EXPECT_EQ(ToMs(Gara().tempoMinimo), 6000);  // with the others, not 20 s
    EXPECT_EQ(Gara().tipoOrdina, 0);
    EXPECT_TRUE(Gara().battCaricata);
}

// The six-digit 123456 turns its driver's name red and the seven-digit 1234567 stays white. The
// message must come once for the whole load, not once for each bad number.
TEST_F(FormGaraTest, TransponderNonValidoAvvisaUnaVolta) {
    RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 4);
    Impo().tipoTransponder = 4;
    const int cat = CreaCategoria(QStringLiteral("Cat"));
    CreaBatteria(1, 0, cat, QStringLiteral("R"),
                 {{QStringLiteral("A"), QStringLiteral("B"), QString(), 123456, 1},
                  {QStringLiteral("C"), QStringLiteral("D"), QString(), 55, 2},
                  {QStringLiteral("E"), QStringLiteral("F"), QString(), 1234567, 3}});
    form->CaricaBatteria(1, 1, 0);
    EXPECT_EQ(messages().texts().count(QStringLiteral("N. transponder non valido!")), 1);
    EXPECT_EQ(Colore(form->righe[0].l[1]), timing::colori::rosso);
    EXPECT_EQ(Colore(form->righe[2].l[1]), timing::colori::bianco);
}

TEST_F(FormGaraTest, FineGaraScriveUnaVoltaEPreparaLaProssima) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    Passa(0, 20000);
    Passa(1, 21000);
    Passa(0, 40000);
    EXPECT_EQ(Gara().piloti[0].giri, 2);
    // Lap rows are written as the passings arrive, so there are three before the race ends; the
    // results table is filled at the end.
    EXPECT_EQ(Conta(QStringLiteral("giri")), 3);
    // Emptied here so that the commands checked below can come from the end of the race alone.
    inviati.clear();
    messages().answers << mrYes;  // "Chiudere la gara?"
    form->IMG_stopClick(true);
    EXPECT_TRUE(messages().texts().contains(QStringLiteral("Chiudere la gara?")));
    const s_gara &g = Gara();
    EXPECT_TRUE(g.fineGara);
    EXPECT_FALSE(g.inCorso);
    EXPECT_FALSE(g.battCaricata);
    // Slot 3 had no passing, yet it is marked as finished and stopped like the others and gets its
    // result row, which makes three rows for two drivers who ran.
    for (int s : {0, 1, 3}) {
        EXPECT_TRUE(g.piloti[s].arrivato);
        EXPECT_TRUE(g.piloti[s].fermatoDaStop);
    }
    EXPECT_EQ(Conta(QStringLiteral("gara")), 3);
    EXPECT_TRUE(inviati.contains(QStringLiteral("NUOVO_GIRO")));
    EXPECT_TRUE(inviati.contains(QStringLiteral("STAMPA_GARA_AUTO 1 1 0")));
    EXPECT_TRUE(std::any_of(inviati.begin(), inviati.end(), [](const QString &s) { return s.startsWith("STATO_GARA 0 "); }));
    EXPECT_EQ(form->LAB_giriSalvati->text(), QStringLiteral("3"));
    EXPECT_TRUE(form->TIM_backup->isActive());
    // The handler is called directly instead of waiting for the timer; the check before it has
    // already shown that the timer was started. The backup goes out from here and not from the
    // stop itself.
    form->TIM_backupTimer();
    EXPECT_TRUE(inviati.contains(QStringLiteral("DB_BACKUP 1 1 0")));
    EXPECT_TRUE(form->ACT_ripetiGara->isEnabled());
    EXPECT_TRUE(form->ACT_batteria->isEnabled());
    EXPECT_TRUE(form->ACT_stampa->isEnabled());
    EXPECT_EQ(form->Luce(), 0);
    // again: nothing written twice
    form->FineGara();
    EXPECT_EQ(Conta(QStringLiteral("gara")), 3);
    // repeat the run: its question, then a fresh heat
    messages().clear();
    messages().answers << mrYes;
    // Repeating asks once. Loading a timed heat would ask too, so the single box shows that the
    // operator is not questioned twice, and the empty results table that the old run was removed.
    form->ACT_ripetiGaraExecute();
    EXPECT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(Gara().battCaricata);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 0);
}

// The program's log lines (qWarning and the like) while it lives; they still go on to the log.
class LogCatturato {
public:
    // The Qt handler is a plain function without an object, so the instance reaches it through
    // static members, and one capture can be alive at a time. The list is set before the handler
    // is installed, since a message may arrive at once.
    LogCatturato() {
        righe_ = &righe;
        precedente_ = qInstallMessageHandler(&Registra);
    }
    ~LogCatturato() {
        // The old handler goes back in before the list pointer is cleared, so no later line is
        // sent to a list that is about to disappear.
        qInstallMessageHandler(precedente_);
        righe_ = nullptr;
    }
    // A copy would restore the handler a second time when destroyed and cut off the capture of the
    // original.
    LogCatturato(const LogCatturato &) = delete;
    LogCatturato &operator=(const LogCatturato &) = delete;
    QStringList righe;

private:
    static void Registra(QtMsgType t, const QMessageLogContext &c, const QString &m) {
        if (righe_) righe_->append(m);
        // The pointer is checked because a message can arrive after the handler is installed and
        // before its predecessor has been stored.
        if (precedente_) precedente_(t, c, m);
    }
    static inline QStringList *righe_ = nullptr;
    static inline QtMessageHandler precedente_ = nullptr;
};

// A step of the end of a run that throws, and how it reads in the end-of-race box.
struct PassoFallito {
    const char *passo;  // the step as the log names it
    const char *riga;   // its line in the box
};

// Lets GoogleTest print the step's name when a case fails; without it the structure would be
// printed as raw bytes.
void PrintTo(const PassoFallito &c, std::ostream *os) { *os << c.passo; }

class FineGaraPasso : public FormGaraTest, public ::testing::WithParamInterface<PassoFallito> {};

// The steps after the one that fails still run (the end flag, the saved-laps count, the
// backup timer, the repeat action); what failed is in the log and in a box.
TEST_P(FineGaraPasso, GliAltriPassiVannoAvanti) {
    const PassoFallito c = GetParam();
    const QString passo = QString::fromLatin1(c.passo);
    timing::RaceWindowPeers &peers = form->Peers();
    // Each case replaces one link with a function that throws; the other links keep working, so
    // what still happens can be told from what broke.
    if (passo == QStringLiteral("InviaNuovoGiro")) peers.InviaNuovoGiro = [] { throw std::runtime_error("stream down"); };
    if (passo == QStringLiteral("StampaGara"))
        peers.StampaGara = [](bool, int, int, int) { throw std::runtime_error("print link down"); };
    if (passo == QStringLiteral("FermaVideo")) peers.FermaVideo = [] { throw std::runtime_error("camera gone"); };
    HeatStandard();
    // The trigger makes the database refuse every insert into the results table, while lap rows
    // can still be written during the race.
    if (passo == QStringLiteral("SalvaGara"))
        Esegui(QStringLiteral("CREATE TRIGGER rifiuta BEFORE INSERT ON gara BEGIN SELECT RAISE(ABORT, 'no results'); END"));
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    ASSERT_TRUE(Gara().inCorso);
    Passa(0, 20000);
    Passa(1, 21000);
    Passa(0, 40000);
    inviati.clear();
    QStringList scatole;
    // Boxes are answered by a function here rather than a queue, because the reply depends on the
    // text. Saving the results reports its own failure in a box, so that step throws out of itself
    // when this box throws as well; that is the error named in the SalvaGara case.
    Risponditore risposte([&](const MessageRequest &r) -> MsgResult {
        scatole << r.text;
        if (r.text == QStringLiteral("Chiudere la gara?")) return mrYes;
        // the results box itself fails
        if (r.text.startsWith(QStringLiteral("Errore nel salvataggio"))) throw std::runtime_error("results box failed");
        return mrOk;
    });
    // Created after the heat has run, so the lines searched below belong to the end of the race.
    LogCatturato log;
    form->IMG_stopClick(true);

    const s_gara &g = Gara();
    EXPECT_TRUE(g.fineGara);
    EXPECT_FALSE(g.inCorso);
    EXPECT_TRUE(form->ACT_stampa->isEnabled());
    // The print request is missing just in the case where its link was replaced by the throwing
    // function; in the other three it must still go out.
    EXPECT_EQ(inviati.contains(QStringLiteral("STAMPA_GARA_AUTO 1 1 0")), passo != QStringLiteral("StampaGara"));
    EXPECT_EQ(form->LAB_giriSalvati->text().toStdString(), "3");
    EXPECT_TRUE(form->TIM_backup->isActive());
    EXPECT_TRUE(form->ACT_ripetiGara->isEnabled());
    // An exception that skipped the restoring of the wait cursor would leave it on for the whole
    // application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(scatole.isEmpty());
    // The box about the failed step comes last, after the remaining steps, and names the step in
    // words together with the text of the exception.
    EXPECT_EQ(scatole.last().toStdString(), std::string("Errore alla fine della gara!\n") + c.riga)
        << scatole.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(messages().shown.last().type, MsgType::Error);
    const QString riga = log.righe.filter(passo).join(QLatin1Char('\n'));
    // The part after the first ": " is the exception text, for example "print link down". It is
    // looked for in the log lines that name the step, so the log must tie the two together.
    EXPECT_TRUE(riga.contains(QString::fromUtf8(c.riga).section(QStringLiteral(": "), 1))) << riga.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Passi, FineGaraPasso,
                         ::testing::Values(PassoFallito{"SalvaGara", "salvataggio dei risultati: results box failed"},
                                           PassoFallito{"InviaNuovoGiro", "invio al flusso di gara: stream down"},
                                           PassoFallito{"StampaGara", "stampa automatica: print link down"},
                                           PassoFallito{"FermaVideo", "arresto del video: camera gone"}),
                         [](const ::testing::TestParamInfo<PassoFallito> &i) { return std::string(i.param.passo); });

// Two drivers of the heat never cross the line. The race must not wait for them once the leader
// has his 2 laps; they are marked as finished and still get result rows.
TEST_F(FormGaraTest, GaraFinitaQuandoIRestantiNonSonoMaiPassati) {
    HeatStandard();
    Imposta(QStringLiteral("giriGara"), QStringLiteral("2"));
    form->CaricaBatteria(1, 1, 0);
    ASSERT_EQ(Gara().giriGara, 2);
    form->IMG_startClick();
    Passa(0, 20000);
    Passa(0, 40000);  // the leader reaches 2 laps and finishes
    EXPECT_TRUE(Gara().fineGara);
    // the two who never crossed get no stop line
    EXPECT_EQ(form->righeStop(), QStringList{QStringLiteral("  1 -stop- 1 ")});
    EXPECT_TRUE(Gara().piloti[1].arrivato);
    EXPECT_TRUE(Gara().piloti[3].arrivato);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 3);
}

// Recovery replays passings into a race that is already over in reality, so its end has to store
// the results without acting as a live finish: no stop lines, no sounds, no race stream.
TEST_F(FormGaraTest, FineDelRecuperoSalvaSenzaStopNeSuoni) {
    HeatStandard();
    // The end-of-race sound is switched on and applied on purpose; with it off, the silence
    // checked below would prove nothing.
    Impo().sndFineGara = true;
    dataB->ImpostaSuoni();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    Gara().recupero = true;
    Passa(0, 20000);
    Passa(0, 40000);
    Passa(1, 41000);
    inviati.clear();
    RecordedAudio().clear();
    messages().clear();
    TDatiPassaggio fine;
    fine.fineRecupero = true;
    // The end of the recovery arrives through the same message as a passing, marked by its own
    // flag, and must not be counted as a lap: the lap table stays at 3.
    SendMessage(form.get(), WM_DECODER, kDecPassaggio, 0, fine);
    const s_gara &g = Gara();
    EXPECT_TRUE(g.fineGara);
    EXPECT_FALSE(g.inCorso);
    EXPECT_FALSE(g.recupero);
    EXPECT_EQ(Conta(QStringLiteral("gara")), 3);
    EXPECT_EQ(Conta(QStringLiteral("giri")), 3);
    EXPECT_TRUE(form->righeStop().isEmpty());
    EXPECT_TRUE(form->Control().codaSuoni.isEmpty());
    EXPECT_FALSE(form->Control().suonoFinePendente);
    EXPECT_TRUE(RecordedAudioFiles(QStringLiteral("MDP_altri")).isEmpty());
    // nothing to the race stream; the print request goes
    EXPECT_EQ(inviati, QStringList{QStringLiteral("STAMPA_GARA_AUTO 1 1 0")});
    EXPECT_EQ(form->LAB_giriSalvati->text(), QStringLiteral("3"));
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Recupero terminato!")});
}

// A ranking that arrives while the list is hidden is shown whole when the list is opened.
TEST_F(FormGaraTest, ClassificaArrivataANascostaSiVedeTuttaAllApertura) {
    form->resize(1280, 800);
    form->show();
    ASSERT_TRUE(form->LSV_classifica->isHidden());  // fresh settings
    // The text arrives in the ANSI code page: \xE9 is a single byte there, which must become one
    // accented letter in the list. The third entry also lacks a first name, so no initial may be
    // added.
    const QByteArray testo = "<pos=1,12,\"Rossi\",\"Mario\",\"10 / 5:02.345\">\r\n"
                             "<pos=2,13,\"Smith\",\"John\",\"10 / 5:07.000\">\r\n"
                             "<pos=3,14,\"Dupr\xE9\",\"\",\"9 / 5:01.000\">\r\n";
    // The network text is given straight to the window procedure; code 6 marks it as a ranking. It
    // is kept in full even though no list is visible to show it.
    form->WndProc(WinMessage{WM_TESTO_RETE, 0, 6, testo});
    EXPECT_EQ(form->testoClassifica, FromAnsi(testo));
    form->ACT_classRT->trigger();
    ASSERT_FALSE(form->LSV_classifica->isHidden());
    // The rows may appear after the trigger has returned, so the count is awaited with the event
    // loop running.
    ASSERT_TRUE(waitFor([&] { return form->LSV_classifica->topLevelItemCount() == 3; }))
        << form->LSV_classifica->topLevelItemCount();
    const QTreeWidget *l = form->LSV_classifica;
    EXPECT_EQ(l->topLevelItem(0)->text(1), QStringLiteral("Rossi M."));
    EXPECT_EQ(l->topLevelItem(1)->text(2), QStringLiteral("10 / 5:07.000"));
    EXPECT_EQ(l->topLevelItem(2)->text(0), QStringLiteral("3"));
    EXPECT_EQ(l->topLevelItem(2)->text(1), QString::fromUtf8("Dupr\u00e9"));
    // hidden and shown again: still the whole ranking
    form->ACT_classRT->trigger();
    form->ACT_classRT->trigger();
    EXPECT_TRUE(waitFor([&] { return form->LSV_classifica->topLevelItemCount() == 3; }));
}

TEST_F(FormGaraTest, MostraRegistraILinkEMemorizzaLaClassifica) {
    // Both stored values are tried, since with one of them a window that ignored the setting would
    // still pass.
    for (const bool classRT : {true, false}) {
        RegKey::Program().WriteBool(QStringLiteral("classRT"), classRT);
        // The old window goes before the new one is built, and the setting is written first so
        // that the new one finds it.
        form.reset();
        MessageReceiver *stream = nullptr, *manager = nullptr;
        auto peers = Peers();
        peers.AttivaStream = [&](MessageReceiver *f) { stream = f; };
        peers.ImpostaFinestraManager = [&](MessageReceiver *f) { manager = f; };
        form = std::make_unique<TFormGara>(nullptr, peers);
        // The window starts with the printing warning on, because the management program has not
        // connected yet.
        EXPECT_TRUE(form->LAB_errore->text().contains(QStringLiteral("Stampe NON attive!")));
        form->resize(1280, 800);
        form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(stream, form.get());
        EXPECT_EQ(manager, form.get());
        EXPECT_EQ(form->LAB_rete->text(), QStringLiteral("-"));
        EXPECT_FALSE(form->LAB_rete->isHidden());
        EXPECT_EQ(!form->LSV_classifica->isHidden(), classRT) << classRT;
        // closing stores what the operator left
        form->LSV_classifica->setVisible(!classRT);
        messages().answers << mrYes;
        EXPECT_TRUE(form->close());
        // The default passed to the read is the old value: if closing stored nothing, the read
        // would return it and the check would fail.
        EXPECT_EQ(RegKey::Program().ReadBool(QStringLiteral("classRT"), classRT), !classRT) << classRT;
        // No timer may stay active after closing, or it could call into a window that is being
        // torn down.
        for (QTimer *t : form->findChildren<QTimer *>()) EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
    }
}

// A second-loop window listens to a master instead of serving others: it opens no stream, connects
// as a client when shown, and does not start with the printing warning.
TEST_F(FormGaraTest, SecondoLoopSiCollegaAlMaster) {
    form.reset();
    QString indirizzo;
    bool stream = false;
    auto peers = Peers();
    peers.loop2 = true;
    peers.AttivaStream = [&](MessageReceiver *) { stream = true; };
    peers.ConnettiTime = [&](MessageReceiver *, const QString &a) { indirizzo = a; };
    peers.IndirizzoServer = [] { return QStringLiteral("10.0.0.5"); };
    form = std::make_unique<TFormGara>(nullptr, peers);
    EXPECT_TRUE(form->LAB_errore->isHidden());
    form->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(stream);
    EXPECT_EQ(indirizzo, QStringLiteral("127.0.0.1"));
    // Code 1 reports the link as up and code 2 as lost. The hint shows the address obtained from
    // the server link, which is not the one used to connect.
    form->WndProc(WinMessage{WM_RETE_CLIENT, 1, 0, {}});
    EXPECT_FALSE(form->IMG_master->isHidden());
    EXPECT_EQ(form->IMG_master->toolTip(), QStringLiteral("IP CorvaneTime: 10.0.0.5"));
    form->WndProc(WinMessage{WM_RETE_CLIENT, 2, 0, {}});
    EXPECT_TRUE(form->IMG_master->isHidden());
    form->hide();
}

TEST_F(FormGaraTest, ChiusuraDuranteLaGaraRifiutata) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    form->IMG_startClick();
    // A close event starts out accepted, so finding it refused proves that the window turned it
    // down. It is sent directly, which keeps the window alive for the remaining checks.
    QCloseEvent e;
    QCoreApplication::sendEvent(form.get(), &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Chiudere la gara prima di uscire")});
}

// One question is asked in either case: with other connections open the warning about the database
// takes the place of the plain confirmation, and the operator does not have to answer both.
TEST_F(FormGaraTest, ChiusuraChiedeConferma) {
    messages().answers << mrNo;
    EXPECT_FALSE(form->FormCloseQuery());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Confermi l'uscita dal programma?"));
    EXPECT_EQ(messages().shown[0].caption, QStringLiteral("Conferma"));
    messages().clear();
    altreConnessioni = true;
    messages().answers << mrYes;
    EXPECT_TRUE(form->FormCloseQuery());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("Ci sono delle connessioni attive al Database!")));
}

TEST_F(FormGaraTest, DecoderNonCreatoRipiegaSullaTastiera) {
    // a serial decoder on port 0 cannot be created
    RegKey::Program().WriteInteger(QStringLiteral("tipoTransponder"), 1);
    RegKey::Program().WriteString(QStringLiteral("port1"), QStringLiteral("0"));
    messages().clear();
    // False tells the caller that the configured decoder failed, but the window is not left
    // without one: the keyboard driver takes over and is active, so code that uses the decoder
    // need not handle a missing one.
    EXPECT_FALSE(form->CreaDecoder());
    EXPECT_TRUE(messages().texts().contains(QStringLiteral("DECODER ERROR!!!")));
    ASSERT_NE(form->Decoder(), nullptr);
    EXPECT_TRUE(form->Decoder()->Attivo());
    EXPECT_EQ(form->Decoder()->DescrizionePorta(), QStringLiteral("Kbd"));
    // the start can be armed and the race run from the keyboard
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    EXPECT_EQ(form->IMG_start->tag, 1);
    form->IMG_startClick();
    Passa(1, 15000);
    EXPECT_EQ(Gara().piloti[1].giri, 1);
}

TEST_F(FormGaraTest, ImpostazioniRicreanoIlDecoderSoloSeCambia) {
    QString nuovaPorta;
    // Plays the settings window: it changes the port if one has been given and reports that the
    // operator confirmed. A null text means that no change is wanted.
    form->Peers().MostraImposta = [&] {
        if (!nuovaPorta.isNull()) RegKey::Program().WriteString(QStringLiteral("port1"), nuovaPorta);
        return true;
    };
    const int prima = form->DecoderCreati();
    ASSERT_NE(form->Decoder(), nullptr);
    form->ACT_impostaExecute();
    // Confirming without a change must keep the running decoder, as rebuilding it would interrupt
    // the link for nothing. A new port raises the count by exactly one.
    EXPECT_EQ(form->DecoderCreati(), prima);  // nothing changed
    nuovaPorta = QStringLiteral("5");
    form->ACT_impostaExecute();
    EXPECT_EQ(form->DecoderCreati(), prima + 1);
    EXPECT_NE(form->Decoder(), nullptr);
}

TEST_F(FormGaraTest, MessaggiDiRete) {
    form->Peers().ElencoClient = [] { return QStringLiteral("a\r\nb\r\n"); };
    form->Peers().ClientLoop2 = [] { return true; };
    form->WndProc(WinMessage{WM_RETE_SERVER, 1, 2, {}});
    EXPECT_EQ(form->LAB_rete->text(), QStringLiteral("2"));
    // The trailing line break of the client list is removed, or the hint would end with an empty
    // line.
    EXPECT_EQ(form->LAB_rete->toolTip(), QStringLiteral("a\r\nb"));
    EXPECT_FALSE(form->IMG_loop2->isHidden());
    // A count of -1 carries no number, so the label keeps the 2 of the earlier message.
    form->WndProc(WinMessage{WM_RETE_SERVER, 1, -1, {}});
    EXPECT_EQ(form->LAB_rete->text(), QStringLiteral("2"));
    // the management link comes and goes
    form->WndProc(WinMessage{WM_RETE_SERVER, 4, 1, {}});
    EXPECT_TRUE(form->LAB_errore->isHidden());
    form->WndProc(WinMessage{WM_RETE_SERVER, 5, 0, {}});
    EXPECT_FALSE(form->LAB_errore->isHidden());
    EXPECT_TRUE(form->LAB_errore->text().contains(QStringLiteral("Stampe NON attive!")));
    // a network error text
    messages().clear();
    bool scollegato = false;
    form->Peers().DisconnettiTime = [&] { scollegato = true; };
    // The number after "RO=" and the text after the comma both end up in the box, and the link to
    // the master is dropped as well.
    form->WndProc(WinMessage{WM_TESTO_RETE, 0, 4, QByteArray("<MSG_ERROR><RO=102,Loop2 refused><END_MSG_ERROR>")});
    EXPECT_TRUE(scollegato);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Network error (102)!\nLoop2 refused")});
}

// Three texts in a row show that the master's state matters twice: before the text is read, and
// again after it, because the text itself can change that state.
TEST_F(FormGaraTest, NuovaGaraDelMasterSulSecondoLoop) {
    HeatStandard();
    form->Peers().loop2 = true;
    bool masterCorre = false;
    bool avviaMaster = false;
    form->Peers().MasterInCorso = [&] { return masterCorre; };
    // Takes the place of the real reader: it fills in heat 1 and lets the master's race start or
    // not, as a real text could.
    form->Peers().LeggiNuovaGara = [&](const QByteArray &) {
        Gara().batteria = 1;
        Gara().manche = 1;
        Gara().finale = 0;
        masterCorre = avviaMaster;
    };
    // the text itself tells that the master's race runs: nothing is loaded
    avviaMaster = true;
    form->WndProc(WinMessage{WM_TESTO_RETE, 0, 2, QByteArray("<NUOVA_GARA><END_NUOVA_GARA>")});
    EXPECT_FALSE(Gara().battCaricata);
    // while it runs, the next heat text is ignored
    avviaMaster = false;
    // 7 is a marker. The reader would overwrite it with 1, so finding it unchanged shows that the
    // text was not read at all.
    Gara().batteria = 7;
    form->WndProc(WinMessage{WM_TESTO_RETE, 0, 2, QByteArray("<NUOVA_GARA><END_NUOVA_GARA>")});
    EXPECT_EQ(Gara().batteria, 7);
    EXPECT_FALSE(Gara().battCaricata);
    // the master's race is over: its heat is loaded
    masterCorre = false;
    form->WndProc(WinMessage{WM_TESTO_RETE, 0, 2, QByteArray("<NUOVA_GARA><END_NUOVA_GARA>")});
    // Now the master is idle both before and after reading, and the heat is loaded without a
    // question, as nobody may be at the second-loop screen to answer it.
    EXPECT_TRUE(Gara().battCaricata);
    EXPECT_EQ(Gara().piloti[0].nome, QStringLiteral("Rossi Mario"));
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
}

TEST_F(FormGaraTest, RisultatoDelSecondoLoopDiverso) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    Gara().piloti[3].giri = 5;
    int diff = 0;
    // Builds the other loop's result as a copy of the local laps, so that one driver can be made
    // to differ and nothing else can cause the warning.
    form->Peers().LeggiRisultatoRete = [&](const QByteArray &, s_gara &r) {
        r.batteria = 1;
        r.manche = 1;
        r.finale = diff == 2 ? 0 : 0;
        if (diff == 1) r.batteria = 2;  // another heat
        for (int i = 0; i < kSlotPiloti; ++i) {
            r.piloti[i].nomeid = Gara().piloti[i].nomeid;
            r.piloti[i].giri = Gara().piloti[i].GiriTotali();
        }
        // Set after the copy, which would otherwise overwrite it: 6 laps against the 5 counted
        // here.
        r.piloti[3].giri = 6;
        return true;
    };
    // A result for heat 2 is not comparable with the heat on screen, so the same lap difference
    // must raise no warning.
    diff = 1;
    form->WndProc(WinMessage{WM_TESTO_RETE, 0, 8, QByteArray()});
    EXPECT_TRUE(form->IMG_loop2Warn->isHidden());
    diff = 2;
    form->WndProc(WinMessage{WM_TESTO_RETE, 0, 8, QByteArray()});
    EXPECT_FALSE(form->IMG_loop2Warn->isHidden());
    EXPECT_EQ(RecordedAudioFiles(QStringLiteral("MDP_interno")), QStringList{QStringLiteral("wloop2.wav")});
}

TEST_F(FormGaraTest, GiriLiberiARotazione) {
    // 21 laps go into 20 slots, so the last one, P20, wraps round and takes slot 0 from P0.
    // Positions run from the newest: slot 0 is first, slot 19 (P19) second, and slot 1 (P1), now
    // the oldest, is 20th. The next lap will go to slot 1.
    for (int k = 0; k < 21; ++k) {
        timing::TDatiGiroLibero d;
        d.nome = QStringLiteral("P%1").arg(k);
        d.giri = k + 1;
        d.valoreProve = 1.5f;
        form->WndProc(WinMessage{WM_GIRO_LIBERO, 7, 0, d});
    }
    const s_gara &g = Gara();
    EXPECT_EQ(g.piloti[0].nome, QStringLiteral("P20"));
    EXPECT_EQ(g.piloti[0].posiz, 1);
    EXPECT_EQ(g.piloti[19].posiz, 2);
    EXPECT_EQ(g.piloti[1].posiz, 20);
    EXPECT_EQ(form->slotLibero, 1);
    EXPECT_EQ(Testo(0, 3), QStringLiteral("1.5"));
}

// Free laps share the slots with the race, so once a heat is loaded they have to be dropped or
// they would replace its drivers.
TEST_F(FormGaraTest, GiroLiberoNonToccaUnaGaraCaricata) {
    HeatStandard();
    form->CaricaBatteria(1, 1, 0);
    timing::TDatiGiroLibero d;
    d.nome = QStringLiteral("Libero");
    form->WndProc(WinMessage{WM_GIRO_LIBERO, 7, 0, d});
    EXPECT_EQ(Gara().piloti[0].nome, QStringLiteral("Rossi Mario"));
}

TEST_F(FormGaraTest, ClassificaRealtime) {
    QString passata;
    form->Peers().InviaClassifica = [&](const QString &t) { passata = t; };
    form->resize(1400, 900);
    form->LSV_classifica->show();
    form->LSV_classifica->resize(220, 400);
    const QByteArray t = "<pos=1,5,\"Rossi\",\"Mario\",\"12 laps\">\r\n<pos=2,7,\"Smith\",\"\",\"11 laps\">\r\n";
    form->WndProc(WinMessage{WM_TESTO_RETE, 0, 6, t});
    // The text is passed on as received, before any shortening: the local list turns "Rossi",
    // "Mario" into "Rossi M.", but the receiver gets the full line.
    EXPECT_EQ(passata, QString::fromLatin1(t));
    ASSERT_EQ(form->LSV_classifica->topLevelItemCount(), 2);
    EXPECT_EQ(form->LSV_classifica->topLevelItem(0)->text(1), QStringLiteral("Rossi M."));
    EXPECT_EQ(form->LSV_classifica->topLevelItem(1)->text(1), QStringLiteral("Smith"));
    EXPECT_EQ(form->LSV_classifica->topLevelItem(1)->text(2), QStringLiteral("11 laps"));
}

// ---------------------------------------------------------------- heat choice

class SelezioneTest : public FormGaraTest {};

// The next run of a heat is worked out from two counts, its timetable entries and its timed runs.
// Heat 1 has three entries and two timed runs, so its third entry, 14:30, is next as run 3. An
// entry left over puts the heat among the upcoming ones; otherwise it goes to the unplanned ones.
TEST_F(SelezioneTest, ProssimeENonPianificate) {
    const int cat = CreaCategoria(QStringLiteral("Buggy"));
    // heat 1: three timetable entries, runs 1 and 2 timed
    CreaBatteria(1, 0, cat, QStringLiteral("Batteria 1"), {{"A", "B", "ITA", 1000001, 1}});
    const TDateTime giorno = 46000;
    Orario(1, 0, giorno + EncodeTime(9, 0, 0, 0));
    Orario(1, 0, giorno + EncodeTime(11, 0, 0, 0));
    Orario(1, 0, giorno + EncodeTime(14, 30, 0, 0));
    Risultato(1, 1, 0, 0, 1, 5);
    Risultato(1, 2, 0, 0, 1, 5);
    // final A: one timetable entry at 10:00, untimed
    CreaBatteria(2, 1, cat, QStringLiteral("Finale A"), {}, 1, QStringLiteral("A"));
    Orario(2, 1, giorno + EncodeTime(10, 0, 0, 0));
    // heat 3: planned once and timed once -> not planned, run 2
    CreaBatteria(3, 0, cat, QStringLiteral("Batteria 3"), {});
    Orario(3, 0, giorno + EncodeTime(8, 0, 0, 0));
    Risultato(3, 1, 0, 0, 1, 5);
    // free practice without timetable or results -> run 1
    CreaBatteria(4, 2, cat, QStringLiteral("Libere"), {});

    timing::TFORM_selezione w;
    ASSERT_TRUE(w.FormShow());
    EXPECT_EQ(w.Prossime()->text(0), QStringLiteral("PROSSIME"));
    EXPECT_EQ(w.NonPianificate()->text(0), QStringLiteral("Non Pianificate"));
    ASSERT_EQ(w.Prossime()->childCount(), 2);
    // Upcoming entries are sorted by time and not by heat number, which is why the final at 10:00
    // comes before heat 1 at 14:30.
    EXPECT_EQ(w.Prossime()->child(0)->text(0), QStringLiteral("[Buggy]  [10:00]  (Finale A) Finale A  --> 1"));
    EXPECT_EQ(w.Prossime()->child(1)->text(0), QStringLiteral("[Buggy]  [14:30]  (H Batteria) Batteria 1  --> 3"));
    ASSERT_EQ(w.NonPianificate()->childCount(), 2);
    EXPECT_EQ(w.NonPianificate()->child(0)->text(0), QStringLiteral("[Buggy]  (H Batteria) Batteria 3  --> 2"));
    EXPECT_EQ(w.NonPianificate()->child(1)->text(0), QStringLiteral("[Buggy]  (Prove libere) Libere  --> 1"));
    EXPECT_TRUE(w.NonPianificate()->child(1)->text(0).contains(QStringLiteral("(P")));
    // the first upcoming entry is selected
    EXPECT_EQ(w.battScelta, 2);
    EXPECT_EQ(w.finaleScelta, 1);

    // heat 1: typing run 2 (timed) asks, No keeps the window open
    w.TreeView1->setCurrentItem(w.Prossime()->child(1));
    EXPECT_EQ(w.ComboBox1->count(), 2);
    w.ComboBox1->setEditText(QStringLiteral("2"));
    messages().clear();
    messages().answers << mrNo;
    // 99 is a marker in the shared race data: as long as it is there, the window has not handed
    // over a choice.
    Gara().batteria = 99;
    w.ACT_selezionaExecute();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Prova già cronometrata. Ripetere la prova?")});
    EXPECT_EQ(messages().shown[0].defaultButton, mrNo);
    EXPECT_EQ(messages().shown[0].type, MsgType::Warning);
    EXPECT_EQ(messages().shown[0].caption, QStringLiteral("Attenzione!"));
    EXPECT_EQ(Gara().batteria, 99);
    // A refused run number is removed from the box, so pressing select again does not repeat the
    // same request.
    EXPECT_TRUE(w.ComboBox1->currentText().isEmpty());
    // a run number of 0 or less is refused
    for (const QString &t : {QStringLiteral("0"), QStringLiteral("-2")}) {
        messages().clear();
        w.ComboBox1->setEditText(t);
        w.ACT_selezionaExecute();
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Numero di prova non valido!")}) << t.toStdString();
        EXPECT_EQ(Gara().batteria, 99);
    }
    // a text that is no number loads run 999999 without a word
    messages().clear();
    w.ComboBox1->setEditText(QStringLiteral("x"));
    w.ACT_selezionaExecute();
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(Gara().batteria, 1);
    EXPECT_EQ(Gara().manche, 999999);
    // The marker is set again and the entry chosen anew, because the call before has handed over a
    // choice.
    Gara().batteria = 99;
    w.TreeView1->setCurrentItem(w.Prossime()->child(1));
    // Yes loads run 2 and marks the race in use
    messages().clear();
    w.ComboBox1->setEditText(QStringLiteral("2"));
    messages().answers << mrYes;
    w.ACT_selezionaExecute();
    EXPECT_EQ(Gara().batteria, 1);
    EXPECT_EQ(Gara().manche, 2);
    EXPECT_EQ(Gara().finale, 0);
    // The count is checked before the number, so that a second heat still marked as in use cannot
    // go unnoticed behind the right one.
    EXPECT_EQ(Esegui(QStringLiteral("SELECT COUNT(*) AS n FROM batt WHERE inUso = 1")).Value("n").toInt(), 1);
    EXPECT_EQ(Esegui(QStringLiteral("SELECT num FROM batt WHERE inUso = 1")).Value("num").toInt(), 1);
    // an untimed run asks nothing; a root loads nothing
    messages().clear();
    w.TreeView1->setCurrentItem(w.NonPianificate()->child(1));
    w.ACT_selezionaExecute();
    EXPECT_TRUE(messages().shown.isEmpty());
    EXPECT_EQ(Gara().batteria, 4);
    EXPECT_EQ(Gara().manche, 1);
    w.TreeView1->setCurrentItem(w.Prossime());
    w.ACT_selezionaExecute();
    // A group heading is no heat. -1 replaces the 4 of the former choice, which could otherwise be
    // loaded by the caller.
    EXPECT_EQ(Gara().batteria, -1);
}

// The names contain %1 and %2, which chained QString::arg calls would take as places to fill in.
// They must come out literally, so the line cannot be built by passing already inserted text
// through arg again.
TEST_F(SelezioneTest, DescrizioniConSegniDiPercentuale) {
    const int cat = CreaCategoria(QStringLiteral("100%1 Elettrico"));
    CreaBatteria(1, 0, cat, QStringLiteral("Gara %1"), {});
    Orario(1, 0, 46000 + EncodeTime(9, 0, 0, 0));
    CreaBatteria(2, 1, cat, QStringLiteral("Finale %2"), {}, 2, QStringLiteral("B"));
    timing::TFORM_selezione w;
    ASSERT_TRUE(w.FormShow());
    ASSERT_EQ(w.Prossime()->childCount(), 1);
    EXPECT_EQ(w.Prossime()->child(0)->text(0), QStringLiteral("[100%1 Elettrico]  [09:00]  (H Batteria) Gara %1  --> 1"));
    ASSERT_EQ(w.NonPianificate()->childCount(), 1);
    EXPECT_EQ(w.NonPianificate()->child(0)->text(0),
              QStringLiteral("[100%1 Elettrico]  (Semifinale B) Finale %2  --> 1"));
}

// The race database, with one statement that fails.
class SessioneGuasta : public db::Session {
public:
    SessioneGuasta(std::unique_ptr<db::Session> s, QString guasto) : s_(std::move(s)), guasto_(std::move(guasto)) {}
    QString Name() const override { return s_->Name(); }
    bool IsOpen() const override { return s_->IsOpen(); }
    db::Result Execute(const QString &sql, const db::Params &p = {}) override {
        if (sql.contains(guasto_)) throw db::DbError(QStringLiteral("disk I/O error"));
        return s_->Execute(sql, p);
    }
    int64_t LastInsertId() override { return s_->LastInsertId(); }
    void Begin() override { s_->Begin(); }
    void Commit() override { s_->Commit(); }
    void Rollback() override { s_->Rollback(); }
    bool InTransaction() const override { return s_->InTransaction(); }

private:
    std::unique_ptr<db::Session> s_;
    QString guasto_;
};

TEST_F(SelezioneTest, ErroreLasciaLAlberoCostruito) {
    const int cat = CreaCategoria(QStringLiteral("Buggy"));
    CreaBatteria(1, 0, cat, QStringLiteral("Batteria 1"), {});
    Orario(1, 0, 46000 + EncodeTime(9, 0, 0, 0));
    CreaBatteria(2, 0, cat, QStringLiteral("Batteria 2"), {});
    // the list of the races without a planned run fails
    SessioneGuasta s(Connessione(), QStringLiteral("ORDER BY batt.cat"));
    timing::TFORM_selezione w;
    w.sessione = &s;
    messages().clear();
    EXPECT_FALSE(w.FormShow());
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("disk I/O error")});
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].caption, QStringLiteral("Attenzione!"));
    // The upcoming list was built before the failing query and must stay usable; the failure shows
    // in the result and in one box.
    ASSERT_EQ(w.Prossime()->childCount(), 1);
    EXPECT_EQ(w.Prossime()->child(0)->text(0), QStringLiteral("[Buggy]  [09:00]  (H Batteria) Batteria 1  --> 1"));
    EXPECT_EQ(w.NonPianificate()->childCount(), 0);
}

TEST_F(SelezioneTest, DomandaInIngleseConLaSuaDidascalia) {
    const int cat = CreaCategoria(QStringLiteral("Buggy"));
    CreaBatteria(1, 0, cat, QStringLiteral("Batteria 1"), {});
    Risultato(1, 1, 0, 0, 1, 5);
    const int era = Lang().Active();
    ASSERT_TRUE(Lang().SetActive(kEnglish));
    timing::TFORM_selezione w;
    ASSERT_TRUE(w.FormShow());
    w.TreeView1->setCurrentItem(w.NonPianificate()->child(0));
    w.ComboBox1->setEditText(QStringLiteral("1"));
    messages().clear();
    messages().answers << mrNo;
    w.ACT_selezionaExecute();
    // The language is shared by the whole program, so it is put back before the checks: ASSERT_EQ
    // leaves the test at the first failure, and the following tests would then run in English.
    Lang().SetActive(era);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Race already timed. Repeat the race?"));
    EXPECT_EQ(messages().shown[0].caption, QStringLiteral("Warning!"));
}

TEST_F(SelezioneTest, SceltaCaricaLaBatteria) {
    HeatStandard();
    // Stands for the modal choice: the window is built, its first unplanned heat selected, and it
    // is gone again when the function returns. The choice survives in the shared race data, from
    // which the calling action then loads the heat.
    form->Peers().SceltaBatteria = [] {
        timing::TFORM_selezione w;
        w.FormShow();
        w.TreeView1->setCurrentItem(w.NonPianificate()->child(0));
        w.ACT_selezionaExecute();
    };
    form->ACT_batteriaExecute();
    EXPECT_TRUE(Gara().battCaricata);
    EXPECT_EQ(Gara().batteria, 1);
    EXPECT_EQ(Gara().piloti[0].nome, QStringLiteral("Rossi Mario"));
}

// ---------------------------------------------------------------- served database

// The timing program serves its race database on the fixed port; closing asks the other
// question while another program has a session open on it.
class FormGaraServerNetns : public DatabaseTest {};

TEST_F(FormGaraServerNetns, ChiusuraConAltriProgrammiCollegati) {
    timing::TDataB dati;
    ASSERT_TRUE(dati.DataBCreate()) << messages().texts().join('|').toStdString();
    ASSERT_TRUE(dati.ServerLocale());
    timing::TFormGara finestra(nullptr, {});  // the start-up's links: no close hook of their own
    messages().clear();
    // The served database is open but nobody else uses it, so the plain question is expected; the
    // server's own program must not count as a connection.
    messages().answers << mrNo;
    EXPECT_FALSE(finestra.FormCloseQuery());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, QStringLiteral("Confermi l'uscita dal programma?"));
    {
        db::RemoteSettings r = db::RemoteSettingsFromRegistry();
        r.address = QStringLiteral("127.0.0.1");
        r.port = db::kDefaultServerPort;
        // Lives inside the inner block, so leaving the block closes the connection before the last
        // part of the test.
        db::RemoteSession altro;
        altro.Open(r);
        // Makes sure that the server has counted the session before the window is asked; otherwise
        // a wrong question could be blamed on the window.
        ASSERT_EQ(dati.ConnessioniServer(), 1);
        messages().clear();
        messages().answers << mrYes;
        EXPECT_TRUE(finestra.FormCloseQuery());
        ASSERT_EQ(messages().shown.size(), 1);
        EXPECT_EQ(messages().shown[0].text,
                  QStringLiteral("Ci sono delle connessioni attive al Database!\nI programmi collegati potrebbero "
                                 "perdere dei dati\nChiudere ugualmente?"));
        EXPECT_EQ(messages().shown[0].type, MsgType::Warning);
    }
    // The server learns of the closed connection a little later, so the count is awaited instead
    // of read once.
    ASSERT_TRUE(waitFor([&] { return dati.ConnessioniServer() == 0; }));
    messages().clear();
    messages().answers << mrYes;
    EXPECT_TRUE(finestra.FormCloseQuery());
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Confermi l'uscita dal programma?")});
}

}  // namespace
}  // namespace corvane::test

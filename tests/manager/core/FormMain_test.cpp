// The management program's start-up and main window frame: creation order, pages of the form
// host, MENU items and switching rules, command panels, section heights, progress bar, the
// end-of-run notice and the window position.
#include "manager/core/AboutBox.h"
#include "manager/core/Formati.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "platform/db/Server.h"
#include "manager/core/DataB.h"
#include "tests/manager/core/FrameFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class Frame : public FrameFixture {};

TEST_F(Frame, StartUpCreatesTheFortyFourEntriesInOrderWithTheMainWindowAndFourteenPages) {
    ASSERT_EQ(OrdineAvvio().size(), 44);
    // Positions count from 0, so the main window is the tenth entry created.
    EXPECT_EQ(OrdineAvvio().indexOf("TFormMain"), 9);
    EXPECT_EQ(OrdineAvvio().indexOf("TFormOrario"), 33);
    EXPECT_EQ(OrdineAvvio().last(), "TFormVuoto");
    Pagina("TFormNomi", PAG_nomi);
    Pagina("TFormStampe", PAG_stampe);
    Pagina("TFormTempi", PAG_tempi);
    QStringList creati;
    TFormMain *f = Avvia([&](ModuliAvvio &m) {
        // Each entry without a registered creator gets one that returns an empty Created, so the
        // sequence can run through all 44 names. Entries already registered, such as the three
        // pages above, keep their own creator.
        for (const QString &n : OrdineAvvio())
            if (!m.Registrato(n)) m.Imposta(n, [&creati, n] {
                creati << n;
                return Created{};
            });
    });
    ASSERT_TRUE(f);
    EXPECT_EQ(seq->CreatedNames(), OrdineAvvio());
    EXPECT_EQ(seq->WaitTurns(), 6);  // 3000 ms from the start tick, in steps of 500
    EXPECT_EQ(seq->MainWindow(), f);
    EXPECT_EQ(f->windowTitle(), "Corvane Manager");
    // Pages in page order, registered ones and stand-ins; page 0 shown.
    int prima = -1;
    for (int p = 0; p < kPagineHost; ++p) {
        QWidget *w = f->FormPagina(p);
        ASSERT_TRUE(w) << p;
        const int i = f->LMDFormDisplay1->indexOf(w);
        EXPECT_GT(i, prima) << p;
        prima = i;
    }
    EXPECT_EQ(f->FormPagina(PAG_nomi), forms[PAG_nomi]);
    EXPECT_EQ(f->FormPagina(PAG_stampe), forms[PAG_stampe]);
    EXPECT_EQ(f->FormPagina(PAG_vuoto)->objectName(), "FormVuoto");
    EXPECT_EQ(f->PaginaMostrata(), PAG_nomi);
    EXPECT_TRUE(f->LMDFormDisplay1->isVisible());
    EXPECT_TRUE(f->Section1->isVisible());
    for (auto *s : {f->SEC_comandi, f->SEC_utility, f->SEC_personalizza, f->SEC_tempi}) EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(f->Section1->Titolo()->toolTip().startsWith("Ver.: 5.5.0.1")) << f->Section1->Titolo()->toolTip().toStdString();
    ASSERT_TRUE(AboutBox);
    AboutBox->show();
    EXPECT_EQ(AboutBox->LAB_version->text(), "5.5.0");
    EXPECT_EQ(AboutBox->LAB_build->text(), "1");
    EXPECT_EQ(AboutBox->windowTitle(), "About");
    AboutBox->OKButton->click();
    EXPECT_FALSE(AboutBox->isVisible());
}

TEST_F(Frame, ExceptionDuringCreationEndsTheStartWithExitCode1) {
    TFormMain *f = Avvia([](ModuliAvvio &m) {
        // The exception must not leave Avvia. The sequence turns it into a null window, exit code
        // 1, the name of the entry that failed and a message with the exception's text.
        m.Imposta("TFormGen", []() -> Created { throw std::runtime_error("Invalid vocabulary"); });
    });
    EXPECT_FALSE(f);
    EXPECT_EQ(seq->ExitCode(), 1);
    EXPECT_EQ(seq->FailedStep(), "TFormGen");
    EXPECT_EQ(messages().texts(), QStringList({"Invalid vocabulary"}));
}

TEST_F(Frame, DatabaseModuleClosesTheDatasetsOfItsSessionAndReadsTheOrganiser) {
    // The organiser is read when the module is created. Deleting the value later leaves the
    // running module unchanged, and only the module started at the end of the test sees an empty
    // name.
    RegKey::Program().WriteString("cliente", "Minicar Club");
    ASSERT_TRUE(Start());
    EXPECT_EQ(dataB->cliente, "Minicar Club");
    RegKey::Program().DeleteValue("cliente");
    db::Query q(&S()), altra;
    q.SetSql("SELECT * FROM cat");
    q.Open();
    db::Table t(&S(), "nomi");
    t.Open();
    ASSERT_TRUE(q.Active() && t.Active());
    // At least 2, for the query and the table opened here; datasets that the module itself has
    // open may add to the count.
    EXPECT_GE(dataB->ChiudiDataset(), 2);
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(t.Active());
    dataB.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(dataB->cliente, "");
}

TEST_F(Frame, ProgressBarCountsStepsShowsThePercentageAboveZeroAndStaysInRange) {
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    QProgressBar *b = f->StatusBar->barra;
    // A positive second argument sets the maximum, and 0 keeps the current one. A first argument
    // of -1 advances by one step, so three calls after (0, 10) give 3 of 10, or 30%.
    f->ImpostaProgresso(0, 10);
    for (int i = 0; i < 3; ++i) f->ImpostaProgresso(-1, 0);
    EXPECT_EQ(b->value(), 3);
    EXPECT_TRUE(b->isTextVisible());
    EXPECT_EQ(b->text(), "30%");
    f->ImpostaProgresso(0, 0);
    EXPECT_EQ(b->value(), 0);
    EXPECT_FALSE(b->isTextVisible());
    // The maximum is still 10, so a value of 50 is held at 10 instead of widening the range.
    f->ImpostaProgresso(50, 0);
    EXPECT_EQ(b->value(), 10);
    EXPECT_EQ(b->maximum(), 10);
    // Panels as text; panel 3 switches between text and progress.
    f->ImpostaStato(0, "12");
    // Text sent to panel 3 ends the progress display, and the next progress step brings it back.
    f->ImpostaStato(3, "pronto");
    EXPECT_EQ(f->Stato(0), "12");
    EXPECT_FALSE(f->StatusBar->InProgresso());
    f->ImpostaProgresso(-1, 0);
    EXPECT_TRUE(f->StatusBar->InProgresso());
    const int larghezze[5] = {100, 100, 150, 150, 50};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f->StatusBar->pannelli[i]->width(), larghezze[i]) << i;
}

TEST_F(Frame, MenuItemsShowTheirPagesAndTheRankingChoiceDecides) {
    // Only the first element spells out std::pair; that fixes the type for the braced ones after
    // it.
    for (auto [c, p] : {std::pair{"TFormNomi", 0}, {"TFormBatterie", 1}, {"TFormImposta", 2}, {"TFormStampe", 3},
                        {"TFormClassifica", 4}, {"TFormClassFin", 5}})
        Pagina(c, p);
    // Stands for the answer of the ranking question, where -1 means closed without a choice. The
    // function below captures it by reference, so the test changes the answer between clicks
    // without setting the function again.
    int scelta = -1;
    int chiesto = 0;
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    ServiziFrame().SceltaClassifica = [&] {
        ++chiesto;
        return scelta;
    };
    // Items 0 to 3 carry their page number. Item -1 asks for the ranking first, and the page then
    // comes from the answer.
    for (int t : {0, 1, 2, 3}) {
        f->LMDExplorerBar1Sections0Items0Click(t);
        EXPECT_EQ(f->PaginaMostrata(), t);
    }
    // Closed without a choice: nothing changes.
    log.clear();
    f->LMDExplorerBar1Sections0Items0Click(-1);
    EXPECT_EQ(chiesto, 1);
    EXPECT_EQ(f->PaginaMostrata(), 3);
    // An empty log shows that the page was not even hidden for a moment while the question was
    // open.
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    scelta = 4;
    f->LMDExplorerBar1Sections0Items0Click(-1);
    EXPECT_EQ(f->PaginaMostrata(), 4);
    // Result 4 again: the empty page, then the ranking anew.
    log.clear();
    f->LMDExplorerBar1Sections0Items0Click(-1);
    EXPECT_EQ(log, QStringList({"hide FormClassifica", "show FormClassifica"}));
    EXPECT_EQ(f->PaginaMostrata(), 4);
    scelta = 5;
    f->LMDExplorerBar1Sections0Items0Click(-1);
    EXPECT_EQ(f->PaginaMostrata(), 5);
    // The MENU buttons run the same handler.
    f->ITM_piloti->trigger();
    EXPECT_EQ(f->PaginaMostrata(), 0);
}

TEST_F(Frame, UtilityItemShowsTheEmptyPageAndItsSectionAlone) {
    Pagina("TFormNomi", PAG_nomi, true);
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->SEC_comandi->isVisible());
    f->LMDExplorerBar1Sections0Items0Click(-2);
    EXPECT_EQ(f->PaginaMostrata(), PAG_vuoto);
    EXPECT_TRUE(f->SEC_utility->isVisible());
    for (auto *s : {f->SEC_comandi, f->SEC_personalizza, f->SEC_tempi}) EXPECT_FALSE(s->isVisible());
    QStringList azioni;
    for (QAction *a : f->SEC_utility->Azioni()) azioni << a->text();
    EXPECT_EQ(azioni, QStringList({"Correzione Tempi", "Tempi Pilota", "Importa Concorrenti", "Controllo Frequenze",
                                   "Gestione Circuiti", "DB-Tools"}));
    // A page item hides it again.
    f->LMDExplorerBar1Sections0Items0Click(0);
    EXPECT_FALSE(f->SEC_utility->isVisible());
}

TEST_F(Frame, UnsavedSettingsRefuseEveryItemAndEverySwitch) {
    Pagina("TFormNomi", PAG_nomi);
    Pagina("TFormImposta", PAG_imposta);
    // Page -1 stands for the corrections window, which has no fixed place in the host.
    Pagina("TFormCorr", -1);
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    f->LMDExplorerBar1Sections0Items0Click(2);
    forms[PAG_imposta]->modifiche = true;
    int scelte = 0;
    ServiziFrame().SceltaClassifica = [&] { return ++scelte, 4; };
    // Every item is refused, even 2, which is the page already shown, and -2, which leads to the
    // empty page. Each attempt gives exactly one message.
    for (int t : {0, 1, -1, 3, 2, -2}) {
        messages().clear();
        f->LMDExplorerBar1Sections0Items0Click(t);
        EXPECT_EQ(f->PaginaMostrata(), PAG_imposta) << t;
        ASSERT_EQ(messages().texts().size(), 1) << t;
        EXPECT_EQ(messages().texts()[0],
                  "Parametri modificati!\nPrima di uscire confermare o annullare le modifiche.");
    }
    // The refusal comes before the ranking question, so item -1 never reaches the function that
    // counts.
    EXPECT_EQ(scelte, 0);
    messages().clear();
    // Direct calls obey the same rule as the MENU items: both return false and each adds one
    // message.
    EXPECT_FALSE(f->MostraPagina(PAG_nomi));
    EXPECT_FALSE(f->MostraCorrezioni({}));
    EXPECT_EQ(messages().texts().size(), 2);
    // The message is worded when it is shown, so it follows the language active at that moment.
    Lang().SetActive(kEnglish);
    messages().clear();
    f->LMDExplorerBar1Sections0Items0Click(0);
    EXPECT_EQ(messages().texts(), QStringList({"Changed parameters!\nConfirm or Cancel before exit."}));
    Lang().SetActive(kItaliano);
    // The flag has to be cleared first, or the switch to the drivers page would be refused as
    // well.
    forms[PAG_imposta]->modifiche = false;
    EXPECT_TRUE(f->MostraPagina(PAG_nomi));
    // Unsaved corrections hold the corrections window in place too.
    ASSERT_TRUE(f->MostraCorrezioni({}));
    // With the corrections window shown there is no page number to report, so the result is -1.
    EXPECT_EQ(f->PaginaMostrata(), -1);
    forms[-1]->modifiche = true;
    messages().clear();
    f->LMDExplorerBar1Sections0Items0Click(0);
    EXPECT_FALSE(f->MostraPagina(PAG_nomi));
    EXPECT_EQ(f->PaginaMostrata(), -1);
    // One message comes from the MENU item and one from MostraPagina.
    EXPECT_EQ(messages().texts().size(), 2);
}

TEST_F(Frame, CorrectionsWindowIsAddedWhenAskedAndTakenOutOnTheNextSwitch) {
    Pagina("TFormNomi", PAG_nomi, true);
    Pagina("TFormCorr", -1, true, [](TPagina &r, PaginaProva *p) {
        r.prepara = [p](const TDatiMainBatt &g) { p->setProperty("gara", QString("%1/%2/%3").arg(g.num).arg(g.prova).arg(g.finale)); };
    });
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    QWidget *corr = forms[-1];
    // A negative index means that the window is not in the host before it is first asked for.
    EXPECT_LT(f->LMDFormDisplay1->indexOf(corr), 0);
    TDatiMainBatt g;
    g.num = 3;
    g.prova = 2;
    ASSERT_TRUE(f->MostraCorrezioni(g));
    EXPECT_EQ(corr->property("gara").toString(), "3/2/0");
    // It is added at the end, so the positions of the fixed pages do not move.
    EXPECT_EQ(f->LMDFormDisplay1->indexOf(corr), f->LMDFormDisplay1->count() - 1);
    EXPECT_EQ(f->SEC_comandi->Pannello(), forms[-1]->PAN_comandi);
    // Asked again while shown: hidden and shown, so it loads the run.
    log.clear();
    g.prova = 3;
    ASSERT_TRUE(f->MostraCorrezioni(g));
    EXPECT_EQ(log, QStringList({"hide FormCorr", "show FormCorr"}));
    EXPECT_EQ(corr->property("gara").toString(), "3/3/0");
    ASSERT_TRUE(f->MostraPagina(PAG_nomi));
    EXPECT_LT(f->LMDFormDisplay1->indexOf(corr), 0);
    // While shown, the window lends its command panel to SEC_comandi. Taking the window out must
    // also give the panel back.
    EXPECT_EQ(forms[-1]->PAN_comandi->parentWidget(), corr);
    EXPECT_FALSE(corr->isVisible());
}

TEST_F(Frame, CommandPanelGoesBackToItsFormOnEverySwitchAndAtClose) {
    Pagina("TFormNomi", PAG_nomi, true);
    Pagina("TFormBatterie", PAG_batterie, true);
    Pagina("TFormStampe", PAG_stampe);
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    QWidget *pan0 = forms[PAG_nomi]->PAN_comandi, *pan1 = forms[PAG_batterie]->PAN_comandi;
    EXPECT_EQ(f->SEC_comandi->Pannello(), pan0);
    // The panel is really moved into the section, not copied: its parent changes, and the checks
    // on parentWidget below follow it home.
    EXPECT_TRUE(f->SEC_comandi->isAncestorOf(pan0));
    EXPECT_TRUE(pan0->isVisible());
    f->LMDExplorerBar1Sections0Items0Click(1);
    EXPECT_EQ(pan0->parentWidget(), forms[PAG_nomi]);
    EXPECT_EQ(f->SEC_comandi->Pannello(), pan1);
    f->LMDExplorerBar1Sections0Items0Click(3);
    EXPECT_EQ(pan1->parentWidget(), forms[PAG_batterie]);
    // The print page has no command panel, so the section is hidden and does not stay as an empty
    // frame.
    EXPECT_FALSE(f->SEC_comandi->isVisible());
    f->LMDExplorerBar1Sections0Items0Click(0);
    EXPECT_EQ(f->SEC_comandi->Pannello(), pan0);
    // Qt deletes children together with their parent. A panel still in the section when the window
    // goes would be destroyed with it, and its form would be left pointing at nothing.
    f->close();
    EXPECT_EQ(pan0->parentWidget(), forms[PAG_nomi]);
    Chiudi();
}

TEST_F(Frame, PrintAndLapTimeActionsShowWhileTheirPageIsShown) {
    // These actions live on the stack and the sections only refer to them, so the test ends the
    // program with Chiudi while they still exist.
    QAction stampa("Gara"), trova("Trova");
    Pagina("TFormNomi", PAG_nomi);
    Pagina("TFormStampe", PAG_stampe, false, [&](TPagina &r, PaginaProva *) { r.azioniPersonalizza = {&stampa}; });
    Pagina("TFormTempi", PAG_tempi, false, [&](TPagina &r, PaginaProva *p) {
        r.azioniTempi = {&trova};
        r.prepara = [p](const TDatiMainBatt &g) { p->setProperty("pilota", g.idPilota); };
    });
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    f->LMDExplorerBar1Sections0Items0Click(3);
    EXPECT_TRUE(f->SEC_personalizza->isVisible());
    // The section for the print actions appears collapsed; the user opens it with a click on its
    // title.
    EXPECT_TRUE(f->SEC_personalizza->Collassata());
    EXPECT_EQ(f->SEC_personalizza->Azioni(), QList<QAction *>({&stampa}));
    f->LMDExplorerBar1Sections0Items0Click(-2);
    EXPECT_FALSE(f->SEC_personalizza->isVisible());
    TDatiMainBatt g;
    g.idPilota = 17;
    // MostraPaginaPer hands the record to the page's prepara function, which here stores the
    // driver number for the check.
    ASSERT_TRUE(f->MostraPaginaPer(PAG_tempi, g));
    EXPECT_EQ(forms[PAG_tempi]->property("pilota").toInt(), 17);
    EXPECT_TRUE(f->SEC_tempi->isVisible());
    EXPECT_FALSE(f->SEC_utility->isVisible());
    EXPECT_EQ(f->SEC_tempi->Azioni(), QList<QAction *>({&trova}));
    // Shown again for another driver: the empty page first.
    log.clear();
    g.idPilota = 18;
    ASSERT_TRUE(f->MostraPaginaPer(PAG_tempi, g));
    // Although the page is already shown, it is hidden and shown again, so it loads driver 18
    // instead of keeping 17.
    EXPECT_EQ(log, QStringList({"hide FormTempi", "show FormTempi"}));
    EXPECT_EQ(forms[PAG_tempi]->property("pilota").toInt(), 18);
    f->MostraPagina(PAG_nomi);
    EXPECT_FALSE(f->SEC_tempi->isVisible());
    Chiudi();
}

TEST_F(Frame, SectionsAfterTheFirstTakeTheBarMinusTheFirstMinusEighty) {
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    f->Section1->setFixedHeight(200);
    f->EPB_comandi->resize(170, 600);
    // The resize handler is called directly, so the result does not depend on when Qt delivers the
    // resize event. With a bar of 600 and a first section of 200, the others get 600 - 200 - 80 =
    // 320.
    f->EPB_comandi->EPB_comandiResize();
    EXPECT_EQ(f->EPB_comandi->AltezzaSezioni(), 320);
    // Starts at 1 because the first section keeps its own height.
    for (int i = 1; i < f->EPB_comandi->Sezioni().size(); ++i) EXPECT_EQ(f->EPB_comandi->Sezioni()[i]->height(), 320);
}

TEST_F(Frame, LeftColumnStartsAt250PixelsAndTheHostGetsTheRest) {
    // First size, and a window stored at 1280x800.
    for (const QSize dim : {QSize(1024, 657), QSize(1280, 800)}) {
        // The first round finds no stored position and gets the default size; the second finds
        // this one.
        if (dim.width() != 1024)
            RegKey::Sub(QStringLiteral("Manager/Common")).WriteString(QStringLiteral("FormMain"), QStringLiteral("0,0,1280,800"));
        TFormMain *f = Avvia();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->size(), dim);
        EXPECT_TRUE(waitFor([f] { return f->Split2->width() == 250; })) << dim.width() << ": " << f->Split2->width();
        // QRect::right() is left + width - 1, so the last pixel column of the host is the
        // splitter's width minus 1.
        EXPECT_EQ(f->LMDFormDisplay1->geometry().right(), f->Split1->width() - 1);
        f->close();
        Chiudi();
    }
    // Growing the window widens the host only.
    RegKey::Sub(QStringLiteral("Manager/Common")).DeleteValue(QStringLiteral("FormMain"));
    RegKey::Sub(QStringLiteral("Manager/Common")).DeleteValue(QStringLiteral("SplitPanel"));
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    ASSERT_TRUE(waitFor([f] { return f->Split2->width() == 250; }));
    f->resize(1280, 800);
    // The width left beside the command column goes to Split1, and inside it the host reaches the
    // right edge. The left column must still be 250 pixels wide afterwards.
    EXPECT_TRUE(waitFor([f] { return f->Split1->width() == 1280 - f->EPB_comandi->width() && f->LMDFormDisplay1->geometry().right() == f->Split1->width() - 1; }))
        << f->Split1->width();
    EXPECT_EQ(f->Split2->width(), 250);
}

TEST_F(Frame, CollapsedCustomizeSectionIsOnlyItsTitleRightBelowTheCommands) {
    QAction stampa(QStringLiteral("Gara"));
    Pagina("TFormStampe", PAG_stampe, true, [&](TPagina &r, PaginaProva *) { r.azioniPersonalizza = {&stampa}; });
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->MostraPagina(PAG_stampe));
    TSezioneExplorer *s = f->SEC_personalizza;
    ASSERT_TRUE(waitFor([s] { return s->isVisible(); }));
    ASSERT_TRUE(s->Collassata());
    // The collapsed height comes from the layout, so pending layout requests are delivered before
    // it is measured.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Title height plus the frame at top and bottom, with 8 pixels allowed for margins.
    EXPECT_TRUE(waitFor([s] { return s->height() <= s->Titolo()->height() + 2 * s->frameWidth() + 8; })) << s->height();
    // QRect::bottom() is the last row inside the section, so + 1 is the first row below it; the
    // further 8 pixels allow for the spacing between sections.
    EXPECT_TRUE(waitFor([f, s] { return s->y() <= f->SEC_comandi->geometry().bottom() + 1 + 8; }))
        << s->y() << " below " << f->SEC_comandi->geometry().bottom();
    // Opened, it takes the height of the other sections.
    s->Titolo()->click();
    EXPECT_FALSE(s->Collassata());
    EXPECT_TRUE(waitFor([f, s] { return s->height() == f->EPB_comandi->AltezzaSezioni(); })) << s->height();
}

TEST_F(Frame, KeysAreOfferedToTheShownWindowFirst) {
    Pagina("TFormNomi", PAG_nomi);
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    // The focus is on the timetable and the key goes to the main window, yet the shown page must
    // get F5. This shows that keys reach the page without it having the focus.
    f->TRV_orari->setFocus();
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &f5);
    EXPECT_EQ(log, QStringList({"F5 FormNomi"}));
    log.clear();
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &f6);
    EXPECT_TRUE(log.isEmpty());
}

// ---------------------------------------------------------------- remote database

class FrameRemoteNetns : public FrameFixture {};

TEST_F(FrameRemoteNetns, DatabaseToolsOnlyForALocalOrSameComputerServer) {
    ASSERT_TRUE(setupBroadcastNetwork());
    // The served data sits in a folder of its own, apart from the local database under the same
    // dataHome.
    const QString served = dataHome + "/served/";
    QDir().mkpath(served);
    auto server = db::StartMeetingServer(served);
    for (const auto &[indirizzo, abilitato] : {std::pair{"10.77.0.2", false}, {"127.0.0.1", true}}) {
        RegKey::Common().WriteString("serverDati", indirizzo);
        TFormMain *f = Avvia();
        ASSERT_TRUE(f) << messages().texts().join("\n").toStdString();
        // Makes sure that the session is remote; with a local one the state of the action would
        // say nothing about the address.
        ASSERT_TRUE(DataB->sessioneRemota);
        EXPECT_EQ(f->ACT_backup->isEnabled(), abilitato) << indirizzo;
        Chiudi();
    }
    // Without an address the program opens its local database, the third case, where the tools are
    // available.
    RegKey::Common().DeleteValue("serverDati");
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->ACT_backup->isEnabled());
}

// ---------------------------------------------------------------- end of a run

struct Registro : public QObject, public MessageReceiver {
    explicit Registro(QStringList *log) : log_(log) {}
    intptr_t WndProc(const WinMessage &m) override {
        // The pointer form of any_cast gives null when the message carries another type or
        // nothing, and the entry then ends in -1 instead of raising an exception.
        const auto *r = std::any_cast<TDatiMainBatt>(&m.data);
        log_->append(QString("%1:%2:%3").arg(m.msg).arg(m.lParam).arg(r ? r->num : -1));
        return 0;
    }
    QObject *MessageContext() override { return this; }
    // Not owned: the list belongs to the test and must outlive the receiver.
    QStringList *log_;
};

TEST_F(Frame, EndOfRunBacksUpRefreshesAndAsksTheRankingInThisOrder) {
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    QStringList passi;
    Registro classifica(&passi);
    // Only the address is registered, and the receiver is a local object. It has to be taken out
    // again before the test ends, as the null registration below does.
    RegistraDestinatario(Destinatario::ClassificaRT, &classifica);
    bool fallisci = false;
    ServiziFrame().BackupAutomatico = [&](const TDatiMainBatt &g) {
        passi << QString("backup:%1").arg(g.num);
        if (fallisci) throw std::runtime_error("disk full");
    };
    QObject::connect(f, &TFormMain::GareAggiornate, f, [&](int tipo) { passi << QString("orari:%1").arg(tipo); });
    TDatiMainBatt g;
    g.num = 4;
    g.prova = 2;
    s_impo.classRealt = true;
    // SendMessage returns only after the handler has run, so the steps can be compared at once
    // without waiting.
    SendMessage(f, WM_AGGIORNA, 0, 1, g);
    // The last entry reads message 1038, lParam 0, heat 4: the ranking receives the record of the
    // run that ended. It comes after the backup and the refresh.
    EXPECT_EQ(passi, QStringList({"backup:4", "orari:4", "1038:0:4"}));
    passi.clear();
    // Without real-time ranking the backup and the refresh still take place; only the message to
    // the ranking is left out.
    s_impo.classRealt = false;
    SendMessage(f, WM_AGGIORNA, 0, 1, g);
    EXPECT_EQ(passi, QStringList({"backup:4", "orari:4"}));
    passi.clear();
    s_impo.classRealt = true;
    // The ranking switch is on again, so the empty list is due to the messages themselves: only
    // WM_AGGIORNA with lParam 1 counts as the end of a run.
    SendMessage(f, WM_AGGIORNA, 0, 2, g);
    SendMessage(f, WM_USER, 0, 1);
    SendMessage(f, WM_USER, 0, 2);
    EXPECT_TRUE(passi.isEmpty());
    // A failing backup stops the chain: neither the refresh nor the ranking follows. The exception
    // does not come out of SendMessage, or the test would end here.
    fallisci = true;
    SendMessage(f, WM_AGGIORNA, 0, 1, g);
    EXPECT_EQ(passi, QStringList({"backup:4"}));
    // Nothing is sent to a receiver that is gone.
    RegistraDestinatario(Destinatario::ClassificaRT, nullptr);
    EXPECT_EQ(InviaA(Destinatario::ClassificaRT, WM_CLASSIFICA_RT, 0, 0, g), 0);
    s_impo.classRealt = false;
}

TEST_F(Frame, PositionAndSplittersSurviveARestart) {
    TFormMain *f = Avvia();
    ASSERT_TRUE(f);
    f->setGeometry(40, 50, 1100, 700);
    f->Split1->setSizes({300, 600});
    f->Split2->setSizes({250, 300});
    // The sizes are read back because QSplitter spreads the requested ones over the space it has.
    // The values to find after the restart are those in effect, not the 300 and 600 asked for.
    const QList<int> s1 = f->Split1->sizes(), s2 = f->Split2->sizes();
    f->close();
    Chiudi();
    f = Avvia();
    ASSERT_TRUE(f);
    // Only the size is compared, not the place on the screen.
    EXPECT_EQ(f->geometry().size(), QSize(1100, 700));
    EXPECT_EQ(f->Split1->sizes(), s1);
    EXPECT_EQ(f->Split2->sizes(), s2);
}

}  // namespace

namespace {

TEST(Formati, FixedFormatsOfTheProgram) {
    TDateTime d = 0;
    ASSERT_TRUE(ParseDate("16/12/2026", d));
    // The time is left out when it is midnight, and otherwise follows with an hour without a
    // leading zero, as in 9:05:07.
    EXPECT_EQ(FormatoC(d), "16/12/2026");
    EXPECT_EQ(FormatoC(d + EncodeTime(9, 5, 7, 0) ), "16/12/2026 9:05:07");
    // The seconds are cut off, not rounded: 9:05:59 stays 09:05.
    EXPECT_EQ(OraMinuti(d + EncodeTime(9, 5, 59, 0)), "09:05");
    EXPECT_EQ(OraLunga(d + EncodeTime(14, 0, 0, 0)), "14:00:00");
    // The third argument groups the thousands with an apostrophe. The sign stays in front and does
    // not count as a digit, and a number below 1000 gets no mark.
    EXPECT_EQ(Numero(1234567.891, 2, true), "1'234'567.89");
    EXPECT_EQ(Numero(-1234.5, 1, true), "-1'234.5");
    EXPECT_EQ(Numero(999, 0, true), "999");
    EXPECT_EQ(Numero(40.685, 3), "40.685");
    Lang().SetActive(kEnglish);
    EXPECT_TRUE(DataLunga(d).contains("December")) << DataLunga(d).toStdString();
    // This also puts the default language back; the test has no fixture whose TearDown would do
    // it.
    Lang().SetActive(kItaliano);
    EXPECT_TRUE(DataLunga(d).contains("dicembre")) << DataLunga(d).toStdString();
}

TEST(Dialoghi, InputBoxesAndFileChoicesGoThroughTheReplaceableFunctions) {
    SetInputHandler([](const InputRequest &r, QString &v) {
        // The handler writes into the value before it decides, even when it answers with a cancel.
        // The second InputQuery below must still leave "3" untouched, so the caller's string
        // changes only on acceptance.
        v = r.prompt + ":" + r.value;
        return r.caption != "annulla";
    });
    QString v = "3";
    EXPECT_TRUE(InputQuery("Serie", "numerBatt", v));
    EXPECT_EQ(v, "numerBatt:3");
    v = "3";
    EXPECT_FALSE(InputQuery("annulla", "x", v));
    EXPECT_EQ(v, "3");
    answerDialogsFromLog();
    // A Save request is answered with a name in the requested folder, /tmp/a.bkp. Any other kind
    // gets an empty string, which ChooseFile hands back as it is.
    SetFileHandler([](const FileRequest &r) { return r.kind == FileChoice::Save ? r.directory + "/a.bkp" : QString(); });
    EXPECT_EQ(ChooseFile({FileChoice::Save, "Backup", "/tmp", "*.bkp"}), "/tmp/a.bkp");
    EXPECT_EQ(ChooseFile({FileChoice::Open, "Backup", "/tmp", "*.bkp"}), "");
    answerDialogsFromLog();
}

}  // namespace

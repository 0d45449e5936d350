// The settings dialog in the management program's start-up: page 2 of the form host, and the
// host refuses to leave it while it holds unsaved changes.
#include "manager/core/dbtools/FormBackup.h"
#include "manager/core/settings/FormImposta.h"
#include "manager/core/settings/FormImpostaTranspGen.h"
#include "platform/db/Server.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/manager/core/settings/SettingsFixture.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Starts the main window and checks the settings dialog and the database tools as pages inside it,
// then tests a database server address with the dialog alone. Avvia() has to come first, because
// the global form pointers and the registered pages are used right after it. The page tests go
// through MostraPagina(), which reports whether the switch was accepted.
class ImpostaFrameTest : public FrameFixture {};

TEST_F(ImpostaFrameTest, SettingsPageRefusesSwitchingWhileChanged) {
    // Prepares a second page before the start, so that there is somewhere to switch to.
    Pagina("TFormNomi", PAG_nomi);
    TFormMain *main = Avvia();
    ASSERT_TRUE(main);
    ASSERT_TRUE(FormImposta);
    const TPagina *p = PaginaRegistrata(PAG_imposta);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->form, FormImposta);
    ASSERT_TRUE(main->MostraPagina(PAG_imposta));
    waitFor([] { return FormImposta->isVisible(); });
    EXPECT_TRUE(FormImposta->PAN_comandi->isVisible());
    FormImposta->EDI_titolo->setText("Trofeo");
    // The host learns of pending edits through this callback of the registered page; while it
    // returns true, MostraPagina() refuses to leave.
    EXPECT_TRUE(p->modificheNonSalvate());
    EXPECT_FALSE(main->MostraPagina(PAG_nomi));
    messages().clear();
    FormImposta->ACT_ok->trigger();
    // Saving clears the pending state, and the same switch that was just refused now succeeds.
    EXPECT_FALSE(p->modificheNonSalvate());
    EXPECT_TRUE(main->MostraPagina(PAG_nomi));
    EXPECT_EQ(DataB->LeggiImpo("titolo", ""), "Trofeo");
    EXPECT_EQ(s_impo.titolo, "Trofeo");
}

// The settings' commands in the "Comandi" column: raised buttons with their captions, reached
// with Tab; Ok runs by its accelerator once there is a change.
TEST_F(ImpostaFrameTest, CommandsAreButtonsReachedWithTabAndTheirAccelerators) {
    TFormMain *main = Avvia();
    ASSERT_TRUE(main);
    main->resize(1024, 657);
    ASSERT_TRUE(main->MostraPagina(PAG_imposta));
    ASSERT_TRUE(waitFor([] { return FormImposta->PAN_comandi->isVisible(); }));
    // Pairs each command button with the action it must mirror in text; a missing pointer on
    // either side stops the test in the loop.
    struct Caso {
        QToolButton *bottone;
        QAction *azione;
    } casi[] = {{FormImposta->LAB_nuovaGara, FormImposta->ACT_nuovaGara},
                {FormImposta->LAB_impostaTransp, FormImposta->ACT_impostaTransp},
                {FormImposta->LAB_delProve, FormImposta->ACT_cancellaProve},
                {FormImposta->LAB_delTransp, FormImposta->ACT_cancellaTransp2},
                {FormImposta->BBT_ok, FormImposta->ACT_ok}};
    // The edit comes before the Tab walk because OK is disabled without a change, and Qt skips
    // disabled widgets when moving the focus.
    FormImposta->EDI_titolo->setText("Trofeo");
    ASSERT_TRUE(FormImposta->ACT_ok->isEnabled());
    const QSet<QWidget *> tab = RaggiuntiConTab(FormImposta->EDI_titolo, 300);
    for (const Caso &c : casi) {
        ASSERT_TRUE(c.bottone && c.azione);
        EXPECT_FALSE(c.bottone->autoRaise()) << c.azione->objectName().toStdString();
        EXPECT_EQ(c.bottone->text(), c.azione->text());
        EXPECT_TRUE(c.bottone->isEnabled()) << c.azione->objectName().toStdString();
        // Cancel serves as the measure, so the whole column has one width.
        EXPECT_EQ(c.bottone->width(), FormImposta->BBT_annulla->width()) << c.azione->objectName().toStdString();
        EXPECT_TRUE(tab.contains(c.bottone)) << c.azione->objectName().toStdString();
    }
    // Cancel has no action in the table above, so its place in the Tab order is checked by itself.
    EXPECT_TRUE(tab.contains(FormImposta->BBT_annulla));
    messages().clear();
    // The focus stays in a text field, so the accelerator has to work while the user is typing.
    FormImposta->EDI_titolo->setFocus();
    Acceleratore(FormImposta->ACT_ok->text());
    // OK goes disabled again once the save is done, which makes it the sign to wait for before
    // reading the stored title.
    EXPECT_TRUE(waitFor([] { return !FormImposta->ACT_ok->isEnabled(); }));
    EXPECT_EQ(DataB->LeggiImpo("titolo", ""), "Trofeo");
}

// Also checks the service through which the frame asks for an automatic backup: the test calls it
// directly with a heat and a round, as its callers would.
TEST_F(ImpostaFrameTest, DatabaseToolsPageAndTheAutomaticBackupOfTheFrame) {
    TFormMain *main = Avvia();
    ASSERT_TRUE(main);
    ASSERT_TRUE(FormBackup);
    ASSERT_TRUE(FormImpostaTranspGen);
    EXPECT_EQ(FormImpostaTranspGen->parentWidget(), main);
    EXPECT_EQ(PaginaRegistrata(PAG_backup)->form, FormBackup);
    ASSERT_TRUE(main->MostraPagina(PAG_backup));
    waitFor([] { return FormBackup->isVisible(); });
    EXPECT_TRUE(FormBackup->nodoManu);
    ASSERT_TRUE(ServiziFrame().BackupAutomatico);
    TDatiMainBatt g;
    g.num = 1;
    g.prova = 1;
    ServiziFrame().BackupAutomatico(g);
    // The backup finishes in its own time, so the folder is listed only after it reports the end,
    // with a limit of 60 seconds.
    ASSERT_TRUE(FormBackup->gestione.AttendiBackup(60000));
    const QStringList files = QDir(DataB->dirDatabase).entryList({"A*.bkp"}, QDir::Files);
    EXPECT_EQ(files.size(), 1);
    EXPECT_EQ(FormImposta->principale, main);
}

// The connection test of a database server address (fixed port: own network namespace).
class ImpostaServerNetns : public SettingsFixture {};

// Tests the same address twice, first with a server running and then without, so that only the
// server can explain the different answer.
TEST_F(ImpostaServerNetns, TestOfTheServerAddress) {
    const QString served = dataHome + "/served/";
    QDir().mkpath(served);
    // Keeps the server alive as long as the pointer holds it; the reset further down ends it.
    auto server = db::StartMeetingServer(served);
    RegKey::Common().WriteBool("ABserverDati", true);
    Mostra();
    form->EDI_server->setText("127.0.0.1");
    form->BBT_test->click();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Test DBServer OK!");
    EXPECT_EQ(messages().shown[0].type, MsgType::Information);
    server.reset();
    // Removes the first answer, so the count of one below belongs to the second test alone.
    messages().clear();
    form->BBT_test->click();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Errore nella connessione al DBServer!\nIndirizzo: 127.0.0.1");
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_EQ(RegKey::Common().ReadString("serverDati"), "");  // a test stores nothing
}

}  // namespace

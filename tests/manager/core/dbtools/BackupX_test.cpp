// The database tools' boxes as a window manager frames them on a 1024x768 screen: the backup
// name box and the repair's message are dialogs of the main window, with their menu and close
// button only and their captions drawn whole, in Italian and in English.
#include "manager/core/dbtools/FormBackup.h"
#include "platform/MenuDiSistema.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/support/SchermoX.h"

#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Opens the backup description box and the repair's message as real dialogs under a window
// manager, and checks their text, owner window and caption. For each language the scripted answers
// are switched off and the page's own buttons clicked. The second function given to MentreAperto()
// inspects the dialog while it is open and copies its text out, to be compared once it has closed.
class BackupX : public FrameFixture {};

// Finds the panel's button through its default action, so the search does not depend on the
// language of the text. Null when no button has that action.
QToolButton *Bottone(QAction *a) {
    for (QToolButton *b : FormBackup->PAN_comandi->findChildren<QToolButton *>())
        if (b->defaultAction() == a) return b;
    return nullptr;
}

TEST_F(BackupX, BackupNameBoxAndRepairMessageAreDialogsOfTheMainWindowWithCaptionsWholeUnderAWindowManager) {
    SottoWindowManager(
        [this] {
            DialoghiConMenuDiSistema();  // as the program's application object does
            ASSERT_TRUE(Avvia());
            ASSERT_TRUE(FormMain->MostraPagina(PAG_backup));
            ASSERT_TRUE(waitFor([] { return FormBackup && FormBackup->PAN_comandi->isVisible(); }));
            // Both captions are measured once, before the loop, and serve as the reference for the
            // dialogs in either language.
            const int backup = InchiostroTitoloIntero(QStringLiteral("Backup database"));
            const int titolo = InchiostroTitoloIntero(QStringLiteral("Corvane Manager"));
            struct Caso {
                int lingua;
                const char *descrizione, *riparato;
            };
            for (const Caso &c : {Caso{kItaliano, "Descrizione del backup:", "Tabelle valide."},
                                  Caso{kEnglish, "Backup description:", "Tables is valid."}}) {
                // Holds the language for one turn of the loop, so the texts of both dialogs are
                // asked for in it.
                InLanguage l(c.lingua);
                FormMain->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(FormMain, 10000));
                // With the handlers removed, real dialogs open instead of being answered from the
                // test's log. answerDialogsFromLog() puts the scripted answers back at the end of
                // the turn.
                SetInputHandler(nullptr);
                SetMessageHandler(nullptr);
                QToolButton *b = Bottone(FormBackup->ACT_backup);
                ASSERT_TRUE(b);
                QString domanda;
                MentreAperto([&] { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); },
                             [&](QWidget *d) {
                                 for (QLabel *e : d->findChildren<QLabel *>()) domanda += e->text();
                                 AttendiDialogo(d, FormMain, QStringLiteral("Backup database"), backup);
                             });
                EXPECT_EQ(domanda, c.descrizione);
                QToolButton *r = Bottone(FormBackup->ACT_ripara);
                ASSERT_TRUE(r);
                QString testo;
                MentreAperto([&] { QTest::mouseClick(r, Qt::LeftButton, {}, r->rect().center()); },
                             [&](QWidget *d) {
                                 if (auto *m = qobject_cast<QMessageBox *>(d)) testo = m->text();
                                 AttendiDialogo(d, FormMain, QStringLiteral("Corvane Manager"), titolo);
                             });
                EXPECT_EQ(testo, c.riparato);
                answerDialogsFromLog();
            }
            EXPECT_EQ(FormBackup->nodoManu->childCount(), 0);  // the name box was cancelled
        },
        QStringLiteral("1024x768x24"));
}

}  // namespace

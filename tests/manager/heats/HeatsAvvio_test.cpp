/*
 * Runs the manager's main window with the drivers, rankings and heats modules registered, and
 * works the heats editor through its actions, buttons and keys. Every test calls Avvia() before it
 * touches the global forms or DataB. Rows go in by plain SQL, a command is triggered, and the
 * outcome is read back from the tables, the trees or the recorded messages. Answers to the
 * questions a command asks have to be queued before that command is triggered.
 */
#include "manager/core/db/DataB.h"
#include "manager/drivers/DriversAvvio.h"
#include "manager/heats/DMAutoBatt.h"
#include "manager/heats/FormBatterie.h"
#include "manager/heats/FormDatiBatt.h"
#include "manager/core/FormGen.h"
#include "manager/heats/FormTipoFinale.h"
#include "manager/heats/HeatsAvvio.h"
#include "manager/rankings/forms/Agganci.h"
#include "manager/rankings/forms/ClassificheAvvio.h"

#include "tests/manager/core/FrameFixture.h"

#include <QApplication>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace corvane;
using namespace corvane::manager;

namespace {
class HeatsAvvio : public test::FrameFixture {
protected:
    // The base class is set up first, then the three registration functions are handed over. Each
    // test still has to call Avvia() itself and stop if it fails.
    void SetUp() override {
        FrameFixture::SetUp();
        Parti({RegistraDrivers, RegistraClassifiche, RegistraHeats});
    }
};
}  // namespace

TEST_F(HeatsAvvio, HeatsEditorIsPageOneWithItsModulesAndHooks) {
    ASSERT_TRUE(Avvia());
    // The modules are global pointers, so a null one has to end the test here, before the lines
    // below dereference them.
    ASSERT_TRUE(FormBatterie && DM_batt && DM_autoBatt && FormGen && FormDatiBatt && FormTipoFinale);
    const TPagina *p = PaginaRegistrata(PAG_batterie);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->form, FormBatterie);
    EXPECT_EQ(FormBatterie->formDati, FormDatiBatt);
    EXPECT_EQ(FormBatterie->principale, FormMain);

    // Automatic heats from the drivers tree, through the editor's hook.
    DataB->DBDatabase1().Execute("INSERT INTO cat (descriz) VALUES ('A')");
    // Twelve present drivers in category 1, which is the id the first category of an empty table
    // gets.
    for (int i = 0; i < 12; ++i)
        DataB->DBDatabase1().Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, cat, pres) VALUES ('N', 'P%1', 1, true)").arg(i));
    // Sets the size of a race: 12 drivers at 6 each give the 2 heats expected below.
    s_impo.nPilotiGara = 6;
    ASSERT_TRUE(FormMain->MostraPagina(PAG_batterie));
    // The trees may fill after the page is shown, so the test waits for the single category node
    // before it selects it.
    ASSERT_TRUE(test::waitFor([] { return FormBatterie->TRV_nomi->topLevelItemCount() == 1; }));
    // Its commands in the main window's "Comandi" section.
    EXPECT_NE(FormBatterie->PAN_comandi->parentWidget(), FormBatterie);
    EXPECT_TRUE(FormBatterie->PAN_comandi->isVisible());
    FormBatterie->TRV_nomi->setCurrentItem(FormBatterie->TRV_nomi->topLevelItem(0));
    // The answers are used in order, one for each question.
    test::messages().answers = {mrYes, mrNo};  // confirm, no grades
    FormBatterie->ACT_autoBatt->trigger();
    // finale = 0 counts the heats alone: 12 / 6 = 2.
    EXPECT_EQ(DataB->DBDatabase1().Execute("SELECT COUNT(*) FROM batt WHERE finale = 0").rows[0][0].toInt(), 2);
    // Item 1 of the heats tree is the node of the heats, its first child the category, and the two
    // children of that are the new races.
    EXPECT_EQ(FormBatterie->TRV_batt->topLevelItem(1)->child(0)->childCount(), 2);
}

TEST_F(HeatsAvvio, EveryCommandIsReachableFromTheKeyboard) {
    ASSERT_TRUE(Avvia());
    DataB->DBDatabase1().Execute("INSERT INTO cat (descriz) VALUES ('A')");
    DataB->DBDatabase1().Execute("INSERT INTO nomi (nome, cognome, cat, pres) VALUES ('N', 'Uno', 1, true)");
    // The main window's menu entry shows the page.
    FormMain->ITM_batterie->trigger();
    EXPECT_EQ(FormMain->PaginaMostrata(), PAG_batterie);
    ASSERT_TRUE(test::waitFor([] { return FormBatterie->TRV_nomi->topLevelItemCount() == 1; }));
    // Pending layout and show events are handled first, since visibility and heights are read
    // below.
    QCoreApplication::processEvents();

    // The drivers tree's commands work on a category or a driver.
    FormBatterie->TRV_nomi->setCurrentItem(FormBatterie->TRV_nomi->topLevelItem(0));
    // The tool bars' buttons: all shown in the main window's section, the enabled ones in the
    // Tab chain, even when the section is shorter than the commands.
    QList<QToolButton *> bottoni;
    for (QWidget *barra : {FormBatterie->TLB_nomi, FormBatterie->TLB_batt})
        bottoni << barra->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    // The number of direct child buttons over both bars together; a command added to or taken from
    // either bar changes it.
    ASSERT_EQ(bottoni.size(), 17);
    // The panel fills the section's body.
    EXPECT_GE(FormBatterie->PAN_comandi->height(), FormBatterie->PAN_comandi->parentWidget()->height() - 4);
    QSet<QAction *> azioni;
    int abilitati = 0;
    // One pass counts the enabled buttons and gathers the actions behind all of them. The set
    // makes the check below independent of the buttons' order.
    for (QToolButton *b : bottoni) {
        abilitati += b->isEnabled();
        EXPECT_TRUE(b->isVisible()) << b->defaultAction()->text().toStdString();
        azioni.insert(b->defaultAction());
    }
    for (QAction *a : {FormBatterie->ACT_autoBatt, FormBatterie->ACT_autoLibere, FormBatterie->ACT_assenti,
                       FormBatterie->ACT_modificaDati, FormBatterie->ACT_nuova, FormBatterie->ACT_su, FormBatterie->ACT_giu,
                       FormBatterie->ACT_elimina, FormBatterie->ACT_eliminaPiloti, FormBatterie->ACT_eliminaTutte,
                       FormBatterie->ACT_stampa, FormBatterie->ACT_recupera})
        EXPECT_TRUE(azioni.contains(a)) << a->text().toStdString();
    bottoni.first()->setFocus(Qt::TabFocusReason);
    QSet<QWidget *> raggiunti;
    // Stops when as many different buttons have had the focus as are enabled, or after 200 Tabs,
    // so a button outside the chain fails the test instead of looping forever. The set ignores a
    // button reached twice.
    for (int i = 0; i < 200 && raggiunti.size() < abilitati; ++i) {
        QWidget *w = FormMain->focusWidget();
        ASSERT_TRUE(w);
        // Other widgets in the Tab chain are passed through without being counted.
        if (auto *b = qobject_cast<QToolButton *>(w); b && bottoni.contains(b)) raggiunti.insert(b);
        QTest::keyClick(w, Qt::Key_Tab);
    }
    // A lower bound is needed: with no button enabled the loop would not run and the next
    // comparison would hold as 0 == 0.
    EXPECT_GE(abilitati, 7);
    EXPECT_EQ(raggiunti.size(), abilitati);

    // Space on a focused button runs its command.
    FormBatterie->TRV_nomi->setCurrentItem(FormBatterie->TRV_nomi->topLevelItem(0));
    QToolButton *crea = bottoni.first();
    // The question checked below belongs to this command, so the first button has to be the one
    // that carries it.
    ASSERT_EQ(crea->defaultAction(), FormBatterie->ACT_autoBatt);
    test::messages().clear();
    // The refusal keeps the database as it is; what matters is the question. One driver in
    // category A makes one heat, hence the 1 in its text.
    test::messages().answers = {mrNo};
    crea->setFocus();
    QTest::keyClick(crea, Qt::Key_Space);
    EXPECT_EQ(test::messages().texts().value(0), QStringLiteral("[A]\nConfermi la creazione di nuove batterie: 1 ?"));

    // Shift+F10 opens each tree's menu; the entry "Conferma Assenti" follows the filter, the
    // tool bar's command does not.
    FormBatterie->TRV_nomi->setFocus();
    QTest::keyClick(FormBatterie->TRV_nomi, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(test::waitFor([] { return FormBatterie->POP_nomi->isVisible(); }));
    // Menu and tool bar share this one action, so its state is read twice: disabled while the menu
    // is open, enabled again once it is hidden.
    EXPECT_FALSE(FormBatterie->ACT_assenti->isEnabled());
    FormBatterie->POP_nomi->hide();
    EXPECT_TRUE(FormBatterie->ACT_assenti->isEnabled());
    FormBatterie->TRV_batt->setCurrentItem(FormBatterie->TRV_batt->topLevelItem(1));
    QTest::keyClick(FormBatterie->TRV_batt, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(test::waitFor([] { return FormBatterie->POP_batt->isVisible(); }));
    FormBatterie->POP_batt->hide();
}

TEST_F(HeatsAvvio, CategoriesCommandOpensTheCategoriesWindow) {
    ASSERT_TRUE(Avvia());
    QString aperta;
    // The timer is set before the trigger because the modal window holds trigger() until it
    // closes. The timer fires inside that window's event loop, notes the class and closes it. With
    // no modal window aperta stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            aperta = QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    });
    FormBatterie->ACT_categorie->trigger();
    EXPECT_EQ(aperta, QStringLiteral("corvane::manager::TFormCategorie"));
}

// Heats and a superpole built from a stored ranking, through the hooks the ranking window's
// commands call: the publication notice is queued and the timetable shows the new races.
TEST_F(HeatsAvvio, RacesBuiltFromARankingArePublishedAndShownInTheTimetable) {
    ASSERT_TRUE(Avvia());
    db::Session &s = DataB->DBDatabase1();
    DataB->ScriviImpo(QStringLiteral("webStato"), QStringLiteral("1"));
    s.Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Touring', 1)");
    const int cat = int(s.LastInsertId());
    QList<int> ids;
    // Six drivers ranked 1 to 6, all stored under finale 2; that column is changed further down
    // for the superpole.
    for (int i = 0; i < 6; ++i) {
        s.Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, cat, pres) VALUES ('N', 'P%1', :c, true)").arg(i), {{"c", cat}});
        ids << int(s.LastInsertId());
        s.Execute("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz) VALUES (:c, 2, 3, 2, 0, 0, :n, :p)",
                  {{"c", cat}, {"n", ids.last()}, {"p", i + 1}});
    }
    for (int n = 1; n <= 3; ++n)
        s.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale) VALUES (%1, 'Vecchia %1', 0, :c, 0, '')").arg(n),
                  {{"c", cat}});
    // The old heats were written by SQL, past the editor, so the timetable is loaded by hand.
    FormMain->MNU_pianificato->setChecked(false);
    FormMain->CaricaOrari();
    // Flattens the first column of the whole tree, so a race is found at whatever depth it sits.
    // The list is built anew at each call and keeps no item pointers across a reload.
    auto testi = [] {
        QStringList t;
        for (QTreeWidgetItemIterator it(FormMain->TRV_orari); *it; ++it) t << (*it)->text(0);
        return t;
    };
    // The old heat has to be there first, or its absence later would prove nothing.
    ASSERT_TRUE(testi().contains("Vecchia 2:  1"));
    auto notizie = [&] { return s.Execute("SELECT COUNT(*) FROM toWeb WHERE tabella = 'batt'").rows[0][0].toInt(); };
    ASSERT_EQ(notizie(), 0);

    test::messages().answers = {mrYes, mrYes};  // the size of the heats, the old heats deleted
    AgganciClassifica().BatterieDaClassifica({}, 3, 2, 0, 2, 3, 0, 0, cat);
    EXPECT_EQ(notizie(), 1);
    // The timetable can refresh after the call returns. The three checks that follow rely on this
    // wait and do not wait themselves.
    EXPECT_TRUE(test::waitFor([&] { return !testi().contains("Vecchia 2:  1"); })) << testi().join('|').toStdString();
    EXPECT_TRUE(testi().contains("Batteria n.1:  1")) << testi().join('|').toStdString();
    EXPECT_TRUE(testi().contains("Batteria n.2:  1"));
    // There were three old heats and two new ones are looked for, so the third shows that an old
    // race without a new counterpart goes too.
    EXPECT_FALSE(testi().contains("Vecchia 3:  1"));

    // A refused rebuild changes nothing and queues nothing.
    test::messages().answers = {mrYes, mrNo};
    AgganciClassifica().BatterieDaClassifica({}, 3, 2, 0, 2, 3, 0, 0, cat);
    EXPECT_EQ(notizie(), 1);

    test::messages().answers = {mrYes};
    // The key used next has 0 after the category, so the stored rows are moved from finale 2 to 0
    // to match it.
    s.Execute("UPDATE classif SET finale = 0");
    AgganciClassifica().CreaSuperpole(ChiaveClassifica{cat, 0, 3, 2, 0, 0}, 4);
    EXPECT_EQ(notizie(), 2);
    // Each level is tested before it is entered, because the tree can be read while it is still
    // incomplete. It ends true with one category under item 2 and one race under that.
    EXPECT_TRUE(test::waitFor([&] {
        QTreeWidgetItem *finali = FormMain->TRV_orari->topLevelItem(2);
        return finali && finali->childCount() == 1 && finali->child(0)->childCount() == 1 &&
               finali->child(0)->child(0)->text(0).startsWith("Superpole");
    })) << testi().join('|').toStdString();
}

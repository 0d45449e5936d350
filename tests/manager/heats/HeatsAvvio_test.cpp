#include "manager/core/DataB.h"
#include "manager/heats/DMAutoBatt.h"
#include "manager/heats/FormBatterie.h"
#include "manager/heats/FormDatiBatt.h"
#include "manager/heats/FormGen.h"
#include "manager/heats/FormTipoFinale.h"

#include "tests/manager/core/FrameFixture.h"

#include <QApplication>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::manager;

namespace {
class HeatsAvvio : public test::FrameFixture {};
}  // namespace

TEST_F(HeatsAvvio, HeatsEditorIsPageOneWithItsModulesAndHooks) {
    ASSERT_TRUE(Avvia());
    ASSERT_TRUE(FormBatterie && DM_batt && DM_autoBatt && FormGen && FormDatiBatt && FormTipoFinale);
    const TPagina *p = PaginaRegistrata(PAG_batterie);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->form, FormBatterie);
    EXPECT_EQ(FormBatterie->formDati, FormDatiBatt);
    EXPECT_EQ(FormBatterie->principale, FormMain);

    // Automatic heats from the drivers tree, through the editor's hook.
    DataB->DBDatabase1().Execute("INSERT INTO cat (descriz) VALUES ('A')");
    for (int i = 0; i < 12; ++i)
        DataB->DBDatabase1().Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, cat, pres) VALUES ('N', 'P%1', 1, true)").arg(i));
    s_impo.nPilotiGara = 6;
    ASSERT_TRUE(FormMain->MostraPagina(PAG_batterie));
    ASSERT_TRUE(test::waitFor([] { return FormBatterie->TRV_nomi->topLevelItemCount() == 1; }));
    // Its commands in the main window's "Comandi" section.
    EXPECT_NE(FormBatterie->PAN_comandi->parentWidget(), FormBatterie);
    EXPECT_TRUE(FormBatterie->PAN_comandi->isVisible());
    FormBatterie->TRV_nomi->setCurrentItem(FormBatterie->TRV_nomi->topLevelItem(0));
    test::messages().answers = {mrYes, mrNo};  // confirm, no grades
    FormBatterie->ACT_autoBatt->trigger();
    EXPECT_EQ(DataB->DBDatabase1().Execute("SELECT COUNT(*) FROM batt WHERE finale = 0").rows[0][0].toInt(), 2);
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
    QCoreApplication::processEvents();

    // The drivers tree's commands work on a category or a driver.
    FormBatterie->TRV_nomi->setCurrentItem(FormBatterie->TRV_nomi->topLevelItem(0));
    // The tool bars' buttons: all shown in the main window's section, the enabled ones in the
    // Tab chain, even when the section is shorter than the commands.
    QList<QToolButton *> bottoni;
    for (QWidget *barra : {FormBatterie->TLB_nomi, FormBatterie->TLB_batt})
        bottoni << barra->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bottoni.size(), 17);
    // The panel fills the section's body.
    EXPECT_GE(FormBatterie->PAN_comandi->height(), FormBatterie->PAN_comandi->parentWidget()->height() - 4);
    QSet<QAction *> azioni;
    int abilitati = 0;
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
    for (int i = 0; i < 200 && raggiunti.size() < abilitati; ++i) {
        QWidget *w = FormMain->focusWidget();
        ASSERT_TRUE(w);
        if (auto *b = qobject_cast<QToolButton *>(w); b && bottoni.contains(b)) raggiunti.insert(b);
        QTest::keyClick(w, Qt::Key_Tab);
    }
    EXPECT_GE(abilitati, 7);
    EXPECT_EQ(raggiunti.size(), abilitati);

    // Space on a focused button runs its command.
    FormBatterie->TRV_nomi->setCurrentItem(FormBatterie->TRV_nomi->topLevelItem(0));
    QToolButton *crea = bottoni.first();
    ASSERT_EQ(crea->defaultAction(), FormBatterie->ACT_autoBatt);
    test::messages().clear();
    test::messages().answers = {mrNo};
    crea->setFocus();
    QTest::keyClick(crea, Qt::Key_Space);
    EXPECT_EQ(test::messages().texts().value(0), QStringLiteral("[A]\nConfermi la creazione di nuove batterie: 1 ?"));

    // Shift+F10 opens each tree's menu; the entry "Conferma Assenti" follows the filter, the
    // tool bar's command does not.
    FormBatterie->TRV_nomi->setFocus();
    QTest::keyClick(FormBatterie->TRV_nomi, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(test::waitFor([] { return FormBatterie->POP_nomi->isVisible(); }));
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
    QTimer::singleShot(0, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            aperta = QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    });
    FormBatterie->ACT_categorie->trigger();
    EXPECT_EQ(aperta, QStringLiteral("corvane::manager::TFormCategorie"));
}

#include "manager/core/DataB.h"
#include "manager/heats/DMAutoBatt.h"
#include "manager/heats/FormBatterie.h"
#include "manager/heats/FormDatiBatt.h"
#include "manager/heats/FormGen.h"
#include "manager/heats/FormTipoFinale.h"

#include "tests/manager/core/FrameFixture.h"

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

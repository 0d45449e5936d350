// The whole management start-up: every built part reachable from the main window.
#include "apps/manager/ProgrammaManager.h"
#include "manager/core/db/DataB.h"
#include "manager/heats/FormBatterie.h"
#include "manager/printing/FormStampe.h"
#include "manager/rankings/forms/Agganci.h"
#include "manager/rankings/forms/FormClassifica.h"
#include "tests/manager/core/FrameFixture.h"

#include <QAction>

using namespace corvane;
using namespace corvane::manager;

namespace {
// Fills the start-up modules through the program's own registration, so the tests see its real
// pages and receivers.
class ProgrammaAvvio : public test::FrameFixture {
protected:
    void Registra(ModuliAvvio &m) override { RegistraProgramma(m); }
};
}  // namespace

TEST_F(ProgrammaAvvio, BuiltPartsAreRegisteredPagesAndReceivers) {
    ASSERT_TRUE(Avvia());
    for (const int n : {PAG_nomi, PAG_batterie, PAG_stampe, PAG_classifica, PAG_classFin, PAG_ricFreq, PAG_sinottico, PAG_grafico,
                        PAG_importaNomi, PAG_tempi}) {
        const TPagina *p = PaginaRegistrata(n);
        // The page number in the message tells which page has no registration or no form.
        ASSERT_TRUE(p && p->form) << "page " << n;
    }
    // Without this check the receiver comparison below would also hold for two nulls.
    ASSERT_TRUE(FormStampe);
    EXPECT_EQ(PaginaRegistrata(PAG_stampe)->form, FormStampe);
    EXPECT_EQ(Ricevitore(Destinatario::Stampe), FormStampe);
    EXPECT_EQ(Ricevitore(Destinatario::ClassificaRT), FormClassifica);
    EXPECT_TRUE(ServiziFrame().CaricaStampanti);
    EXPECT_TRUE(ServiziFrame().Connetti);
    const TAgganciClassifica &a = AgganciClassifica();
    // All seven hooks share one expectation, so a failure says that some hook is empty, not which
    // one.
    EXPECT_TRUE(a.InviaClassifica && a.CreaSuperpole && a.AutoFinali && a.SceltaBatt && a.CopiaBatterie &&
                a.BatterieDaClassifica && a.Correggi);
    // the editor's print requests reach the printing window
    ASSERT_TRUE(FormBatterie && FormBatterie->stampe);
    // The hook is a callable: it must be set, and calling it must give the one printing window.
    EXPECT_EQ(FormBatterie->stampe(), FormStampe);
}

TEST_F(ProgrammaAvvio, PrintingPageShowsItsCustomisingCommands) {
    ASSERT_TRUE(Avvia());
    const QList<QAction *> azioni = FormStampe->AzioniPersonalizza();
    // An empty list stops the test, as the section would have no commands to show.
    ASSERT_FALSE(azioni.isEmpty());
    ASSERT_TRUE(FormMain->MostraPagina(PAG_stampe));
    EXPECT_TRUE(test::waitFor([] { return FormStampe->isVisible(); }));
    EXPECT_TRUE(FormMain->SEC_personalizza->isVisible());
    ASSERT_TRUE(FormMain->MostraPagina(PAG_nomi));
    // Going to the names page must hide the section again.
    EXPECT_FALSE(FormMain->SEC_personalizza->isVisible());
}

/*
 * Runs two dialogs of the heats manager without a user, setting and reading their widgets
 * directly. A replaceable static hook stands in for the user in the semifinal choice, while the
 * finals dialog takes its settings and ranking from the fixture database, its confirmation from a
 * queued answer, and reports back through a window message that the test records. Settings and
 * dialog fields are filled before show(), because the checks right after it expect them loaded.
 */
#include "manager/heats/FormAutoFinali.h"
#include "manager/heats/FormTipoFinale.h"

#include "tests/manager/heats/HeatsFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace corvane;
using namespace corvane::manager;

namespace {
class FormFinaliTest : public test::HeatsFixture {};
}  // namespace

TEST_F(FormFinaliTest, SemifinalChoiceKeepsItsOptions) {
    TFormTipoFinale dlg;
    EXPECT_TRUE(dlg.RAB_2meglio->isChecked());
    EXPECT_TRUE(dlg.RAB_migliore->isChecked());
    dlg.show();
    // Rain forces RAB_3meglio and locks the options group. click() has no effect on a disabled
    // button, so RAB_somma must stay enabled for the next step to clear rain again.
    dlg.CHB_rain->click();
    EXPECT_TRUE(dlg.RAB_3meglio->isChecked());
    EXPECT_FALSE(dlg.GBX_opzioni->isEnabled());
    dlg.RAB_somma->click();
    EXPECT_FALSE(dlg.CHB_rain->isChecked());
    dlg.CHB_rain->click();
    dlg.CHB_rain->click();
    EXPECT_TRUE(dlg.GBX_opzioni->isEnabled());

    // The hook's return value becomes the result of Scegli: true here, false in the second run.
    // Being static, it outlives this dialog and is reset to nullptr at the end.
    TFormTipoFinale::esecutore = [](TFormTipoFinale &d) {
        EXPECT_FALSE(d.GBX_semifin->isEnabled());
        EXPECT_TRUE(d.RAB_migliore->isChecked());
        EXPECT_EQ(d.EDI_driver->value(), 9);
        // Unlike click(), setChecked() also works on a disabled button. This selection comes back
        // as opzione 2.
        d.RAB_4meglio->setChecked(true);
        return true;
    };
    SceltaFinale s;
    s.piloti = 9;
    ASSERT_TRUE(dlg.Scegli(s, false));
    EXPECT_EQ(s.opzione, 2);
    EXPECT_FALSE(s.somma);
    EXPECT_EQ(s.piloti, 9);
    TFormTipoFinale::esecutore = [](TFormTipoFinale &d) {
        EXPECT_TRUE(d.GBX_semifin->isEnabled());
        EXPECT_TRUE(d.RAB_4meglio->isChecked());  // kept from the last use
        return false;
    };
    EXPECT_FALSE(dlg.Scegli(s, true));
    TFormTipoFinale::esecutore = nullptr;
}

TEST_F(FormFinaliTest, AutomaticFinalsDialog) {
    const int a = Categoria("A");
    Gara(3, 1, a, "Superpole", -1);
    dataB->ScriviImpo("tipoFinali", "1");
    dataB->ScriviImpo("nPilotiDirettiFin", "2");
    dataB->ScriviImpo("nPilotiPassano", "4");
    dataB->ScriviImpo("nPilotiGara", "12");
    TFormAutoFinali dlg(*dataB, *dmBatt);
    std::vector<WinMessage> ricevuti;
    FunctionReceiver principale([&](const WinMessage &m) {
        ricevuti.push_back(m);
        return 0;
    });
    dlg.principale = &principale;
    dlg.categoria = a;
    dlg.tipo = 1;
    dlg.prove = 3;
    dlg.valide = 2;
    dlg.show();
    EXPECT_EQ(dlg.LAB_categoria->text(), QStringLiteral("A"));
    EXPECT_EQ(dlg.CBX_tipo->currentIndex(), 1);
    // Disabled for this type, yet the field still loads its stored value, 4.
    EXPECT_FALSE(dlg.EDI_nPilotiTurno->isEnabled());
    EXPECT_EQ(dlg.EDI_nPilotiFinale->value(), 2);
    EXPECT_EQ(dlg.EDI_nPilotiTurno->value(), 4);
    EXPECT_EQ(dlg.EDI_pilotiGara->value(), 12);
    ASSERT_EQ(dlg.DBL_superpole->count(), 1);
    dlg.DBL_superpole->setCurrentIndex(0);
    QKeyEvent canc(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent() delivers the key before returning, so the cleared selection can be checked at
    // once.
    QApplication::sendEvent(dlg.DBL_superpole, &canc);
    EXPECT_EQ(dlg.DBL_superpole->currentIndex(), -1);

    // Finals A-B-C of the stored ranking, then the closing message.
    for (int i = 0; i < 15; ++i) {
        const int id = Pilota({QStringLiteral("R%1").arg(i), a});
        // Prove 3, valide 2 and tipo 1 repeat the dialog's fields; positions run from 1 to 15.
        S().Execute("INSERT INTO classif (categ, finale, prove, valide, giricons, tipo, nomeid, posiz) VALUES (:c, 0, 3, 2, 0, 1, :n, :p)",
                    {{"c", a}, {"n", id}, {"p", i + 1}});
    }
    test::messages().answers = {mrYes};
    dlg.BBT_calcolaClick();
    EXPECT_EQ(test::messages().texts().value(0), QStringLiteral("Confermi la creazione delle finali?"));
    EXPECT_EQ(test::messages().texts().value(1), QStringLiteral("Operazione completata!\n2 nuove finali create!"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM batt WHERE finale = 1 AND nFinale = 1"), 2);
    EXPECT_FALSE(dlg.isVisible());
    // Lets queued events run, so that a posted message has arrived before the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(ricevuti.size(), 1u);
    EXPECT_EQ(ricevuti[0].lParam, 2);
    // Hiding stored the values.
    EXPECT_EQ(dataB->LeggiImpo("tipoFinali", "0"), QStringLiteral("1"));
}

/*
 * Checks that texts follow the active language on objects that already exist, and that a choice
 * dialog keeps its confirmed results apart from the state of its controls. The language is shared
 * by all these tests, so each one sets Italian through a guard before building its form.
 */
#include "manager/core/FormGen.h"
#include "manager/heats/FormSceltaBatt.h"

#include "tests/support/testenv.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::manager;

namespace {

// Sets Italian on exit too, even when an ASSERT leaves the test early, so a switch to English
// cannot leak into the next test.
struct Italiano {
    Italiano() { Lang().SetActive(kItaliano); }
    ~Italiano() { Lang().SetActive(kItaliano); }
};

}  // namespace

TEST(FormGen, NamesFinalLevelsInTheActiveLanguage) {
    Italiano it;
    TFormGen gen;
    ASSERT_EQ(gen.LST_finali.size(), 16);
    // Levels -1 to 14 account for the 16 names; -2 and 15 lie just outside and must give an empty
    // string.
    const struct {
        int livello;
        const char *nome;
    } casi[] = {{-1, "Superpole"}, {0, "Gara Singola"}, {1, "Finale"}, {2, "Semifinale"},
                {3, "1/4 di finale"}, {14, "1/8192"}, {15, ""}, {-2, ""}};
    for (const auto &c : casi) EXPECT_EQ(gen.NomeFinale(c.livello), QString::fromUtf8(c.nome)) << c.livello;
    EXPECT_EQ(FormGen, &gen);

    Lang().SetActive(kEnglish);
    EXPECT_EQ(gen.NomeFinale(0), QStringLiteral("Single Race"));
    EXPECT_EQ(gen.NomeFinale(2), QStringLiteral("Semifinals"));
    EXPECT_EQ(gen.NomeFinale(14), QStringLiteral("1/8192 finals"));
    Lang().SetActive(kItaliano);
    EXPECT_EQ(gen.NomeFinale(0), QStringLiteral("Gara Singola"));
}

TEST(FormGen, PerTypeDurationsTranslateOnlyTheName) {
    Italiano it;
    TFormGen gen;
    ASSERT_EQ(gen.LST_tempiDiff.size(), 24);
    EXPECT_EQ(gen.LST_tempiDiff[0], QStringLiteral("Batterie;0;0;"));
    EXPECT_EQ(gen.LST_tempiDiff[8], QStringLiteral("Finale G-Z;1;1;G"));
    EXPECT_EQ(gen.LST_tempiDiff[21], QStringLiteral("1/8192;1;14;"));
    EXPECT_EQ(gen.LST_tempiDiff[23], QStringLiteral("Superpole;1;-1;"));
    // A copy by value, so it stays Italian when the form's list is translated.
    const QStringList italiano = gen.LST_tempiDiff;
    Lang().SetActive(kEnglish);
    EXPECT_EQ(gen.LST_tempiDiff[1], QStringLiteral("Free Run;2;0;"));
    EXPECT_EQ(gen.LST_tempiDiff[10], QStringLiteral("1/4 di final;1;3;"));
    // section(';', 1) drops the name and keeps the rest: "Batterie;0;0;" gives "0;0;". Only the
    // name may differ between languages.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(gen.LST_tempiDiff[i].section(';', 1), italiano[i].section(';', 1)) << i;
}

TEST(FormSceltaBatt, KeepsTheLastConfirmedChoice) {
    Italiano it;
    TFormSceltaBatt dlg;
    EXPECT_EQ(dlg.EDI_efraOgni->minimum(), 2);
    EXPECT_EQ(dlg.EDI_efraOgni->maximum(), 5);
    // The spin box clamps to its range: 9 becomes 5, and 1 becomes 2.
    dlg.EDI_efraOgni->setValue(9);
    EXPECT_EQ(dlg.EDI_efraOgni->value(), 5);
    dlg.EDI_efraOgni->setValue(1);
    EXPECT_EQ(dlg.EDI_efraOgni->value(), 2);

    // Confirmed untouched.
    dlg.show();
    dlg.BBT_ok->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The 2 is what clamping left in the spin box above.
    EXPECT_EQ(dlg.scelta, 0);
    EXPECT_EQ(dlg.efraOgni, 2);

    dlg.show();
    dlg.RadioButton1->setChecked(true);
    dlg.EDI_efraOgni->setValue(5);
    dlg.BBT_ok->click();
    EXPECT_EQ(dlg.scelta, 2);
    EXPECT_EQ(dlg.efraOgni, 5);

    // Cancel keeps the results; the controls still show what was set.
    dlg.show();
    dlg.RAB_libereUguali->setChecked(true);
    dlg.EDI_efraOgni->setValue(3);
    // Cancelling leaves scelta and efraOgni at 2 and 5, but does not roll the controls back.
    // Confirming after the next show() therefore stores 4 and 3, the values set before the cancel.
    dlg.BBT_esci->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.scelta, 2);
    EXPECT_EQ(dlg.efraOgni, 5);
    dlg.show();
    EXPECT_TRUE(dlg.RAB_libereUguali->isChecked());
    dlg.BBT_ok->click();
    EXPECT_EQ(dlg.scelta, 4);
    EXPECT_EQ(dlg.efraOgni, 3);

    // The dialog is not rebuilt, so its label and title must be translated in place.
    Lang().SetActive(kEnglish);
    EXPECT_EQ(dlg.RadioButton1->text(), QStringLiteral("Automatic EFRA partition every"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Final composition"));
}

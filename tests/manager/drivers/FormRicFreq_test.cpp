// Search by frequency on the offscreen platform.
#include "manager/drivers/FormRicFreq.h"
#include "tests/manager/drivers/DriversFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Drives the search by frequency in TFormRicFreq over six drivers chosen to sit on, inside and
// outside the limits of a search for 40.675. SetUp stores them, connects the form to the database
// session and shows it. The tests then enter a frequency, start the search by button or by Enter,
// and compare the names found in the grid.
class FormRicFreqTest : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        const int c = Categoria("Touring");
        // Writes the first frequency to both freq and freq1, so the two columns agree for each
        // driver.
        auto p = [&](const char *n, double f, bool pres, double f2 = 0, double f3 = 0) {
            Pilota(n, "x", c, {{"freq", f}, {"freq1", f}, {"freq2", f2}, {"freq3", f3}, {"pres", pres}});
        };
        p("Esatto", 40.675, true);
        // With a tolerance of 0.01, a search for 40.675 runs from 40.665 to 40.685. Basso and Alto
        // lie exactly on the bounds and must be found; Fuori, at 40.686, must not.
        p("Basso", 40.665, true);
        p("Alto", 40.685, true);
        p("Fuori", 40.686, true);
        p("Assente", 40.675, false, 40.67);
        // Holds 40.675 only as third frequency, so a search for that value must miss this driver
        // even when absent drivers are included.
        p("Terza", 27.0, false, 0, 40.675);
        form = std::make_unique<manager::TFormRicFreq>();
        form->Collega(&S());
        form->show();
    }
    void TearDown() override {
        // The form was given a pointer to the session, so it goes before the base fixture.
        form.reset();
        DriversFixture::TearDown();
    }
    // Sorted, so the comparisons don't depend on the order in which the query returns its rows.
    QStringList Righe() {
        QStringList l;
        for (int r = 0; r < form->DBGrid1->rowCount(); ++r) l << form->DBGrid1->item(r, 0)->text();
        l.sort();
        return l;
    }
    std::unique_ptr<manager::TFormRicFreq> form;
};

TEST_F(FormRicFreqTest, PresentDriversWithinTheRangeBoundsIncluded) {
    // Only digits are typed; the box inserts the separator itself, turning 40675 into 40.675.
    Digita(form->Edit1, "40675");
    EXPECT_EQ(form->Edit1->text(), "40.675");
    EXPECT_DOUBLE_EQ(form->freqCercata, 40.675);
    form->BitBtn2Click();
    EXPECT_EQ(Righe(), (QStringList{"Alto", "Basso", "Esatto"}));
    for (int r = 0; r < form->DBGrid1->rowCount(); ++r) {
        // An exact match is drawn in bright red, the others within the range in dark red.
        const QColor col = form->DBGrid1->item(r, 2)->foreground().color();
        if (form->DBGrid1->item(r, 0)->text() == "Esatto")
            EXPECT_EQ(col, QColor(Qt::red));
        else
            EXPECT_EQ(col, QColor(0x80, 0, 0));
        if (form->DBGrid1->item(r, 0)->text() == "Basso") EXPECT_EQ(form->DBGrid1->item(r, 2)->text(), "40.665");
    }
    // The text is left selected after a search, so that the next frequency typed replaces it.
    EXPECT_EQ(form->Edit1->selectedText(), "40.675");
    EXPECT_EQ(form->Edit1->toolTip(), "Intervallo di ricerca +/-0.01 MHz");
}

TEST_F(FormRicFreqTest, EnterPressesSearch) {
    // Enter in the frequency box
    QTest::keyClicks(form->Edit1, "40675");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(Righe(), (QStringList{"Alto", "Basso", "Esatto"}));
    EXPECT_EQ(form->Edit1->selectedText(), "40.675");
    // the keypad's Enter on the choice clicked with the mouse
    QTest::mouseClick(form->RAB_tutte, Qt::LeftButton, {}, QPoint(8, form->RAB_tutte->height() / 2));
    ASSERT_TRUE(form->RAB_tutte->isChecked());
    QTest::keyClick(form->RAB_tutte, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Righe(), (QStringList{"Alto", "Assente", "Basso", "Esatto"}));
    // the next frequency replaces the selected text
    QTest::keyClicks(form->Edit1, "27000");
    QTest::keyClick(form->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Righe(), QStringList{"Terza"});  // absent, 27 as first frequency
    EXPECT_EQ(form->Edit1->text(), "27.000");
}

TEST_F(FormRicFreqTest, AllSearchAlsoTakesSecondFrequenciesButNotThird) {
    form->RAB_tutte->setChecked(true);
    form->Edit1->setText("40.675");
    form->BitBtn2Click();
    EXPECT_EQ(Righe(), (QStringList{"Alto", "Assente", "Basso", "Esatto"}));
}

TEST_F(FormRicFreqTest, CommaSeparatorAndNoNumber) {
    form->separatore = ',';
    // Run again by hand because the form was already shown with the other separator; the hint then
    // uses the comma.
    form->FormShow();
    EXPECT_EQ(form->Edit1->toolTip(), "Intervallo di ricerca +/-0,01 MHz");
    Digita(form->Edit1, "40675");
    EXPECT_EQ(form->Edit1->text(), "40,675");
    form->BitBtn2Click();
    // The same three drivers as with a point, so the comma is read as the decimal separator.
    EXPECT_EQ(Righe().size(), 3);
    form->Edit1->setText("abc");
    // Text that isn't a number must empty the three rows of the previous search and leave the
    // query closed.
    form->BitBtn2Click();
    EXPECT_EQ(form->DBGrid1->rowCount(), 0);
    EXPECT_FALSE(form->Query1.Active());
}

}  // namespace

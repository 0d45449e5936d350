// The lap times of a driver and the corrections of a run in the main window, filled from a
// meeting with long names, at the window's first size and at 1280x800 in both languages.
#include "manager/rankings/forms/ClassificheAvvio.h"
#include "manager/rankings/forms/FormCorr.h"
#include "manager/rankings/forms/FormTempi.h"
#include "tests/manager/core/PaginaFixture.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Each test body runs once per language: the parameter given by the suite at the end of the file
// goes to SetActive() in SetUp().
class PagineTempi : public PaginaFixture {
protected:
    // The page, its parts and the meeting are set up before Avvia(), and the language is set last,
    // once the window has started. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        PaginaFixture::SetUp();
        Pagina("TFormNomi", PAG_nomi, true);
        Parti({RegistraClassifiche});
        Riunione();
        ASSERT_TRUE(Avvia());
        ASSERT_TRUE(Lang().SetActive(GetParam()));
    }
};

TEST_P(PagineTempi, RunTitlesOfALoadedDriverAreWhole) {
    ASSERT_TRUE(FormTempi);
    for (const QSize &dim : Dimensioni()) {
        const QString dove = QStringLiteral("%1x%2 %3").arg(dim.width()).arg(dim.height()).arg(Lingua());
        Dimensione(dim);
        TDatiMainBatt g;
        g.idPilota = 2;
        ASSERT_TRUE(FormMain->MostraPaginaPer(PAG_tempi, g, true));
        // Visible alone is not enough: the measures below need the run's column, so the wait also
        // asks for two columns.
        ASSERT_TRUE(waitFor([] { return FormTempi->isVisible() && FormTempi->STG_tempi->columnCount() == 2; }));
        ColonneFisse(dove);
        QTableWidget *t = FormTempi->STG_tempi;
        ASSERT_TRUE(t->horizontalHeaderItem(1));
        // The header has two lines, the description and the run number. Only the description is
        // measured below.
        EXPECT_EQ(t->horizontalHeaderItem(1)->text(), QStringLiteral("Touring 1:10 Elettrico\nrun: 1"));
        // The description's line, with the section's margins, within the column, and the
        // column within the view.
        QHeaderView *h = t->horizontalHeader();
        // The margin is asked of the header's own style and counted twice, left and right, so the
        // width check holds for whatever style the tests run with.
        const int margine = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        EXPECT_GE(t->columnWidth(1), h->fontMetrics().horizontalAdvance(QStringLiteral("Touring 1:10 Elettrico")) + 2 * margine)
            << dove.toStdString();
        // The position counts from the left edge of the viewport, so position plus width is the
        // column's right edge. Beyond the viewport's width the user would have to scroll.
        EXPECT_LE(t->columnViewportPosition(1) + t->columnWidth(1), t->viewport()->width()) << dove.toStdString();
        const QStringList tagliati = Tagliati(FormTempi, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        if (dim.width() == 1024) Foto(QStringLiteral("FormTempi"));
    }
}

TEST_P(PagineTempi, CorrectionColumnsOfARunShowWhole) {
    ASSERT_TRUE(FormCorr);
    for (const QSize &dim : Dimensioni()) {
        const QString dove = QStringLiteral("%1x%2 %3").arg(dim.width()).arg(dim.height()).arg(Lingua());
        Dimensione(dim);
        TDatiMainBatt corsa;
        corsa.num = 1;
        corsa.prova = 1;
        ASSERT_TRUE(FormMain->MostraCorrezioni(corsa));
        // Three rows mean the corrections have been filled in; an empty grid would make the column
        // checks prove little.
        ASSERT_TRUE(waitFor([] { return FormCorr->isVisible() && FormCorr->STG_dati->rowCount() == 3; }));
        ColonneFisse(dove);
        QTableWidget *t = FormCorr->STG_dati;
        // The right edge of each of columns 0 to 6 is checked, and the column number is in the
        // message to tell which one runs out of the view.
        for (int c = 0; c <= 6; ++c)
            EXPECT_LE(t->columnViewportPosition(c) + t->columnWidth(c), t->viewport()->width())
                << dove.toStdString() << " column " << c;
        const QStringList tagliati = Tagliati(FormCorr, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        if (dim.width() == 1024) Foto(QStringLiteral("FormCorr"));
        // Goes back to the names page so that the next size opens the corrections from another
        // page again.
        FormMain->MostraPagina(PAG_nomi);
    }
}

// The lap times' commands in the "Comandi" column: raised buttons with the actions' captions and
// enabling, reached with Tab, run by their accelerators.
TEST_P(PagineTempi, CommandsAreButtonsReachedWithTabAndTheirAccelerators) {
    ASSERT_TRUE(FormTempi);
    Dimensione(QSize(1024, 657));
    TDatiMainBatt g;
    g.idPilota = 2;
    ASSERT_TRUE(FormMain->MostraPaginaPer(PAG_tempi, g, true));
    ASSERT_TRUE(waitFor([] { return FormTempi->isVisible() && FormMain->SEC_tempi->isVisible(); }));
    Layout();
    // Finds a command's button through its default action, so the test doesn't depend on button
    // names or order. It gives nullptr when no button carries the action.
    auto bottone = [](QAction *a) -> QToolButton * {
        for (auto *b : FormMain->SEC_tempi->Corpo()->findChildren<QToolButton *>())
            if (b->defaultAction() == a) return b;
        return nullptr;
    };
    for (QAction *a : {FormTempi->ACT_trova, FormTempi->ACT_next, FormTempi->ACT_abilita}) {
        QToolButton *b = bottone(a);
        ASSERT_TRUE(b) << a->objectName().toStdString();
        EXPECT_FALSE(b->autoRaise()) << a->objectName().toStdString();
        EXPECT_EQ(b->text(), a->text());
        EXPECT_EQ(b->isEnabled(), a->isEnabled()) << a->objectName().toStdString();
    }
    // Dereferenced without a check because the loop above has already asserted that each of the
    // three actions has a button.
    EXPECT_FALSE(bottone(FormTempi->ACT_next)->isEnabled());
    // ACT_next is not looked for among the widgets reached: it is disabled here, and Qt gives no
    // focus to a disabled widget.
    const QSet<QWidget *> tab = RaggiuntiConTab(FormTempi->STG_tempi, 300);
    EXPECT_TRUE(tab.contains(bottone(FormTempi->ACT_trova)));
    EXPECT_TRUE(tab.contains(bottone(FormTempi->ACT_abilita)));

    int richieste = 0;
    // Counts the input requests and answers false, which leaves the text untouched.
    SetInputHandler([&](const InputRequest &, QString &) {
        ++richieste;
        return false;
    });
    // The accelerators are tried with the focus on the grid, not on one of the buttons.
    FormTempi->STG_tempi->setFocus();
    Acceleratore(FormTempi->ACT_trova->text());
    EXPECT_TRUE(waitFor([&] { return richieste == 1; }));
    // Must be enabled first, or the wait for it to become disabled would pass without the
    // accelerator having done anything.
    ASSERT_TRUE(FormTempi->ACT_abilita->isEnabled());
    Acceleratore(FormTempi->ACT_abilita->text());
    EXPECT_TRUE(waitFor([] { return !FormTempi->ACT_abilita->isEnabled(); }));
    EXPECT_FALSE(bottone(FormTempi->ACT_abilita)->isEnabled());
    // Still 1: the second accelerator asked for no input.
    EXPECT_EQ(richieste, 1);
}

INSTANTIATE_TEST_SUITE_P(Lingue, PagineTempi, ::testing::Values(kItaliano, kEnglish), NomeLingua);

}  // namespace

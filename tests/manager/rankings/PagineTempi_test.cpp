// The lap times of a driver and the corrections of a run in the main window, filled from a
// meeting with long names, at the window's first size and at 1280x800 in both languages.
#include "manager/rankings/forms/ClassificheAvvio.h"
#include "manager/rankings/forms/FormCorr.h"
#include "manager/rankings/forms/FormTempi.h"
#include "tests/manager/core/PaginaFixture.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class PagineTempi : public PaginaFixture {
protected:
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
        ASSERT_TRUE(waitFor([] { return FormTempi->isVisible() && FormTempi->STG_tempi->columnCount() == 2; }));
        ColonneFisse(dove);
        QTableWidget *t = FormTempi->STG_tempi;
        ASSERT_TRUE(t->horizontalHeaderItem(1));
        EXPECT_EQ(t->horizontalHeaderItem(1)->text(), QStringLiteral("Touring 1:10 Elettrico\nrun: 1"));
        // The description's line, with the section's margins, within the column, and the
        // column within the view.
        QHeaderView *h = t->horizontalHeader();
        const int margine = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        EXPECT_GE(t->columnWidth(1), h->fontMetrics().horizontalAdvance(QStringLiteral("Touring 1:10 Elettrico")) + 2 * margine)
            << dove.toStdString();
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
        ASSERT_TRUE(waitFor([] { return FormCorr->isVisible() && FormCorr->STG_dati->rowCount() == 3; }));
        ColonneFisse(dove);
        QTableWidget *t = FormCorr->STG_dati;
        for (int c = 0; c <= 6; ++c)
            EXPECT_LE(t->columnViewportPosition(c) + t->columnWidth(c), t->viewport()->width())
                << dove.toStdString() << " column " << c;
        const QStringList tagliati = Tagliati(FormCorr, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        if (dim.width() == 1024) Foto(QStringLiteral("FormCorr"));
        FormMain->MostraPagina(PAG_nomi);
    }
}

INSTANTIATE_TEST_SUITE_P(Lingue, PagineTempi, ::testing::Values(kItaliano, kEnglish), NomeLingua);

}  // namespace

// The drivers list in the main window, filled from a meeting with long names, at the window's
// first size and at 1280x800 in both languages: the columns a race office reads show first and
// whole.
#include "manager/drivers/DriversAvvio.h"
#include "manager/drivers/FormNomi.h"
#include "tests/manager/core/PaginaFixture.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class PaginaNomi : public PaginaFixture {};

TEST_P(PaginaNomi, NumberNamesAndCategoryShowFirstAndWhole) {
    Parti({RegistraDrivers});
    Riunione();
    ASSERT_TRUE(Avvia());
    ASSERT_TRUE(Lang().SetActive(GetParam()));
    ASSERT_TRUE(FormNomi);
    for (const QSize &dim : Dimensioni()) {
        const QString dove = QStringLiteral("%1x%2 %3").arg(dim.width()).arg(dim.height()).arg(Lingua());
        Dimensione(dim);
        ASSERT_TRUE(FormMain->MostraPagina(PAG_nomi));
        ASSERT_TRUE(waitFor([] { return FormNomi->isVisible() && FormNomi->Grid->model()->rowCount() == 8; }));
        ColonneFisse(dove);
        QTableView *g = FormNomi->Grid;
        QHeaderView *h = g->horizontalHeader();
        // After the narrow id, in view as the list opens.
        int visuale = 1;
        EXPECT_EQ(h->visualIndex(0), 0);
        EXPECT_EQ(g->horizontalScrollBar()->value(), 0) << dove.toStdString();
        for (const char *campo : {"numGara", "cognome", "nome", "descriz"}) {
            const int c = static_cast<int>(ModelloNomi::Campi().indexOf(QLatin1String(campo)));
            EXPECT_EQ(h->visualIndex(c), visuale++) << campo;
            // Whole: within the view, as wide as its title and its longest text.
            EXPECT_GE(g->columnViewportPosition(c), 0) << dove.toStdString() << " " << campo;
            EXPECT_LE(g->columnViewportPosition(c) + g->columnWidth(c), g->viewport()->width()) << dove.toStdString() << " " << campo;
            EXPECT_GE(g->columnWidth(c), std::max(h->sectionSizeHint(c), static_cast<QAbstractItemView *>(g)->sizeHintForColumn(c))) << dove.toStdString() << " " << campo;
        }
        const QStringList tagliati = Tagliati(FormNomi, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        if (dim.width() == 1024) Foto(QStringLiteral("FormNomi"));
    }
}

INSTANTIATE_TEST_SUITE_P(Lingue, PaginaNomi, ::testing::Values(kItaliano, kEnglish), NomeLingua);

}  // namespace

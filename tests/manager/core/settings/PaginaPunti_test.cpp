// The settings page's scores tab in the main window at the window's first size and at 1280x800,
// in both languages: the points grid shows its three columns whole beside the list of sets.
#include "manager/core/settings/FormImposta.h"
#include "tests/manager/core/PaginaFixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class PaginaPunti : public PaginaFixture {};

TEST_P(PaginaPunti, PointsGridIsWholeBesideTheSets) {
    Pagina("TFormNomi", PAG_nomi, true);
    Riunione();
    ASSERT_TRUE(Avvia());
    ASSERT_TRUE(Lang().SetActive(GetParam()));
    ASSERT_TRUE(FormImposta);
    for (const QSize &dim : Dimensioni()) {
        const QString dove = QStringLiteral("%1x%2 %3").arg(dim.width()).arg(dim.height()).arg(Lingua());
        Dimensione(dim);
        ASSERT_TRUE(FormMain->MostraPagina(PAG_imposta));
        ASSERT_TRUE(waitFor([] { return FormImposta->isVisible(); }));
        ColonneFisse(dove + QStringLiteral(" settings"));
        // The first tab: its title and subtitle boxes whole, "g" and all.
        QStringList tagliati = Tagliati(FormImposta, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        for (QLineEdit *e : {FormImposta->EDI_titolo, FormImposta->EDI_titolo2})
            EXPECT_GE(e->height(), e->sizeHint().height()) << dove.toStdString() << " " << e->objectName().toStdString();
        FormImposta->PGC_imposta->setCurrentWidget(FormImposta->PAG_punteggi);
        ColonneFisse(dove + QStringLiteral(" scores"));
        QTableWidget *p = FormImposta->STG_punti;
        for (int c = 0; c < p->columnCount(); ++c) {
            EXPECT_LE(p->columnViewportPosition(c) + p->columnWidth(c), p->viewport()->width()) << dove.toStdString() << " " << c;
            EXPECT_GE(p->columnWidth(c), p->horizontalHeader()->sectionSizeHint(c)) << dove.toStdString() << " " << c;
        }
        // The sets' names have the rest, at least as much as the points.
        EXPECT_GE(FormImposta->STG_tipiPunti->width(), p->width()) << dove.toStdString();
        tagliati = Tagliati(FormImposta->PAG_punteggi, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        if (dim.width() == 1024) Foto(QStringLiteral("FormImposta-punteggi"));
        FormImposta->PGC_imposta->setCurrentIndex(0);
        if (dim.width() == 1024) Foto(QStringLiteral("FormImposta"));
    }
}

INSTANTIATE_TEST_SUITE_P(Lingue, PaginaPunti, ::testing::Values(kItaliano, kEnglish), NomeLingua);

}  // namespace

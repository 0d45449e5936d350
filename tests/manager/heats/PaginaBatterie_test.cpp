// The heats editor in the main window, filled from a meeting with long names, at the window's
// first size and at 1280x800 in both languages: whole category and driver nodes, and every
// command a button in view, in a command column as wide as on the other pages.
#include "manager/drivers/DriversAvvio.h"
#include "manager/heats/FormBatterie.h"
#include "manager/heats/HeatsAvvio.h"
#include "manager/rankings/forms/ClassificheAvvio.h"
#include "tests/manager/core/PaginaFixture.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class PaginaBatterie : public PaginaFixture {};

TEST_P(PaginaBatterie, TreesAreWholeAndEveryCommandIsAButtonInView) {
    Parti({RegistraDrivers, RegistraClassifiche, RegistraHeats});
    Riunione();
    ASSERT_TRUE(Avvia());
    ASSERT_TRUE(Lang().SetActive(GetParam()));
    ASSERT_TRUE(FormBatterie);
    for (const QSize &dim : Dimensioni()) {
        const QString dove = QStringLiteral("%1x%2 %3").arg(dim.width()).arg(dim.height()).arg(Lingua());
        Dimensione(dim);
        ASSERT_TRUE(FormMain->MostraPagina(PAG_nomi));
        ColonneFisse(dove + QStringLiteral(" drivers"));
        ASSERT_TRUE(FormMain->MostraPagina(PAG_batterie));
        ASSERT_TRUE(waitFor([] { return FormBatterie->TRV_batt->topLevelItemCount() == 3 && FormBatterie->TRV_nomi->topLevelItemCount() == 2; }));
        // The kinds and the categories open, as the office looks for a race.
        for (QTreeWidget *t : {FormBatterie->TRV_batt, FormBatterie->TRV_nomi})
            for (int i = 0; i < t->topLevelItemCount(); ++i) {
                t->topLevelItem(i)->setExpanded(true);
                for (int k = 0; k < t->topLevelItem(i)->childCount(); ++k) t->topLevelItem(i)->child(k)->setExpanded(true);
            }
        ColonneFisse(dove + QStringLiteral(" heats"));
        // The category nodes of the heats tree in view without scrolling sideways.
        QTreeWidget *batt = FormBatterie->TRV_batt;
        ASSERT_EQ(batt->horizontalScrollBar()->value(), 0);
        for (int i = 0; i < batt->topLevelItemCount(); ++i)
            for (int k = 0; k < batt->topLevelItem(i)->childCount(); ++k) {
                QTreeWidgetItem *c = batt->topLevelItem(i)->child(k);
                const int icona = c->icon(0).isNull() ? 0 : batt->iconSize().width() + 4;
                const int serve = batt->visualItemRect(c).left() + icona + QFontMetrics(c->font(0)).horizontalAdvance(c->text(0)) + 6;
                EXPECT_LE(serve, batt->viewport()->width()) << dove.toStdString() << " " << c->text(0).toStdString();
            }
        // Every node in view, the drivers under each race too, whole without scrolling sideways,
        // or elided with its whole text as tooltip.
        for (QTreeWidget *t : {FormBatterie->TRV_batt, FormBatterie->TRV_nomi}) {
            t->expandAll();
            Layout();
            EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0) << dove.toStdString() << " " << t->objectName().toStdString();
            int pilotiVisti = 0;
            for (QTreeWidgetItemIterator it(t); *it; ++it) {
                QTreeWidgetItem *c = *it;
                const QRect r = t->visualItemRect(c);
                if (!r.isValid() || r.top() >= t->viewport()->height()) continue;
                if (TFormBatterie::Livello(c) == 3 && c->text(0).contains(QStringLiteral("Castiglioni"))) ++pilotiVisti;
                const int icona = c->icon(0).isNull() ? 0 : t->iconSize().width() + 4;
                const int serve = r.left() + icona + QFontMetrics(c->font(0)).horizontalAdvance(c->text(0)) + 6;
                const bool intero = serve <= t->viewport()->width();
                const bool eliso = t->textElideMode() != Qt::ElideNone && c->toolTip(0) == c->text(0) && r.right() < t->viewport()->width();
                EXPECT_TRUE(intero || eliso) << dove.toStdString() << " " << t->objectName().toStdString() << " "
                                             << c->text(0).toStdString();
            }
            if (t == FormBatterie->TRV_batt) EXPECT_GT(pilotiVisti, 0) << dove.toStdString();
        }

        // Buttons like those of the other pages, all in view without scrolling.
        auto *scorri = FormBatterie->PAN_comandi->findChild<QScrollArea *>();
        ASSERT_TRUE(scorri);
        QList<QToolButton *> bottoni;
        for (QWidget *barra : {FormBatterie->TLB_nomi, FormBatterie->TLB_batt})
            bottoni << barra->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(bottoni.size(), 17);
        for (QToolButton *b : bottoni) {
            EXPECT_FALSE(b->autoRaise()) << b->text().toStdString();
            const QRect r(b->mapTo(scorri->viewport(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(scorri->viewport()->rect().contains(r)) << dove.toStdString() << " " << b->text().toStdString();
        }
        for (QWidget *w : {static_cast<QWidget *>(FormBatterie), static_cast<QWidget *>(FormMain->EPB_comandi)}) {
            const QStringList tagliati = Tagliati(w, dove);
            EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        }
        if (dim.width() == 1024) Foto(QStringLiteral("FormBatterie"));
    }
}

INSTANTIATE_TEST_SUITE_P(Lingue, PaginaBatterie, ::testing::Values(kItaliano, kEnglish), NomeLingua);

}  // namespace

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

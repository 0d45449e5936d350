// The timetable in the main window, filled from a meeting with long names, at the window's first
// size and at 1280x800 in both languages: each race reads whole, down to its run "r.N".
#include "tests/manager/core/PaginaFixture.h"

#include <QAction>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class PaginaOrari : public PaginaFixture {};

TEST_P(PaginaOrari, RaceTextsAreWholeWithTheirRun) {
    Pagina("TFormNomi", PAG_nomi, true);
    Riunione();
    ASSERT_TRUE(Avvia());
    ASSERT_TRUE(Lang().SetActive(GetParam()));
    QTreeWidget *t = FormMain->TRV_orari;
    FormMain->MNU_pianificato->setChecked(true);  // the races by their slots
    for (const QSize &dim : Dimensioni()) {
        const QString dove = QStringLiteral("%1x%2 %3").arg(dim.width()).arg(dim.height()).arg(Lingua());
        Dimensione(dim);
        FormMain->CaricaOrari(true);
        t->expandAll();
        Layout();
        int gare = 0, aCapo = 0;
        for (QTreeWidgetItemIterator it(t); *it; ++it) {
            const QString testo = (*it)->text(0);
            if (!testo.contains(QStringLiteral("r."))) continue;
            ++gare;
            EXPECT_EQ((*it)->toolTip(0), testo) << dove.toStdString();
            t->scrollToItem(*it);
            const QRect r = t->visualItemRect(*it);
            if (r.height() > t->fontMetrics().height() + 6) ++aCapo;
        }
        EXPECT_GE(gare, 4) << dove.toStdString();
        EXPECT_GT(aCapo, 0) << dove.toStdString() << ": no race needed a second line";
        t->scrollToTop();
        const QStringList tagliati = Tagliati(t, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        if (dim.width() == 1024) Foto(QStringLiteral("Orari"));
    }
}

INSTANTIATE_TEST_SUITE_P(Lingue, PaginaOrari, ::testing::Values(kItaliano, kEnglish), NomeLingua);

}  // namespace

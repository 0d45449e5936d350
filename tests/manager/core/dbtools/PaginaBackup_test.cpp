// The database tools page in the main window at its first size and at 1280x800: its command
// buttons fit the command column, which keeps its width.
#include "manager/core/dbtools/FormBackup.h"
#include "tests/manager/core/PaginaFixture.h"

#include <QToolButton>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class PaginaBackup : public PaginaFixture {};

TEST_P(PaginaBackup, ButtonsFitTheCommandColumnWhichKeepsItsWidth) {
    Pagina("TFormNomi", PAG_nomi, true);
    Riunione();
    ASSERT_TRUE(Avvia());
    ASSERT_TRUE(Lang().SetActive(GetParam()));
    ASSERT_TRUE(FormBackup);
    for (const QSize &dim : Dimensioni()) {
        const QString dove = QStringLiteral("%1x%2 %3").arg(dim.width()).arg(dim.height()).arg(Lingua());
        Dimensione(dim);
        ASSERT_TRUE(FormMain->MostraPagina(PAG_nomi));
        ColonneFisse(dove + QStringLiteral(" drivers"));
        ASSERT_TRUE(FormMain->MostraPagina(PAG_backup));
        ASSERT_TRUE(waitFor([] { return FormBackup->PAN_comandi->isVisible(); }));
        // Resizes that used to feed the panel's width back into the column.
        for (int i = 0; i < 3; ++i) {
            FormMain->resize(dim + QSize(0, 10 * (i % 2)));
            Layout();
        }
        Dimensione(dim);
        ColonneFisse(dove + QStringLiteral(" DB-Tools"));
        QWidget *pan = FormBackup->PAN_comandi;
        const QRect colonna = FormMain->EPB_comandi->rect();
        const QList<QToolButton *> bottoni = pan->findChildren<QToolButton *>();
        ASSERT_EQ(bottoni.size(), 6);
        for (QToolButton *b : bottoni) {
            // 4 pixels narrower than the panel, and inside the column.
            EXPECT_EQ(b->width(), pan->width() - 4) << dove.toStdString() << " " << b->text().toStdString();
            const QRect r(b->mapTo(FormMain->EPB_comandi, QPoint(0, 0)), b->size());
            EXPECT_TRUE(colonna.contains(r)) << dove.toStdString() << " " << b->text().toStdString();
        }
        const QStringList tagliati = Tagliati(FormMain->EPB_comandi, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        if (dim.width() == 1024) Foto(QStringLiteral("FormBackup"));
    }
}

INSTANTIATE_TEST_SUITE_P(Lingue, PaginaBackup, ::testing::Values(kItaliano, kEnglish), NomeLingua);

}  // namespace

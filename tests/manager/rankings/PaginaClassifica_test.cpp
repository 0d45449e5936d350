// The practice ranking in the main window, filled from a meeting with long names, at the window's
// first size and at 1280x800 in both languages: the runs tree shows its texts whole.
#include "manager/rankings/forms/ClassificheAvvio.h"
#include "manager/rankings/forms/FormClassifica.h"
#include "platform/DateTime.h"
#include "tests/manager/core/PaginaFixture.h"

#include <QComboBox>
#include <QTest>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class PaginaClassifica : public PaginaFixture {
protected:
    void SetUp() override {
        PaginaFixture::SetUp();
        Pagina("TFormNomi", PAG_nomi, true);
        Parti({RegistraClassifiche});
        Riunione();
        // two practice runs of the first category's practice, 23 drivers for three groups
        ASSERT_TRUE(Start());
        for (int i = 9; i <= 23; ++i)
            S().Execute("INSERT INTO nomi (cognome, nome, cat, pres) VALUES (:c, 'Anna', 1, 1)", {{"c", QStringLiteral("Pilota%1").arg(i)}});
        for (int i = 1; i <= 23; ++i) {
            if (i > 6) S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 2, :p, :i)", {{"p", i}, {"i", i}});
            for (int prova = 1; prova <= 2; ++prova)
                S().Execute("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, posiz, tTotale, giriCC, tTotaleCC, "
                            "corrTempo, corrGiri, data, typStart, durata, flClass) VALUES (1, :pr, 2, :s, :i, :g, :s, :t, :g, :t, "
                            "'', '', 46000.4, 0, :d, 1)",
                            {{"pr", prova}, {"s", i}, {"i", i}, {"g", 40 - i}, {"t", FromMs(300000)}, {"d", FromMs(300000)}});
        }
        dataB.reset();
        ASSERT_TRUE(Avvia());
        ASSERT_TRUE(Lang().SetActive(GetParam()));
    }
    // The practice ranking of the first category, as the operator picks it.
    TFormClassifica *Pratica() {
        if (FormClassifica) FormClassifica->finale = 2;
        FormMain->MostraPagina(PAG_vuoto);
        FormMain->MostraPagina(PAG_classifica);
        if (!FormClassifica || !waitFor([] { return FormClassifica->isVisible(); })) return nullptr;
        QComboBox *cat = FormClassifica->DBL_cat;
        const int i = cat->findData(1);
        if (i < 0) return nullptr;
        cat->setCurrentIndex(i);
        emit cat->activated(i);
        return FormClassifica;
    }
};

TEST_P(PaginaClassifica, RunsTreeShowsTheCategoryWhole) {
    for (const QSize &dim : Dimensioni()) {
        const QString dove = QStringLiteral("%1x%2 %3").arg(dim.width()).arg(dim.height()).arg(Lingua());
        Dimensione(dim);
        TFormClassifica *f = Pratica();
        ASSERT_TRUE(f) << dove.toStdString();
        ASSERT_TRUE(waitFor([f] { return f->TRV_batt->topLevelItemCount() == 1 && f->STG_class->rowCount() > 20; }))
            << dove.toStdString();
        QTreeWidgetItem *nodo = f->TRV_batt->topLevelItem(0);
        EXPECT_EQ(nodo->text(0), QString("________") + (GetParam() == kItaliano ? "Categoria:" : "Category:") + " Touring 1:10 Elettrico");
        Layout();
        // wider than the tree: on its lines, not cut
        EXPECT_GT(f->TRV_batt->visualItemRect(nodo).height(), f->TRV_batt->fontMetrics().height() + 6) << dove.toStdString();
        QStringList tagliati = Tagliati(f->TRV_batt, dove);
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        // group mode: a press on the ranking's heading
        QWidget *testa = f->STG_class->horizontalHeader()->viewport();
        QTest::mouseClick(testa, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(f->ModoGruppi()) << dove.toStdString();
        tagliati = Tagliati(f->TRV_batt, dove + QStringLiteral(" groups"));
        EXPECT_TRUE(tagliati.isEmpty()) << tagliati.join(QLatin1Char('\n')).toStdString();
        Foto(QStringLiteral("FormClassifica-practice"));
        f->PulisciGriglia();
    }
}

INSTANTIATE_TEST_SUITE_P(Lingue, PaginaClassifica, ::testing::Values(int(kItaliano), int(kEnglish)), NomeLingua);

}  // namespace

// The main window's status bar as the drivers pages write it, driven through the window: the
// drivers counts after a new meeting and after a language switch, and panel 3 of the import
// page when it is shown, after a file is loaded and after an import.
#include "manager/core/FormMain.h"
#include "manager/core/db/DataB.h"
#include "manager/core/settings/FormImposta.h"
#include "manager/drivers/DriversAvvio.h"
#include "manager/drivers/FormImportaNomi.h"
#include "manager/drivers/FormNomi.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/support/FogliDiProva.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

QString Fixture(const QString &nome) { return QStringLiteral(CORVANE_SOURCE_DIR "/tests/manager/drivers/fixtures/") + nome; }

class BarraStato : public FrameFixture {
protected:
    void TearDown() override {
        FrameFixture::TearDown();
        Lang().SetActive(kItaliano);
    }
    // Four drivers, three of them present.
    TFormMain *Apri() {
        Parti({RegistraDrivers});
        if (!Start()) return nullptr;
        S().Execute("INSERT INTO cat (descriz, ordProg, limite) VALUES ('Buggy', 1, 0)");
        const int buggy = static_cast<int>(S().LastInsertId());
        int n = 0;
        for (const char *c : {"Rossi", "Verdi", "Bianchi", "Neri"})
            S().Execute("INSERT INTO nomi (cognome, nome, cat, pres) VALUES (:c, 'x', :k, :p)",
                        {{"c", c}, {"k", buggy}, {"p", n++ < 3}});
        dataB.reset();
        TFormMain *f = Avvia();
        if (f) f->resize(1024, 657);
        return f;
    }
    int Conta(const QString &sql) { return DataB->DBDatabase1().Execute(sql).rows[0].value(0).toInt(); }
    // A left click on the button of `a` that is shown in the main window.
    static void Clicca(QAction *a) {
        QToolButton *b = nullptr;
        for (QToolButton *t : FormMain->findChildren<QToolButton *>())
            if (t->defaultAction() == a && t->isVisible()) b = t;
        ASSERT_TRUE(b) << a->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    static bool Testo3() { return !FormMain->StatusBar->InProgresso(); }
    // With CORVANE_SCREENSHOTS naming a folder: the main window as "<nome>.png" there.
    static void Foto(const QString &nome) {
        const QString cartella = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        if (cartella.isEmpty()) return;
        QDir().mkpath(cartella);
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
        FormMain->grab().save(cartella + QLatin1Char('/') + nome + QStringLiteral(".png"));
    }
};

TEST_F(BarraStato, DriversCountsFollowANewMeetingAndALanguageSwitch) {
    ASSERT_TRUE(Apri());
    ASSERT_TRUE(waitFor([] { return FormNomi && FormNomi->isVisible(); }));
    EXPECT_EQ(FormMain->Stato(0), "Presenti: 3");
    EXPECT_EQ(FormMain->Stato(1), "Totale: 4");
    // Configura > Nuova Gara > Yes
    Clicca(FormMain->ITM_configura);
    ASSERT_TRUE(waitFor([] { return FormImposta && FormImposta->isVisible(); }));
    messages().clear();
    messages().answers = {mrYes};
    QTest::mouseClick(FormImposta->LAB_nuovaGara, Qt::LeftButton, {}, FormImposta->LAB_nuovaGara->rect().center());
    ASSERT_EQ(Conta("SELECT COUNT(*) FROM nomi WHERE pres"), 0);
    EXPECT_TRUE(waitFor([] { return FormMain->Stato(0) == "Presenti: 0"; })) << FormMain->Stato(0).toStdString();
    EXPECT_EQ(FormMain->Stato(1), "Totale: 4");
    Foto("it-nuovaGara");
    // the language, chosen on the same page and confirmed
    FormImposta->CBX_lingua->setCurrentIndex(kEnglish - 1);
    emit FormImposta->CBX_lingua->activated(kEnglish - 1);
    Clicca(FormImposta->ACT_ok);
    ASSERT_EQ(Lang().Active(), kEnglish);
    EXPECT_TRUE(waitFor([] { return FormMain->Stato(1) == "Total: 4"; })) << FormMain->Stato(1).toStdString();
    EXPECT_EQ(FormMain->Stato(0), "Active:0");
    Foto("en-lingua");
    // a driver set present elsewhere shows once the list is read again
    DataB->DBDatabase1().Execute("UPDATE nomi SET pres = true WHERE cognome = 'Neri'");
    Clicca(FormMain->ITM_piloti);
    ASSERT_TRUE(waitFor([] { return FormNomi->isVisible(); }));
    EXPECT_EQ(FormMain->Stato(0), "Active:1");
}

TEST_F(BarraStato, ImportPageReturnsPanel3ToText) {
    ASSERT_TRUE(Apri());
    // a progress left by other work
    FormMain->ImpostaProgresso(0, 3);
    FormMain->ImpostaProgresso(2, 0);
    ASSERT_FALSE(Testo3());
    Clicca(FormMain->ITM_utility);
    Clicca(FormMain->ACT_importaNomi);
    ASSERT_TRUE(waitFor([] { return FormImportaNomi && FormImportaNomi->isVisible(); }));
    EXPECT_TRUE(Testo3());
    // "Apri File" on a workbook
    messages().clear();
    messages().fileAnswers = {Fixture("importa.xls")};
    Clicca(FormImportaNomi->ACT_apriFile);
    ASSERT_EQ(FormImportaNomi->Grid->rowCount(), 4);
    EXPECT_EQ(FormMain->Stato(2), "Righe: 3");
    EXPECT_TRUE(Testo3());
    Foto("it-importa");
    const QStringList tipi = {"Cognome", "Nome", "Categoria", "Freq1", "Transponder"};
    for (int c = 0; c < tipi.size(); ++c) FormImportaNomi->ImpostaTipo(c, tipi[c]);
    FormMain->ImpostaProgresso(1, 0);
    ASSERT_FALSE(Testo3());
    messages().answers = {mrYes};  // "Touring Expert" is cut to "Touring Ex"
    Clicca(FormImportaNomi->ACT_importa);
    ASSERT_EQ(messages().texts().size(), 2);
    EXPECT_EQ(messages().texts()[1], "Attenzione!\n1 senza categoria!\n3 nuovi concorrenti\n0 aggiornati già esistenti");
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM nomi WHERE pres"), 6);
    EXPECT_TRUE(Testo3());
    // leaving the page empties the rows count
    Clicca(FormMain->ITM_piloti);
    EXPECT_TRUE(waitFor([] { return FormNomi->isVisible(); }));
    EXPECT_EQ(FormMain->Stato(2), "");
    EXPECT_TRUE(waitFor([] { return FormMain->Stato(0) == "Presenti: 6"; })) << FormMain->Stato(0).toStdString();
    Foto("it-nomi");
    // the pages in English: the import page with a file and the frequency search
    Lang().SetActive(kEnglish);
    Clicca(FormMain->ITM_utility);
    Clicca(FormMain->ACT_importaNomi);
    messages().fileAnswers = {Fixture("intestazione.xlsx")};
    Clicca(FormImportaNomi->ACT_apriFile);
    EXPECT_EQ(FormMain->Stato(2), "Rows: 3");
    Foto("en-importa");
    Clicca(FormMain->ITM_utility);
    Clicca(FormMain->ACT_controlloFrequenze);
    Foto("en-ricFreq");
    Lang().SetActive(kItaliano);
    Foto("it-ricFreq");
}

}  // namespace

// A sheet chosen in "Scelta Foglio" is read as the first one is: with the hourglass, and panel
// 3 back to text once it is in the grid.
TEST_F(BarraStato, SheetChosenLaterReturnsPanel3ToText) {
    ASSERT_TRUE(Apri());
    LibroXls l;
    LibroXls::Foglio &primo = l.Nuovo(QStringLiteral("Primo"));
    primo.celle = l.Etichetta(0, 0, "Rossi") + l.Etichetta(1, 0, "Verdi");
    LibroXls::Foglio &secondo = l.Nuovo(QStringLiteral("Secondo"));
    for (int r = 0; r < 3; ++r) secondo.celle += l.Etichetta(r, 0, QStringLiteral("Neri%1").arg(r)) + l.Etichetta(r, 1, "Buggy");
    const QString file = dataHome + QStringLiteral("/due fogli.xls");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(l.File());
    f.close();
    Clicca(FormMain->ITM_utility);
    Clicca(FormMain->ACT_importaNomi);
    ASSERT_TRUE(waitFor([] { return FormImportaNomi && FormImportaNomi->isVisible(); }));
    messages().clear();
    messages().fileAnswers = {file};
    Clicca(FormImportaNomi->ACT_apriFile);
    ASSERT_EQ(FormImportaNomi->Grid->rowCount(), 3);
    ASSERT_TRUE(FormImportaNomi->CBX_foglio->isVisible());
    EXPECT_TRUE(Testo3());
    // the cursor as each row of the chosen sheet is read
    QList<bool> clessidra;
    const auto progresso = FormImportaNomi->progresso;
    FormImportaNomi->progresso = [&](int posizione, int massimo) {
        clessidra << (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        progresso(posizione, massimo);
    };
    FormImportaNomi->CBX_foglio->setFocus();
    QTest::keyClick(FormImportaNomi->CBX_foglio, Qt::Key_Down);
    FormImportaNomi->progresso = progresso;
    ASSERT_EQ(FormImportaNomi->Grid->rowCount(), 4);
    EXPECT_EQ(FormImportaNomi->Grid->item(1, 0)->text(), "Neri0");
    EXPECT_EQ(FormMain->Stato(2), "Righe: 3");
    EXPECT_TRUE(Testo3());
    ASSERT_EQ(clessidra.size(), 4);  // the start and each of the 3 rows
    EXPECT_EQ(clessidra, QList<bool>(4, true));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

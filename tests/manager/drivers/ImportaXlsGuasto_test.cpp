// Import of a damaged ".xls" file: refused as damaged, nothing imported.
#include "manager/drivers/FormImportaNomi.h"
#include "tests/manager/drivers/DriversFixture.h"
#include "tests/support/FogliDiProva.h"

#include <QDir>
#include <QFile>

#include <QTableWidget>

using namespace corvane;
using namespace corvane::test;
using manager::TFormImportaNomi;

// A workbook whose compound-document directory cannot be read (from an outside fuzzing run),
// and driver lists whose records do not hold what they say: a record in the middle of the sheet
// that runs past the end of the stream, a LABEL that claims more characters than it holds, a
// LABELSST past the shared texts, a LABELSST shorter than its kind. The damaged-file message,
// an empty grid and no driver.
TEST_F(DriversFixture, DamagedXlsIsRefusedAsDamaged) {
    Categoria("Touring");
    for (const char *nome : {"xls-broken-directory.xls", "xls-record-past-sheet.xls", "xls-label-claims-more.xls",
                             "xls-sst-index-past.xls", "xls-cell-record-short.xls"}) {
        TFormImportaNomi form;
        form.show();
        const QString file = QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/") + QLatin1String(nome);
        messages().clear();
        EXPECT_FALSE(form.CaricaFile(file)) << nome;
        ASSERT_EQ(messages().shown.size(), 1) << nome;
        EXPECT_EQ(messages().shown[0].text,
                  "Impossibile leggere il file:\n" + file + "\nIl file è danneggiato o non è un foglio di calcolo leggibile.")
            << nome;
        EXPECT_EQ(form.Grid->rowCount(), 1) << nome;
        messages().answers = {mrYes, mrYes};
        form.ACT_importaExecute();
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0) << nome;
    }
}

// A driver list that stores row 60's transponder as a FORMULA under the id 0x0406: imported
// with that driver whole.
TEST_F(DriversFixture, FormulaUnderTheIdOfExcel4IsImported) {
    const int touring = Categoria("Touring");
    TFormImportaNomi form;
    form.show();
    messages().clear();
    ASSERT_TRUE(form.CaricaFile(QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/xls-formula-id-0406.xls")));
    const QStringList tipi = {"Cognome", "Nome", "Categoria", "Transponder"};
    for (int c = 0; c < tipi.size(); ++c) form.ImpostaTipo(c, tipi[c]);
    messages().answers = {mrYes, mrYes};
    form.ACT_importaExecute();
    const db::Result r = S().Execute("SELECT nome, cat, transp FROM nomi WHERE cognome = 'Rossi060'");
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toString(), "Mario");
    EXPECT_EQ(r.rows[0][1].toInt(), touring);
    EXPECT_EQ(r.rows[0][2].toInt(), 1060);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi WHERE cognome LIKE 'Rossi%' AND transp = 0"), 0);
}

// An ".xlsx" saved with a password is refused as protected, as a protected ".xls" is.
TEST_F(DriversFixture, EncryptedXlsxIsRefusedAsProtected) {
    QDir().mkpath(dataHome);
    const QString file = dataHome + QStringLiteral("/protetto.xlsx");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(XlsxCifrato());
    f.close();
    TFormImportaNomi form;
    form.show();
    messages().clear();
    EXPECT_FALSE(form.CaricaFile(file));
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Impossibile leggere il file:\n" + file + "\nIl file è protetto da password.");
    EXPECT_EQ(form.Grid->rowCount(), 1);
}

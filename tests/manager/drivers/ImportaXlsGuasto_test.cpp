// Import of a damaged ".xls" file: refused as damaged, nothing imported.
#include "manager/drivers/FormImportaNomi.h"
#include "tests/manager/drivers/DriversFixture.h"

#include <QTableWidget>

using namespace corvane;
using namespace corvane::test;
using manager::TFormImportaNomi;

// A workbook whose compound-document directory cannot be read (from an outside fuzzing run),
// and a driver list of 300 drivers whose record in the middle of the sheet runs past the end
// of the stream: the damaged-file message, an empty grid and no driver.
TEST_F(DriversFixture, DamagedXlsIsRefusedAsDamaged) {
    Categoria("Touring");
    for (const char *nome : {"xls-broken-directory.xls", "xls-record-past-sheet.xls"}) {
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

// Import of a ".xls" file whose container cannot be read: refused as damaged, nothing imported.
#include "manager/drivers/FormImportaNomi.h"
#include "tests/manager/drivers/DriversFixture.h"

#include <QTableWidget>

using namespace corvane;
using namespace corvane::test;
using manager::TFormImportaNomi;

// A workbook whose compound-document directory cannot be read (from an outside fuzzing run):
// the damaged-file message, an empty grid and no driver.
TEST_F(DriversFixture, XlsWhoseContainerCannotBeReadIsRefusedAsDamaged) {
    Categoria("Touring");
    TFormImportaNomi form;
    form.show();
    const QString file = QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/xls-broken-directory.xls");
    messages().clear();
    EXPECT_FALSE(form.CaricaFile(file));
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text,
              "Impossibile leggere il file:\n" + file + "\nIl file è danneggiato o non è un foglio di calcolo leggibile.");
    EXPECT_EQ(form.Grid->rowCount(), 1);
    messages().answers = {mrYes, mrYes};
    form.ACT_importaExecute();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0);
}

// Import of an ".xlsx" or ".ods" file whose XML declares a DTD, and of an ".ods" saved with a
// password: refused at once for what it is, nothing imported.
#include "manager/drivers/FormImportaNomi.h"
#include "tests/manager/drivers/DriversFixture.h"

#include <QElapsedTimer>
#include <QTableWidget>

using namespace corvane;
using namespace corvane::test;
using manager::TFormImportaNomi;

// The project's import files with five levels of empty entities in a part (read, they froze
// the window for 26 s and gave a sound list), and a list saved by LibreOffice with a password:
// the message of their kind within a moment, an empty grid and no driver.
TEST_F(DriversFixture, XmlWithDtdAndProtectedOdsAreRefusedAtOnce) {
    Categoria("Touring");
    const std::pair<const char *, QString> casi[] = {
        {"xlsx-entity-bomb.xlsx", QStringLiteral("Il file è danneggiato o non è un foglio di calcolo leggibile.")},
        {"ods-entity-bomb.ods", QStringLiteral("Il file è danneggiato o non è un foglio di calcolo leggibile.")},
        {"ods-protected.ods", QStringLiteral("Il file è protetto da password.")},
    };
    for (const auto &[nome, motivo] : casi) {
        TFormImportaNomi form;
        form.show();
        const QString file = QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/") + QLatin1String(nome);
        messages().clear();
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(form.CaricaFile(file)) << nome;
        EXPECT_LT(t.elapsed(), 5000) << nome;
        ASSERT_EQ(messages().shown.size(), 1) << nome;
        EXPECT_EQ(messages().shown[0].text, "Impossibile leggere il file:\n" + file + "\n" + motivo) << nome;
        EXPECT_EQ(form.Grid->rowCount(), 1) << nome;
        messages().answers = {mrYes, mrYes};
        form.ACT_importaExecute();
        EXPECT_EQ(Count("SELECT COUNT(*) FROM nomi"), 0) << nome;
    }
}

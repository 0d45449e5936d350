// The automatic backup that the race stream sends to a second loop, on a real race database.
#include "tests/timing/race/DataBFixture.h"

#include "platform/db/Backup.h"

namespace corvane::test {
namespace {

// Runs BackupGara for heat number 2 and compares the description stored in the backup file.
class DMGaraBackupTest : public DatabaseTest {};

// Title, category and heat names hold %1 or %2: chained QString::arg calls would fill a marker
// that came in with an earlier value, and the exact comparison would fail.
TEST_F(DMGaraBackupTest, DescriptionKeepsTheTextsAsTyped) {
    Esegui(QStringLiteral("INSERT INTO cat (num, descriz) VALUES (4, 'Buggy %1')"));
    // Heat number 2 exists twice, told apart by finale: 1 finds this row, 0 the next one, and 2
    // finds neither.
    Esegui(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat) VALUES (2, 'Finale %2', 1, 4)"));
    Esegui(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat) VALUES (2, 'Batteria 2', 0, 4)"));
    const struct {
        const char *titolo;
        int prova;
        int finale;
        const char *descrizione;
    } casi[] = {
        {"Trofeo %1 al 100%", 3, 1, "Trofeo %1 al 100% - [Buggy %1] Finale %2 r.3"},
        {"Campionato", 12, 0, "Campionato - [Buggy %1] Batteria 2 r.12"},
        {"", 1, 2, " - []  r.1"},  // no such heat: empty texts
    };
    auto d = ModuloAperto();
    for (const auto &c : casi) {
        SCOPED_TRACE(c.descrizione);
        Impo().titolo = QString::fromUtf8(c.titolo);
        // Without this a failed backup could leave the previous case's file to be read.
        QFile::remove(d->FileBackup());
        EXPECT_FALSE(d->BackupGara(2, c.prova, c.finale).isEmpty());
        db::BackupInfo info;
        ASSERT_TRUE(db::ReadBackupInfo(d->FileBackup(), info));
        EXPECT_EQ(info.description, QString::fromUtf8(c.descrizione));
    }
}

}  // namespace
}  // namespace corvane::test

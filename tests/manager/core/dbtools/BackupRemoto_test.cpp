// The database tools on a database served by the timing program: the backups live beside
// the served database, never in this program's own data folder.
#include "manager/core/dbtools/DatiBackup.h"
#include "platform/db/Backup.h"
#include "platform/db/Server.h"
#include "tests/manager/core/DbFixture.h"

#include <QFile>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class BackupRemotoNetns : public DbFixture {};

TEST_F(BackupRemotoNetns, BackupsGoBesideTheServedDatabase) {
    const QString servita = dataHome + QStringLiteral("/servita/");
    QDir().mkpath(servita);
    auto server = db::StartMeetingServer(servita);
    RegKey::Common().WriteString(QStringLiteral("serverDati"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(Start()) << messages().texts().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(dataB->sessioneRemota);
    GestioneBackup g(*dataB);
    EXPECT_EQ(QFileInfo(g.Cartella()).canonicalFilePath(), QFileInfo(servita).canonicalFilePath());

    // an automatic backup of an earlier meeting in each folder
    QDir().mkpath(DbDir());
    db::LocalSession file;
    file.Open(servita + QStringLiteral("Corvane5.db"));
    db::BackupTables(file, servita + QStringLiteral("A2512202490503.bkp"), {QStringLiteral("cat")}, QStringLiteral("auto"));
    db::BackupTables(file, DbDir() + QStringLiteral("A2512202490503.bkp"), {QStringLiteral("cat")}, QStringLiteral("mine"));
    file.Close();

    const QString f = g.BackupManuale(QStringLiteral("remota"), Now());
    EXPECT_EQ(QFileInfo(f).canonicalPath(), QFileInfo(servita).canonicalFilePath());
    const ElencoBackup e = LeggiBackup(g.Cartella());
    ASSERT_EQ(e.manuali.size(), 1);
    EXPECT_TRUE(e.manuali[0].descrizione.endsWith(QStringLiteral(" - remota")));
    EXPECT_EQ(e.automatici.size(), 1);
    EXPECT_TRUE(QDir(DbDir()).entryList({QStringLiteral("[0-9]*.bkp")}, QDir::Files).isEmpty());

    // no automatic backup on a remote session; the new meeting's clean-up is the served folder's
    TDatiMainBatt gara;
    gara.num = 1;
    gara.prova = 1;
    EXPECT_EQ(g.BackupAutomatico(gara, Now()), QString());
    g.CancellaBackupAutomatici();
    EXPECT_FALSE(QFile::exists(servita + QStringLiteral("A2512202490503.bkp")));
    EXPECT_TRUE(QFile::exists(DbDir() + QStringLiteral("A2512202490503.bkp")));
    EXPECT_TRUE(QFile::exists(f));
    dataB.reset();
}

}  // namespace

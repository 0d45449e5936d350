// The database tools on a database served by the timing program: the backups live beside
// the served database, never in this program's own data folder.
#include "manager/core/dbtools/DatiBackup.h"
#include "manager/core/dbtools/FormBackup.h"
#include "platform/db/Backup.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConfig.h"
#include "tests/manager/core/DbFixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

class BackupRemotoNetns : public DbFixture {
protected:
    // Also serves a test stopped by a failed ASSERT, before its own clean-up. After a complete run
    // form is already null and comandi too, so the first two steps do nothing. serverDati is
    // deleted so that a later Start() does not find this server's address.
    void TearDown() override {
        FineComandi();
        form.reset();
        DbFixture::TearDown();
        RegKey::Common().DeleteValue(QStringLiteral("serverDati"));
    }

    // The database tools page on the served database, its commands' panel shown beside it as
    // the main window's "Comandi" section shows it.
    void Pagina() {
        form = std::make_unique<TFormBackup>(*dataB);
        form->resize(800, 600);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        comandi = form->PAN_comandi;
        // Without a parent the panel is a window of its own, which the form would no longer
        // delete. setParent() also hides it, so show() has to follow.
        comandi->setParent(nullptr);
        comandi->resize(200, 300);
        comandi->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(comandi));
    }
    // Takes the first visible button whose text matches once the "&" of its shortcut is removed,
    // and sends it a real mouse click. A failed ASSERT or FAIL leaves this helper only: the test
    // body goes on after it.
    void Clicca(const QString &testo) {
        for (QAbstractButton *b : comandi->findChildren<QAbstractButton *>())
            if (b->text().remove(QLatin1Char('&')) == testo && b->isVisible()) {
                ASSERT_TRUE(b->isEnabled()) << testo.toStdString();
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                return;
            }
        FAIL() << "no button " << testo.toStdString();
    }
    // Clicks the tree's entry of the backup `nome`; false when it is not listed.
    bool Scegli(const QString &nome) {
        QTreeWidgetItemIterator it(form->TRV_dati);
        for (; *it; ++it) {
            const TdatiBackup *d = form->Dati(*it);
            // Entries without backup data give null and are passed over.
            if (!d || QFileInfo(d->file).fileName() != nome) continue;
            // The rectangle is in viewport coordinates, so the entry is scrolled into view first
            // and the click goes to the viewport, not to the tree.
            form->TRV_dati->scrollToItem(*it);
            QTest::mouseClick(form->TRV_dati->viewport(), Qt::LeftButton, {}, form->TRV_dati->visualItemRect(*it).center());
            // True only when the click really selected this backup, not merely when it is listed.
            return form->Selezionato() == d;
        }
        return false;
    }
    // Makes the form the panel's owner again, so that destroying the form deletes it too. Clearing
    // the pointer lets TearDown() call this a second time without effect.
    void FineComandi() {
        if (comandi) comandi->setParent(form.get());
        comandi = nullptr;
    }

    std::unique_ptr<TFormBackup> form;
    // The form's own PAN_comandi, set between Pagina() and FineComandi() and null otherwise.
    QWidget *comandi = nullptr;
};

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray Bytes(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A backup of a table "cat" of its own, described `descr`, saying `origine` when given one.
void Backup(const QString &file, const QString &descr, const QString &origine = QString()) {
    const QString db = file + QStringLiteral(".sorgente.db");
    {
        // The block ends the session before its source database is removed below.
        db::LocalSession s;
        s.Open(db);
        s.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS cat (num INTEGER PRIMARY KEY, descriz TEXT)"));
        db::BackupTables(s, file, {QStringLiteral("cat")}, descr, 6, {}, origine);
    }
    QFile::remove(db);
}

// The configuration says "corvane5" while the imported backup names "Corvane5" as its origin: the
// import must accept it in spite of the different case.
TEST_F(BackupRemotoNetns, ExportAndImportWorkOnTheServersComputerWhenItsConfigurationSpellsTheDatabaseLowerCase) {
    const QString servita = dataHome + QStringLiteral("/servita/");
    QDir().mkpath(servita);
    {
        db::ServerConfig cfg;
        cfg.AddDatabase(QStringLiteral("corvane5"), servita);
        // Saved before the server starts, so that it serves the database under this spelling.
        cfg.Save(servita + QStringLiteral("dbsrvr"));
    }
    auto server = db::StartMeetingServer(servita);
    RegKey::Common().WriteString(QStringLiteral("serverDati"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(Start()) << messages().texts().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(dataB->sessioneRemota);
    // These two checks show that the served file has the lower-case name; otherwise the rest would
    // not test the difference in case.
    ASSERT_TRUE(QFile::exists(servita + QStringLiteral("corvane5.db")));
    ASSERT_FALSE(QFile::exists(servita + QStringLiteral("Corvane5.db")));
    Pagina();

    messages().clear();
    messages().inputAnswers = {QStringLiteral("serata")};
    Clicca(QStringLiteral("Backup"));
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Backup eseguito con successo!")});
    ASSERT_EQ(form->nodoManu->childCount(), 1);
    // The name comes from the time of the backup, so it is read from the list and not fixed here.
    const QString nome = QFileInfo(form->Dati(form->nodoManu->child(0))->file).fileName();
    ASSERT_TRUE(Scegli(nome));

    // exported from the server's folder
    const QString fuori = dataHome + QStringLiteral("/fuori/");
    QDir().mkpath(fuori);
    messages().clear();
    messages().fileAnswers = {fuori + QStringLiteral("esportato.bkp")};
    Clicca(QStringLiteral("Esporta"));
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Copia eseguita con successo!")});
    EXPECT_EQ(Bytes(fuori + QStringLiteral("esportato.bkp")), Bytes(servita + nome));

    // imported into it, and listed
    Backup(fuori + QStringLiteral("0101202580000.bkp"), QStringLiteral("importato"), QStringLiteral("Corvane5"));
    messages().clear();
    messages().fileAnswers = {fuori + QStringLiteral("0101202580000.bkp")};
    Clicca(QStringLiteral("Importa"));
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Copia eseguita con successo!")});
    EXPECT_EQ(Bytes(servita + QStringLiteral("0101202580000.bkp")), Bytes(fuori + QStringLiteral("0101202580000.bkp")));
    // Separators count as children too, but the list goes by the stored creation date and both
    // backups were made in this run. So two children are two backups, although one file name reads
    // 01/01/2025.
    EXPECT_EQ(form->nodoManu->childCount(), 2);
    // The session must end while the server still runs, and `server` is destroyed when this body
    // returns.
    FineComandi();
    form.reset();
    dataB.reset();
}

// The incoming file is good in each case; what is already in the folder under its name decides
// whether it may be replaced.
TEST_F(BackupRemotoNetns, ImportReplacesInTheServersFolderOnlyABackupOfThisDatabase) {
    // two meetings in one folder, a user with rights on each
    const QString servita = dataHome + QStringLiteral("/servita/");
    QDir().mkpath(servita);
    // The program's own user and password go into the server's configuration, so that Start() can
    // log in with them.
    const db::RemoteSettings mia = db::RemoteSettingsFromRegistry();
    {
        db::EnsureMeetingConfig(servita + QStringLiteral("dbsrvr"), servita, mia.user, mia.password);
        // Loaded after EnsureMeetingConfig() has written it, then extended, so that the first
        // meeting and its user are kept.
        db::ServerConfig cfg = db::ServerConfig::Load(servita + QStringLiteral("dbsrvr"));
        cfg.AddDatabase(QStringLiteral("Altra"), servita);
        cfg.AddUser(QStringLiteral("usr_altra"), QStringLiteral("Altra-pw"), 5, false);
        cfg.GrantRights(QStringLiteral("usr_altra"), QStringLiteral("Altra"), db::kAllRights);
        cfg.Save(servita + QStringLiteral("dbsrvr"));
    }
    auto server = db::StartMeetingServer(servita);
    RegKey::Common().WriteString(QStringLiteral("serverDati"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(Start()) << messages().texts().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(dataB->sessioneRemota);

    // the folder's files: the other meeting's backup, one that names no database, one that
    // is no backup, and this meeting's own
    {
        db::RemoteSettings s = mia;
        s.address = QStringLiteral("127.0.0.1");
        s.user = QStringLiteral("usr_altra");
        s.password = QStringLiteral("Altra-pw");
        // With its own user and database, this session leaves a backup whose origin is "Altra", as
        // read back at the end.
        s.database = QStringLiteral("Altra");
        db::RemoteSession altra;
        altra.Open(s);
        altra.Execute(QStringLiteral("CREATE TABLE cat (num INTEGER PRIMARY KEY, descriz TEXT)"));
        altra.MakeBackup(QStringLiteral("0101202580000.bkp"), QStringLiteral("altra"), {QStringLiteral("cat")});
    }
    // No origin is given, so nothing in the file ties it to this database and it must not be
    // replaced.
    Backup(servita + QStringLiteral("0202202580000.bkp"), QStringLiteral("di prima"));
    {
        QFile f(servita + QStringLiteral("0303202580000.bkp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("non un backup");
    }
    {
        // Only the address changes: user and database stay the program's own, so this is the one
        // file that may be replaced.
        db::RemoteSettings s = mia;
        s.address = QStringLiteral("127.0.0.1");
        db::RemoteSession propria;
        propria.Open(s);
        propria.MakeBackup(QStringLiteral("0404202580000.bkp"), QStringLiteral("nostro"), {QStringLiteral("cat")});
    }
    Pagina();
    ASSERT_TRUE(form->ACT_importa->isEnabled());

    const QString rifiuto = QStringLiteral(
        "Copia in errore!\nNella cartella c'è già un file con questo nome che non è un backup di questo database: non è "
        "stato sostituito.");
    struct Caso {
        const char *nome;
        bool sostituito;
    };
    const QString fuori = dataHome + QStringLiteral("/fuori/");
    QDir().mkpath(fuori);
    for (const Caso &c : {Caso{"0101202580000.bkp", false}, Caso{"0202202580000.bkp", false}, Caso{"0303202580000.bkp", false},
                          Caso{"0404202580000.bkp", true}}) {
        SCOPED_TRACE(c.nome);
        const QString nome = QLatin1String(c.nome);
        Backup(fuori + nome, QStringLiteral("importato"), QStringLiteral("Corvane5"));
        // Read before the click, to prove that a refused import leaves the old bytes.
        const QByteArray prima = Bytes(servita + nome);
        messages().clear();
        messages().fileAnswers = {fuori + nome};
        Clicca(QStringLiteral("Importa"));
        if (c.sostituito) {
            EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Copia eseguita con successo!")});
            EXPECT_EQ(Bytes(servita + nome), Bytes(fuori + nome));
        } else {
            EXPECT_EQ(messages().texts(), QStringList{rifiuto});
            EXPECT_EQ(Bytes(servita + nome), prima);
        }
    }
    // the other meeting's backup is still its own
    db::BackupInfo info;
    ASSERT_TRUE(db::ReadBackupInfo(servita + QStringLiteral("0101202580000.bkp"), info));
    EXPECT_EQ(info.origin, QStringLiteral("Altra"));
    // this meeting's lists the imported one
    ASSERT_EQ(form->nodoManu->childCount(), 1);
    // The single entry is 0404202580000.bkp, whose description went from "nostro" to "importato".
    // The other three files are still in the folder but are not listed here.
    EXPECT_TRUE(form->nodoManu->child(0)->text(0).endsWith(QStringLiteral(" - importato")));
    FineComandi();
    form.reset();
    dataB.reset();
}

TEST_F(BackupRemotoNetns, BackupsGoBesideTheServedDatabase) {
    const QString servita = dataHome + QStringLiteral("/servita/");
    QDir().mkpath(servita);
    auto server = db::StartMeetingServer(servita);
    RegKey::Common().WriteString(QStringLiteral("serverDati"), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(Start()) << messages().texts().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(dataB->sessioneRemota);
    GestioneBackup g(*dataB);
    // Canonical paths make a final slash or a symbolic link irrelevant to the comparison.
    EXPECT_EQ(QFileInfo(g.Cartella()).canonicalFilePath(), QFileInfo(servita).canonicalFilePath());

    // an automatic backup of an earlier meeting in each folder
    QDir().mkpath(DbDir());
    // Opens the served file directly, to write the two backups without going through the server.
    db::LocalSession file;
    file.Open(servita + QStringLiteral("Corvane5.db"));
    // The same name in both folders lets the clean-up below show which of the two it works on.
    db::BackupTables(file, servita + QStringLiteral("A2512202490503.bkp"), {QStringLiteral("cat")}, QStringLiteral("auto"));
    db::BackupTables(file, DbDir() + QStringLiteral("A2512202490503.bkp"), {QStringLiteral("cat")}, QStringLiteral("mine"));
    file.Close();

    const QString f = g.BackupManuale(QStringLiteral("remota"), Now());
    EXPECT_EQ(QFileInfo(f).canonicalPath(), QFileInfo(servita).canonicalFilePath());
    const ElencoBackup e = LeggiBackup(g.Cartella());
    ASSERT_EQ(e.manuali.size(), 1);
    EXPECT_TRUE(e.manuali[0].descrizione.endsWith(QStringLiteral(" - remota")));
    EXPECT_EQ(e.automatici.size(), 1);
    // Manual names start with a digit, so the "A" file put here on purpose does not match.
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
    // Ends the remote session before the local `server` is destroyed.
    dataB.reset();
}

}  // namespace

// The database tools on a database that a server on another computer keeps: the server runs
// in a mount namespace of its own, its data folder under the same path as this computer's own
// data folder but not the same folder, and is reached by host name. A backup is written by
// the server in its folder, listed, restored and deleted there; nothing is written here, and
// this computer's own backups under the same path are never shown or touched. In a network
// namespace of its own (the server port 12005 is fixed).
#include "manager/core/db/DataB.h"
#include "manager/core/dbtools/DatiBackup.h"
#include "manager/core/dbtools/FormBackup.h"
#include "platform/Lang.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/db/Backup.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/ServerConfig.h"
#include "tests/support/ErroreDb.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/Relay.h"
#include "tests/support/testenv.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::Child;
using corvane::test::messages;
using corvane::test::Relay;
using corvane::test::waitFor;

using corvane::test::ErrorOf;

namespace {

QStringList Files(const QString &folder) {
    QStringList l = QDir(folder).entryList({QStringLiteral("*.bkp*")}, QDir::Files);
    l.sort();
    return l;
}

QAbstractButton *Bottone(QWidget *form, const QString &testo) {
    for (QAbstractButton *b : form->findChildren<QAbstractButton *>())
        if (b->text().remove(QLatin1Char('&')) == testo && b->isVisible()) return b;
    return nullptr;
}

class BackupServitoNetns : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::inOwnNetns());
        if (!QFile::exists(test::binPath("CorvaneDBServer"))) GTEST_SKIP() << "CorvaneDBServer not built";
        messages().clear();
        Lang().SetActive(kItaliano);
        for (const char *v : {"serverDati", "dbUser", "dbPassword", "dbEncryption"})
            RegKey::Common().DeleteValue(QLatin1String(v));
        RegKey::Common().WriteString("serverDati", "localhost");

        // This computer's own data folder, with a database and backups of its own.
        qui = CommonDataDir();
        QDir().mkpath(qui);
        for (const QString &f : Files(qui)) QFile::remove(qui + f);
        {
            db::LocalSession propria;
            propria.Open(qui + "Corvane5.db");
            propria.Execute("CREATE TABLE IF NOT EXISTS cat (num INTEGER PRIMARY KEY, descriz TEXT)");
            db::BackupTables(propria, qui + "A0101202580000.bkp", {"cat"}, "mia automatica");
            db::BackupTables(propria, qui + "0101202580000.bkp", {"cat"}, "mia manuale");
        }
        propri = Files(qui);

        // The server: the same path, a folder of its own that this computer cannot see.
        server = std::make_unique<Child>(QStringLiteral("CorvaneDBServer"), test::tempDir() + "/server-altrove");
        server->Proc().setProgram(QStringLiteral("unshare"));
        server->Proc().setArguments({"-rm", "--propagation", "private", "/bin/sh", "-c",
                                     "mount -t tmpfs tmpfs \"$1\" && exec \"$2\" --data \"$1\" --port 0 --listen 127.0.0.1",
                                     "sh", qui, test::binPath("CorvaneDBServer")});
        server->Proc().start();
        ASSERT_TRUE(server->Proc().waitForStarted(10000));
        const quint16 porta = server->ListeningPort();
        ASSERT_NE(porta, 0) << server->Err().toStdString();
        cavo = std::make_unique<Relay>(porta, db::kDefaultServerPort);
        dataB = std::make_unique<manager::TDataB>();
        ASSERT_TRUE(dataB->DataBCreate()) << messages().texts().join('|').toStdString();
        ASSERT_TRUE(dataB->sessioneRemota);
        messages().clear();
    }
    void TearDown() override {
        dataB.reset();
        cavo.reset();
        server.reset();
        RegKey::Common().DeleteValue("serverDati");
        messages().clear();
    }

    // The server's folder as the server sees it.
    QString Altrove() const { return QStringLiteral("/proc/%1/root%2").arg(server->Proc().processId()).arg(qui); }

    QString qui;
    QStringList propri;
    std::unique_ptr<Child> server;
    std::unique_ptr<Relay> cavo;
    std::unique_ptr<manager::TDataB> dataB;
};

TEST_F(BackupServitoNetns, TheBackupIsWrittenListedRestoredAndDeletedByTheServerAndNothingHere) {
    ASSERT_TRUE(QFileInfo(Altrove()).isDir()) << Altrove().toStdString();
    dataB->DBDatabase1().Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 1)");

    manager::TFormBackup form(*dataB);
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // this computer's own backups under the same path are not the server's
    EXPECT_EQ(form.nodoManu->childCount(), 0);
    EXPECT_EQ(form.nodoAuto->childCount(), 0);

    // the commands' panel, as the main window's "Comandi" section shows it
    QWidget *comandi = form.findChild<QWidget *>("PAN_comandi");
    ASSERT_NE(comandi, nullptr);
    comandi->setParent(nullptr);
    comandi->resize(200, 300);
    comandi->show();
    QAbstractButton *backup = Bottone(comandi, "Backup");
    ASSERT_NE(backup, nullptr);
    messages().inputAnswers = {QString("serata")};
    QTest::mouseClick(backup, Qt::LeftButton, {}, backup->rect().center());
    EXPECT_EQ(messages().texts(), QStringList{"Backup eseguito con successo!"});
    EXPECT_EQ(Files(qui), propri);  // nothing written on this computer
    const QStringList servite = Files(Altrove());
    ASSERT_EQ(servite.size(), 1) << servite.join(' ').toStdString();
    db::BackupInfo info;
    // read from a copy (the engine would resolve the server's root to this computer's)
    const QString copia = test::tempDir() + "/copia-servita.bkp";
    QFile::remove(copia);
    ASSERT_TRUE(QFile::copy(Altrove() + servite[0], copia));
    ASSERT_TRUE(db::ReadBackupInfo(copia, info));
    EXPECT_TRUE(info.description.endsWith(" - serata"));
    EXPECT_TRUE(info.tables.contains("cat"));
    ASSERT_EQ(form.nodoManu->childCount(), 1);
    EXPECT_TRUE(form.nodoManu->child(0)->text(0).endsWith(" - serata"));
    // the folder is not this computer's: export and import copy nothing
    manager::GestioneBackup g(*dataB);
    EXPECT_FALSE(g.CartellaVisibile());
    EXPECT_FALSE(g.Esporta(qui + "0101202580000.bkp", test::tempDir() + "/fuori.bkp"));
    EXPECT_FALSE(g.Importa(qui + "0101202580000.bkp"));
    EXPECT_EQ(Files(qui), propri);
    // and the page says why
    form.TRV_dati->setCurrentItem(form.nodoManu->child(0));
    for (const QString &comando : {QStringLiteral("Esporta"), QStringLiteral("Importa")}) {
        SCOPED_TRACE(comando.toStdString());
        QAbstractButton *b = Bottone(comandi, comando);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        messages().clear();
        messages().fileAnswers = {comando == "Esporta" ? test::tempDir() + "/fuori.bkp" : qui + "0101202580000.bkp"};
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        EXPECT_EQ(messages().texts(),
                  QStringList{"Copia in errore!\nLa cartella dei backup del server non è raggiungibile da questo computer."});
    }
    EXPECT_FALSE(QFile::exists(test::tempDir() + "/fuori.bkp"));
    EXPECT_EQ(Files(qui), propri);
    EXPECT_EQ(Files(Altrove()), servite);

    // restored by the server from its own file
    dataB->DBDatabase1().Execute("DELETE FROM cat");
    form.TRV_dati->setCurrentItem(form.nodoManu->child(0));
    messages().clear();
    messages().answers = {mrYes};
    form.ACT_ripristina->trigger();
    ASSERT_EQ(messages().texts().size(), 2);
    EXPECT_EQ(messages().texts()[1], "Restore eseguito con successo!");
    const db::Result r = dataB->DBDatabase1().Execute("SELECT descriz FROM cat");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), "Buggy");

    // an automatic backup of the server's: the new meeting deletes it there, this computer's stay
    ASSERT_TRUE(QFile::copy(Altrove() + servite[0], Altrove() + "A0202202580000.bkp"));
    form.CaricaBackup();
    EXPECT_EQ(form.nodoAuto->childCount(), 1);
    form.CancellaBackupAutomatici();
    EXPECT_FALSE(QFile::exists(Altrove() + "A0202202580000.bkp"));
    EXPECT_EQ(Files(qui), propri);

    // deleted there
    form.CaricaBackup();
    form.TRV_dati->setCurrentItem(form.nodoManu->child(0));
    messages().clear();
    messages().answers = {mrYes};
    form.ACT_elimina->trigger();
    EXPECT_TRUE(Files(Altrove()).isEmpty()) << Files(Altrove()).join(' ').toStdString();
    EXPECT_EQ(form.nodoManu->childCount(), 0);
    EXPECT_EQ(Files(qui), propri);
    comandi->setParent(&form);
}

// Two meetings of one folder, the second one's named by a bind mount of it: the real server,
// in a mount namespace of its own where the mount is, holds them as one folder. A backup that
// names no database is then neither's.
QString Driver(db::Session &s) {
    const db::Result r = s.Execute("SELECT cognome FROM nomi");
    return r.rows.empty() ? QString() : r.rows[0][0].toString();
}

QStringList Names(const db::ServedBackups &l) {
    QStringList n;
    for (const db::ServedBackup &b : l.backups) n << b.name;
    return n;
}

QByteArray Bytes(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BackupCartellaMontata, ABackupThatNamesNoDatabaseIsRefusedToBothMeetingsOfAFolderThatABindMountNamesAgain) {
    if (!QFile::exists(test::binPath("CorvaneDBServer"))) GTEST_SKIP() << "CorvaneDBServer not built";
    for (const char *v : {"dbUser", "dbPassword", "dbEncryption"}) RegKey::Common().DeleteValue(QLatin1String(v));
    const QString radice = test::tempDir() + "/cartella-montata/";
    QDir(radice).removeRecursively();
    const QString cartella = radice + "cartella/", montata = radice + "montata/";
    QDir().mkpath(cartella);
    QDir().mkpath(montata);
    {
        // Corvane5's drivers, and a backup of them as an earlier version wrote it
        db::LocalSession f;
        f.Open(cartella + "Corvane5.db");
        f.Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY, cognome TEXT)");
        f.Execute("INSERT INTO nomi (cognome) VALUES ('Rossi')");
        db::BackupTables(f, cartella + "0101202580000.bkp", {"nomi"}, "di prima");
    }
    const QByteArray prima = Bytes(cartella + "0101202580000.bkp");
    db::ServerConfig cfg;
    cfg.AddDatabase("Corvane5", cartella);
    cfg.AddDatabase("Altra", montata);
    cfg.AddUser("usr_mia", "Mia-pw", 5, false);
    cfg.AddUser("usr_altra", "Altra-pw", 5, false);
    cfg.GrantRights("usr_mia", "Corvane5", db::kAllRights);
    cfg.GrantRights("usr_altra", "Altra", db::kAllRights);
    cfg.Save(radice + "dbsrvr");

    Child server(QStringLiteral("CorvaneDBServer"), radice + "server");
    server.Proc().setProgram(QStringLiteral("unshare"));
    server.Proc().setArguments({"-rm", "--propagation", "private", "/bin/sh", "-c",
                                "mount --bind \"$1\" \"$2\" && exec \"$3\" --config \"$4\" --data \"$1\" --port 0 --listen 127.0.0.1",
                                "sh", cartella, montata, test::binPath("CorvaneDBServer"), radice + "dbsrvr"});
    server.Proc().start();
    ASSERT_TRUE(server.Proc().waitForStarted(10000));
    const quint16 porta = server.ListeningPort();
    ASSERT_NE(porta, 0) << server.Err().toStdString();
    // the mount is the server's alone
    EXPECT_FALSE(QFile::exists(montata + "Corvane5.db"));

    auto apri = [&](const QString &user, const QString &password, const QString &database) {
        db::RemoteSettings s = db::RemoteSettingsFromRegistry();
        s.address = QStringLiteral("127.0.0.1");
        s.port = porta;
        s.user = user;
        s.password = password;
        s.database = database;
        auto c = std::make_unique<db::RemoteSession>();
        c->Open(s);
        return c;
    };
    auto mia = apri("usr_mia", "Mia-pw", "Corvane5");
    auto altra = apri("usr_altra", "Altra-pw", "Altra");
    altra->Execute("CREATE TABLE nomi (num INTEGER PRIMARY KEY, cognome TEXT)");
    // Altra's file is in the folder, reached by the mount
    EXPECT_TRUE(QFile::exists(cartella + "Altra.db"));

    for (db::RemoteSession *c : {mia.get(), altra.get()}) {
        SCOPED_TRACE(c == mia.get() ? "Corvane5" : "Altra");
        EXPECT_EQ(Names(c->ListBackups()), QStringList());
        EXPECT_FALSE(ErrorOf([&] { c->RestoreBackup("0101202580000.bkp", {"nomi"}); }).isEmpty());
        EXPECT_FALSE(ErrorOf([&] { c->MakeBackup("0101202580000.bkp", "x", {"nomi"}); }).isEmpty());
        EXPECT_FALSE(c->DeleteBackup("0101202580000.bkp"));
    }
    EXPECT_EQ(Driver(*altra), QString());
    EXPECT_EQ(Driver(*mia), "Rossi");
    EXPECT_EQ(Bytes(cartella + "0101202580000.bkp"), prima);

    // a backup that names its database is its own, under either path
    mia->MakeBackup("0202202580000.bkp", "corvane", {"nomi"});
    altra->MakeBackup("0303202580000.bkp", "altra", {"nomi"});
    EXPECT_EQ(Names(mia->ListBackups()), QStringList{"0202202580000.bkp"});
    EXPECT_EQ(Names(altra->ListBackups()), QStringList{"0303202580000.bkp"});
    EXPECT_FALSE(altra->DeleteBackup("0202202580000.bkp"));
    EXPECT_TRUE(QFile::exists(cartella + "0202202580000.bkp"));
}

}  // namespace

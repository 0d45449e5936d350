// "Importa" replaces a backup of the folder only with a whole copy: killed during the copy, or
// with the copy failing, the folder holds the old backup; one of the same name still being
// written by the backups' thread or by the database server never takes the import's place
// after a success.
#include "manager/core/db/Impostazioni.h"
#include "manager/core/dbtools/FormBackup.h"
#include "platform/Registry.h"
#include "platform/db/Backup.h"
#include "platform/db/RemoteSession.h"
#include "tests/manager/core/DbFixture.h"
#include "tests/manager/core/OperazioneUccisa.h"

#include <QFileInfo>
#include <QThread>
#include <QTreeWidget>

#include <atomic>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

const QString kNome = QStringLiteral("0101202580000.bkp");

QByteArray Bytes(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Descrizione(const QString &file) {
    db::BackupInfo info;
    return db::ReadBackupInfo(file, info) ? info.description : QStringLiteral("(no backup)");
}

// `n` driver pictures of 1 MiB each: what makes a backup large.
void Immagini(db::Session &s, int n) {
    db::Transaction tr(s);
    s.Execute(QStringLiteral("DELETE FROM nomiImg"));
    for (int i = 1; i <= n; ++i)
        s.Execute(QStringLiteral("INSERT INTO nomiImg (idNome, immagine) VALUES (:PidNome, randomblob(1048576))"),
                  {{QStringLiteral("PidNome"), i}});
    tr.Commit();
}

// A backup of a table "cat" of its own, described `descr`.
void BackupPiccolo(const QString &file, const QString &descr) {
    const QString db = file + QStringLiteral(".sorgente.db");
    {
        db::LocalSession s;
        s.Open(db);
        s.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS cat (num INTEGER PRIMARY KEY, descriz TEXT)"));
        db::BackupTables(s, file, {QStringLiteral("cat")}, descr);
    }
    QFile::remove(db);
}

// The import's copies not yet renamed.
QStringList CopieImporto(const QString &cartella) {
    return QDir(cartella).entryList({QStringLiteral("*.imp*")}, QDir::Files);
}

// The import run by manager_op in a child process, the meeting's folder holding an old backup
// of the same name (with `vecchio`) and a large new one to import.
class ImportaUccisa : public OperazioneUccisa {
protected:
    void SetUp() override {
        OperazioneUccisa::SetUp();
        QDir().mkpath(radice + QStringLiteral("/fuori"));
        nuovo = radice + QStringLiteral("/fuori/") + kNome;
        auto dataB = AvviaModello();
        db::Session &s = dataB->DBDatabase1();
        Immagini(s, 24);
        db::BackupTables(s, nuovo, TabelleBackup(), QStringLiteral("Gara - nuovo"));
        Immagini(s, 0);
        s.Execute(QStringLiteral("VACUUM"));
        db::BackupTables(s, radice + QStringLiteral("/vecchio.bkp"), TabelleBackup(), QStringLiteral("Gara - vecchio"));
        bytesNuovo = Bytes(nuovo);
        bytesVecchio = Bytes(radice + QStringLiteral("/vecchio.bkp"));
        ASSERT_GT(bytesNuovo.size(), 24 << 20);
        ASSERT_NE(bytesVecchio, bytesNuovo);
    }

    // The model folder with the old backup under the imported name, or without it.
    void Vecchio(bool c) {
        QFile::remove(modello + kNome);
        if (c) ASSERT_TRUE(QFile::copy(radice + QStringLiteral("/vecchio.bkp"), modello + kNome));
    }

    struct Fine {
        bool ucciso = false;  // stopped as a file would grow past the limit, and killed
        int codice = -1;
        QString uscita;
    };
    // The import in a fresh child, with the limit argument `limite` ("limite=<n>" or
    // "fermalimite=<n>", or none).
    Fine Importa(const QString &limite) {
        QStringList argomenti{QStringLiteral("importa=") + nuovo};
        if (!limite.isEmpty()) argomenti << limite;
        Fine f;
        if (!Lancia(argomenti)) return f;
        f.ucciso = UccisoSeFermo();
        if (f.ucciso) return f;
        QProcess &p = figlio->Proc();
        f.codice = p.exitCode();
        f.uscita = QString::fromLocal8Bit(p.readAllStandardOutput());
        return f;
    }

    // The folder lists the old backup, whole, under the imported name (or nothing, without one).
    void SoloIlVecchio(bool vecchio) {
        const ElencoBackup e = LeggiBackup(Cartella());
        EXPECT_TRUE(e.automatici.isEmpty());
        if (!vecchio) {
            EXPECT_FALSE(QFile::exists(Cartella() + kNome));
            EXPECT_TRUE(e.manuali.isEmpty());
            return;
        }
        EXPECT_TRUE(Bytes(Cartella() + kNome) == bytesVecchio);
        ASSERT_EQ(e.manuali.size(), 1);
        EXPECT_EQ(QFileInfo(e.manuali[0].file).fileName(), kNome);
        EXPECT_EQ(e.manuali[0].descrizione, QStringLiteral("Gara - vecchio"));
        EXPECT_EQ(e.manuali[0].tabelle.size(), TabelleBackup().size());
    }

    QString nuovo;
    QByteArray bytesNuovo, bytesVecchio;
};

TEST_F(ImportaUccisa, KilledDuringTheCopyLeavesTheOldBackupWholeAndTheNextStartClearsTheCopy) {
    struct Caso {
        bool vecchio;
        qint64 limite;  // bytes of the copy written when it is killed
    };
    const qint64 n = bytesNuovo.size();
    for (const Caso &c : {Caso{true, 64 << 10}, Caso{true, n / 2}, Caso{true, n - 1}, Caso{false, n / 2}}) {
        SCOPED_TRACE(
            QStringLiteral("old backup %1, killed at %2 of %3 bytes").arg(c.vecchio).arg(c.limite).arg(n).toStdString());
        Vecchio(c.vecchio);
        const Fine f = Importa(QStringLiteral("fermalimite=%1").arg(c.limite));
        ASSERT_TRUE(f.ucciso) << f.uscita.toStdString();
        // the copy was under way, beside the backup, under a name that is never listed
        const QStringList copie = CopieImporto(Cartella());
        ASSERT_EQ(copie.size(), 1) << copie.join(' ').toStdString();
        EXPECT_TRUE(copie[0].startsWith(kNome + QStringLiteral(".imp"))) << copie[0].toStdString();
        EXPECT_EQ(QFileInfo(Cartella() + copie[0]).size(), c.limite);
        EXPECT_TRUE(TemporaneoBackupDiNome(copie[0]));
        SoloIlVecchio(c.vecchio);

        // the next start: the database tools page is made, and lists the old backup
        auto dataB = AvviaFiglio();
        TFormBackup form(*dataB);
        EXPECT_EQ(CopieImporto(Cartella()), QStringList());
        form.CaricaBackup();
        EXPECT_EQ(form.nodoManu->childCount(), c.vecchio ? 1 : 0);
        SoloIlVecchio(c.vecchio);
    }
    // run to the end: the new backup in its place
    for (const bool vecchio : {true, false}) {
        SCOPED_TRACE(vecchio ? "over the old backup" : "a new name");
        Vecchio(vecchio);
        const Fine f = Importa(QString());
        EXPECT_FALSE(f.ucciso);
        EXPECT_EQ(f.codice, 0) << f.uscita.toStdString() << figlio->Err().toStdString();
        EXPECT_TRUE(Bytes(Cartella() + kNome) == bytesNuovo);
        EXPECT_EQ(Descrizione(Cartella() + kNome), QStringLiteral("Gara - nuovo"));
        EXPECT_EQ(CopieImporto(Cartella()), QStringList());
    }
}

// A disk that fills up during the copy: the import fails, the old backup is there as it was and
// nothing of the copy is left.
TEST_F(ImportaUccisa, ACopyThatFailsReportsTheFailureAndKeepsTheOldBackup) {
    const qint64 n = bytesNuovo.size();
    for (const bool vecchio : {true, false}) {
        for (const qint64 limite : {qint64(64 << 10), n - 1}) {
            SCOPED_TRACE(
                QStringLiteral("old backup %1, disk full at %2 of %3 bytes").arg(vecchio).arg(limite).arg(n).toStdString());
            Vecchio(vecchio);
            const Fine f = Importa(QStringLiteral("limite=%1").arg(limite));
            ASSERT_FALSE(f.ucciso);
            EXPECT_EQ(f.codice, 1) << figlio->Err().toStdString();
            EXPECT_TRUE(f.uscita.contains(QStringLiteral("rifiuto %1").arg(int(RifiutoCopia::Errore))))
                << f.uscita.toStdString();
            EXPECT_EQ(CopieImporto(Cartella()), QStringList());
            SoloIlVecchio(vecchio);
        }
    }
}

// In this process: the meeting's own database, its backups' thread, and a database server
// serving the same file as the timing program does.
class ImportaInCorso : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        ASSERT_TRUE(Start());
        gestione = std::make_unique<GestioneBackup>(*dataB);
        cartella = gestione->Cartella();
        fuori = dataHome + QStringLiteral("/fuori/");
        QDir().mkpath(fuori);
        // large enough that its backups take a while
        Immagini(S(), 32);
    }
    void TearDown() override {
        if (gestione) gestione->AttendiBackup(60000);
        gestione.reset();
        server.reset();
        DbFixture::TearDown();
    }

    std::unique_ptr<GestioneBackup> gestione;
    std::unique_ptr<Child> server;
    QString cartella, fuori;
};

// A backup of that name queued or being written by the thread: the import waits for it and
// then takes its place.
TEST_F(ImportaInCorso, ABackupOfTheSameNameOnTheBackupsThreadIsFollowedByTheImport) {
    std::atomic<int> finiti{0};
    bool scritto = false;
    gestione->automaticoFinito = [&](const QString &, bool ok) {
        scritto = ok;
        ++finiti;
    };
    TDatiMainBatt gara;
    gara.num = 1;
    gara.prova = 1;
    const QString automatico = gestione->BackupAutomatico(gara, Now());
    ASSERT_FALSE(automatico.isEmpty());
    const QString nome = QFileInfo(automatico).fileName();
    BackupPiccolo(fuori + nome, QStringLiteral("importato"));
    ASSERT_TRUE(gestione->BackupInCorso());

    RifiutoCopia rifiuto = RifiutoCopia::Errore;
    EXPECT_TRUE(gestione->Importa(fuori + nome, &rifiuto));
    EXPECT_EQ(rifiuto, RifiutoCopia::Nessuno);
    EXPECT_FALSE(gestione->BackupInCorso());
    // the thread's backup was written before the import, which stays
    ASSERT_TRUE(waitFor([&] { return finiti.load() == 1; }, 60000));
    EXPECT_TRUE(scritto);
    EXPECT_TRUE(Bytes(automatico) == Bytes(fuori + nome));
    EXPECT_EQ(Descrizione(automatico), QStringLiteral("importato"));
    EXPECT_EQ(QDir(cartella).entryList({QStringLiteral("*.bkp?*")}, QDir::Files), QStringList());
    EXPECT_EQ(LeggiBackup(cartella).automatici.size(), 1);
}

// The database server serving this meeting's file writes a backup of that name for another
// computer: while it is written (the server frozen there), the import is refused and the old
// backup stays; once it is written, the import replaces it.
TEST_F(ImportaInCorso, ABackupOfTheSameNameThatTheServerWritesRefusesTheImport) {
    if (!QFile::exists(binPath(QStringLiteral("CorvaneDBServer")))) GTEST_SKIP() << "CorvaneDBServer not built";
    for (const char *v : {"dbUser", "dbPassword", "dbEncryption"}) RegKey::Common().DeleteValue(QLatin1String(v));
    server = std::make_unique<Child>(QStringLiteral("CorvaneDBServer"), dataHome + QStringLiteral("/server"));
    server->Proc().setArguments({QStringLiteral("--data"), cartella, QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
    server->Proc().start();
    ASSERT_TRUE(server->Proc().waitForStarted(10000));
    const quint16 porta = server->ListeningPort();
    ASSERT_NE(porta, 0) << server->Err().toStdString();

    const QString nome = QStringLiteral("0202202580000.bkp");
    BackupPiccolo(cartella + nome, QStringLiteral("vecchio"));
    const QByteArray vecchio = Bytes(cartella + nome);
    BackupPiccolo(fuori + nome, QStringLiteral("importato"));

    // another computer's manual backup, written by the server
    std::atomic<bool> fatto{false};
    QString errore;
    std::unique_ptr<QThread> altro(QThread::create([&] {
        try {
            db::RemoteSettings impostazioni = db::RemoteSettingsFromRegistry();
            impostazioni.address = QStringLiteral("127.0.0.1");
            impostazioni.port = porta;
            db::RemoteSession s;
            s.Open(impostazioni);
            s.MakeBackup(nome, QStringLiteral("del server"), TabelleBackup());
        } catch (const db::DbError &e) {
            errore = e.message();
        }
        fatto = true;
    }));
    altro->start();
    // however the test ends, the server goes on and the other computer's call ends
    struct Sblocca {
        Child &server;
        QThread &altro;
        ~Sblocca() {
            server.Signal(SIGCONT);
            altro.wait();
        }
    } sblocca{*server, *altro};
    const QString scrivendo = cartella + nome + QStringLiteral(".tmp");
    ASSERT_TRUE(waitFor([&] { return QFileInfo(scrivendo).size() >= (1 << 20) || fatto; }, 60000));
    server->Signal(SIGSTOP);
    ASSERT_TRUE(waitFor([&] { return server->Stopped(); }, 10000));
    ASSERT_FALSE(fatto.load()) << errore.toStdString();
    ASSERT_TRUE(QFile::exists(scrivendo));

    RifiutoCopia rifiuto = RifiutoCopia::Nessuno;
    EXPECT_FALSE(gestione->Importa(fuori + nome, &rifiuto));
    EXPECT_EQ(rifiuto, RifiutoCopia::Errore);
    EXPECT_TRUE(Bytes(cartella + nome) == vecchio);
    EXPECT_EQ(CopieImporto(cartella), QStringList());

    server->Signal(SIGCONT);
    ASSERT_TRUE(waitFor([&] { return fatto.load(); }, 60000));
    EXPECT_TRUE(errore.isEmpty()) << errore.toStdString();
    EXPECT_EQ(Descrizione(cartella + nome), QStringLiteral("del server"));
    EXPECT_FALSE(QFile::exists(scrivendo));

    // written: the import now takes its place
    EXPECT_TRUE(gestione->Importa(fuori + nome, &rifiuto));
    EXPECT_TRUE(Bytes(cartella + nome) == Bytes(fuori + nome));
    EXPECT_EQ(CopieImporto(cartella), QStringList());
}

}  // namespace

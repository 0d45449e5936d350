// Test peer: one database operation of the management program, to be stopped at any moment.
// It opens the race database as CorvaneManager does (the local data folder of its
// environment) and runs one operation:
//   avvio               the start-up alone: creation and upgrade of the tables
//   ripristino=<file>   restore of a backup from the database tools
//   nuovagara           the settings dialog's new meeting, its question answered Yes
//   backup              the automatic backup after run 1 of heat 1
//   backupmanuale       a manual backup from the database tools
// Each statement SQLite begins on any connection during the operation is an event: with
// "ferma=<n>" the program stops itself (SIGSTOP) as event n begins, to be killed there; with
// "elenco" it prints "evento <n> <statement>" for each. At the end it prints
// "eventi <count>" and "fine". Messages go to stderr and are answered Yes.
//
//   manager_op avvio|ripristino=<file>|nuovagara|backup|backupmanuale [ferma=<n>] [elenco]
#include "manager/core/db/DataB.h"
#include "manager/core/DatiMainBatt.h"
#include "manager/core/dbtools/DatiBackup.h"
#include "manager/core/settings/FormImposta.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"

#include <QApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>

using namespace corvane;

namespace {

std::atomic<bool> g_conta{false};
bool g_elenco = false;
std::atomic<long> g_eventi{0};  // statements of every thread
long g_ferma = 0;

int Traccia(unsigned, void *, void *p, void *) {
    if (!g_conta) return 0;
    const long n = ++g_eventi;
    if (g_elenco) {
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
        QByteArray riga = QByteArray(sql ? sql : "").simplified().left(80);
        std::printf("evento %ld %s\n", n, riga.constData());
        std::fflush(stdout);
    }
    if (n == g_ferma) {
        std::printf("fermo %ld\n", n);
        std::fflush(stdout);
        std::raise(SIGSTOP);
    }
    return 0;
}

int Collega(sqlite3 *db, const char **, const sqlite3_api_routines *) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, Traccia, nullptr);
    return SQLITE_OK;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    SetCurrentProfile(ProgramProfile::Manager());
    QApplication::setApplicationName(CurrentProfile().processName);
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QString operazione, file;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("ferma=")))
            g_ferma = a.mid(6).toLong();
        else if (a == QLatin1String("elenco"))
            g_elenco = true;
        else if (a.startsWith(QLatin1String("ripristino="))) {
            operazione = QStringLiteral("ripristino");
            file = a.mid(11);
        } else
            operazione = a;
    }
    if (!QStringList{"avvio", "ripristino", "nuovagara", "backup", "backupmanuale"}.contains(operazione)) {
        std::fprintf(stderr, "usage: manager_op avvio|ripristino=<file>|nuovagara|backup|backupmanuale [ferma=<n>] [elenco]\n");
        return 2;
    }
    SetMessageHandler([](const MessageRequest &r) {
        std::fprintf(stderr, "messaggio: %s\n", r.text.toLocal8Bit().constData());
        return mrYes;
    });
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(Collega));

    manager::TDataB dataB;
    g_conta = operazione == QLatin1String("avvio");
    if (!dataB.DataBCreate()) return dataB.ExitCode() ? dataB.ExitCode() : 1;
    try {
        if (operazione == QLatin1String("ripristino")) {
            manager::GestioneBackup gestione(dataB);
            g_conta = true;
            if (!gestione.Ripristina(file)) return 1;
        } else if (operazione == QLatin1String("nuovagara")) {
            manager::TFormImposta form(&dataB.DBDatabase1());
            form.show();  // loads the settings into the dialog
            g_conta = true;
            form.ACT_nuovaGaraExecute();
        } else if (operazione == QLatin1String("backup")) {
            manager::GestioneBackup gestione(dataB);
            manager::TDatiMainBatt gara;
            gara.num = 1;
            gara.prova = 1;
            g_conta = true;
            if (gestione.BackupAutomatico(gara, Now()).isEmpty()) return 1;
            // written on its own thread
            gestione.AttendiBackup();
        } else if (operazione == QLatin1String("backupmanuale")) {
            manager::GestioneBackup gestione(dataB);
            g_conta = true;
            gestione.BackupManuale(QStringLiteral("manuale"), Now());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    g_conta = false;
    std::printf("eventi %ld\nfine\n", g_eventi.load());
    std::fflush(stdout);
    return 0;
}

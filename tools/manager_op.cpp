// Test peer: one database operation of the management program, to be stopped at any moment.
// It opens the race database as CorvaneManager does (the local data folder of its
// environment) and runs one operation:
//   avvio               the start-up alone: creation and upgrade of the tables
//   ripristino=<file>   restore of a backup from the database tools
//   nuovagara           the settings dialog's new meeting, its question answered Yes
//   backup              the automatic backup after run 1 of heat 1
//   backupmanuale       a manual backup from the database tools
//   importa=<file>      the import of a backup file from the database tools ("rifiuto <n>"
//                       and exit code 1 when it copied nothing)
// Each statement SQLite begins on any connection during the operation is an event: with
// "ferma=<n>" the program stops itself (SIGSTOP) as event n begins, to be killed there; with
// "elenco" it prints "evento <n> <statement>" for each. At the end it prints
// "eventi <count>" and "fine". Messages go to stderr and are answered Yes.
// During the operation no file may grow past <n> bytes: with "limite=<n>" such a write fails
// (as on a full disk); with "fermalimite=<n>" the program stops itself there, to be killed.
//
//   manager_op avvio|ripristino=<file>|nuovagara|backup|backupmanuale|importa=<file> [ferma=<n>] [elenco]
//              [limite=<n>|fermalimite=<n>]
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
#include <sys/resource.h>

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

void FermaAlLimite(int) { std::raise(SIGSTOP); }

// No file grows past `byte` from now on; `ferma`: the program stops itself there.
void Limita(long long byte, bool ferma) {
    struct sigaction sa {};
    sa.sa_handler = ferma ? FermaAlLimite : SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGXFSZ, &sa, nullptr);
    const rlimit r{static_cast<rlim_t>(byte), static_cast<rlim_t>(byte)};
    setrlimit(RLIMIT_FSIZE, &r);
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    SetCurrentProfile(ProgramProfile::Manager());
    QApplication::setApplicationName(CurrentProfile().processName);
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QString operazione, file;
    long long limite = -1;
    bool fermaAlLimite = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("ferma=")))
            g_ferma = a.mid(6).toLong();
        else if (a == QLatin1String("elenco"))
            g_elenco = true;
        else if (a.startsWith(QLatin1String("limite=")))
            limite = a.mid(7).toLongLong();
        else if (a.startsWith(QLatin1String("fermalimite="))) {
            limite = a.mid(12).toLongLong();
            fermaAlLimite = true;
        } else if (a.startsWith(QLatin1String("ripristino="))) {
            operazione = QStringLiteral("ripristino");
            file = a.mid(11);
        } else if (a.startsWith(QLatin1String("importa="))) {
            operazione = QStringLiteral("importa");
            file = a.mid(8);
        } else
            operazione = a;
    }
    if (!QStringList{"avvio", "ripristino", "nuovagara", "backup", "backupmanuale", "importa"}.contains(operazione)) {
        std::fprintf(stderr,
                     "usage: manager_op avvio|ripristino=<file>|nuovagara|backup|backupmanuale|importa=<file> [ferma=<n>] "
                     "[elenco] [limite=<n>|fermalimite=<n>]\n");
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
    if (limite >= 0) Limita(limite, fermaAlLimite);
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
        } else if (operazione == QLatin1String("importa")) {
            manager::GestioneBackup gestione(dataB);
            manager::RifiutoCopia rifiuto = manager::RifiutoCopia::Nessuno;
            g_conta = true;
            if (!gestione.Importa(file, &rifiuto)) {
                std::printf("rifiuto %d\n", static_cast<int>(rifiuto));
                std::fflush(stdout);
                return 1;
            }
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

#pragma once
// The database tools without widgets: backup file names, the list of backups, manual and
// automatic backups, restore, repair, export and import.
#include "manager/core/db/DataB.h"
#include "manager/core/DatiMainBatt.h"
#include "platform/DateTime.h"
#include "platform/db/Backup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvane::db {
class LocalSession;
class RemoteSession;
}

namespace corvane::manager {

// The 23 tables of a manual backup and of the repair, in their order.
const QStringList &TabelleBackup();
// The automatic list: the same without driver pictures and tracks (19 tables).
QStringList TabelleAutomatiche();

// Short date and long time of the program without their separators, ".bkp"; "A" in front
// for an automatic backup: 25/12/2024 09:05:03 gives "2512202490503.bkp".
QString NomeFileBackup(TDateTime quando, bool automatico);
// An automatic backup's file name begins with a capital "A".
bool BackupAutomaticoDiNome(const QString &nomeFile);
// The file a backup is written to before it takes its name ("A25122024090503.bkp.tmp"), that
// file's journals ("-journal", "-wal", "-shm"), a deleted backup's file not yet gone
// ("A25122024090503.bkp.del"), or an imported backup's copy not yet renamed
// ("A25122024090503.bkp.impXXXXXX"): what a program stopped in the middle of a backup, of a new
// meeting or of an import leaves.
bool TemporaneoBackupDiNome(const QString &nomeFile);

// Deletes the temporary files of unfinished backups in `cartella` (of automatic ones only,
// with `soloAutomatici`), but not those named in `inCorso` (being written) nor those of the
// imports this program is copying; errors are swallowed.
void CancellaTemporaneiIn(const QString &cartella, const QStringList &inCorso, bool soloAutomatici = false);

// Why an export or an import copied nothing.
enum class RifiutoCopia {
    Nessuno,
    Errore,               // the file is not a backup, or the copy failed
    CartellaNonVisibile,  // the served database's folder is not seen from this computer
    NonDiQuestoDatabase,  // the folder's file of that name is not a backup of this database
};

struct VoceBackup {
    QString file;  // full path
    QString descrizione;
    TDateTime data = 0;
    QStringList tabelle;
};
struct ElencoBackup {
    QList<VoceBackup> manuali;     // newest first
    QList<VoceBackup> automatici;  // newest first
};
// The valid backups of a folder by group.
ElencoBackup LeggiBackup(const QString &cartella);
// Two backup dates in different ISO 8601 weeks.
bool SettimaneDiverse(TDateTime a, TDateTime b);

class GestioneBackup {
public:
    explicit GestioneBackup(TDataB &dataB);

    // The folder of the backups: the race database's own folder, on a remote session the
    // folder of the served database file (empty while it cannot be asked; nothing is then
    // written, listed or deleted).
    QString Cartella() const;
    // The backups by group: those of the folder; of a served database as its server reads
    // them (the folder may not be seen from this computer).
    ElencoBackup Elenco() const;
    // The folder is seen from this computer as the server sees it: always for a local
    // database; for a served one when the file that the server names as its database, under
    // the server's path here, is the file it serves. Export and import copy files only then.
    bool CartellaVisibile() const;

    // All 23 tables, described `titolo` + " - " + `testo`; throws on failure. The file's path.
    // It returns once the file is written, the session's step handler running meanwhile (the
    // session itself stays free: a local file is copied through a connection of its own). A
    // served database's backup is written by its server, in the server's folder.
    QString BackupManuale(const QString &testo, TDateTime quando);
    // The 19 tables of the automatic list after a run, described by its time, category, heat
    // and run. Nothing on a remote session; every error is swallowed. The file to be written,
    // or empty. On a local database file it holds what is stored at this moment and is
    // written by a thread of its own (`BackupInCorso`, `AttendiBackup`): the window goes on
    // at once; else it is written before the call returns.
    QString BackupAutomatico(const TDatiMainBatt &gara, TDateTime quando);
    bool BackupInCorso() const;
    // True when no automatic backup is left to write; a negative time waits as long as it takes.
    bool AttendiBackup(int ms = -1);
    // Deletes every "A*.bkp" of the folder, and the temporary files of unfinished backups;
    // an automatic backup still being written is stopped first. The files are deleted by the
    // backups' thread: on return none of them is listed any more (they are renamed), and the
    // session's step handler ran meanwhile. Errors are swallowed.
    void CancellaBackupAutomatici();
    // Deletes the temporary files of unfinished backups (at start and before each backup),
    // but not those of the automatic backups this object is writing; errors are swallowed.
    void CancellaTemporanei();

    // Restore, in one transaction (throws, nothing changed then): the rankings emptied, the
    // tables of the backup restored, the upgrade (its result is returned; a failure is shown
    // once all is stored), publication reset and its queue emptied. Then the settings record
    // is read again.
    bool Ripristina(const QString &file);

    // Verify and repair of every listed table that exists; each log line goes to `log`. True
    // when a table was damaged. Throws on an error of the database.
    bool Ripara(const std::function<void(const QString &)> &log);

    // Deletes a backup (by the server on a served database); false when nothing was deleted.
    bool Elimina(const QString &file);

    // Copies a backup to `destinazione`, replacing it; false on failure, `rifiuto` then says why.
    bool Esporta(const QString &file, const QString &destinazione, RifiutoCopia *rifiuto = nullptr);
    // Copies a valid ".bkp" file into the folder under its own name; false when it is none or
    // the copy fails. In a served database's folder it replaces only a backup that the server
    // lists as this database's. The copy is renamed over the old file once it is whole on the
    // disk: on a failure, or a kill, the old file stays. A backup of that name that this
    // program's thread is writing is waited for; one that another program (the database
    // server) is writing refuses the import, before the copy and before the rename.
    bool Importa(const QString &origine, RifiutoCopia *rifiuto = nullptr);

    db::Query Q_desc;
    // Hears the share of a backup written (0 to 100).
    std::function<void(int)> progresso;
    // Hear the automatic backup written on its thread: its share (0 to 100), then its end
    // (the file, whether it is written). Called on this object's thread.
    std::function<void(int)> progressoAutomatico;
    std::function<void(const QString &, bool)> automaticoFinito;

private:
    // The session when it is a local database file outside a transaction: a connection of
    // the backup's own then reads what is committed, on the backups' thread. Otherwise
    // (inside a transaction, a remote session) the session itself is copied.
    db::LocalSession *FileLocale() const;
    // The window's step while the backups' thread works: the session's handler, called as it
    // is (none while the database is not connected).
    db::StepHandler Passo() const;
    // The session when the race database is served (backups are then the server's work).
    db::RemoteSession *Servito() const;
    // The served database's file as its server names it (empty while it cannot be asked).
    QString FileServito() const;
    TDataB &dataB_;
    // One thread writes the program's backups, shared by every object of this class (a new
    // meeting stops what the database tools page started).
    std::shared_ptr<db::BackupThread> thread_;
    std::unique_ptr<QObject> ascolto_;  // the context of this object's connections to it
};

}  // namespace corvane::manager

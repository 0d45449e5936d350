#pragma once
// TDataB: the timing program's database module. Created first, before any window: it
// decides where the race database is (the first program's database server in second-loop
// mode, the configured server `serverDati`, or the local data directory), opens it and
// holds the directories, the computer's name, the client kinds of the race stream, the
// race parameters, the sound names, the log lines, the automatic backup and the race's
// millisecond clock. It never creates or upgrades tables.
#include "platform/DateTime.h"
#include "platform/Lang.h"
#include "platform/Registry.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Session.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::db {
class DbServer;
}

namespace corvane::timing {

// What a timing program found on the network answers (discovery).
struct TimeTrovato {
    QString versione;
    QString ip;        // its own address
    int net = 0;
    int dbs = 0;       // 1 when its own database session is remote
    QString dbsa;      // the address of its database server
};
// Searches the network for a timing program; false when none answered.
using CercaTime = std::function<bool(TimeTrovato &trovato)>;
// The program's own search (its start-up sets it); modules without a search of their own use it.
CercaTime &CercaTimeProgramma();

class TDataB {
public:
    TDataB();
    virtual ~TDataB();  // DataBDestroy
    TDataB(const TDataB &) = delete;
    TDataB &operator=(const TDataB &) = delete;

    // Start-up. False when the program must end at once with ExitCode().
    virtual bool DataBCreate();
    int ExitCode() const { return exitCode_; }
    void DataBDestroy();

    // A second start of the program: shows "<program> was already started..." and gives
    // false; the caller ends that program at once. True when this is the only instance.
    static bool LMDOneInstance1Custom();

    // --- Settings and race parameters ---
    // Value of a setting of the race database (always read afresh); `def` when missing,
    // an empty text when the table cannot be read.
    virtual QString LeggiImpo(const QString &campo, const QString &def);
    // Reads the race parameters into s_impo; a malformed value shows "errParametri" with
    // the message and the fields read so far keep their values.
    void LeggiParametriGara();
    // Sound file names of the active language into type_audio.
    void ImpostaSuoni();

    // --- Services ---
    // Lap rows of the current heat, run and final (in giri2 on a second loop); -1 on error.
    int ContaGiri();
    // Documents directory (created when missing).
    QString CartellaDocumenti();
    QString NomeFileLog() const { return dirDocumenti + QStringLiteral("logTime.log"); }
    // Loads the log file into righeLog when flLog is on and the file exists.
    void CaricaLog();
    // Whether a TCP connection to that address and port succeeds.
    static bool ServerAttivo(int porta, const QString &indirizzo);
    // Millisecond clock with 1 in place of 0, so that 0 can mean "not set".
    uint32_t TempoMs() const;
    // Writes "autobackup.bkp" in the data directory for the heat and returns the file name
    // for the second loop ("B" + date + time + ".bkp"); "" when remote or on an error.
    QString BackupGara(int batteria, int prova, int finale);
    QString FileBackup() const { return dirDatabase + QStringLiteral("autobackup.bkp"); }

    // --- The connection ---
    // The race database (DBDatabase1). Throws db::DbError when none is open.
    db::Session &DBDatabase1();
    bool Connesso() const { return session_ && session_->IsOpen(); }
    // Installs an open session in place of the start-up connection (tools, tests).
    void ImpostaSessione(std::unique_ptr<db::Session> sessione, bool remota = false);
    // --- What the journal of the race rows needs ---
    // True once DataBCreate has opened the race database.
    bool Avviato() const { return avviato_; }
    // The journal file of the race rows in the data directory.
    QString FileGiornale() const { return dirDatabase + QStringLiteral("giornaleGara.db"); }
    // Opens a new session on the race database, of the same kind as this module's (a
    // remote one with the same settings, or one on the same local file); for another
    // thread: it holds copies of what it needs. Its sessions throw db::DbError.
    std::function<std::unique_ptr<db::Session>()> FabbricaSessioni() const;
    // The race database in messages: the server's address, or the local folder.
    QString NomeDatabase() const { return SessioneRemota() ? IndirizzoServer() : dirDatabase; }

    // Discovery used when the second-loop database cannot be reached.
    void ImpostaCercaTime(CercaTime cerca) { cercaTime_ = std::move(cerca); }

    // Flags read by other threads after start-up (the discovery answer).
    bool Loop2() const { return loop2_.load(); }
    // True only in the display program.
    virtual bool ProgrammaDisplay() const { return false; }
    bool SessioneRemota() const { return sessioneRemota_.load(); }
    void ImpostaLoop2(bool on) { loop2_.store(on); }
    // True when this program serves its local database to the other computers.
    bool ServerLocale() const { return serverLocale_; }
    // Sessions of other programs open on the database that this program serves.
    int ConnessioniServer() const;
    // Address of the database server: the remote address, or the host name when none.
    QString IndirizzoServer() const { return remoto.address.isEmpty() ? remoto.host : remoto.address; }

    // Registry stores: this program's values and the shared ones.
    RegKey REG_all() const { return RegKey::Sub(chiaveProgramma_); }
    RegKey REG_common() const { return RegKey::Common(); }

    // Module texts ("DataB" table of the language dispatcher).
    QString Testo(const QString &chiave) const { return testi_.Text(chiave); }
    LangTable &Testi() { return testi_; }

    // --- Module state ---
    QStringList tabelleBackup;  // tables of the automatic backup
    QString dirProgramma;       // folder of the executable
    QString dirDocumenti;       // documents directory
    QString dirDatabase;        // data directory (the local database lives here)
    QString nomeProgramma;      // file name of the executable without extension
    QString pcname;             // computer name
    QStringList tipiClient;     // client kinds of the race stream, by number
    uint32_t tickAvvio = 0;     // millisecond clock when the module was created
    bool flLog = true;          // log file wanted
    QStringList righeLog;       // lines of "logTime.log"
    QString versione;           // version text before its last "."
    QString build;              // number after it
    db::RemoteSettings remoto;  // remote settings of the connection

    // File of the local race database in a data directory.
    static QString FileDatabase(const QString &dir) { return dir + QStringLiteral("Corvane5.db"); }

protected:
    // Program key of REG_all below the common key ("Time").
    void ImpostaChiaveProgramma(const QString &chiave) { chiaveProgramma_ = chiave; }
    void ImpostaExitCode(int codice) { exitCode_ = codice; }
    // Becomes the database server of the meeting on the data directory. Throws on failure.
    virtual void AvviaServerDB();
    virtual void FermaServerDB();
    // Opens the connection chosen by the start-up. Throws db::DbError.
    virtual void ApriSessione();
    // Second-loop database not reachable: suggests an address found on the network.
    void SuggerisciLoop2();

private:
    void CreaTesti();

    QString chiaveProgramma_ = ProgramProfile::Time().key;  // REG_all
    std::unique_ptr<db::Session> session_;
    std::unique_ptr<db::DbServer> server_;  // while this program serves its database
    LangTable testi_;
    CercaTime cercaTime_;
    std::atomic<bool> loop2_{false};
    std::atomic<bool> sessioneRemota_{false};
    bool serverLocale_ = false;
    bool avviato_ = false;
    int exitCode_ = 0;
};

// The program's instance (set while a TDataB lives).
extern TDataB *DataB;

}  // namespace corvane::timing

#pragma once
// The journal of the race rows: every lap row, decoder row, result row, publication notice
// and deletion of a run is first made durable in a small SQLite file of the timing computer
// (WAL, synchronous FULL): Add returns once the entry's commit has returned, so a caller that
// shows a lap after Add shows only what a crash or a power cut of this computer keeps. A
// writer thread with a session of its own then delivers the entries to the race database in
// order. An entry leaves the journal only once its commit is known; every delivery is
// idempotent (a lap by heat, run, final, driver and lap number; the result rows of a run as
// a whole), so a replay after an uncertain commit, or of entries delivered just before a
// crash, stores nothing twice. Add costs one commit of the journal file: the writer's thread
// removes the delivered entries, a group at a time (about once a second).
//
// Two kinds of failure, told by the engine's result code. The race database cannot be
// reached or fails for a while (no connection, a session that cannot be opened, a timeout, a
// busy or locked database, the server busy with a long operation, an I/O error, a full disk,
// a file that is not a database while it is replaced): the writer waits and tries the same
// entries again, and InErrore reports it. The database answers a statement with a refusal (a
// constraint, a trigger, a type mismatch, a value too big, an SQL error, a damaged index, a
// read-only file): that entry alone is set aside, kept in the
// journal file marked refused with the database's message, and the entries after it are
// delivered; it is tried again only when the owner asks (Riprova), once per request. A result
// entry is then delivered row by row, so that only the refused rows are set aside. A later
// deletion of the run drops its refused entries, a later result entry its refused results.
// When the journal file cannot be written either, entries wait in memory (with an alarm) and
// are written to the file as soon as it takes them again.
//
// Add and the state queries are for the owner's thread; the writer never touches the
// owner's session. The journal survives a crash: Open loads what an earlier run left,
// refused entries as refused.
#include "platform/db/Session.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::timing {

// Kinds of journal entries (stored as numbers in the journal file).
enum class VoceGiornale : int {
    Giro = 1,      // one lap row
    Decoder = 2,   // the decoder row of a run
    Gara = 3,      // the result rows of a run
    Web = 4,       // a publication notice
    Cancella = 5,  // deletion of a run's rows before it is run again
};

struct RaceJournalState;

// An entry the race database refused, as the owner shows it.
struct VoceRifiutata {
    VoceGiornale tipo = VoceGiornale::Giro;
    QVariantMap valori;  // the statement's parameters by name
    QVariantList righe;  // of a result entry: the refused rows only
    QString errore;      // the database's message
};

class RaceJournal : public QObject {
    Q_OBJECT
public:
    // Opens a new session on the race database; throws db::DbError. Called in the writer's thread.
    using ApriSessione = std::function<std::unique_ptr<db::Session>()>;

    // `server` names the race database in messages (its address, or its folder when local).
    RaceJournal(QString file, ApriSessione apri, QString server, QObject *parent = nullptr);
    ~RaceJournal() override;  // stops the writer; what waits stays in the journal file
    RaceJournal(const RaceJournal &) = delete;
    RaceJournal &operator=(const RaceJournal &) = delete;

    // Opens the journal file (created when missing), loads what an earlier run left and
    // starts the writer, which delivers those entries before any new one. Returns the
    // number of entries found. A journal file that cannot be opened leaves the journal in
    // memory with the alarm on.
    int Open();

    // Adds an entry. When this returns it is on disk (or, when the file cannot take it, in
    // memory with the alarm on). `valori` are the statement's parameters by name; `righe`
    // the rows of a Gara entry (each a map of parameters).
    void Add(VoceGiornale tipo, const QVariantMap &valori, const QVariantList &righe = {});

    // --- State (owner's thread; values kept up to date by the writer) ---
    int InAttesa() const;         // entries not yet delivered (refused ones not counted)
    int GiriInAttesa() const;     // lap entries among them
    int SoloInMemoria() const;    // entries that the journal file could not take
    int Recuperate() const;       // entries found by Open
    bool InErrore() const;        // the database cannot be reached and entries wait
    QString UltimoErrore() const; // message of the last failed delivery
    QDateTime PersoDalle() const; // when delivery began to fail (invalid when not failing)
    QString Server() const { return server_; }
    QString File() const { return file_; }
    // Whether the Gara entry of a run is still waiting (or was refused and is kept).
    bool GaraInAttesa(int batteria, int prova, int finale) const;
    // Entries the database refused, in journal order.
    int Rifiutate() const;
    QList<VoceRifiutata> ElencoRifiutate() const;
    // Whether entries handed back by Riprova are still on their way.
    bool RiprovaInCorso() const;

    // Ends the writer's pause after a failure: it tries again now.
    void Sollecita();
    // Hands every refused entry back to the writer, ahead of the others, for one more try;
    // an entry refused again is set aside again.
    void Riprova();
    // Waits (processing events) until nothing waits; false after `ms`.
    bool AttendiVuoto(int ms);

signals:
    // The state above changed in a way the operator sees (error, recovery, count while failing, empty).
    void StatoCambiato();
    // Rows of a run that its lap count depends on are stored: its results, or a lap that
    // Riprova handed back; `giri` is the count of its lap rows in giri, or giri2 on a
    // second loop (-1 on error).
    void GaraScritta(int batteria, int prova, int finale, int giri);

private:
    QString file_;
    QString server_;
    std::shared_ptr<RaceJournalState> stato_;
    class Writer;
    Writer *writer_ = nullptr;
};

}  // namespace corvane::timing

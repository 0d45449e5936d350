#pragma once
// The journal of the race rows: every lap row, decoder row, result row, publication notice
// and deletion of a run is first made durable in a small SQLite file of the timing computer
// (WAL, synchronous FULL), then delivered to the race database in order by a writer thread
// with a session of its own. An entry leaves the journal only once its commit is known;
// every delivery is idempotent (a lap by heat, run, final, driver and lap number; the result
// rows of a run as a whole), so a replay after an uncertain commit stores nothing twice.
// When the journal file cannot be written either, entries wait in memory (with an alarm)
// and are written to the file as soon as it takes them again.
//
// Add and the state queries are for the owner's thread; the writer never touches the
// owner's session. The journal survives a crash: Open loads what an earlier run left.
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
    int InAttesa() const;         // entries not yet delivered
    int GiriInAttesa() const;     // lap entries among them
    int SoloInMemoria() const;    // entries that the journal file could not take
    int Recuperate() const;       // entries found by Open
    bool InErrore() const;        // the last delivery failed and entries wait
    QString UltimoErrore() const; // message of the last failed delivery
    QDateTime PersoDalle() const; // when delivery began to fail (invalid when not failing)
    QString Server() const { return server_; }
    QString File() const { return file_; }
    // Whether the Gara entry of a run is still waiting.
    bool GaraInAttesa(int batteria, int prova, int finale) const;

    // Ends the writer's pause after a failure: it tries again now.
    void Sollecita();
    // Waits (processing events) until nothing waits; false after `ms`.
    bool AttendiVuoto(int ms);

signals:
    // The state above changed in a way the operator sees (error, recovery, count while failing, empty).
    void StatoCambiato();
    // The result rows of a run are stored; `giri` is the count of its lap rows in giri (-1 on error).
    void GaraScritta(int batteria, int prova, int finale, int giri);

private:
    QString file_;
    QString server_;
    std::shared_ptr<RaceJournalState> stato_;
    class Writer;
    Writer *writer_ = nullptr;
};

}  // namespace corvane::timing

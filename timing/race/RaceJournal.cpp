#include "timing/race/RaceJournal.h"

#include "manager/core/db/Impostazioni.h"
#include "platform/db/LocalSession.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sqlite3.h>

namespace corvane::timing {

namespace {

using db::Params;

constexpr int kLotto = 64;           // entries delivered in one transaction
constexpr int kAttesaMinMs = 200;    // first back-off after a failure
constexpr int kAttesaMaxMs = 3000;   // longest back-off
constexpr int kChiusuraMs = 3000;    // how long the destructor lets a busy writer finish
constexpr int kCheckpointMs = 1000;  // least time between two checkpoints of the journal file
constexpr int kPuliziaMs = 1000;     // least time between two removals of delivered entries

const QString kCrea = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS voci (id INTEGER PRIMARY KEY AUTOINCREMENT, tipo INTEGER NOT NULL, "
    "dati BLOB NOT NULL)");

QString Tabella(bool loop2, const char *base) {
    return QLatin1String(base) + (loop2 ? QStringLiteral("2") : QString());
}

const QString kCondCorsa = QStringLiteral("batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale");

Params DaMappa(const QVariantMap &m) {
    Params p;
    for (auto it = m.cbegin(); it != m.cend(); ++it) p.Set(it.key(), it.value());
    return p;
}

QString Messaggio(const std::exception &e) {
    if (const auto *d = dynamic_cast<const db::DbError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

// Whether a failure is the database's refusal of a statement, which trying again will not
// change, rather than a session, a server or a disk that fails for a while. Told by the
// engine's result code (sent along by the database server), never by the words of the
// message; a failure to open a session is never a refusal (the caller knows it).
bool Rifiuto(const std::exception &e) {
    const auto *d = dynamic_cast<const db::DbError *>(&e);
    if (!d || d->fault() != db::DbFault::Statement) return false;  // the connection, or a session still busy
    // a file moved away under the session (replaced), another connection recovering it
    if (d->code() == SQLITE_READONLY_DBMOVED || d->code() == SQLITE_READONLY_RECOVERY) return false;
    switch (d->PrimaryCode()) {
    case SQLITE_BUSY:       // another connection writes (the office's restore), or the server's long operation
    case SQLITE_LOCKED:
    case SQLITE_FULL:       // the database's disk is full
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:  // the server stops
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:     // the file is being replaced
    case SQLITE_ABORT:      // rolled back under the statement
    case SQLITE_SCHEMA:     // the tables changed under it
        return false;
    default:
        // a constraint or a trigger, a type mismatch, a value too big, an SQL error, a
        // read-only or damaged database, a refused right; also a failure without a code
        return true;
    }
}

}  // namespace

// One entry; `id` is its row in the journal file, 0 while it is only in memory.
struct Voce {
    int64_t id = 0;
    VoceGiornale tipo = VoceGiornale::Giro;
    QVariantMap valori;
    QVariantList righe;
    QString rifiuto;        // the database's message while it is set aside
    bool segnata = false;   // the journal file marks it refused
    bool riprova = false;   // handed back by Riprova and not yet delivered or refused again

    QByteArray Dati() const {
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        s << valori << righe;
        return b;
    }
    bool DaDati(const QByteArray &b) {
        QDataStream s(b);
        s.setVersion(QDataStream::Qt_6_0);
        s >> valori >> righe;
        return s.status() == QDataStream::Ok;
    }
    bool Corsa(int b, int p, int f) const {
        return valori.value(QStringLiteral("Pbatteria")).toInt() == b &&
               valori.value(QStringLiteral("Pprova")).toInt() == p &&
               valori.value(QStringLiteral("Pfinale")).toInt() == f;
    }
    bool StessaCorsa(const Voce &o) const {
        return Corsa(o.valori.value(QStringLiteral("Pbatteria")).toInt(), o.valori.value(QStringLiteral("Pprova")).toInt(),
                     o.valori.value(QStringLiteral("Pfinale")).toInt()) &&
               valori.value(QStringLiteral("loop2")).toBool() == o.valori.value(QStringLiteral("loop2")).toBool();
    }
};

using VoceP = std::shared_ptr<Voce>;

// What the owner and the writer share. The writer's thread may outlive the journal object
// by the time of one delivery; it keeps this alive.
struct RaceJournalState {
    std::mutex m;
    std::condition_variable cv;
    std::deque<VoceP> coda;      // in delivery order
    std::vector<VoceP> rifiutate;  // set aside, in journal order
    bool ferma = false;
    bool sveglia = false;  // ends a back-off early
    bool inErrore = false;
    QString errore;
    QDateTime persoDalle;
    int giri = 0;
    int soloMemoria = 0;
    int recuperate = 0;
    int inRiprova = 0;
    int64_t ultimoId = 0;        // the highest row id the file gave
    int64_t consegnatoFino = 0;  // every file row up to this id is delivered or marked refused
    int64_t toltoFino = 0;       // and the delivered ones are removed from the file up to this one
    std::vector<VoceP> daSegnare;    // refused entries whose mark the file has not yet
    std::vector<int64_t> daTogliere; // rows to remove one by one (marked rows that went, or dropped)
    RaceJournal *avvisa = nullptr;  // cleared when the journal goes

    // The connection to the journal file (null when it cannot be opened), used with m held:
    // the owner's Add and the writer's removals take turns on it, so that a write never waits
    // for another connection's lock.
    std::unique_ptr<db::LocalSession> file;

    // Every file row up to the first one still waiting is delivered or set aside (with m held).
    void AggiornaConsegnato() {
        int64_t primo = 0;
        for (const VoceP &v : coda)
            if (v->id > 0 && (primo == 0 || v->id < primo)) primo = v->id;
        consegnatoFino = primo > 0 ? primo - 1 : ultimoId;
    }

    bool DaPulire() const {
        return file && (!daSegnare.empty() || !daTogliere.empty() || consegnatoFino > toltoFino);
    }

    // The marks of refused entries, then the removal of what went; statements only, inside
    // the caller's transaction (with m held). A refused row is never removed by the range.
    void Pulisci(db::LocalSession &f) {
        for (const VoceP &v : daSegnare) {
            if (v->id <= 0) continue;
            f.Execute(QStringLiteral("UPDATE voci SET rifiuto = :Prifiuto, dati = :Pdati WHERE id = :Pid"),
                      {{QStringLiteral("Prifiuto"), v->rifiuto}, {QStringLiteral("Pdati"), v->Dati()},
                       {QStringLiteral("Pid"), static_cast<qlonglong>(v->id)}});
        }
        for (int64_t id : daTogliere)
            f.Execute(QStringLiteral("DELETE FROM voci WHERE id = :Pid"), {{QStringLiteral("Pid"), static_cast<qlonglong>(id)}});
        if (consegnatoFino > toltoFino)
            f.Execute(QStringLiteral("DELETE FROM voci WHERE id <= :Pid AND rifiuto IS NULL"),
                      {{QStringLiteral("Pid"), static_cast<qlonglong>(consegnatoFino)}});
    }
    void Pulito() {
        for (const VoceP &v : daSegnare)
            if (v->id > 0) v->segnata = true;
        daSegnare.clear();
        daTogliere.clear();
        if (consegnatoFino > toltoFino) toltoFino = consegnatoFino;
    }

    // Writes the marks and removes the delivered rows (with m held). A failure leaves them
    // for the next time; a restart would deliver them once more, which stores nothing twice.
    // A removal of delivered rows alone is not flushed to disk by itself (the next entry's
    // commit flushes it): lost in a crash, it only brings those rows once more. Marks of
    // refused entries, and the removal of marked rows, are flushed at once.
    void Togli() {
        if (!DaPulire()) return;
        const bool soloConsegnate = daSegnare.empty() && daTogliere.empty();
        try {
            if (soloConsegnate) file->Execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
            file->Begin();
            Pulisci(*file);
            file->Commit();
            Pulito();
        } catch (const std::exception &) {
            try {
                if (file->InTransaction()) file->Rollback();
            } catch (...) {
            }
        }
        if (soloConsegnate) {
            try {
                file->Execute(QStringLiteral("PRAGMA synchronous = FULL"));
            } catch (const std::exception &) {
                // the next entries would not be flushed: the file is not trusted any more
                file.reset();
            }
        }
    }

    // Drops the refused entries that `nuova` makes obsolete (with m held): a deletion of a run
    // all of the run's, a result entry the run's earlier results.
    void Superate(const Voce &nuova) {
        if (nuova.tipo != VoceGiornale::Cancella && nuova.tipo != VoceGiornale::Gara) return;
        auto via = [&](const VoceP &v) {
            if (!v->StessaCorsa(nuova)) return false;
            if (nuova.tipo == VoceGiornale::Gara && v->tipo != VoceGiornale::Gara) return false;
            if (v->id > 0) daTogliere.push_back(v->id);
            if (v->id == 0) --soloMemoria;
            daSegnare.erase(std::remove(daSegnare.begin(), daSegnare.end(), v), daSegnare.end());
            return true;
        };
        rifiutate.erase(std::remove_if(rifiutate.begin(), rifiutate.end(), via), rifiutate.end());
    }

    void Avvisa() {  // with m held
        if (!avvisa) return;
        QMetaObject::invokeMethod(avvisa, [j = avvisa] { emit j->StatoCambiato(); }, Qt::QueuedConnection);
    }
};

// --------------------------------------------------------------------- writer

class RaceJournal::Writer : public QThread {
public:
    Writer(std::shared_ptr<RaceJournalState> stato, ApriSessione apri, QString server, QString file)
        : stato_(std::move(stato)), apri_(std::move(apri)), server_(std::move(server)), file_(std::move(file)) {}

protected:
    void run() override;

private:
    // Delivers one entry inside the open transaction. With `rifiutate`, a result entry goes
    // row by row and its refused rows are collected there (the first message in `errore`).
    void Consegna(db::Session &s, const Voce &v, QVariantList *rifiutate = nullptr, QString *errore = nullptr);
    void Fallito(const QString &errore);
    void Riuscito();
    // Sets an entry of the queue aside as refused (with m held).
    void Rifiuta(const VoceP &v, const QString &errore);
    // Takes the delivered entries off the queue (with m held); result entries, and laps that
    // Riprova handed back, go to `gare`: the lap count of their runs changed.
    void Consegnate(const std::vector<VoceP> &lotto, std::vector<VoceP> &gare);
    void Togli(const VoceP &v);
    void Chiudi(std::unique_ptr<db::Session> &sessione, bool tieni);
    // Copies the journal's log into its file on a connection of this thread, so that the
    // owner's commits never do it and its log is written again from its start.
    void Checkpoint();
    // Milliseconds until the next removal of delivered entries is due (with m held).
    qint64 PuliziaTra() const {
        return ultimaPulizia_.isValid() ? kPuliziaMs - ultimaPulizia_.elapsed() : 0;
    }
    // The marks and the removal of what went, in one commit of the journal file (with m held).
    void Pulisci() {
        stato_->Togli();
        ultimaPulizia_.start();
    }
    std::shared_ptr<RaceJournalState> stato_;
    ApriSessione apri_;
    QString server_;
    QString file_;
    std::unique_ptr<db::LocalSession> giornale_;
    QElapsedTimer ultimoCheckpoint_;
    QElapsedTimer ultimaPulizia_;
};

void RaceJournal::Writer::Consegna(db::Session &s, const Voce &v, QVariantList *rifiutate, QString *errore) {
    const bool loop2 = v.valori.value(QStringLiteral("loop2")).toBool();
    QVariantMap valori = v.valori;
    valori.remove(QStringLiteral("loop2"));
    valori.remove(QStringLiteral("nome"));
    const bool parziale = valori.take(QStringLiteral("parziale")).toBool();
    const Params p = DaMappa(valori);
    switch (v.tipo) {
    case VoceGiornale::Giro: {
        const QString t = Tabella(loop2, "giri");
        // the same lap delivered again replaces itself
        s.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 AND idxPilota = :PidxPilota AND nGiro = :PnGiro")
                      .arg(t, kCondCorsa),
                  p);
        s.Execute(QStringLiteral("INSERT INTO %1 (batteria, prova, finale, nGiro, idxPilota, tempo, tipo, hits, "
                                 "strength, trVolt, trTemp, trCarId)\n"
                                 "VALUES (:Pbatteria, :Pprova, :Pfinale, :PnGiro, :PidxPilota, :Ptempo, :Ptipo, "
                                 ":Phits, :Pstrength, :PtrVolt, :PtrTemp, :PtrCarId)")
                      .arg(t),
                  p);
        break;
    }
    case VoceGiornale::Decoder:
        // one row per run (its key); a row already there stays
        s.Execute(QStringLiteral("INSERT OR IGNORE INTO %1 (batteria, prova, finale, firstPass, tStartPass, data)\n"
                                 "VALUES (:Pbatteria, :Pprova, :Pfinale, :PfirstPass, :PtStartPass, :Pdata)")
                      .arg(Tabella(loop2, "decoder")),
                  p);
        break;
    case VoceGiornale::Gara: {
        const QString t = Tabella(loop2, "gara");
        // the result rows of a run are stored whole, once; the refused rows of an earlier
        // delivery each replace their own
        if (!parziale) s.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t, kCondCorsa), p);
        const QString ins = QStringLiteral(
            "INSERT INTO %1 (batteria, prova, finale, nomeid, pilota, posiz, giri, giriCC, tTotale, tTotaleCC, "
            "tMeglio, nMeglio, corrTempo, corrGiri, data, typStart, tGiriCons, durata, tkpausa)\n"
            "VALUES (:Pbatteria, :Pprova, :Pfinale, :PnomeId, :Ppilota, :Pposiz, :Pgiri, :PgiriCC, :PtTotale, "
            ":PtTotaleCC, :PtMeglio, :PnMeglio, :PcorrTempo, :PcorrGiri, :Pdata, :PtypStart, :PtGiriCons, :Pdurata, "
            ":Ptkpausa)")
                                .arg(t);
        for (const QVariant &r : v.righe) {
            QVariantMap riga = valori;
            const QVariantMap m = r.toMap();
            for (auto it = m.cbegin(); it != m.cend(); ++it) riga.insert(it.key(), it.value());
            riga.remove(QStringLiteral("nome"));
            const Params pr = DaMappa(riga);
            if (parziale)
                s.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 AND pilota = :Ppilota").arg(t, kCondCorsa), pr);
            if (!rifiutate) {
                s.Execute(ins, pr);
                continue;
            }
            // row by row: a refused row is set aside, the others are stored
            s.Execute(QStringLiteral("SAVEPOINT riga"));
            try {
                s.Execute(ins, pr);
            } catch (const std::exception &e) {
                if (!Rifiuto(e)) throw;
                s.Execute(QStringLiteral("ROLLBACK TO riga"));
                rifiutate->append(r);
                if (errore && errore->isEmpty()) *errore = Messaggio(e);
            }
            s.Execute(QStringLiteral("RELEASE riga"));
        }
        break;
    }
    case VoceGiornale::Web: {
        // the setting is read where the notice is stored; a failed read is a failed delivery
        const db::Result r = s.Execute(
            QStringLiteral("SELECT valore FROM imposta WHERE campo = :Pcampo COLLATE NOCASE ORDER BY rowid LIMIT 1"),
            {{QStringLiteral("Pcampo"), QStringLiteral("webStato")}});
        if (r.IsEmpty() || !TestoVero(r.rows[0].value(0).toString())) break;
        s.Execute(QStringLiteral("INSERT INTO toWeb (batteria, prova, finale, tabella, orario)\n"
                                 "SELECT :Pbatteria, :Pprova, :Pfinale, :Ptabella, :Porario WHERE NOT EXISTS (\n"
                                 "SELECT 1 FROM toWeb WHERE %1 AND tabella = :Ptabella AND orario = :Porario)")
                      .arg(kCondCorsa),
                  p);
        break;
    }
    case VoceGiornale::Cancella: {
        s.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Tabella(loop2, "gara"), kCondCorsa), p);
        s.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Tabella(loop2, "giri"), kCondCorsa), p);
        if (!valori.value(QStringLiteral("Pskip")).toBool())
            s.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Tabella(loop2, "decoder"), kCondCorsa), p);
        break;
    }
    }
}

void RaceJournal::Writer::Fallito(const QString &errore) {
    std::lock_guard<std::mutex> l(stato_->m);
    const bool nuovo = !stato_->inErrore;
    if (nuovo) {
        stato_->inErrore = true;
        stato_->persoDalle = QDateTime::currentDateTime();
        qWarning("Race rows: database %s not reachable since %s (%s); %d rows kept on this computer",
                 qUtf8Printable(server_), qUtf8Printable(stato_->persoDalle.toString(Qt::ISODate)),
                 qUtf8Printable(errore), static_cast<int>(stato_->coda.size()));
    }
    if (nuovo || stato_->errore != errore) {
        stato_->errore = errore;
        stato_->Avvisa();
    }
}

void RaceJournal::Writer::Riuscito() {
    // with m held
    if (!stato_->inErrore) return;
    const QDateTime adesso = QDateTime::currentDateTime();
    qWarning("Race rows: database %s back at %s after %.1f s without it", qUtf8Printable(server_),
             qUtf8Printable(adesso.toString(Qt::ISODate)),
             static_cast<double>(stato_->persoDalle.msecsTo(adesso)) / 1000.0);
    stato_->inErrore = false;
    stato_->errore.clear();
    stato_->persoDalle = QDateTime();
}

void RaceJournal::Writer::Rifiuta(const VoceP &v, const QString &errore) {
    // only the writer removes from the queue, so the entry is still there (Riprova may
    // have put others ahead of it)
    Togli(v);
    if (v->tipo == VoceGiornale::Giro) --stato_->giri;
    if (v->riprova) {
        v->riprova = false;
        --stato_->inRiprova;
    }
    v->rifiuto = errore;
    stato_->rifiutate.insert(std::upper_bound(stato_->rifiutate.begin(), stato_->rifiutate.end(), v,
                                              [](const VoceP &a, const VoceP &b) {
                                                  return a->id > 0 && (b->id == 0 || a->id < b->id);
                                              }),
                             v);
    stato_->daSegnare.push_back(v);
    stato_->AggiornaConsegnato();
    qWarning("Race rows: database %s refused a row (%s); it is kept on this computer, the rows after it go on",
             qUtf8Printable(server_), qUtf8Printable(errore));
    stato_->Avvisa();
}

void RaceJournal::Writer::Togli(const VoceP &v) {
    auto &c = stato_->coda;
    c.erase(std::find(c.begin(), c.end(), v));
}

void RaceJournal::Writer::Consegnate(const std::vector<VoceP> &lotto, std::vector<VoceP> &gare) {
    for (const VoceP &v : lotto) {
        if (v->id == 0) --stato_->soloMemoria;
        if (v->tipo == VoceGiornale::Giro) --stato_->giri;
        if (v->tipo == VoceGiornale::Gara || (v->tipo == VoceGiornale::Giro && v->riprova)) gare.push_back(v);
        if (v->riprova) {
            v->riprova = false;
            --stato_->inRiprova;
        }
        // a row marked refused is not removed by the range
        if (v->segnata) stato_->daTogliere.push_back(v->id);
        stato_->daSegnare.erase(std::remove(stato_->daSegnare.begin(), stato_->daSegnare.end(), v),
                                stato_->daSegnare.end());
        Togli(v);
    }
    stato_->AggiornaConsegnato();
}

void RaceJournal::Writer::Chiudi(std::unique_ptr<db::Session> &sessione, bool tieni) {
    if (!sessione) return;
    try {
        if (sessione->IsOpen() && sessione->InTransaction()) sessione->Rollback();
    } catch (...) {
        tieni = false;
    }
    // after a failure of the session it is not trusted again: a new one is opened
    if (!tieni || !sessione->IsOpen()) sessione.reset();
}

void RaceJournal::Writer::Checkpoint() {
    // at most once a second: its flushes of the disk would slow the owner's commits
    if (ultimoCheckpoint_.isValid() && ultimoCheckpoint_.elapsed() < kCheckpointMs) return;
    ultimoCheckpoint_.start();
    try {
        if (!giornale_) {
            {
                std::lock_guard<std::mutex> l(stato_->m);
                if (!stato_->file) return;  // the owner has no journal file
            }
            auto g = std::make_unique<db::LocalSession>(QStringLiteral("GiornaleCheckpoint"));
            db::LocalOptions o;
            o.create = false;
            g->Open(file_, o);
            giornale_ = std::move(g);
        }
        giornale_->Execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    } catch (const std::exception &) {
        giornale_.reset();
    }
}

void RaceJournal::Writer::run() {
    std::unique_ptr<db::Session> sessione;
    int attesa = kAttesaMinMs;
    size_t singole = 0;  // after a refusal in a batch: entries delivered one at a time
    for (;;) {
        std::vector<VoceP> lotto;
        {
            std::unique_lock<std::mutex> l(stato_->m);
            // while nothing waits, the delivered entries leave the journal file once their
            // group is due
            while (!stato_->ferma && stato_->coda.empty()) {
                if (!stato_->DaPulire()) {
                    stato_->cv.wait(l);
                    continue;
                }
                const qint64 resta = PuliziaTra();
                if (resta <= 0) {
                    Pulisci();
                    continue;
                }
                stato_->cv.wait_for(l, std::chrono::milliseconds(resta));
            }
            if (stato_->ferma) break;
            const size_t massimo = singole > 0 ? 1 : static_cast<size_t>(kLotto);
            for (size_t i = 0; i < stato_->coda.size() && lotto.size() < massimo; ++i) lotto.push_back(stato_->coda[i]);
        }
        QString errore;
        bool rifiuto = false;
        QVariantList righeRifiutate;
        QString erroreRighe;
        bool perRighe = false;
        bool apertura = false;  // a session that cannot be opened is never a refusal
        try {
            if (!sessione || !sessione->IsOpen()) {
                sessione.reset();
                apertura = true;
                sessione = apri_();
                apertura = false;
            }
            db::Session &s = *sessione;
            s.Begin();
            for (const auto &v : lotto) Consegna(s, *v);
            s.Commit();
        } catch (const std::exception &e) {
            errore = Messaggio(e);
            rifiuto = !apertura && Rifiuto(e);
            Chiudi(sessione, rifiuto);
        }
        if (rifiuto && lotto.size() == 1 && lotto[0]->tipo == VoceGiornale::Gara && lotto[0]->righe.size() > 1) {
            // a result entry refused: its rows one by one, the refused ones set aside
            perRighe = true;
            apertura = false;
            try {
                if (!sessione) {
                    apertura = true;
                    sessione = apri_();
                    apertura = false;
                }
                db::Session &s = *sessione;
                s.Begin();
                Consegna(s, *lotto[0], &righeRifiutate, &erroreRighe);
                s.Commit();
                errore.clear();
                rifiuto = !righeRifiutate.isEmpty();
                if (rifiuto) errore = erroreRighe;
            } catch (const std::exception &e) {
                errore = Messaggio(e);
                rifiuto = !apertura && Rifiuto(e);
                righeRifiutate.clear();
                perRighe = false;
                Chiudi(sessione, rifiuto);
            }
        }
        if (rifiuto && lotto.size() > 1) {
            // which entry: the batch again, one entry at a time
            singole = lotto.size();
            continue;
        }
        if (!errore.isEmpty() && !rifiuto) {
            Fallito(errore);
            std::unique_lock<std::mutex> l(stato_->m);
            stato_->cv.wait_for(l, std::chrono::milliseconds(attesa), [this] { return stato_->ferma || stato_->sveglia; });
            if (stato_->ferma) break;
            stato_->sveglia = false;
            attesa = std::min(attesa * 2, kAttesaMaxMs);
            continue;
        }
        attesa = kAttesaMinMs;
        if (singole > 0) singole -= std::min(singole, lotto.size());
        std::vector<VoceP> gare;
        {
            std::lock_guard<std::mutex> l(stato_->m);
            const bool eraInErrore = stato_->inErrore;
            Riuscito();  // the database answered
            if (rifiuto) {
                const VoceP v = lotto[0];
                if (perRighe && righeRifiutate.size() < v->righe.size()) {
                    // the other rows are stored: what stays aside is the refused rows alone
                    v->righe = righeRifiutate;
                    v->valori.insert(QStringLiteral("parziale"), true);
                    gare.push_back(v);
                }
                Rifiuta(v, errore);
            } else {
                Consegnate(lotto, gare);
            }
            if (eraInErrore || stato_->coda.empty()) stato_->Avvisa();
            // a refusal is marked in the file at once; a long backlog leaves it group by group
            if (stato_->DaPulire() && (!stato_->daSegnare.empty() || PuliziaTra() <= 0)) Pulisci();
        }
        Checkpoint();
        // the stored lap count of each run whose results, or a lap handed back, went in
        std::vector<VoceP> contate;
        for (const auto &g : gare) {
            if (std::any_of(contate.cbegin(), contate.cend(), [&](const VoceP &c) { return c->StessaCorsa(*g); }))
                continue;
            contate.push_back(g);
            const int b = g->valori.value(QStringLiteral("Pbatteria")).toInt();
            const int p = g->valori.value(QStringLiteral("Pprova")).toInt();
            const int f = g->valori.value(QStringLiteral("Pfinale")).toInt();
            const bool loop2 = g->valori.value(QStringLiteral("loop2")).toBool();
            int n = -1;
            try {
                if (!sessione) throw db::DbError(QStringLiteral("no session"));
                const db::Result r = sessione->Execute(
                    QStringLiteral("SELECT COUNT(1) AS totale FROM %1 WHERE ").arg(Tabella(loop2, "giri")) + kCondCorsa,
                    {{QStringLiteral("Pbatteria"), b}, {QStringLiteral("Pprova"), p}, {QStringLiteral("Pfinale"), f}});
                n = r.Value(QStringLiteral("totale")).toInt();
            } catch (const std::exception &) {
                sessione.reset();
            }
            std::lock_guard<std::mutex> l(stato_->m);
            if (stato_->avvisa)
                QMetaObject::invokeMethod(
                    stato_->avvisa, [j = stato_->avvisa, b, p, f, n] { emit j->GaraScritta(b, p, f, n); },
                    Qt::QueuedConnection);
        }
    }
}

// --------------------------------------------------------------------- journal

RaceJournal::RaceJournal(QString file, ApriSessione apri, QString server, QObject *parent)
    : QObject(parent), file_(std::move(file)), server_(std::move(server)),
      stato_(std::make_shared<RaceJournalState>()) {
    stato_->avvisa = this;
    writer_ = new Writer(stato_, std::move(apri), server_, file_);
}

RaceJournal::~RaceJournal() {
    {
        std::lock_guard<std::mutex> l(stato_->m);
        stato_->ferma = true;
        stato_->avvisa = nullptr;
    }
    stato_->cv.notify_all();
    if (writer_->isRunning() && !writer_->wait(QDeadlineTimer(kChiusuraMs))) {
        // a session waiting on a silent server: the thread ends after that call, on its own
        // copy of the state; its object is left to the end of the program
        QObject::connect(writer_, &QThread::finished, writer_, &QObject::deleteLater);
        writer_ = nullptr;
    } else {
        delete writer_;
    }
    std::lock_guard<std::mutex> l(stato_->m);
    stato_->Togli();
    stato_->file.reset();
}

int RaceJournal::Open() {
    int trovate = 0;
    int rifiutate = 0;
    {
        std::lock_guard<std::mutex> l(stato_->m);
        try {
            auto f = std::make_unique<db::LocalSession>(QStringLiteral("Giornale"));
            db::LocalOptions o;
            o.synchronous = db::Synchronous::Full;
            f->Open(file_, o);
            // the writer's thread copies the log into the file: a commit here only appends to it
            f->Execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            f->Execute(kCrea);
            // journals of earlier versions have no mark of refused entries
            bool segno = false;
            for (const QVariantList &c : f->Execute(QStringLiteral("PRAGMA table_info(voci)")).rows)
                if (c.value(1).toString() == QLatin1String("rifiuto")) segno = true;
            if (!segno) f->Execute(QStringLiteral("ALTER TABLE voci ADD COLUMN rifiuto TEXT"));
            const db::Result r = f->Execute(QStringLiteral("SELECT id, tipo, dati, rifiuto FROM voci ORDER BY id"));
            for (const QVariantList &row : r.rows) {
                auto v = std::make_shared<Voce>();
                v->id = row.value(0).toLongLong();
                v->tipo = static_cast<VoceGiornale>(row.value(1).toInt());
                stato_->ultimoId = std::max(stato_->ultimoId, v->id);
                if (!v->DaDati(row.value(2).toByteArray())) continue;
                if (!row.value(3).isNull()) {
                    v->rifiuto = row.value(3).toString();
                    v->segnata = true;
                    stato_->rifiutate.push_back(std::move(v));
                    ++rifiutate;
                    continue;
                }
                if (v->tipo == VoceGiornale::Giro) ++stato_->giri;
                stato_->coda.push_back(std::move(v));
                ++trovate;
            }
            stato_->file = std::move(f);
        } catch (const std::exception &e) {
            qWarning("Race rows: the journal %s cannot be opened (%s); rows wait in memory", qUtf8Printable(file_),
                     qUtf8Printable(Messaggio(e)));
            stato_->file.reset();
        }
        stato_->AggiornaConsegnato();
        stato_->toltoFino = stato_->consegnatoFino;
        stato_->recuperate = trovate;
        if (trovate > 0)
            qWarning("Race rows: %d rows left on this computer by the last session are delivered to %s first",
                     trovate, qUtf8Printable(server_));
        if (rifiutate > 0)
            qWarning("Race rows: %d rows that %s refused are kept on this computer", rifiutate,
                     qUtf8Printable(server_));
    }
    writer_->start();
    if (trovate > 0 || rifiutate > 0) {
        std::lock_guard<std::mutex> l(stato_->m);
        stato_->Avvisa();
    }
    return trovate;
}

void RaceJournal::Add(VoceGiornale tipo, const QVariantMap &valori, const QVariantList &righe) {
    auto v = std::make_shared<Voce>();
    v->tipo = tipo;
    v->valori = valori;
    v->righe = righe;
    bool cambio = false;
    {
        std::lock_guard<std::mutex> l(stato_->m);
        const int primaMemoria = stato_->soloMemoria;
        const size_t primaRifiutate = stato_->rifiutate.size();
        stato_->Superate(*v);
        // one commit of one row: the writer's thread removes what went, group by group
        auto scrivi = [this](Voce &x) {
            db::LocalSession *f = stato_->file.get();
            if (!f) return false;
            try {
                f->Execute(QStringLiteral("INSERT INTO voci (tipo, dati, rifiuto) VALUES (:Ptipo, :Pdati, :Prifiuto)"),
                           {{QStringLiteral("Ptipo"), static_cast<int>(x.tipo)},
                            {QStringLiteral("Pdati"), x.Dati()},
                            {QStringLiteral("Prifiuto"), x.rifiuto.isNull() ? QVariant() : QVariant(x.rifiuto)}});
                x.id = f->LastInsertId();
                // the commit has returned: the entry is on disk
                stato_->ultimoId = std::max(stato_->ultimoId, x.id);
                x.segnata = !x.rifiuto.isNull();
                return true;
            } catch (const std::exception &) {
                x.id = 0;
                try {
                    if (f->InTransaction()) f->Rollback();
                } catch (...) {
                }
                return false;
            }
        };
        bool ok = true;
        if (stato_->soloMemoria > 0) {
            // entries that only memory holds go to the file first, in their order
            auto versa = [&](auto &elenco) {
                for (auto &x : elenco) {
                    if (!ok || x->id != 0) continue;
                    if (!scrivi(*x)) {
                        ok = false;
                        break;
                    }
                    --stato_->soloMemoria;
                }
            };
            versa(stato_->coda);
            versa(stato_->rifiutate);
            stato_->AggiornaConsegnato();
        }
        if (!(ok && scrivi(*v))) ++stato_->soloMemoria;
        if (tipo == VoceGiornale::Giro) ++stato_->giri;
        stato_->coda.push_back(std::move(v));
        if (stato_->soloMemoria > 0 && primaMemoria == 0)
            qWarning("Race rows: the journal %s cannot be written; rows are kept in memory only", qUtf8Printable(file_));
        else if (stato_->soloMemoria == 0 && primaMemoria > 0)
            qWarning("Race rows: the journal %s takes rows again", qUtf8Printable(file_));
        cambio = stato_->inErrore || stato_->soloMemoria > 0 || primaMemoria > 0 ||
                 stato_->rifiutate.size() != primaRifiutate;
    }
    stato_->cv.notify_one();
    if (cambio) emit StatoCambiato();
}

int RaceJournal::InAttesa() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return static_cast<int>(stato_->coda.size());
}

int RaceJournal::GiriInAttesa() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return stato_->giri;
}

int RaceJournal::SoloInMemoria() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return stato_->soloMemoria;
}

int RaceJournal::Recuperate() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return stato_->recuperate;
}

bool RaceJournal::InErrore() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return stato_->inErrore && !stato_->coda.empty();
}

QString RaceJournal::UltimoErrore() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return stato_->errore;
}

QDateTime RaceJournal::PersoDalle() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return stato_->persoDalle;
}

bool RaceJournal::GaraInAttesa(int batteria, int prova, int finale) const {
    std::lock_guard<std::mutex> l(stato_->m);
    auto gara = [&](const VoceP &v) { return v->tipo == VoceGiornale::Gara && v->Corsa(batteria, prova, finale); };
    return std::any_of(stato_->coda.cbegin(), stato_->coda.cend(), gara) ||
           std::any_of(stato_->rifiutate.cbegin(), stato_->rifiutate.cend(), gara);
}

int RaceJournal::Rifiutate() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return static_cast<int>(stato_->rifiutate.size());
}

QList<VoceRifiutata> RaceJournal::ElencoRifiutate() const {
    std::lock_guard<std::mutex> l(stato_->m);
    QList<VoceRifiutata> out;
    for (const VoceP &v : stato_->rifiutate) {
        VoceRifiutata r;
        r.tipo = v->tipo;
        r.valori = v->valori;
        r.righe = v->righe;
        r.errore = v->rifiuto;
        out << r;
    }
    return out;
}

bool RaceJournal::RiprovaInCorso() const {
    std::lock_guard<std::mutex> l(stato_->m);
    return stato_->inRiprova > 0;
}

void RaceJournal::Sollecita() {
    {
        std::lock_guard<std::mutex> l(stato_->m);
        stato_->sveglia = true;
    }
    stato_->cv.notify_all();
}

void RaceJournal::Riprova() {
    {
        std::lock_guard<std::mutex> l(stato_->m);
        if (stato_->rifiutate.empty()) return;
        // ahead of the others, in their order; their file rows keep the mark until they went
        for (auto it = stato_->rifiutate.rbegin(); it != stato_->rifiutate.rend(); ++it) {
            const VoceP &v = *it;
            stato_->daSegnare.erase(std::remove(stato_->daSegnare.begin(), stato_->daSegnare.end(), v),
                                    stato_->daSegnare.end());
            v->riprova = true;
            ++stato_->inRiprova;
            if (v->tipo == VoceGiornale::Giro) ++stato_->giri;
            stato_->coda.push_front(v);
        }
        stato_->rifiutate.clear();
        stato_->AggiornaConsegnato();
        stato_->sveglia = true;
    }
    stato_->cv.notify_all();
    emit StatoCambiato();
}

bool RaceJournal::AttendiVuoto(int ms) {
    QElapsedTimer t;
    t.start();
    while (InAttesa() > 0) {
        if (t.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    return true;
}

}  // namespace corvane::timing

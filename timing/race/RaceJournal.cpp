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

namespace corvane::timing {

namespace {

using db::Params;

constexpr int kLotto = 64;           // entries delivered in one transaction
constexpr int kAttesaMinMs = 200;    // first back-off after a failure
constexpr int kAttesaMaxMs = 3000;   // longest back-off
constexpr int kChiusuraMs = 3000;    // how long the destructor lets a busy writer finish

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

}  // namespace

// One entry; `id` is its row in the journal file, 0 while it is only in memory.
struct Voce {
    int64_t id = 0;
    VoceGiornale tipo = VoceGiornale::Giro;
    QVariantMap valori;
    QVariantList righe;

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
};

// What the owner and the writer share. The writer's thread may outlive the journal object
// by the time of one delivery; it keeps this alive.
struct RaceJournalState {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::shared_ptr<Voce>> coda;  // in delivery order
    bool ferma = false;
    bool sveglia = false;  // ends a back-off early
    bool inErrore = false;
    QString errore;
    QDateTime persoDalle;
    int giri = 0;
    int soloMemoria = 0;
    int recuperate = 0;
    int64_t consegnatoFino = 0;  // every file row up to this id is delivered
    int64_t toltoFino = 0;       // and removed from the file up to this one
    RaceJournal *avvisa = nullptr;  // cleared when the journal goes

    // Owner's connection to the journal file (null when it cannot be opened); the only one
    // that writes it, so that a write never waits for another connection's lock.
    std::unique_ptr<db::LocalSession> file;

    // Removes the delivered rows from the file (with m held). A failure leaves them for the
    // next time; a restart would deliver them once more, which stores nothing twice.
    void Togli() {
        if (!file || consegnatoFino <= toltoFino) return;
        try {
            file->Execute(QStringLiteral("DELETE FROM voci WHERE id <= :Pid"),
                          {{QStringLiteral("Pid"), static_cast<qlonglong>(consegnatoFino)}});
            toltoFino = consegnatoFino;
        } catch (const std::exception &) {
        }
    }

    void Avvisa() {  // with m held
        if (!avvisa) return;
        QMetaObject::invokeMethod(avvisa, [j = avvisa] { emit j->StatoCambiato(); }, Qt::QueuedConnection);
    }
};

// --------------------------------------------------------------------- writer

class RaceJournal::Writer : public QThread {
public:
    Writer(std::shared_ptr<RaceJournalState> stato, ApriSessione apri, QString server)
        : stato_(std::move(stato)), apri_(std::move(apri)), server_(std::move(server)) {}

protected:
    void run() override;

private:
    void Consegna(db::Session &s, const Voce &v);
    void Fallito(const QString &errore);
    void Riuscito();
    std::shared_ptr<RaceJournalState> stato_;
    ApriSessione apri_;
    QString server_;
};

void RaceJournal::Writer::Consegna(db::Session &s, const Voce &v) {
    const bool loop2 = v.valori.value(QStringLiteral("loop2")).toBool();
    QVariantMap valori = v.valori;
    valori.remove(QStringLiteral("loop2"));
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
        // the result rows of a run are stored whole, once
        s.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(t, kCondCorsa), p);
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
            s.Execute(ins, DaMappa(riga));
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

void RaceJournal::Writer::run() {
    std::unique_ptr<db::Session> sessione;
    int attesa = kAttesaMinMs;
    for (;;) {
        std::vector<std::shared_ptr<Voce>> lotto;
        {
            std::unique_lock<std::mutex> l(stato_->m);
            stato_->cv.wait(l, [this] { return stato_->ferma || !stato_->coda.empty(); });
            if (stato_->ferma) break;
            for (size_t i = 0; i < stato_->coda.size() && lotto.size() < static_cast<size_t>(kLotto); ++i)
                lotto.push_back(stato_->coda[i]);
        }
        QString errore;
        try {
            if (!sessione || !sessione->IsOpen()) {
                sessione.reset();
                sessione = apri_();
            }
            db::Session &s = *sessione;
            s.Begin();
            for (const auto &v : lotto) Consegna(s, *v);
            s.Commit();
        } catch (const std::exception &e) {
            errore = Messaggio(e);
            // whatever the session's state, it is not trusted again: a new one is opened
            if (sessione) {
                try {
                    if (sessione->IsOpen() && sessione->InTransaction()) sessione->Rollback();
                } catch (...) {
                }
            }
            sessione.reset();
        }
        if (!errore.isEmpty()) {
            Fallito(errore);
            std::unique_lock<std::mutex> l(stato_->m);
            stato_->cv.wait_for(l, std::chrono::milliseconds(attesa), [this] { return stato_->ferma || stato_->sveglia; });
            if (stato_->ferma) break;
            stato_->sveglia = false;
            attesa = std::min(attesa * 2, kAttesaMaxMs);
            continue;
        }
        attesa = kAttesaMinMs;
        int64_t ultimoId = 0;
        std::vector<std::shared_ptr<Voce>> gare;
        {
            std::lock_guard<std::mutex> l(stato_->m);
            // the writer alone removes from the front, so the batch is still there
            for (size_t i = 0; i < lotto.size(); ++i) {
                const auto &v = stato_->coda.front();
                if (v->id > 0) ultimoId = v->id;
                if (v->id == 0) --stato_->soloMemoria;
                if (v->tipo == VoceGiornale::Giro) --stato_->giri;
                if (v->tipo == VoceGiornale::Gara) gare.push_back(v);
                stato_->coda.pop_front();
            }
            if (ultimoId > stato_->consegnatoFino) stato_->consegnatoFino = ultimoId;
            const bool eraInErrore = stato_->inErrore;
            Riuscito();
            if (eraInErrore || stato_->coda.empty()) stato_->Avvisa();
        }
        // the stored lap count of each run whose results went in
        for (const auto &g : gare) {
            const int b = g->valori.value(QStringLiteral("Pbatteria")).toInt();
            const int p = g->valori.value(QStringLiteral("Pprova")).toInt();
            const int f = g->valori.value(QStringLiteral("Pfinale")).toInt();
            int n = -1;
            try {
                if (!sessione) throw db::DbError(QStringLiteral("no session"));
                const db::Result r = sessione->Execute(
                    QStringLiteral("SELECT COUNT(1) AS totale FROM giri WHERE ") + kCondCorsa,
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
    writer_ = new Writer(stato_, std::move(apri), server_);
    // once the writer has emptied the queue, the file is emptied too
    connect(this, &RaceJournal::StatoCambiato, this, [this] {
        std::lock_guard<std::mutex> l(stato_->m);
        if (stato_->coda.empty()) stato_->Togli();
    });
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
    {
        std::lock_guard<std::mutex> l(stato_->m);
        try {
            auto f = std::make_unique<db::LocalSession>(QStringLiteral("Giornale"));
            db::LocalOptions o;
            o.synchronous = db::Synchronous::Full;
            f->Open(file_, o);
            f->Execute(kCrea);
            const db::Result r = f->Execute(QStringLiteral("SELECT id, tipo, dati FROM voci ORDER BY id"));
            for (const QVariantList &row : r.rows) {
                auto v = std::make_shared<Voce>();
                v->id = row.value(0).toLongLong();
                v->tipo = static_cast<VoceGiornale>(row.value(1).toInt());
                if (!v->DaDati(row.value(2).toByteArray())) continue;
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
        stato_->recuperate = trovate;
        if (trovate > 0)
            qWarning("Race rows: %d rows left on this computer by the last session are delivered to %s first",
                     trovate, qUtf8Printable(server_));
    }
    writer_->start();
    if (trovate > 0) {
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
        // entries that only memory holds go to the file first, in their order
        // one commit: the rows delivered since the last write go, the new one comes
        auto scrivi = [this](Voce &x) {
            db::LocalSession *f = stato_->file.get();
            if (!f) return false;
            const int64_t togli = stato_->consegnatoFino > stato_->toltoFino ? stato_->consegnatoFino : 0;
            try {
                if (togli > 0) f->Begin();
                if (togli > 0)
                    f->Execute(QStringLiteral("DELETE FROM voci WHERE id <= :Pid"),
                               {{QStringLiteral("Pid"), static_cast<qlonglong>(togli)}});
                f->Execute(QStringLiteral("INSERT INTO voci (tipo, dati) VALUES (:Ptipo, :Pdati)"),
                           {{QStringLiteral("Ptipo"), static_cast<int>(x.tipo)}, {QStringLiteral("Pdati"), x.Dati()}});
                x.id = f->LastInsertId();
                if (togli > 0) {
                    f->Commit();
                    stato_->toltoFino = togli;
                }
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
            for (auto &x : stato_->coda) {
                if (x->id != 0) continue;
                if (!scrivi(*x)) {
                    ok = false;
                    break;
                }
                --stato_->soloMemoria;
            }
        }
        if (!(ok && scrivi(*v))) ++stato_->soloMemoria;
        if (tipo == VoceGiornale::Giro) ++stato_->giri;
        stato_->coda.push_back(std::move(v));
        if (stato_->soloMemoria > 0 && primaMemoria == 0)
            qWarning("Race rows: the journal %s cannot be written; rows are kept in memory only", qUtf8Printable(file_));
        else if (stato_->soloMemoria == 0 && primaMemoria > 0)
            qWarning("Race rows: the journal %s takes rows again", qUtf8Printable(file_));
        cambio = stato_->inErrore || stato_->soloMemoria > 0 || primaMemoria > 0;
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
    return std::any_of(stato_->coda.cbegin(), stato_->coda.cend(), [&](const std::shared_ptr<Voce> &v) {
        return v->tipo == VoceGiornale::Gara && v->Corsa(batteria, prova, finale);
    });
}

void RaceJournal::Sollecita() {
    {
        std::lock_guard<std::mutex> l(stato_->m);
        stato_->sveglia = true;
    }
    stato_->cv.notify_all();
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

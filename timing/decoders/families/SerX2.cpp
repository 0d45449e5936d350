/*
 * Receives passings and status reports through the vendor's library and sends them out per decoder
 * loop. The first object built opens the connection and puts its handles in a process-wide table;
 * later ones take a free entry and share them. The master's Turno runs the library queue, whose
 * callbacks find the entry for a loop name with Prendi, send through its thread and end the use
 * with Rilascia. Destructors wait for such uses to end. A generation number tells an object
 * whether the master it joined still exists.
 */
#include "timing/decoders/families/SerX2.h"

#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <QMutex>
#include <QWaitCondition>
#include <cmath>

namespace corvane {

// State shared by all objects of this class. An entry with `uso` above zero must not be cleared,
// since a callback is working with its thread pointer outside the lock; `libera` is signalled when
// a use ends.
struct TThSerX2::Tabella {
    struct Voce {
        TThSerX2 *thread = nullptr;
        int32_t modo = 0;
        QByteArray nome;
        int uso = 0;  // callbacks sending through the thread right now
    };
    QMutex lock;
    QWaitCondition libera;
    Voce voci[kVoci];
    TThSerX2 *master = nullptr;
    uint64_t generazione = 0;  // of the current master's handles; 0 without master
    mdp_sdk_handle_t sdk = nullptr;
    mta_handle_t mta = nullptr;
    mta_eventdata_handle_t evento = nullptr;
    const LibreriaX2 *lib = nullptr;
};

TThSerX2::Tabella &TThSerX2::T() {
    static Tabella t;
    return t;
}

bool TThSerX2::MasterPresente() {
    QMutexLocker l(&T().lock);
    return T().master != nullptr;
}

// -30 gives 198; -100 comes to about -1.7 and is raised to 0.
int32_t TThSerX2::Forza(double decibel) {
    const double v = std::trunc(decibel * 2.857142857142857 + 284);
    return v < 0 ? 0 : static_cast<int32_t>(v);
}

TThSerX2::TThSerX2(int tipo, const QString &indirizzo, int modo, const QString &nomeDecoder, const QString &utente,
                   const QString &password)
    : TThSeriale(tipo, 0, 9600, 'N', 8, 1, modo), indirizzo_(ToAnsi(indirizzo)) {
    QString errore;
    lib_ = LibreriaX2::Carica(errore);
    if (!lib_) {
        ShowError(errore);
        throw ErroreDecoder(errore);
    }
    attivo = false;
    // Only an object with an address gets the short first check; without one, silence is not
    // reported until data has been heard once.
    primoControllo_ = !indirizzo_.isEmpty();
    ultimoDato_ = Clock().TickMs();
    Tabella &t = T();
    bool master = false;
    {
        QMutexLocker l(&t.lock);
        if (t.master) {
            slave_ = true;
            // The first free entry is taken. When all are in use `voce_` stays -1 and
            // `generazione_` 0, so no loop is matched to this object and Autenticato and TempoUtc
            // return false.
            for (int i = 0; i < kVoci; ++i) {
                if (t.voci[i].thread) continue;
                t.voci[i] = {this, modo, ToAnsi(nomeDecoder), 0};
                voce_ = i;
                generazione_ = t.generazione;
                break;
            }
        } else {
            master = true;
            t.master = this;
            t.voci[0] = {this, modo, ToAnsi(nomeDecoder), 0};
            voce_ = 0;
        }
    }
    // Called after the table's lock is released, because CreaMaster takes it again and QMutex is
    // not recursive by default.
    if (master) CreaMaster(ToAnsi(utente), ToAnsi(password));
    Avvia();
}

// Holds the table's lock through the whole set-up, so other threads find either a finished master
// or none once they get the lock.
void TThSerX2::CreaMaster(const QByteArray &utente, const QByteArray &password) {
    Tabella &t = T();
    QMutexLocker l(&t.lock);
    riferimento_ = 0;
    t.lib = lib_;
    mdp_sdk_handle_t sdk = nullptr;
    mta_handle_t mta = nullptr;
    mta_eventdata_handle_t ev = nullptr;
    bool ok = false;
    try {
        sdk = lib_->mdp_sdk_alloc("C: Decoder", nullptr);
        if (sdk) mta = lib_->mta_handle_alloc(sdk, nullptr);
        if (mta) ev = lib_->mta_eventdata_handle_alloc_live_with_resend(mta, 0, 0, 0);
        // Each handle is made from the one before, so a null at any step leaves `ev` null and this
        // one test covers all three.
        if (!ev) throw ErroreDecoder(QStringLiteral("Failed to get the necessary handles to the MTA!"));
        // Handlers and subscriptions are in place before the connection is made, so the first data
        // already has somewhere to go.
        lib_->mta_notify_passing(ev, &TThSerX2::SuPassaggio);
        lib_->mta_notify_decoderstatus(ev, &TThSerX2::SuStato);
        lib_->mta_eventdata_subscribe(ev, 4, 0, 0);
        lib_->mta_eventdata_subscribe(ev, 2, 0, 0);
        lib_->mta_objectdata_subscribe(mta, 2);
        lib_->mta_objectdata_subscribe(mta, 6);
        lib_->mta_objectdata_subscribe(mta, 0);
        ok = lib_->mta_connect(mta, indirizzo_.constData(), utente.constData(), password.constData(), 1) == 0;
    } catch (...) {
        // The exception thrown above also ends here; the caller sees only the message thrown after
        // the clean-up.
        ok = false;
    }
    if (!ok) {
        // Nothing of a failed set-up is left behind: no handles, no master.
        try {
            if (mta && ev) lib_->mta_eventdata_handle_dealloc(mta, ev);
            if (sdk && mta) lib_->mta_handle_dealloc(sdk, mta);
            if (sdk) lib_->mdp_sdk_dealloc(sdk);
        } catch (...) {
        }
        // The constructor is about to fail, so the destructor will not run: without this the table
        // would keep pointing at a dead object.
        t.voci[0] = {};
        t.master = nullptr;
        throw ErroreDecoder(QStringLiteral("Error creating X2 connection!"));
    }
    t.sdk = sdk;
    t.mta = mta;
    t.evento = ev;
    // Counts up for the life of the process, under the table's lock. A slave of an earlier master
    // therefore does not match a later one, and 0 stays free for "none".
    static uint64_t generazioni = 0;
    t.generazione = ++generazioni;
    generazione_ = t.generazione;
}

TThSerX2::~TThSerX2() {
    Tabella &t = T();
    if (!slave_ && voce_ == 0) {
        // The master's thread may be sending a slave's event: it must not wait for it now.
        QMutexLocker l(&t.lock);
        for (auto &v : t.voci)
            if (v.thread && v.thread != this) v.thread->SenzaAttesa(true);
    }
    // Called without the table's lock: the turn in progress and its callbacks take that lock, so
    // waiting for them while holding it would deadlock.
    Ferma();
    QMutexLocker l(&t.lock);
    // The master's thread may still be sending through this object. The wait releases the lock so
    // that Rilascia can bring `uso` down to 0.
    if (voce_ >= 0 && t.voci[voce_].thread == this) {
        while (t.voci[voce_].uso > 0) t.libera.wait(&t.lock);
        t.voci[voce_] = {};
    }
    // The loop has been stopped by now, so no queue turn of this object is using the handles being
    // freed.
    if (t.master == this) {
        try {
            lib_->mta_disconnect(t.mta);
            if (t.evento) lib_->mta_eventdata_handle_dealloc(t.mta, t.evento);
            lib_->mta_handle_dealloc(t.sdk, t.mta);
            lib_->mdp_sdk_dealloc(t.sdk);
        } catch (...) {
        }
        t.sdk = nullptr;
        t.mta = nullptr;
        t.evento = nullptr;
        // Slaves can outlive the master; from here on their generation no longer matches and they
        // stop using the freed handles.
        t.generazione = 0;
        t.master = nullptr;
        for (auto &v : t.voci)
            if (v.thread) v.thread->SenzaAttesa(false);
    }
}

// The lock is held across the library call so that the master's destructor cannot free the handle
// meanwhile.
bool TThSerX2::Autenticato() {
    Tabella &t = T();
    QMutexLocker l(&t.lock);
    if (generazione_ == 0 || generazione_ != t.generazione) return false;
    return lib_->mta_is_authenticated(t.mta) != 0;
}

// Microseconds; `us` is left untouched when false is returned.
bool TThSerX2::TempoUtc(int64_t &us) {
    Tabella &t = T();
    QMutexLocker l(&t.lock);
    if (generazione_ == 0 || generazione_ != t.generazione) return false;
    us = lib_->mta_time_get_utc(t.mta);
    return true;
}

int64_t TThSerX2::RiferimentoMaster() const {
    Tabella &t = T();
    QMutexLocker l(&t.lock);
    return t.master ? t.master->riferimento_.load() : 0;
}

// If authentication has not come through yet, nothing is set here and Turno takes the reference
// later.
void TThSerX2::Apri() {
    if (indirizzo_.isEmpty()) return;
    int64_t us = 0;
    if (Autenticato() && TempoUtc(us)) {
        riferimento_ = us;
        attivo = true;
    }
}

int64_t TThSerX2::AvviaGara() {
    int64_t us = 0;
    // Without a time from the library the previous reference stays. Passing times are measured
    // from the master's reference, not from a slave's own.
    if (TempoUtc(us)) riferimento_ = us;
    SegnaInizioGara();
    inGara = true;
    return riferimento_.load();
}

void TThSerX2::FermaGara() { inGara = false; }

QString TThSerX2::DescrizionePorta() { return FromAnsi(indirizzo_); }

// For a slave this runs on the master's thread, hence the atomics. Clearing `primoControllo_`
// moves the watchdog from its 5 s limit to 65 s.
void TThSerX2::Sentito() {
    vivo = true;
    primoControllo_ = false;
    ultimoDato_ = Clock().TickMs();
}

void TThSerX2::Execute() {
    // The last data time was taken by the constructor, just before the loop starts.
    while (!Fermato()) {
        // An exception ends only the current turn; the loop goes on with the next.
        try {
            Turno();
        } catch (...) {
        }
    }
}

void TThSerX2::Turno() {
    Tabella &t = T();
    mdp_sdk_handle_t sdk = nullptr;
    if (!slave_ && !indirizzo_.isEmpty()) {
        QMutexLocker l(&t.lock);
        // The handle is copied out because the callbacks take the same lock through Prendi during
        // the queue turn.
        if (t.master == this) sdk = t.sdk;
    }
    // The queue turn runs the callbacks; the table's lock is not held meanwhile.
    if (sdk)
        lib_->mdp_sdk_messagequeue_process(sdk, 1, 100000, 0);
    else
        QThread::msleep(40);

    int64_t us = 0;
    // Ends after one pass, since the body sets `attivo`; until authentication succeeds it is tried
    // again each turn.
    while (!attivo.load() && Autenticato() && TempoUtc(us)) {
        riferimento_ = us;
        attivo = true;
    }
    const uint32_t limite = primoControllo_.load() ? kPrimoControlloMs : kWatchdogMs;
    if (TickDiff(Clock().TickMs(), ultimoDato_.load()) > limite) {
        // Both flags are cleared below, so a silence is reported once, although the time limit
        // stays exceeded until Sentito is called.
        if (vivo.load() || primoControllo_.load()) InviaStato(modo, false, -1, -1, -1, false, -1);
        vivo = false;
        primoControllo_ = false;
    }
    DoveriOrologio();
    while (inGara.load() && pendente.load() != 0) {
        // The exchange takes the number and clears it in one step, so it is sent once.
        const int32_t p = pendente.exchange(0);
        if (!TempoUtc(us)) break;
        const int64_t d = (us - RiferimentoMaster()) / 1000;
        InviaPassaggio(modo, p, static_cast<uint16_t>(d / 3600000), static_cast<uint16_t>(d / 60000 % 60),
                       static_cast<uint16_t>(d / 1000 % 60), static_cast<uint16_t>(d % 1000), -1, -1, -1, false, 0, -1,
                       -1, 0, false);
    }
    // A number set while no race runs is dropped here instead of turning up when one starts.
    pendente = 0;
}

namespace {

// The name field may fill its array without a terminator, so its length is bounded. Blanks and
// control characters are trimmed from both ends; the unsigned comparison keeps accented characters
// from counting as negative.
QByteArray NomeAnello(const mta_loop *l) {
    QByteArray n(l->name, static_cast<qsizetype>(strnlen(l->name, sizeof l->name)));
    qsizetype i = 0, j = n.size();
    while (i < j && static_cast<uint8_t>(n[i]) <= 32) ++i;
    while (j > i && static_cast<uint8_t>(n[j - 1]) <= 32) --j;
    return n.mid(i, j - i);
}

}  // namespace

// The first entry with the name wins. A result of 0 or more must be paired with Rilascia, or the
// entry's destructor waits forever. The master's reference is filled in even when no entry
// matches.
int TThSerX2::Prendi(const QByteArray &nome, int32_t &modo, int64_t *riferimentoMaster) {
    Tabella &t = T();
    QMutexLocker l(&t.lock);
    if (riferimentoMaster) *riferimentoMaster = t.master ? t.master->riferimento_.load() : 0;
    for (int k = 0; k < kVoci; ++k) {
        if (!t.voci[k].thread || t.voci[k].nome != nome) continue;
        modo = t.voci[k].modo;
        ++t.voci[k].uso;
        return k;
    }
    return -1;
}

void TThSerX2::Rilascia(int voce) {
    Tabella &t = T();
    QMutexLocker l(&t.lock);
    --t.voci[voce].uso;
    // Wakes all waiters, as they may be waiting for different entries; each checks its own count
    // again.
    t.libera.wakeAll();
}

void TThSerX2::SuPassaggio(mta_eventdata_handle_t handle, int kind, const mta_passing *passaggi, uint32_t conta,
                           void *) {
    Tabella &t = T();
    const LibreriaX2 *lib = t.lib;
    if (!lib) return;
    const mta_appliance_handle_t app = lib->mta_eventdata_get_appliance_handle(handle);
    if (kind != 1 || !passaggi) return;
    for (uint32_t i = 0; i < conta; ++i) {
        const mta_passing &p = passaggi[i];
        const mta_transponder *tr = lib->mta_transponder_find(app, p.transponderId);
        const mta_loop *loop = lib->mta_loop_find(app, p.loopId);
        // A passing whose transponder or loop the library cannot find is skipped, and the rest of
        // the batch goes on.
        if (!tr || !loop) continue;
        const QByteArray nome = NomeAnello(loop);
        int32_t modo = 0;
        int64_t rif = 0;
        const int voce = Prendi(nome, modo, &rif);
        if (voce < 0) continue;
        TThSerX2 *th = t.voci[voce].thread;
        // Microseconds to milliseconds: 61500000 after the reference gives 61500, sent as 0, 1, 1,
        // 500.
        const int64_t d = (p.utcTime - rif) / 1000;
        th->Sentito();
        // The strength is scaled before the conversion: -3000 becomes -30 and goes out as 198.
        th->InviaPassaggio(modo, static_cast<int32_t>(tr->number), static_cast<uint16_t>(d / 3600000),
                           static_cast<uint16_t>(d / 60000 % 60), static_cast<uint16_t>(d / 1000 % 60),
                           static_cast<uint16_t>(d % 1000), -1, p.hits, Forza(p.strength * 0.01), (tr->flags & 4) != 0,
                           0, -1, -1, 0, false);
        Rilascia(voce);
    }
}

void TThSerX2::SuStato(mta_eventdata_handle_t handle, int kind, const mta_decoderstatus *stato, void *) {
    Tabella &t = T();
    const LibreriaX2 *lib = t.lib;
    if (!lib) return;
    const mta_appliance_handle_t app = lib->mta_eventdata_get_appliance_handle(handle);
    if (kind == 4 || !stato) return;
    const mta_loop *loop = lib->mta_loop_find(app, stato->loopId);
    if (!loop) return;
    const QByteArray nome = NomeAnello(loop);
    int32_t modo = 0;
    const int voce = Prendi(nome, modo, nullptr);
    if (voce < 0) return;
    TThSerX2 *th = t.voci[voce].thread;
    th->Sentito();
    // The first noise figure is read only when there is one; unlike a passing's strength it is
    // converted unscaled. A voltage of 121 goes out as 12.1.
    const int32_t rumore = stato->noiseCount >= 1 ? Forza(stato->noise[0]) : 0;
    th->InviaStato(modo, true, rumore, static_cast<float>(stato->temperature), static_cast<float>(stato->voltage) * 0.1f,
                   false, 0);
    Rilascia(voce);
}

}  // namespace corvane

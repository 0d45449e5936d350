// TFormGara: changes of a race's data by hand: lap corrections, the recovery of a run from
// the decoder's memory or a decoder file, and the race duration, minimum lap and start kind.
#include "timing/race/FormGara.h"
#include "timing/race/RaceTexts.h"

#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"

#include <QApplication>
#include <QFile>
#include <cmath>
#include <limits>
#include <memory>

namespace corvane::timing {

namespace {

// The whole number typed; nothing when it is none or does not fit an int.
std::optional<int> Numero(const QString &t) {
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Absolute value of a typed number, 0 when it is none or has no int absolute value.
int Assoluto(const QString &t) {
    const std::optional<int> v = Numero(t);
    // std::abs of the smallest int overflows, which is undefined, so that value ends as 0 too. A
    // typed "-15" gives 15. Callers read 0 as "not acceptable" and show their own error.
    if (!v || *v == std::numeric_limits<int>::min()) return 0;
    return std::abs(*v);
}

// Warning box with No preset; any result other than Yes, such as closing the box, counts as a
// refusal.
bool Conferma(const QString &testo, QWidget *parent) {
    MessageRequest q;
    q.text = testo;
    q.type = MsgType::Warning;
    q.buttons = MsgButtons::YesNo;
    q.defaultButton = mrNo;
    q.parent = parent;
    return ShowMessage(q) == mrYes;
}

int64_t MillisecondiDi(TDateTime t) { return ToMs(t); }

}  // namespace

// ---------------------------------------------------------------- lap correction

void TFormGara::l12MouseDown(QLabel *etichetta) { etichettaCliccata = etichetta; }

void TFormGara::POP_nomiPopup() { ACT_addLap->setVisible(core_.Gara().inCorso); }

// Index into g.piloti of the label last stored by l12MouseDown, or -1. The range check matters
// because the caller uses the result as an array index; a label without a numeric "slot" property
// also yields -1.
int TFormGara::SlotCliccato() const {
    if (!etichettaCliccata) return -1;
    bool ok = false;
    const int slot = etichettaCliccata->property("slot").toInt(&ok);
    return ok && slot >= 0 && slot < kSlotPiloti ? slot : -1;
}

void TFormGara::ACT_addLapExecute() {
    s_gara &g = core_.Gara();
    const int slot = SlotCliccato();
    // A correction needs at least one counted lap, so a slot with none is left alone.
    if (slot < 0 || g.piloti[slot].giri <= 0) return;
    s_piloti &p = g.piloti[slot];
    const std::optional<QString> t = ShowInput({p.nome, TG(QStringLiteral("IDS_306")), QString::number(p.corrGiri), this});
    if (!t) return;
    // Text that is not a number becomes 0, which removes the correction.
    const int n = Numero(*t).value_or(0);
    // The typed number is an offset on the counted laps, and the sum must stay above zero: with 12
    // laps, -11 is accepted and -12 refused. Adding in 64 bits keeps a huge entry from overflowing
    // int.
    if (static_cast<int64_t>(n) + p.giri <= 0) {
        ShowWarning(TG(QStringLiteral("IDS_307")));
        return;
    }
    p.corrGiri = n;
    bool cambiato = false;
    // The correction can change the ranking, so the order in use is computed again. The result
    // tells whether the whole table must be redrawn or just this pilot's row.
    switch (g.tipoOrdina) {
    case 1: cambiato = core_.OrdinaGiriCons(core_.Impo().nGiriCons); break;
    case 2: cambiato = core_.OrdinaMeglio(); break;
    default: cambiato = core_.OrdinaGiri(); break;
    }
    if (cambiato)
        MostraPosizioni(false);
    else
        MostraPosizione(slot, false, false);
    InviaNuovoGiro();
}

// ---------------------------------------------------------------- recovery

void TFormGara::ACT_recuperoGiriExecute() {
    s_gara &g = core_.Gara();
    if (core_.Impo().tipoTransponder != 4 || !g.battCaricata) return;
    const std::optional<QString> t =
        ShowInput({TG(QStringLiteral("IDS_270")), TG(QStringLiteral("IDS_271")), QString(), this});
    if (!t) return;
    const int manche = Numero(*t).value_or(0);
    if (manche == 0) {
        ShowWarning(TG(QStringLiteral("IDS_272")));
        return;
    }
    // Set before the recovery starts because RecuperaGara takes the run to delete from g.manche,
    // not from a parameter.
    g.manche = manche;
    LAB_prova->setText(QString::number(manche));
    IMG_start->hide();
    IMG_start->tag = 0;
    IMG_startOff->show();

    // First pass and start time are useful only as a pair; 0 in either means there is nothing to
    // recover from.
    int64_t primo = 0, inizio = 0;
    try {
        if (DM_gara) {
            const db::Result r = peers_.loop2 ? DM_gara->FindGaraL2(g.batteria, manche, g.finale)
                                              : DM_gara->FindGara(g.batteria, manche, g.finale);
            if (!r.IsEmpty()) {
                bool ok1 = false, ok2 = false;
                primo = r.Value(QStringLiteral("firstPass")).toLongLong(&ok1);
                inizio = r.Value(QStringLiteral("tStartPass")).toLongLong(&ok2);
                // One unreadable value discards both, so a database value is never combined with
                // one from the registry.
                if (!ok1 || !ok2) primo = inizio = 0;
            }
        }
    } catch (const std::exception &) {
        // A failed query is treated like a run without data and leads to the registry values
        // below.
        primo = inizio = 0;
    }
    if (primo == 0 || inizio == 0) {
        // no decoder data for the run: those of the last race started
        const RegKey reg = DataB ? DataB->REG_all() : RegKey::Program();
        primo = reg.ReadInteger(QStringLiteral("firstPass"), 0);
        const double v = reg.ReadString(QStringLiteral("tStartPass"), QStringLiteral("0")).toDouble();
        // Casting NaN, infinity or a value beyond int64_t is undefined; 9.2e18 lies just under the
        // int64_t limit of about 9.223e18.
        inizio = std::isfinite(v) && std::fabs(v) < 9.2e18 ? static_cast<int64_t>(v) : 0;
        // Asks just when both values exist; otherwise control falls through to the "nothing to
        // recover" message at the end.
        if (primo != 0 && inizio != 0 && !Conferma(TG(QStringLiteral("IDS_280")), this)) return;
    } else if (!Conferma(TG(QStringLiteral("IDS_281")).replace(QLatin1String("%u"), QString::number(static_cast<uint32_t>(primo))),
                         this)) {
        return;
    }
    if (primo != 0 && inizio != 0) {
        core_.AzzeraContatoriRecupero();
        RecuperaGara(static_cast<uint32_t>(primo), inizio);
    } else {
        ShowInfo(TG(QStringLiteral("IDS_282")));
    }
}

// Replays a run from a chosen file or, when the file dialog is cancelled, from the decoder itself.
// Everything that can be refused (race or test running, unreadable file, no usable decoder) is
// checked before the stored run is deleted, and the race state is reset after the deletion
// succeeds.
void TFormGara::RecuperaGara(uint32_t daPassaggio, int64_t tStart) {
    s_gara &g = core_.Gara();
    if (g.inCorso || g.inTest) {
        ShowError(TG(QStringLiteral("IDS_283")));
        return;
    }
    FileRequest scelta;
    scelta.filter = QStringLiteral("Decoder RC3/4|*.p3");
    scelta.parent = this;
    const QString percorso = ChooseFile(scelta);
    std::unique_ptr<QFile> file;
    if (!percorso.isEmpty()) {
        file = std::make_unique<QFile>(percorso);
        if (!file->open(QIODevice::ReadOnly)) {
            // nothing deleted for a file that cannot be read
            ShowError(file->errorString() + QStringLiteral("\n") + percorso);
            return;
        }
    }
    TDecoder *d = Decoder();
    // With a file the decoder object is enough; without one it must also be active.
    if (!d || !(d->Attivo() || file)) {
        ShowInfo(TG(QStringLiteral("IDS_284")));
        return;
    }
    try {
        if (DM_gara) {
            if (peers_.loop2)
                DM_gara->CancellaGaraL2(g.batteria, g.manche, g.finale, true);
            else
                DM_gara->CancellaGara(g.batteria, g.manche, g.finale, true);
        }
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    IMG_start->hide();
    IMG_start->tag = 0;
    // The state is put back to that of a fresh start, with -1 for "no fastest pilot", and the race
    // is marked as running before the passes are requested.
    g.trascorso = 0;
    g.tPrimo = 0;
    g.tPrimoGiro = 0;
    g.fastPilota = -1;
    g.fastPilotaPrec = -1;
    g.giroVeloce = kNessunGiroVeloce;
    g.fineGara = false;
    g.inTest = false;
    g.inCorso = true;
    g.pausa = false;
    g.pausaInizio = 0;
    g.pausaTotale = 0;
    Semaforo(1);
    AbilitaComandi(true, false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    g.recupero = true;
    // The cast keeps the 32 bits: a pass number above 2147483647 travels as a negative one. A null
    // file means none was chosen. The file remains owned here and is closed right after the call.
    d->RecuperaPassaggi(static_cast<int32_t>(daPassaggio), 0, false, tStart, file.get());
    if (file) file->close();
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- race parameters

void TFormGara::LAB_durataClick() {
    s_gara &g = core_.Gara();
    if (!g.battCaricata) return;
    try {
        const QString titolo = TG(QStringLiteral("IDS_309"));
        // A non-zero lap target makes this a race over laps; otherwise the duration in minutes is
        // edited.
        if (g.giriGara != 0) {
            const std::optional<QString> t =
                ShowInput({titolo, TG(QStringLiteral("IDS_310")), QString::number(g.giriGara), this});
            if (!t) return;
            const int giri = Assoluto(*t);
            if (giri == 0) {
                ShowError(TG(QStringLiteral("IDS_311")));
                return;
            }
            if (g.inCorso && giri < g.laps &&
                !Conferma(TG(QStringLiteral("IDS_312")).replace(QLatin1String("%d"), QString::number(giri)), this))
                return;
            g.giriGara = giri;
        } else {
            // Seconds are cut off: 10 min 30 s is offered as 10.
            const int64_t minuti = MillisecondiDi(g.tempoGara) / 60000;
            const std::optional<QString> t =
                ShowInput({titolo, TG(QStringLiteral("IDS_315")), QString::number(minuti), this});
            if (!t) return;
            const int m = Assoluto(*t);
            if (m == 0) {
                ShowError(TG(QStringLiteral("IDS_311")));
                return;
            }
            // Durations are fractions of a day, and the integer divisions are intended: 1530
            // minutes give 1 day + 1/24 + 30/1440.
            const TDateTime durata = (m / 1440) + ((m / 60) % 24) / 24.0 + (m % 60) / 1440.0;
            // whole milliseconds: a duration equal to the time run is no reason to ask
            const int64_t corsoMs =
                MillisecondiDi(g.trascorso) - MillisecondiDi(core_.TempoPausa()) + MillisecondiDi(g.tPrimo);
            // For 10 minutes the question comes from 600001 ms on, not at 600000. The 64-bit
            // product avoids overflow above 35791 minutes.
            if (g.inCorso && corsoMs > int64_t(m) * 60000 &&
                !Conferma(TG(QStringLiteral("IDS_318"))
                              .replace(QLatin1String("%s"), QStringLiteral("%1:%2").arg(m / 60).arg(m % 60)),
                          this))
                return;
            g.tempoGara = durata;
        }
        MostraParametri();
        if (peers_.InviaDurataGara) peers_.InviaDurataGara();
    } catch (...) {
    }
}

void TFormGara::LAB_minimoClick() {
    s_gara &g = core_.Gara();
    if (!g.battCaricata) return;
    try {
        // Whole seconds within the hour, matching the limit of 3599 checked below.
        const int64_t secondi = MillisecondiDi(g.tempoMinimo) / 1000 % 3600;
        const std::optional<QString> t =
            ShowInput({TG(QStringLiteral("IDS_309")), TG(QStringLiteral("IDS_321")), QString::number(secondi), this});
        if (!t) return;
        const int s = Assoluto(*t);
        if (s == 0 || s >= 3600) {
            ShowError(TG(QStringLiteral("IDS_322")));
            return;
        }
        // 90 seconds become 1/1440 + 30/86400 of a day.
        g.tempoMinimo = (s / 60) / 1440.0 + (s % 60) / 86400.0;
        MostraParametri();
        if (peers_.InviaDurataGara) peers_.InviaDurataGara();
    } catch (...) {
    }
}

void TFormGara::LAB_partenzaClick() {
    s_gara &g = core_.Gara();
    // Unlike duration and minimum lap, the start kind is locked while the race runs.
    if (!g.battCaricata || g.inCorso) return;
    if (!Conferma(TG(QStringLiteral("tipoStart")), this)) return;
    // Toggles between 0 and 1; any other value goes to 0.
    g.tipoStart = g.tipoStart == 0 ? 1 : 0;
    MostraParametri();
    if (peers_.InviaDurataGara) peers_.InviaDurataGara();
}

}  // namespace corvane::timing

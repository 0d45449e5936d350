/*
 * Chooses the sounds of a race and advances its countdown, start calls, pauses and finish.
 * RaceControl works on the race record held by RaceCore and queues announcements as texts in
 * codaSuoni; TickSuoni takes them out one at a time and passes them to RaceSounds. RaceSounds uses
 * separate players, so a lap sound does not cut off a stop call. Steps that belong to the window,
 * such as starting the race or stopping the timer, are only reported in return values, and the
 * caller has to carry them out.
 */
#include "timing/race/RaceControl.h"

#include "platform/Lang.h"
#include "platform/Paths.h"
#include "timing/race/RaceCore.h"
#include "timing/race/RaceScreen.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace corvane::timing {

// ---------------------------------------------------------------- RaceSounds

RaceSounds::RaceSounds(const s_impo &impo, const type_audio &audio, QObject *parent)
    : QObject(parent), impo_(impo), audio_(audio), cartella_(ProgramDir()) {
    // The handlers capture `this` and look up the callbacks when a player notifies, so
    // onStartFinito and onAuto30sFinito may be assigned after construction.
    MDP_call.onNotify = [this] { MDP_callNotify(); };
    MDP_timer.onNotify = [this] { MDP_timerNotify(MDP_timer); };
    MDP_altri.onNotify = [this] { MDP_timerNotify(MDP_altri); };
    MDP_start.onNotify = [this] {
        if (onStartFinito) onStartFinito();
    };
}

// File() joins folder and name with no separator, so the folder must end in a slash.
void RaceSounds::ImpostaCartella(const QString &cartella) { cartella_ = IncludeTrailingSlash(cartella); }

// Gives an empty string for an index outside the table. `numero` matters only for names that
// contain %d; the others ignore it.
QString RaceSounds::File(int indice, int numero) const {
    if (indice < 0 || indice >= kSuoni) return QString();
    QString nome = audio_.suono[indice];
    if (nome.isEmpty()) {
        // names not built yet: the pattern with the active language's letter
        const QString lettera = Lang().ActiveName().left(1);
        nome = QString::fromLatin1(kPatternSuoni[indice]);
        nome.replace(QLatin1String("%%d"), QLatin1String("\x01"));
        nome.replace(QLatin1String("%s"), lettera);
        nome.replace(QLatin1String("\x01"), QLatin1String("%d"));
    }
    nome.replace(QLatin1String("%d"), QString::number(numero));
    return cartella_ + nome;
}

// Swallows every exception and returns false, so a missing file or a failing audio device does not
// interrupt the race.
bool RaceSounds::Suona(AudioPlayer &player, const QString &file, int device) {
    try {
        if (!player.Open(file)) return false;
        player.SetDevice(device);
        player.Play();
        return true;
    } catch (...) {
        return false;
    }
}

void RaceSounds::SuonaInterno(int tipo) {
    if (!impo_.suoni || audio_.didInterno < 0) return;
    int indice = -1;
    if (tipo == 0) indice = 12;
    if (tipo == 1) indice = 11;
    if (tipo == 2) indice = 13;
    if (indice < 0) return;
    Suona(MDP_interno, File(indice), audio_.didInterno);
}

void RaceSounds::SuonaEvento(int tipo) {
    if (!impo_.suoni) return;
    try {
        // Closed before the settings are checked, so an event whose sound is switched off still
        // ends the previous one.
        MDP_altri.Close();
        int indice = -1;
        if (tipo == 3 && impo_.sndPistaAperta) indice = 14;
        if (tipo == 4 && impo_.sndFineGara) indice = 15;
        if (indice < 0) return;
        Suona(MDP_altri, File(indice), audio_.didPiloti);
    } catch (...) {
    }
}

bool RaceSounds::SuonaStart() {
    if (!impo_.suoni) return false;
    return Suona(MDP_start, FileCartella(QStringLiteral("start.wav")), audio_.didPiloti);
}

void RaceSounds::ChiamaOrdine(const s_gara &g) {
    if (!impo_.suoni || !impo_.sndStartO || g.tipoStart == 0) return;
    elencoChiamata.clear();
    // Collects slot numbers by start position. Positions nobody holds are skipped, and if two
    // slots share one, the lower slot is called. With slot 4 at position 1 and slot 0 at position
    // 3 the list is "5", "1".
    for (int pos = 1; pos <= kSlotPiloti; ++pos)
        for (int i = 0; i < kSlotPiloti; ++i)
            if (g.piloti[i].Usato() && g.piloti[i].ordPartenza == pos) {
                elencoChiamata << QString::number(i + 1);
                break;
            }
    if (elencoChiamata.isEmpty()) return;
    Suona(MDP_call, File(5), audio_.didPiloti);
}

// Plays one number per notification of MDP_call, so the list runs itself down after the opening
// sound. Single calls made on the same player find the list empty and stop here.
void RaceSounds::MDP_callNotify() {
    if (elencoChiamata.isEmpty()) return;
    const int numero = elencoChiamata.takeFirst().toInt();
    Suona(MDP_call, File(9, numero), audio_.didPiloti);
}

void RaceSounds::MDP_timerNotify(AudioPlayer &p) {
    if (p.FileName().contains(QLatin1String("auto30s")) && onAuto30sFinito) onAuto30sFinito();
}

bool RaceSounds::SuonaNumeroChiamata(int numero) { return Suona(MDP_call, File(9, numero), audio_.didPiloti); }

bool RaceSounds::SuonaTimer(int indice) { return Suona(MDP_timer, File(indice), audio_.didPiloti); }

bool RaceSounds::SuonaNumeroTimer(int numero) { return Suona(MDP_timer, File(9, numero), audio_.didPiloti); }

bool RaceSounds::SuonaGiro(int slot) {
    const QString file = impo_.sndLap == 2 ? File(6, slot + 1) : File(10);
    // Checked before Stop(), so a missing file leaves a lap sound that is still playing alone. The
    // false also makes TickSuoni keep the slot's flag.
    if (!QFileInfo(file).isFile()) return false;
    MDP_lap.Stop();
    return Suona(MDP_lap, file, audio_.didPiloti);
}

bool RaceSounds::SuonaStop(int numero) { return Suona(MDP_stop, File(7, numero), audio_.didPiloti); }

bool RaceSounds::SuonaResta(int secondi) { return Suona(MDP_stop, File(8, secondi), audio_.didPiloti); }

// ---------------------------------------------------------------- RaceControl

RaceControl::RaceControl(RaceCore &core, RaceSounds &suoni) : core_(core), suoni_(suoni) {}

// One step per second of the countdown. From 1 the calls give 0, -1 and -2; the next one changes
// nothing more and asks for the timer to stop.
PassoConto RaceControl::TickDown(bool armato) {
    const s_impo &imp = core_.Impo();
    PassoConto p;
    if (secondiAlVia <= -2) {
        p.fermaTimer = true;
        p.vista.testo = TestoConto(secondiAlVia);
        p.vista.testoColore = colori::rosso;
        return p;
    }
    --secondiAlVia;
    p.vista.testo = TestoConto(secondiAlVia);
    if (secondiAlVia > 0) {
        p.vista.valore = secondiAlVia;
        if (armato && imp.autoStart && secondiAlVia <= 15) {
            p.vista.testoColore = colori::verde;
            p.fineTest = true;
        } else {
            p.vista.testoColore = colori::bianco;
        }
    } else {
        p.vista.valore = 0;
        p.vista.testoColore = colori::rosso;
        // Raised at 0, -1 and -2 as long as `armato` stays true, so a caller that does not disarm
        // gets it three times.
        if (armato && imp.autoStart) p.avviaGara = true;
    }
    if (imp.suoni && imp.sndTimerCD) {
        switch (secondiAlVia) {
        case 180: suoni_.SuonaTimer(0); break;
        case 120: suoni_.SuonaTimer(1); break;
        case 60: suoni_.SuonaTimer(2); break;
        case 30: suoni_.SuonaTimer(3); break;
        case 10: suoni_.SuonaTimer(4); break;
        default:
            // Speaks 8 down to 1. The 10 has its own case above, and 9 stays silent.
            if (secondiAlVia > 0 && secondiAlVia < 9 && imp.snd10secCD) suoni_.SuonaNumeroTimer(secondiAlVia);
            break;
        }
    }
    return p;
}

// Calls 9 down to 2, one number per tick. Returns 0 to go on, -1 when there is nothing more to do,
// or a positive delay before the start: 300 plus 250 per random unit, so 4 gives 1300.
int RaceControl::TickPlayDown(bool primo, bool armato, const std::function<int()> &random010) {
    const s_impo &imp = core_.Impo();
    if (!imp.suoni) return -1;
    if (primo) contoChiamata = 10;
    suoni_.MDP_call.Close();
    if (contoChiamata >= 3 && contoChiamata <= 10) {
        --contoChiamata;
        suoni_.SuonaNumeroChiamata(contoChiamata);
    }
    if (contoChiamata <= 2) {
        if (imp.countdownStart && armato) return 300 + 250 * (random010 ? random010() : 0);
        return -1;
    }
    return 0;
}

// Calls one start position per tick and returns false at the first position nobody holds. With
// positions 1, 2 and 4 taken, 4 is never reached, unlike in ChiamaOrdine, which skips gaps.
bool RaceControl::TickCallStarting(bool primo) {
    const s_gara &g = core_.Gara();
    if (!core_.Impo().suoni) return false;
    ordineChiamata = primo ? 1 : ordineChiamata + 1;
    if (ordineChiamata > kSlotPiloti) return false;
    for (int i = 0; i < kSlotPiloti; ++i)
        if (g.piloti[i].Usato() && g.piloti[i].ordPartenza == ordineChiamata) {
            suoni_.SuonaNumeroChiamata(i + 1);
            return true;
        }
    return false;
}

void RaceControl::TickSuoni() {
    s_gara &g = core_.Gara();
    const s_impo &imp = core_.Impo();
    try {
        // Lap sounds get their turn while no announcement can be started. At most one is tried per
        // tick, for the lowest flagged slot, and its flag is cleared only if it played.
        if (codaSuoni.isEmpty() || suoni_.MDP_stop.IsPlaying()) {
            for (int i = 0; i < kSlotPiloti; ++i) {
                if (!g.piloti[i].suonoGiro) continue;
                if (imp.suoni && imp.sndLap != 0 && suoni_.SuonaGiro(i)) g.piloti[i].suonoGiro = false;
                break;
            }
        } else if (imp.suoni) {
            bool ok = false;
            // The sign tells the kinds apart: "3" is the stop of slot 3, spoken as 4, and "-60"
            // means 60 seconds left. The entry is used up even if its sound is switched off.
            const int v = codaSuoni.takeFirst().toInt(&ok);
            if (ok && v >= 0 && v < kSlotPiloti) {
                if (imp.sndStop) suoni_.SuonaStop(v + 1);
            } else if (ok && v >= -240 && v <= -10) {
                if (imp.sndResta) suoni_.SuonaResta(-v);
            }
        } else {
            codaSuoni.clear();
        }
        // Tested again after the queue was served, so the finish sound waits for the last stop
        // number to end. Clearing the flag first makes it play once.
        if (codaSuoni.isEmpty() && !suoni_.MDP_stop.IsPlaying() && suonoFinePendente) {
            suonoFinePendente = false;
            suoni_.SuonaEvento(4);
        }
    } catch (...) {
    }
}

// May be called repeatedly with the same remaining time: annunciato_ lets one entry through until
// SecondiAnnuncio returns 0 again.
void RaceControl::Annuncia(TDateTime resta) {
    const int s = SecondiAnnuncio(resta);
    if (s == 0) {
        annunciato_ = false;
        return;
    }
    if (annunciato_) return;
    codaSuoni << QString::number(-s);
    annunciato_ = true;
}

namespace {
// shifted digits of a US main keyboard, for platforms that tell no physical key
const int kSimboliCifre[10] = {Qt::Key_ParenRight, Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign,
                               Qt::Key_Dollar,     Qt::Key_Percent,     Qt::Key_AsciiCircum, Qt::Key_Ampersand,
                               Qt::Key_Asterisk,   Qt::Key_ParenLeft};

bool SimboloCifra(int key) { return std::find(std::begin(kSimboliCifre), std::end(kSimboliCifre), key) != std::end(kSimboliCifre); }
}  // namespace

// Maps a key to the digit printed on it, whatever the layout: on X, scan code 10 arriving as an
// ampersand gives Key_1, and 19 gives Key_0. Without a physical code the key is returned as it
// came.
int RaceControl::TastoFisico(const QString &piattaforma, quint32 scanCode, quint32 virtualKey, int key, bool tastierino) {
    const bool cifra = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (tastierino) return cifra || !SimboloCifra(key) ? key : Qt::Key_unknown;
    int d = -2;  // -2 no physical key known, -1 not a key of the digit row
    if (piattaforma == QLatin1String("xcb") || piattaforma.startsWith(QLatin1String("wayland"))) {
        // X and Wayland key codes of the digit row: 10 for "1" .. 19 for "0"
        if (scanCode != 0) d = scanCode >= 10 && scanCode <= 19 ? static_cast<int>(scanCode - 9) % 10 : -1;
    } else if (piattaforma == QLatin1String("windows")) {
        if (virtualKey != 0) d = virtualKey >= 0x30 && virtualKey <= 0x39 ? static_cast<int>(virtualKey - 0x30) : -1;
    }
    if (d >= 0) return Qt::Key_0 + d;
    // A symbol typed on a key outside the digit row must not reach SlotDaTasto, which would read
    // it as a shifted digit.
    if (d == -1 && !cifra && SimboloCifra(key)) return Qt::Key_unknown;
    return key;
}

// Keys 1 to 9 and 0 give slots 0 to 9, and with the modifier 10 to 19. A symbol implies the
// modifier, but a digit from TastoFisico does not, so the caller must pass it.
std::optional<int> RaceControl::SlotDaTasto(int key, bool modificatore) {
    int d = -1;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) d = key - Qt::Key_0;
    for (int i = 0; i < 10 && d < 0; ++i)
        if (key == kSimboliCifre[i]) {
            d = i;
            modificatore = true;
        }
    if (d < 0) return std::nullopt;
    if (d == 0) d = 10;
    return modificatore ? d + 9 : d - 1;
}

// Builds a passing that carries the slot index instead of a transponder number. The time is cut to
// hundredths: 3723456 ms becomes 1 h 2 min 3 s 450.
TDatiPassaggio RaceControl::PassaggioTastiera(int slot, uint32_t adesso) const {
    TDatiPassaggio d;
    d.modo = 0;
    d.numero = slot;
    const uint32_t ms = TickDiff(adesso, core_.Gara().tickAvvio);
    d.ore = static_cast<uint16_t>(ms / 3600000u);
    d.minuti = static_cast<uint16_t>(ms / 60000u % 60u);
    d.secondi = static_cast<uint16_t>(ms / 1000u % 60u);
    d.millesimi = static_cast<uint16_t>(ms % 1000u / 10u * 10u);
    d.nPassaggio = 0;
    d.hits = 0;
    d.forza = 0;
    d.tensioneTransp = -1;
    d.temperaturaTransp = -1;
    d.bitStato = false;
    return d;
}

bool RaceControl::PausaPossibile() const {
    const s_gara &g = core_.Gara();
    return g.inCorso && g.trascorso > 0;
}

// Not to be called during a pause: pausaInizio would be overwritten and the time paused so far
// lost.
void RaceControl::IniziaPausa() {
    s_gara &g = core_.Gara();
    g.pausa = true;
    g.pausaInizio = g.tempoCorrente;
}

void RaceControl::FinePausa() {
    s_gara &g = core_.Gara();
    g.pausa = false;
    // Zero means no pause is open; without the test a second call would add the whole
    // tempoCorrente to the total.
    if (g.pausaInizio != 0) g.pausaTotale += g.tempoCorrente - g.pausaInizio;
    g.pausaInizio = 0;
    for (auto &p : g.piloti) p.fermoPausa = false;
}

// Setting both flags also keeps these drivers out of ListaStop. Those who had already arrived are
// left untouched and can still be listed there.
void RaceControl::FermaTutti() {
    for (auto &p : core_.Gara().piloti)
        if (p.Usato() && !p.arrivato) {
            p.fermatoDaStop = true;
            p.arrivato = true;
        }
}

// Reports each arrived driver once, with fermatoDaStop as the mark. Slot 4 gives a row showing 5
// and queues "4". While g.recupero is set nothing is marked, so those drivers remain to be
// reported later.
QStringList RaceControl::ListaStop() {
    QStringList righe;
    s_gara &g = core_.Gara();
    if (g.recupero) return righe;
    for (int i = 0; i < kSlotPiloti; ++i) {
        s_piloti &p = g.piloti[i];
        if (!p.arrivato || p.fermatoDaStop) continue;
        righe << QString::asprintf(" %2d -stop- %-2d", i + 1, i + 1);
        codaSuoni << QString::number(i);
        p.fermatoDaStop = true;
    }
    return righe;
}

// Not a plain query: when the only drivers still open have neither laps nor a start time, it
// closes them and returns true. The first pass changes nothing, so a false result leaves the
// record as it was.
bool RaceControl::GaraFinita() {
    s_gara &g = core_.Gara();
    bool aperti = false;
    for (const auto &p : g.piloti)
        if (p.Usato() && !p.arrivato) {
            aperti = true;
            if (p.giri != 0 || p.tPartenza != 0) return false;
        }
    if (aperti)
        for (auto &p : g.piloti)
            if (p.Usato() && !p.arrivato) p.arrivato = p.fermatoDaStop = true;
    return true;
}

// Empties only what is waiting. A sound already playing goes on, and the countdown counters and
// annunciato_ keep their values.
void RaceControl::Azzera() {
    codaSuoni.clear();
    suoni_.elencoChiamata.clear();
    suonoFinePendente = false;
}

}  // namespace corvane::timing

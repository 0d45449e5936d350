#pragma once
// Race control of the race window without widgets: the sound players and the race
// sounds, the countdown to the start, the spoken countdown, the start call, the sound
// queue with its stop and time-remaining announcements, keyboard passings, the pause,
// the operator's stop and the end-of-race tests. The race window's timers call the
// Tick methods and copy the results into their controls.
#include "platform/Audio.h"
#include "timing/decoders/Seriale.h"
#include "timing/race/RaceTypes.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corvane {
class RaceCore;
}

namespace corvane::timing {

// The race window's media players and the sounds of the race screen. Every file is looked
// up in the program's folder; a missing file or device is skipped silently.
class RaceSounds : public QObject {
public:
    RaceSounds(const s_impo &impo, const type_audio &audio, QObject *parent = nullptr);

    // Folder of the sound files (the program's folder by default).
    void ImpostaCartella(const QString &cartella);
    const QString &Cartella() const { return cartella_; }
    // Full path of sound `indice` of type_audio, with "%d" filled with `numero`.
    QString File(int indice, int numero = 0) const;
    QString FileCartella(const QString &nome) const { return cartella_ + nome; }

    // Opens `file` on `player`, routes it to `device` and plays it; false when the file is missing.
    static bool Suona(AudioPlayer &player, const QString &file, int device);

    // Operator warning: 0 short lap, 1 slow lap, 2 second loop.
    void SuonaInterno(int tipo);
    // 3 track open, 4 race over.
    void SuonaEvento(int tipo);
    // Start sound ("start.wav"); false when sounds are off or the file is missing.
    bool SuonaStart();
    // Announces the start order (staggered start only).
    void ChiamaOrdine(const s_gara &g);
    // Number sound on the call player (start call, spoken countdown).
    bool SuonaNumeroChiamata(int numero);
    // Countdown sounds: timer sound `indice` 0..4 (type_audio) or a number.
    bool SuonaTimer(int indice);
    bool SuonaNumeroTimer(int numero);
    // Lap sound of a slot, stop announcement of a car, time-remaining announcement.
    bool SuonaGiro(int slot);
    bool SuonaStop(int numero);
    bool SuonaResta(int secondi);

    // Car numbers still to be announced in the start-order announcement.
    QStringList elencoChiamata;

    // Called when the start sound ends (start call) and when a timer or event sound holding
    // "auto30s" ends (start-order announcement).
    std::function<void()> onStartFinito;
    std::function<void()> onAuto30sFinito;

    AudioPlayer MDP_start{QStringLiteral("MDP_start")};
    AudioPlayer MDP_call{QStringLiteral("MDP_call")};
    AudioPlayer MDP_interno{QStringLiteral("MDP_interno")};
    AudioPlayer MDP_altri{QStringLiteral("MDP_altri")};
    AudioPlayer MDP_timer{QStringLiteral("MDP_timer")};
    AudioPlayer MDP_lap{QStringLiteral("MDP_lap")};
    AudioPlayer MDP_stop{QStringLiteral("MDP_stop")};

private:
    void MDP_callNotify();
    void MDP_timerNotify(AudioPlayer &p);

    const s_impo &impo_;
    const type_audio &audio_;
    QString cartella_;
};

// Display state of the countdown to the start (PFL_timDown).
struct VistaConto {
    QString testo;
    QColor testoColore;
    int valore = 0;
};

// One tick of TIM_down.
struct PassoConto {
    VistaConto vista;
    bool fermaTimer = false;  // TIM_down goes off
    bool avviaGara = false;   // start the race now
    bool fineTest = false;    // end a running test (no message)
};

class RaceControl {
public:
    RaceControl(RaceCore &core, RaceSounds &suoni);

    RaceCore &Core() { return core_; }
    RaceSounds &Suoni() { return suoni_; }

    // --- countdown to the start ---
    int secondiAlVia = 180;
    int secondiPreset = 180;
    // One second of TIM_down. `armato`: the start image is armed.
    PassoConto TickDown(bool armato);

    // --- spoken countdown (TIM_playDown) ---
    int contoChiamata = 0;
    // One tick; returns the interval for TIM_autoStart when the automatic start is to be
    // armed, 0 to keep going, -1 when TIM_playDown stops without a start. `random010`
    // gives a random integer 0..10.
    int TickPlayDown(bool primo, bool armato, const std::function<int()> &random010);

    // --- start call (TIM_callStarting) ---
    int ordineChiamata = 0;
    // One tick; false when the timer stops.
    bool TickCallStarting(bool primo);

    // --- sound queue (TIM_suoni) ---
    QStringList codaSuoni;
    bool suonoFinePendente = false;
    void TickSuoni();
    // Time-remaining announcement of a time race (AggiornaTempi).
    void Annuncia(TDateTime resta);

    // --- keyboard ---
    // Slot of a digit key (Qt key code) with or without Shift/Alt/Ctrl; nullopt otherwise.
    static std::optional<int> SlotDaTasto(int key, bool modificatore);
    // The key code a pressed key stands for: a key of the digit row (physical key from the
    // platform's scan code or virtual key) becomes its digit whatever the layout and Shift
    // make of it; a symbol typed elsewhere (number pad included) is never a digit.
    // `piattaforma` is the Qt platform name; 0 codes mean the platform gave none.
    static int TastoFisico(const QString &piattaforma, quint32 scanCode, quint32 virtualKey, int key, bool tastierino);
    // Passing record of a typed passing of `slot` at `adesso`.
    TDatiPassaggio PassaggioTastiera(int slot, uint32_t adesso) const;

    // --- pause ---
    // Whether a pause may begin now (running race, elapsed time above 0).
    bool PausaPossibile() const;
    void IniziaPausa();
    void FinePausa();

    // --- stop and end of race ---
    // Finishes every used, unfinished slot (the operator's stop).
    void FermaTutti();
    // Stop-list lines of newly finished drivers (" %2d -stop- %-2d"); queues their
    // announcements and marks them. Nothing during a lap recovery.
    QStringList ListaStop();
    // End test of the race; finishes the drivers who never crossed the line.
    bool GaraFinita();

    // Clears the lists for a new heat.
    void Azzera();

private:
    bool annunciato_ = false;
    RaceCore &core_;
    RaceSounds &suoni_;
};

}  // namespace corvane::timing

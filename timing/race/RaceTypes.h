#pragma once
// Program-wide records of the timing program: the race record s_gara with its 20 driver
// slots s_piloti, the settings record s_impo and the sound-file record type_audio.
// All three are read and written on the main thread only.
//
// Times are TDateTime values (days; one second = 1/86400), race times relative to the
// start. Ticks are wrapping uint32 milliseconds; a tick taken with TempoMs is never 0,
// so 0 means "not set".
#include "platform/DateTime.h"

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>

namespace corvane {

constexpr int kSlotPiloti = 20;      // driver slots per race
constexpr int kTranspPilota = 9;     // transponder numbers per slot
constexpr int kMaxTempiGiro = 200;   // lap times kept per slot
constexpr TDateTime kNessunGiroVeloce = 4.0;  // giroVeloce before any best lap
constexpr int kGapGiri = 10;         // n laps behind is stored as n + 10
constexpr int kSuoni = 16;           // sound files of type_audio

// One driver slot.
struct s_piloti {
    int32_t nomeid = 0;            // driver id (nomi.idx); 0 = slot empty
    int32_t giri = 0;              // laps counted
    int32_t posiz = 0;             // position 1..20
    int32_t posizPrec = 0;         // position after the previous ranking
    bool arrivato = false;         // finished: further passings are ignored
    bool fermoPausa = false;       // crossed the line during the pause
    bool fermatoDaStop = false;    // needs no (further) line on the stop list
    bool suonoGiro = false;        // a lap sound is pending
    bool cambioLeader = false;     // this slot just lost the lead
    int32_t ordPartenza = 0;       // start order 1..20
    TDateTime tPassaggio = 0;      // race time of the last counted passing
    TDateTime tGara = 0;           // own race time at the last counted lap
    TDateTime tTotale = 0;         // tGara minus the pause time
    TDateTime tPartenza = 0;       // own start time (0 with a grid start)
    TDateTime tUltimoGiro = 0;     // last lap time
    TDateTime tUltimoPassaggio = 0;  // race time of the last accepted passing
    TDateTime tMeglio = 0;         // best lap; 0 = none
    int32_t nMeglio = 0;           // lap number of the best lap
    TDateTime distLeader = 0;      // gap to the leader (below 1.0 time, else laps + 10)
    TDateTime distPrec = 0;        // gap to the driver one position ahead
    TDateTime tGiriCons = 0;       // best time over nGiriCons consecutive laps; 0 = none
    TDateTime tPausa = 0;          // pause time deducted at the last lap
    QString nome;                  // "%s %s" surname, first name
    QString nomeBreve;             // "%s %s." surname, first letter
    QString naz;                   // nation code
    bool giroCorto = false;        // last passing rejected as shorter than tempoMinimo
    bool segnoProve = false;       // slow warning of the race screen
    float freq = 0;                // radio frequency
    uint32_t tickPassaggio = 0;    // tick of the last accepted passing
    uint32_t tickGiroCorto = 0;    // tick at which the current warning began; 0 = none
    std::array<int32_t, kTranspPilota> transp{};  // 0 = no transponder in that entry
    uint16_t tipoGiro = 0;         // kind of the last lap: 0 normal, 1 late starter, 3 keyboard
    bool bitStato = false;         // status bit of the last passing
    int16_t hits = 0;              // of the last passing
    int16_t strength = 0;          // of the last passing
    float trVolt = 0;              // transponder voltage of the last passing (-1 = none)
    float trTemp = 0;              // transponder temperature of the last passing (-1 = none)
    uint16_t trCarId = 0;          // car id of the lap row; never set, stays 0
    std::array<TDateTime, kMaxTempiGiro> tempiGiro{};  // lap k at index k - 1
    TDateTime tPrevisto = 0;       // projected time at which giriPrevisti laps end
    int32_t giriPrevisti = 0;      // projected laps at the end of the race time
    int32_t posizPrevista = 0;     // projected position
    int32_t corrGiri = 0;          // lap correction typed by the operator
    bool giriCorretti = false;     // follower: the master reported a lap correction
    float valoreProve = 0;         // value of a free-practice lap record
    QImage bandiera;               // 24 x 24 nation flag of the row (owned by the race window)
    bool bandieraScura = false;    // the row shows the darkened flag

    bool Usato() const { return nomeid != 0; }
    // giri + corrGiri: the laps compared wherever drivers are ranked.
    int32_t GiriTotali() const { return giri + corrGiri; }
};

// The race record.
struct s_gara {
    QString descGara;              // "[%s] %s" category, description
    std::array<s_piloti, kSlotPiloti> piloti{};
    TDateTime trascorso = 0;       // elapsed race time from the decoder clock
    TDateTime tPrimo = 0;          // staggered start: first passing of the race
    TDateTime tPrimoGiro = 0;      // first counted passing of the race; 0 until then
    uint32_t tickAvvio = 0;        // tick at the race start (keyboard passings)
    int32_t laps = 0;              // leader's lap count: highest giri + corrGiri
    int32_t batteria = 0;          // heat number
    int32_t manche = 0;            // run number (column prova)
    int32_t finale = 0;            // race kind: 0 heat, 1 final, 2 free practice
    bool inTest = false;           // a test run is in progress
    bool inCorso = false;          // the race is running
    bool fineGara = false;         // the race has ended
    bool battCaricata = false;     // a heat is loaded
    int32_t tipoOrdina = 0;        // 0 laps then time, 1 consecutive laps, 2 best lap
    bool pausa = false;            // the race is suspended
    int32_t pausaInizio = 0;       // tick at which the running pause began (0 = none)
    int32_t pausaTotale = 0;       // milliseconds of all finished pauses
    int32_t tempoCorrente = 0;     // tick of the last decoder clock message
    TDateTime tempoGara = 0;       // race duration (0 in a race by laps, except boat mode)
    int32_t giriGara = 0;          // race length in laps (0 = race by time)
    uint8_t tipoStart = 0;         // 0 grid start, 1 staggered start
    TDateTime tempoMinimo = 0;     // minimum lap time
    TDateTime orarioPrevisto = 0;  // scheduled start (0 = none)
    TDateTime giroVeloce = 0;      // fastest lap; kNessunGiroVeloce = none yet
    int32_t fastPilota = 0;        // slot of the fastest lap, -1 = none
    int32_t fastPilotaPrec = 0;    // slot that last showed the fastest-lap icon, -1 = none
    int32_t firstPass = 0;         // decoder number of the first passing (0 not yet, -1 none)
    int64_t tStartPass = 0;        // decoder time at the start
    bool recupero = false;         // passings are replayed from the decoder's memory
    int32_t tickBlocco = 0;        // tick at which the start block began (0 = no block)
};

// The timing program's settings. Table values are read whenever a heat is loaded,
// registry values by the settings dialog; the defaults below are the readers'.
struct s_impo {
    TDateTime tempoGara = 0;       // "tempoGara", default 0:05:00
    TDateTime tempoMinimo = 0;     // "tempoMinimo", default 0:00:06
    TDateTime tempoFlyingS = 0;    // "tempoFlyingS": staggered-start window after the start
    int32_t giriGara = 0;          // "giriGara"
    int32_t start = 0;             // "start": default start kind (low byte used)
    bool suoni = false;            // registry "suoni", default 1
    bool sndResta = false;
    bool sndStartO = false;
    int32_t sndCallStart = 0;
    uint16_t sndLap = 0;           // 0 off, 1 common lap sound, 2 driver's number
    bool sndTimerCD = false;       // default 1
    bool snd10secCD = false;
    bool sndPistaAperta = false;
    bool sndFineGara = false;
    bool sndStop = false;          // default 1
    QString titolo;
    QString titolo2;
    bool primoMeglio = false;      // the first lap may count as best lap
    int32_t startOrder = 0;
    int32_t tipoTransponder = 0;   // decoder type; 0 = keyboard only
    bool wndStop = false;          // default 1
    int32_t posNum = 0;            // default 1
    bool autoStart = false;
    bool countdownStart = false;
    bool tempiDiff = false;
    bool segnaleTransp = false;    // default 1
    bool flagNaz = false;          // default 1
    bool startNetL2 = false;
    bool autoTestTimer = false;
    bool ordinaBL = false;
    bool video = false;
    bool noSalvaDB = false;
    int32_t nGiriCons = 0;         // "ordinaGiriC": consecutive laps of ranking mode 1
    int32_t hideDecoder = 0;       // seconds of the start block after a grid start
    bool motonautica = false;      // boat mode
    bool noPrimoGiro = false;      // grid start: the first passing counts no lap
};

// Sound files of the race screen for the active language, and the two output devices.
struct type_audio {
    std::array<QString, kSuoni> suono;  // by the indices of kPatternSuoni
    int32_t didPiloti = 0;         // output device for announcements
    int32_t didInterno = 0;        // output device for internal sounds; < 0 = off
};

// File-name patterns of type_audio, formatted with the language letter for "%s";
// "%%d" becomes "%d", filled with a number when the file is played.
extern const char *const kPatternSuoni[kSuoni];

// The records of the program; they live until exit.
s_gara &Gara();
s_impo &Impo();
type_audio &Audio();

}  // namespace corvane

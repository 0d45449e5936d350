#pragma once
// What the race screen shows, computed from the race record without widgets: time texts,
// the start light, parameter labels, the cells and colours of a position row, the lap
// columns (info bar, countdown digit, best-lap icon, signal gauges), the test rows and the
// slow and short-lap detection. The race window copies the results into its controls.
#include "timing/race/RaceTypes.h"

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace corvane::timing {

namespace colori {
inline const QColor rosso{255, 0, 0};
inline const QColor giallo{255, 255, 0};
inline const QColor lime{0, 255, 0};
inline const QColor bianco{255, 255, 255};
inline const QColor nero{0, 0, 0};
inline const QColor acqua{0, 255, 255};
inline const QColor grigio{128, 128, 128};
inline const QColor marrone{128, 0, 0};
inline const QColor verde{0, 128, 0};
inline const QColor fucsia{255, 0, 255};
inline const QColor viola{128, 0, 128};
inline const QColor oliva{128, 128, 0};
inline const QColor mattone{170, 56, 40};      // best lap of a grey row, ordinaBL title
inline const QColor ocra{191, 191, 0};         // laps of a grey row
inline const QColor verdeScuro{0, 132, 0};     // times of a grey row
inline const QColor giallognolo{224, 211, 52};  // middle range of the signal gauges
}  // namespace colori

// Elapsed time: "00:00:00" for 0, "hh:mm:ss" (hours of the day) below 100 hours,
// "+9:mm:ss" from 100 hours on.
QString TestoTrascorso(TDateTime trascorso);
// Remaining display for a race of `giriGara` laps with `giriFatti` done, or `resta` time.
QString TestoResta(int giriGara, int giriFatti, TDateTime resta, bool inCorso);

// Remaining time of the running race (AggiornaTempi): raceNow = trascorso - pausa.
TDateTime TempoResta(const s_gara &g, TDateTime tempoPausa, bool soloDisplay = false);
// Seconds announced for a remaining time (240, 180, 120, 60, 30, 10), else 0.
int SecondiAnnuncio(TDateTime resta);
// Progress bar value of the running race.
int ValoreProgresso(const s_gara &g, TDateTime tempoPausa);
// Start light while the race runs: 3 red, 2 yellow, 0 = leave as it is.
int LuceCorsa(const s_gara &g, TDateTime tempoPausa, TDateTime resta);

// Parameter labels.
struct Parametri {
    QString minimo;           // "n'.'ss" of tempoMinimo
    QString durata;           // "%d Laps" or hours + "':'nn"
    QColor durataColore;      // yellow in boat mode with laps and time, else lime
    int progressoMax = 0;     // giriGara or the duration in seconds
    QString partenza;         // "EFRA", "Flying n" or the grid caption
    QString partenzaHint;
    QString titoloBest;       // best-lap column title
    QColor titoloBestColore;
};
Parametri CalcolaParametri(const s_gara &g, const s_impo &imp);

// Title of the position and number columns.
struct TitoliColonne {
    QString tit1, tit2;  // LAB_tit1, LAB_tit2
    QColor colPos;       // colour of the position title
    bool cambia = false; // false: leave the titles as they are
};
TitoliColonne CalcolaTitoli(const s_gara &g, const s_impo &imp, bool ordineNumeri, bool header,
                            const QString &tit1Ora, const QString &tit2Ora);

// Column modes of the race screen.
struct ModiColonne {
    bool ordineNumeri = false;  // rows follow the driver numbers
    int colonnaGiro = 0;        // 0 last lap, 1 start time
    int modoDistacco = 0;       // 0 to the leader, 1 to the one ahead, 2 prediction
    int modoSegnale = 0;        // 0 strength and hits, 1 voltage and temperature
};

// Row of a slot on the screen.
int RigaDiSlot(const s_gara &g, int slot, bool ordineNumeri);

enum class StatoBandiera { Lascia, Normale, Scura, Cancella };

// Cells of a position row (MostraPosizione).
struct VistaPosizione {
    bool vuota = false;          // empty slot: every cell and hint empty, flag cleared
    bool soloTestata = false;    // with the header flag: cells after the nation are left
    QString numero;
    QString nome, nomeHint;
    QString naz;
    QString giri;
    bool totaleCambia = true;    // free practice without value: total left unchanged
    QString totale;
    QString best;
    bool bestRosso = false;      // the race's fastest driver
    QString giro, giroHint;
    QString distacco;
    // an invalid colour leaves the label's colour as it is
    QColor cNumero, cNome, cNaz, cGiri, cTotale, cGiro, cBest, cDistacco;
    StatoBandiera bandiera = StatoBandiera::Normale;
    bool allarme = false;
    bool lentoScaduto = false;   // slow for 30 s or more (the row greys unless bitStato)
};
VistaPosizione CalcolaPosizione(const s_gara &g, const s_impo &imp, int slot, bool header, bool libere,
                                const ModiColonne &modi, uint32_t adesso, const QString &testoGiri);

// Lap columns (MostraGiro). Updates the slot's warning tick.
struct VistaGiro {
    bool vuota = false;
    int stato = 0;              // 1 start, 2 lap, 3 cut, 4 slow, 5 stop
    QColor barDa, barA, testoColore;
    int massimo = 6000;
    int posizione = 0;
    QString testo;
    bool contoVisibile = false;
    QString conto;
    int iconaBest = 0;          // 0 hidden, 1 personal best, 2 absolute best
    bool grigio = false;        // slow for 30 s: the row greys
    bool gauge = false;         // signal gauges shown
    int g1Valore = 0, g2Valore = 0;
    QString g1Testo, g2Testo, g1Hint, g2Hint;
    QColor g1Colore, g2Colore;
    bool g1Pieno = false;       // voltage and temperature unknown: grey and full
    int msGiro = 6000;          // the lap the track view expects
};
VistaGiro CalcolaGiro(s_gara &g, const s_impo &imp, int slot, uint32_t adesso, int modoSegnale, bool soloDisplay);
// Whether the signal gauges are shown at all for this decoder type.
bool GaugeAttivi(const s_impo &imp, bool soloDisplay);

// Test rows (MostraTest).
struct VistaTest {
    bool vuota = false;
    QColor cNome;
    QString giri;                // empty when no laps
    int posizione = 0;           // 5000 - ms since the last passing, at least 0
    QString testo;               // "LAP" while the position is at least 3000
    VistaGiro segnale;           // gauges as for the lap columns
};
VistaTest CalcolaTest(const s_gara &g, const s_impo &imp, int slot, uint32_t adesso, int modoSegnale,
                      bool soloDisplay);

// Slow and short-lap detection (ControllaLenti). Returns the internal sounds to play:
// bit 0 short lap (kind 0), bit 1 slow lap (kind 1); `suona`, when given, gets each kind
// in slot order as it is found.
class ControlloLenti {
public:
    int Controlla(s_gara &g, TDateTime tempoPausa, const std::function<void(int)> &suona = {});
    void Azzera() { prec_.fill(false); }

private:
    std::array<bool, kSlotPiloti> prec_{};
};

// Scheduled-time difference ("%c%d.%02d") and its colour; empty when none scheduled.
struct VistaOraDiff {
    QString testo;
    QColor colore;
};
VistaOraDiff CalcolaOraDiff(TDateTime orarioPrevisto, TDateTime adesso);

// Countdown display text "%02d:%02d" or "-%d:%02d".
QString TestoConto(int secondi);

// The darkened copy of a flag (brightness -50).
QImage Scurisci(const QImage &img);

}  // namespace corvane::timing

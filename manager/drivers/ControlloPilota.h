#pragma once
// OK of the driver editor without its window: the checks against the category, the
// other drivers' names, transponders and race numbers, the choice of the active
// frequency and the writes (extra transponders and the row) in one transaction.
#include "platform/Lang.h"
#include "platform/db/DataSet.h"

#include <QString>
#include <array>
#include <functional>

namespace corvane::manager {

class TDM_nomi;

// What the editor's boxes hold when OK is pressed.
struct CampiPilota {
    bool nuovo = false;
    int idx = 0;   // the row's idx; 0 for a new driver
    int cat = 0;   // chosen category number; 0 or less when none
    QString cognome, nome;
    int numGara = 0;
    QString transp;                 // first transponder box
    std::array<QString, 6> altri;   // extra boxes 1 to 6
    QString transp2;                // typed text, or the numero of the chosen item
    std::array<double, 4> freqIniz{};  // freq, freq1, freq2, freq3 as loaded
    double freq1 = 0, freq2 = 0, freq3 = 0;
};

enum class EsitoOk {
    Salvato,  // stored; the window closes with OK
    Fermato,  // a check stopped; the window stays open
    Errore    // a database error was shown (550); nothing written, the window stays open
};

// Active frequency from the loaded and current values.
double FrequenzaAttiva(const std::array<double, 4> &iniz, double freq1, double freq2, double freq3);

class ControlloPilota {
public:
    // `testi` is the editor's translation table (MSG_1, msg11, msg12, transpPres, numGaraDoppio).
    ControlloPilota(TDM_nomi &dm, const LangTable &testi) : dm_(dm), testi_(testi) {}

    // Runs OK on the row of dm.TAB_nomi in insert or edit state. `scriviCampi` writes the
    // boxes' columns into that row just before it is posted. `ultimaCat` is the editor's
    // last confirmed category. After Salvato the row is posted and current.
    EsitoOk Esegui(const CampiPilota &d, int &ultimaCat, const std::function<void(db::Table &)> &scriviCampi);

private:
    EsitoOk Controlla(const CampiPilota &d, int ultimaCat);
    void Scrivi(const CampiPilota &d, const std::function<void(db::Table &)> &scriviCampi);

    TDM_nomi &dm_;
    const LangTable &testi_;
};

// Integer of a box text, 0 when empty or no number.
int NumeroDaTesto(const QString &testo);

}  // namespace corvane::manager

#pragma once
// Live track view computations: where a driver's helmet and number go, the texts of a panel
// row and the panel layout. Widget-free; the track form applies the results.
#include "timing/race/RaceTypes.h"
#include "timing/race/track/PistaDati.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace corvane::timing {

// Path point each helmet was last put on; -1 before it was put on the path.
using PosizioniPercorso = std::array<int, kBoxPista>;

// Top-left corner of the helmet of `slot`: at its box while it has no laps, is slow-marked or
// `box` is set, else along the path (one walk per expected lap time `msGiro` from its last
// passing, fanned by 3 pixels per lower slot on the same point). Updates `pos` for a path
// placement. None when there is no path or the slot is outside 0..19.
std::optional<QPoint> PosizioneCasco(const TDatiPista &pista, PosizioniPercorso &pos, const s_gara &gara, int slot,
                                     int msGiro, bool box, uint32_t oraMs, QSize casco);

// Top-left corner of a number label beside a helmet at `casco`, by the anchor `posNum` (1..9,
// others top left).
QPoint PosizioneNumero(QPoint casco, QSize dimCasco, QSize dimNumero, int posNum);

// A panel row by race position (0..19).
struct RigaPannello {
    int slot = -1;         // the first slot holding that position, -1 none
    bool pilota = false;   // that slot holds a driver
    QString testoPilota, testoGiri, testoDistacco;
};
RigaPannello TestiRiga(const s_gara &gara, int posizione);

// Panel layout for a form `larghezza` wide: per column the x of number, driver, laps and gap
// labels and the widths of the last three.
struct ColonnaPannello {
    int xNumero = 0, xPilota = 0, xGiri = 0, xDistacco = 0;
    int wPilota = 0, wGiri = 0, wDistacco = 0;
};
std::array<ColonnaPannello, 3> LayoutPannello(int larghezza);

}  // namespace corvane::timing

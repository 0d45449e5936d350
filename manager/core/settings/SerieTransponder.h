#pragma once
// The six series of pool transponders (table impostaTranspGen, 20 positions) and their
// labels (settings colorTransp1 to colorTransp6), without widgets.
#include "manager/core/db/DataB.h"

#include <QString>
#include <array>

namespace corvane::manager {

constexpr int kSerie = 6;
constexpr int kPosizioniSerie = 20;

using NumeriSerie = std::array<std::array<int, kSerie>, kPosizioniSerie>;  // [position - 1][series - 1]
using EtichetteSerie = std::array<QString, kSerie>;

// The text of a cell as the editor keeps it: a label (row 1) cut to 15 characters, a number
// (rows below) of 8 characters or more cut to its first 7.
QString TaglioCellaSerie(int riga, const QString &testo);

class SerieTransponder {
public:
    explicit SerieTransponder(TDataB &dataB);

    EtichetteSerie LeggiEtichette();
    // The stored positions (Q_sel); positions beyond 20 are not read.
    NumeriSerie Carica();
    // Labels and the 20 positions, in one transaction; throws on failure (nothing changed).
    void Salva(const EtichetteSerie &etichette, const NumeriSerie &numeri);

    db::Query Q_sel, Q_cancella, Q_insert;

private:
    TDataB &dataB_;
};

}  // namespace corvane::manager

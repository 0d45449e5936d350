/*
 * Reads and writes the transponder series: labels as single settings, numbers as one table row per
 * position. The queries get their SQL in the constructor and their session at each use.
 */
#include "manager/core/settings/SerieTransponder.h"

#include "manager/core/db/Impostazioni.h"

namespace corvane::manager {

// Cutting twice gives the same result as cutting once, which the cell editor relies on. Eight
// characters become seven; a label keeps up to 15.
QString TaglioCellaSerie(int riga, const QString &testo) {
    if (riga == 1) return testo.size() > 15 ? testo.left(15) : testo;
    return testo.size() >= 8 ? testo.left(7) : testo;
}

SerieTransponder::SerieTransponder(TDataB &dataB) : dataB_(dataB) {
    Q_sel.SetSql(QStringList{"SELECT * FROM impostaTranspGen", "ORDER BY idx ASC"});
    Q_cancella.SetSql(QStringLiteral("DELETE FROM impostaTranspGen"));
    Q_insert.SetSql(QStringList{"INSERT INTO impostaTranspGen", "( idx, serie1, serie2, serie3, serie4, serie5, serie6 )",
                                "VALUES", "( :Pidx, :Pserie1, :Pserie2, :Pserie3, :Pserie4, :Pserie5, :Pserie6 )"});
}

EtichetteSerie SerieTransponder::LeggiEtichette() {
    EtichetteSerie e;
    for (int s = 0; s < kSerie; ++s) e[s] = dataB_.LeggiImpo(QStringLiteral("colorTransp%1").arg(s + 1), QString());
    return e;
}

NumeriSerie SerieTransponder::Carica() {
    NumeriSerie n{};
    Q_sel.SetSession(&dataB_.DBDatabase1());
    Q_sel.Close();
    Q_sel.Open();
    for (; !Q_sel.Eof(); Q_sel.Next()) {
        const int idx = Q_sel.FieldByName(QStringLiteral("idx")).AsInteger();
        // Rows arrive sorted by idx, so the first one past the range ends the loop. Positions
        // without a row stay 0.
        if (idx > kPosizioniSerie) break;
        if (idx < 1) continue;
        for (int s = 0; s < kSerie; ++s) n[idx - 1][s] = Q_sel.FieldByName(QStringLiteral("serie%1").arg(s + 1)).AsInteger();
    }
    Q_sel.Close();
    return n;
}

void SerieTransponder::Salva(const EtichetteSerie &etichette, const NumeriSerie &numeri) {
    db::Session &s = dataB_.DBDatabase1();
    Q_cancella.SetSession(&s);
    Q_insert.SetSession(&s);
    // Labels, deletion and inserts share one transaction, with the commit last. Every position is
    // written back, even when all its numbers are 0.
    db::Transaction tr(s);
    for (int i = 0; i < kSerie; ++i) ScriviImpoOErrore(s, QStringLiteral("colorTransp%1").arg(i + 1), etichette[i]);
    Q_cancella.ExecSQL();
    for (int p = 0; p < kPosizioniSerie; ++p) {
        Q_insert.SetParam(QStringLiteral("Pidx"), p + 1);
        for (int i = 0; i < kSerie; ++i) Q_insert.SetParam(QStringLiteral("Pserie%1").arg(i + 1), numeri[p][i]);
        Q_insert.ExecSQL();
    }
    tr.Commit();
}

}  // namespace corvane::manager

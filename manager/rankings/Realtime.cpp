/*
 * Computes the ranking of a finished heat's category, sends its lines out, then prints the run
 * with the same lines as its description. The calculator is set up through its public fields
 * before Calcola runs and leaves the lines in righeRealtime. The two exits are optional functions,
 * each tested before its call.
 */
#include "manager/rankings/Realtime.h"

namespace corvane::manager {

void ClassificaRealtime(TCalcoloClassifica &calc, TDM_class &dm, db::Session &s, const TDatiMainBatt &gara,
                        const SceltaRealtime &scelta, const UsciteRealtime &uscite) {
    TDatiMainBatt rec = gara;
    try {
        calc.righeRealtime.clear();
        if (rec.finale != 0) {
            // finals and practice: the print, then an empty ranking
            rec.descriz.clear();
            if (uscite.stampa) uscite.stampa(rec);
            if (uscite.invia) uscite.invia({});
            return;
        }
        dm.CaricaPunti();
        calc.inRealtime = true;
        const db::Result b = s.Execute(QStringLiteral("SELECT cat FROM batt WHERE num = :Pbatteria AND finale = :Pfinale"),
                                       {{QStringLiteral("Pbatteria"), rec.num}, {QStringLiteral("Pfinale"), rec.finale}});
        if (b.IsEmpty()) throw db::DbError(QStringLiteral("Heat %1 not found").arg(rec.num));
        const int categ = b.rows[0][0].toInt();
        calc.tipo = scelta.tipo;
        calc.valide = scelta.valide;
        calc.giriCons = scelta.giriCons;
        calc.prove = rec.prova;
        calc.soloManche = false;
        if (scelta.tutte && (calc.tipo == 8 || calc.tipo == 3 || calc.tipo == 6)) calc.prove = 99;
        const bool ok = calc.Calcola(0, categ);
        // A calculation that returns false sends nothing, but the print below still goes out.
        if (ok && uscite.invia) uscite.invia(calc.righeRealtime);
        QString testo;
        for (const QString &r : std::as_const(calc.righeRealtime)) testo += r + QStringLiteral("\r\n");
        rec.descriz = testo;
        if (uscite.stampa) uscite.stampa(rec);
    } catch (...) {
        // the remaining steps are skipped
    }
    // Reached after an exception too, so the calculator does not stay in real-time mode.
    calc.inRealtime = false;
}

}  // namespace corvane::manager

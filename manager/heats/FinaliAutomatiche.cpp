/*
 * Turns the stored ranking of the heats into final races and writes them through batt_. Both
 * builders read the ranking with Classifica, clamp the race size to kPosti and write inside one
 * transaction, counting the races as they go. CreaRecuperi fills final A from the top, then deals
 * the other drivers over races A and B of the following levels. CreaFinaliABC cuts the ranking
 * into slices of one level. They differ on failure: CreaRecuperi reports it and returns 0,
 * CreaFinaliABC lets it out to the caller.
 */
#include "manager/heats/FinaliAutomatiche.h"

#include "manager/core/db/DataB.h"
#include "manager/core/FormGen.h"
#include "platform/Dialogs.h"

#include <algorithm>

namespace corvane::manager {

namespace {
// The last level with a name.
constexpr int kUltimoLivello = 14;
}  // namespace

QList<int> FinaliAutomatiche::Classifica(int cat, int giricons, int valide, int prove, int tipo) {
    // The key takes prove, valide, giricons in the reverse of the parameter order. All are int, so
    // a swap would compile and read another ranking.
    return LeggiClassifica(dataB_, {cat, kBatteria, prove, valide, giricons, tipo}, senzaDNS);
}

QString FinaliAutomatiche::Descrizione(int livello, const QString &lettera) const {
    return (FormGen ? FormGen->NomeFinale(livello) : QString()) + QLatin1Char(' ') + lettera;
}

// The join finds the gara row of the same driver and race, which gives the start kind. A driver
// with no such row or no counted lap is missing from the result.
QList<int> FinaliAutomatiche::MiglioriGiri(int num) {
    // Laps count from lap 1 after a start of kind 1, from lap 2 otherwise.
    const auto r = dataB_.DBDatabase1().Execute(
        QStringLiteral("SELECT giri.idxPilota, MIN(giri.tempo) AS tmin FROM giri JOIN gara ON gara.batteria = giri.batteria AND "
                       "gara.prova = giri.prova AND gara.finale = giri.finale AND gara.nomeid = giri.idxPilota "
                       "WHERE giri.batteria = :Pnum AND giri.finale = 1 AND giri.tempo > 0 AND "
                       "giri.nGiro >= (CASE WHEN gara.typStart = 1 THEN 1 ELSE 2 END) "
                       "GROUP BY giri.idxPilota ORDER BY tmin"),
        {{"Pnum", num}});
    QList<int> ids;
    for (const auto &row : r.rows) ids << row.value(0).toInt();
    return ids;
}

int FinaliAutomatiche::CreaRecuperi(int pilotiGara, int direttiFinale, int giricons, int valide, int prove, int tipo, int cat,
                                    int passano) {
    const int P = std::clamp(pilotiGara, 1, kPosti);
    int D = std::clamp(direttiFinale, 0, kPosti);
    const int T = std::clamp(passano, 1, kPosti);
    int scritte = 0;
    try {
        const QList<int> righe = Classifica(cat, giricons, valide, prove, tipo);
        // When one race holds the whole ranking, all its drivers go straight to the final and the
        // loop over the levels ends at once.
        if (P >= righe.size()) D = int(righe.size());
        QList<int> finale = righe.mid(0, std::min({kPosti, P, D}));
        if (superpole >= 0) {
            const QList<int> migliori = MiglioriGiri(superpole);
            if (migliori.isEmpty()) {
                const QString t = testi_.Text(QStringLiteral("noSuperpole"));
                // Without superpole laps the operator may go on with the ranking alone. The
                // question comes before the transaction, so a refusal leaves nothing written.
                if (ShowMessage({t, QString(), MsgType::Information, MsgButtons::YesNo, mrYes, nullptr}) != mrYes) return -1;
            }
            for (int i = 0; i < migliori.size() && i < s_impo.xcDaSuperpole && finale.size() < kPosti; ++i)
                if (!finale.contains(migliori[i])) finale << migliori[i];
        }
        db::Transaction tr(batt_.S());
        batt_.ScriviFinale(cat, 1, QStringLiteral("A"), Descrizione(1, QStringLiteral("A")), finale);
        int conta = 1;
        // Pairs to deal before a level may close. With P = 4, T = 2 and 12 drivers left, n is 2:
        // level 2 closes at 2 + 2 because 8 remain, more than 2 * T; in the next level 4 remain,
        // so dealing goes on to 4 + 4.
        const int n = std::max(P - T, T);
        int i = 0;
        // Drivers who came in through the superpole may stand anywhere in the ranking, so they are
        // skipped before each pick.
        auto salta = [&] {
            while (i < righe.size() && finale.contains(righe[i])) ++i;
        };
        auto restanti = [&] {
            int r = 0;
            for (int k = i; k < righe.size(); ++k)
                if (!finale.contains(righe[k])) ++r;
            return r;
        };
        for (int livello = 2; livello <= kUltimoLivello; ++livello) {
            salta();
            if (i >= righe.size()) break;
            QList<int> a, b;
            for (;;) {
                salta();
                if (i >= righe.size() || a.size() >= std::min(kPosti, P)) break;
                if (a.size() >= n && restanti() > 2 * T) break;
                a << righe[i++];
                salta();
                if (i < righe.size()) b << righe[i++];
            }
            batt_.ScriviFinale(cat, livello, QStringLiteral("A"), Descrizione(livello, QStringLiteral("A")), a);
            batt_.ScriviFinale(cat, livello, QStringLiteral("B"), Descrizione(livello, QStringLiteral("B")), b);
            conta += 2;
        }
        tr.Commit();
        // Set after the commit, so a failure on the way returns 0.
        scritte = conta;
    } catch (const std::exception &) {
        dataB_.ErroreInterno(200, QStringLiteral("Internal error in recover calculation!"));
    }
    return scritte;
}

int FinaliAutomatiche::CreaFinaliABC(int pilotiGara, int cat, int giricons, int valide, int prove, int tipo) {
    const int P = std::clamp(pilotiGara, 1, kPosti);
    const QList<int> righe = Classifica(cat, giricons, valide, prove, tipo);
    db::Transaction tr(batt_.S());
    int conta = 0;
    char lettera = 'A';
    // With P = 4 and 10 ranked drivers the finals A, B, C get 4, 4 and 2, and 3 is returned. The
    // letters end at Z, which limits the run to 26 finals.
    for (int i = 0; i < righe.size() && lettera <= 'Z'; i += P, ++lettera) {
        const QString l(QLatin1Char{lettera});
        batt_.ScriviFinale(cat, 1, l, Descrizione(1, l), righe.mid(i, P));
        ++conta;
    }
    tr.Commit();
    return conta;
}

}  // namespace corvane::manager

/*
 * Turns typed lap times into milliseconds, computes the lap statistics behind the graph and picks
 * a driver's best lap in each run. Lap times are held as whole milliseconds, and the database
 * values are converted on reading. The text parser and the statistics depend only on their
 * arguments, while the best laps are read from the gara and giri tables.
 */
#include "manager/rankings/TempiGiri.h"

#include "platform/DateTime.h"
#include "manager/core/db/Helper.h"

#include <cmath>
#include <map>

namespace corvane::manager {

std::optional<int64_t> TestoInTempoGiro(const QString &testo) {
    QString t = testo.trimmed();
    t.replace(QLatin1Char(':'), QLatin1Char('.'));
    const QStringList parti = t.split(QLatin1Char('.'));
    if (parti.isEmpty() || parti.size() > 4) return std::nullopt;
    for (const QString &p : parti) {
        if (p.isEmpty()) return std::nullopt;
        for (const QChar c : p)
            if (!c.isDigit()) return std::nullopt;
    }
    int64_t h = 0, m = 0, s = 0, ms = 0;
    // A part of more than nine digits becomes a huge value that fails the range check below, so no
    // conversion overflows.
    auto num = [&](int i) { return parti[i].size() > 9 ? INT64_MAX / 4 : parti[i].toLongLong(); };
    if (parti.size() == 1) {
        s = num(0);
    } else {
        const QString &fr = parti.back();
        if (fr.size() > 3) return std::nullopt;
        // For 1:02.5 the fraction 5 gives 500 ms, then 02 is seconds and 1 minutes: 62500 ms in
        // all.
        ms = num(parti.size() - 1) * (fr.size() == 1 ? 100 : fr.size() == 2 ? 10 : 1);
        const int n = static_cast<int>(parti.size()) - 1;
        s = num(n - 1);
        if (n >= 2) m = num(n - 2);
        if (n >= 3) h = num(n - 3);
    }
    if (h > 23 || m > 59 || s > 59 || ms > 999) return std::nullopt;
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

QString StatisticheGiri::Annotazione() const {
    return QStringLiteral("Min: %1 - Max: %2\nMed: %3")
        .arg(FormattaTempoMs(false, FromMs(migliore)), FormattaTempoMs(false, FromMs(peggiore)),
             FormattaTempoMs(false, FromMs(static_cast<int64_t>(std::llround(media)))));
}

StatisticheGiri CalcolaStatistiche(const std::vector<PuntoGiro> &punti, bool primoMeglio, int finale) {
    StatisticheGiri st;
    // Only the search for the best lap skips the first point; the largest lap is taken over the
    // whole series.
    const size_t primo = !primoMeglio && finale == 1 ? 1 : 0;
    for (size_t i = 0; i < punti.size(); ++i) {
        const PuntoGiro &p = punti[i];
        if (i >= primo && p.tempo > 0 && (!st.valide || p.tempo < st.migliore)) {
            st.valide = true;
            st.migliore = p.tempo;
            st.indiceMigliore = static_cast<int>(i);
        }
        if (st.indicePeggiore < 0 || p.tempo > st.peggiore) {
            st.peggiore = p.tempo;
            st.indicePeggiore = static_cast<int>(i);
        }
    }
    if (!st.valide) return st;
    std::vector<double> presi;
    // The best lap passes its own limit, so presi holds at least one entry and the mean never
    // divides by zero. Laps of 10000, 11000 and 13000 ms have the limit 12000: the mean is 10500,
    // the deviation about 707, and the band runs from 20000 to about 21707.
    for (const PuntoGiro &p : punti)
        if (p.tempo > 0 && static_cast<double>(p.tempo) < static_cast<double>(st.migliore) * 1.2) presi.push_back(static_cast<double>(p.tempo));
    double somma = 0;
    for (const double t : presi) somma += t;
    st.media = somma / static_cast<double>(presi.size());
    // One lap alone would make the divisor n - 1 zero, so its own time stands as the deviation.
    if (presi.size() == 1) {
        st.deviazione = presi[0];
    } else {
        double q = 0;
        for (const double t : presi) q += (t - st.media) * (t - st.media);
        st.deviazione = std::sqrt(q / static_cast<double>(presi.size() - 1));
    }
    st.bandaDa = 2.0 * static_cast<double>(st.migliore);
    st.bandaA = 2.0 * st.media + st.deviazione;
    return st;
}

std::vector<MeglioProva> MiglioriGiri(db::Session &s, int idNome, bool primoMeglio) {
    // the start kind of each run is that of the driver's own result of that run
    std::map<std::tuple<int, int, int>, int> avvio;
    for (const QVariantList &row :
         s.Execute(QStringLiteral("SELECT batteria, prova, finale, typStart FROM gara WHERE nomeid = :Pidnome"), {{QStringLiteral("Pidnome"), idNome}}).rows)
        avvio[{row[0].toInt(), row[1].toInt(), row[2].toInt()}] = row[3].toInt();
    std::map<std::tuple<int, int, int>, MeglioProva> m;
    for (const QVariantList &row :
         s.Execute(QStringLiteral("SELECT batteria, prova, finale, nGiro, tempo FROM giri WHERE idxPilota = :Pidnome AND tempo > 0\n"
                                  "ORDER BY finale, batteria, prova, nGiro"),
                   {{QStringLiteral("Pidnome"), idNome}})
             .rows) {
        const auto k = std::make_tuple(row[0].toInt(), row[1].toInt(), row[2].toInt());
        const int nGiro = row[3].toInt();
        const auto a = avvio.find(k);
        // A run without a result row in gara counts as start kind 0, so its lap 1 needs
        // primoMeglio.
        if (!GiroValidoPerMeglio(nGiro, primoMeglio, a == avvio.end() ? 0 : a->second)) continue;
        const int64_t t = ToMs(row[4].toDouble());
        auto it = m.find(k);
        // Laps arrive in rising number within a run, and the strict comparison keeps the earlier
        // of two equal times.
        if (it == m.end() || t < it->second.tempo) m[k] = {std::get<0>(k), std::get<1>(k), std::get<2>(k), t, nGiro};
    }
    std::vector<MeglioProva> out;
    for (const auto &[k, v] : m) out.push_back(v);
    return out;
}

}  // namespace corvane::manager

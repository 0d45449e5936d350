/*
 * Builds heats and practice sessions in batt and linkBatt from the present drivers of nomi, either
 * by a constrained random draw or from practice results. For a draw, Crea asks for confirmation,
 * then Componi plans the sizes, fills griglia through PiazzaPilota and writes it in one
 * transaction. The practice route writes through ScriviBatteria or copies rows in SQL. The steps
 * share categoria and nPiloti: ContaPiloti must run for the current category before
 * VerificaBatterie, which compares the stored heats with that count. A category of -1 means all
 * categories in the queries that test for it.
 */
#include "manager/heats/DMAutoBatt.h"

#include "manager/heats/Avvisi.h"

#include "manager/core/db/DataB.h"
#include "manager/heats/DMBatt.h"
#include "manager/core/FormGen.h"
#include "platform/Dialogs.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace corvane::manager {

// Points to the instance constructed last and becomes null when that one is destroyed, even if an
// older one is still alive.
TDM_autoBatt *DM_autoBatt = nullptr;

namespace {

// Cap on the random draws made for one driver in PiazzaPilota.
constexpr int kTentativi = 600000;
// Number of grids Componi tries, each from empty, before it gives up.
constexpr int kRipartenze = 100;

// In the composition two frequencies are the same when they differ by at most 0.001.
bool StessaFreq(float a, float b) { return std::fabs(a - b) <= 0.001f; }

// NULL reads as 0, which the code below takes as no group for unisci and dividi, and as no rows
// for a MAX over nothing.
int Intero(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }

}  // namespace

// The generator starts from the system's random source, so draws differ from run to run unless
// ImpostaSeme fixes the start.
TDM_autoBatt::TDM_autoBatt(TDataB &dataB, TDM_batt &batt, QObject *parent)
    : QObject(parent), dataB_(dataB), batt_(batt), testi_(QStringLiteral("TDM_autoBatt")), rng_(std::random_device{}()) {
    setObjectName(QStringLiteral("DM_autoBatt"));
    CaricaTestiHeats(testi_, QStringLiteral("DMAutoBatt"));
    DM_autoBatt = this;
}

TDM_autoBatt::~TDM_autoBatt() {
    // A later instance may have taken over the pointer, and destroying an older one must not clear
    // it.
    if (DM_autoBatt == this) DM_autoBatt = nullptr;
}

// The distribution needs an upper bound not below its lower one, so n = 0 must not reach it; 0 and
// 1 both give 0 without advancing the generator.
int TDM_autoBatt::Casuale(int n) { return n <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(rng_)); }

// Refreshes the two figures that depend on the database. nPiloti is the reference for the final
// check, so a stale value from another category would give false warnings there. Throws on a
// failed query; callers catch it.
void TDM_autoBatt::ContaPiloti(int finale) {
    nPiloti = Intero(dataB_.DBDatabase1()
                         .Execute(QStringLiteral("SELECT COUNT(*) FROM nomi WHERE pres = true AND (cat = :Pcat OR :Pcat = -1)"),
                                  {{"Pcat", categoria}})
                         .rows[0]
                         .value(0));
    primaBatteria = batt_.MaxNum(finale) + 1;
}

// Fills whole heats first, then evens out a short last one by moving single places into it from
// the others in turn. For n = 23 and dim = 10 the sizes go 10, 10, 3, then 9, 10, 4, then 9, 9, 5,
// then 8, 9, 6 and end as 8, 8, 7. The sum stays n, and the number of heats is n / dim rounded up.
std::vector<int> TDM_autoBatt::Dimensioni(int n, int dim) {
    dim = std::clamp(dim, 1, kPosti);
    std::vector<int> v(size_t(n / dim), dim);
    if (n % dim != 0) {
        v.push_back(n % dim);
        const size_t ultima = v.size() - 1;
        size_t i = 0;
        // With a single heat there is nothing to take from, so it stays short; otherwise the loop
        // ends once the next giver is within one place of the last heat.
        while (ultima > 0 && std::abs(v[i] - v[ultima]) > 1) {
            --v[i];
            ++v[ultima];
            if (++i == ultima) i = 0;
        }
    }
    return v;
}

bool TDM_autoBatt::CreaBatterie(int cat, int dim, const QString &descriz) { return Crea(cat, dim, descriz, kBatteria); }
bool TDM_autoBatt::CreaLibere(int cat, int dim, const QString &descriz) { return Crea(cat, dim, descriz, kLibera); }

// Asks every confirmation before anything is written, then composes. False means that a question
// was declined or a preliminary query failed. True means that the composing stage was reached, not
// that heats were created: cancelling the request for the number of runs also returns true.
bool TDM_autoBatt::Crea(int cat, int dim, const QString &descriz, int finale) {
    dim = std::clamp(dim, 1, kPosti);
    categoria = cat;
    dimensione = dim;
    db::Session &s = dataB_.DBDatabase1();
    const db::Params pc{{"Pcat", cat}, {"Pfinale", finale}};
    try {
        ContaPiloti(finale);
    } catch (const std::exception &) {
        dataB_.ErroreInterno(103, QStringLiteral("Internal error in automatic heats calculation!"));
        return false;
    }
    bool esistono = false;
    int numerati = 0, gruppoMax = 0;
    try {
        esistono = !s.Execute(QStringLiteral("SELECT 1 FROM batt WHERE finale = :Pfinale AND (cat = :Pcat OR :Pcat = -1) LIMIT 1"), pc)
                        .IsEmpty();
        numerati = Intero(
            s.Execute(QStringLiteral("SELECT COUNT(*) FROM nomi WHERE numerato > 0 AND (cat = :Pcat OR :Pcat = -1)"), pc).rows[0][0]);
        // Size of the largest split group among the present drivers; without such groups MAX gives
        // NULL, hence 0.
        gruppoMax = Intero(s.Execute(QStringLiteral("SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM nomi WHERE pres = true AND "
                                                    "(cat = :Pcat OR :Pcat = -1) AND dividi > 0 GROUP BY dividi)"),
                                     pc)
                               .rows[0][0]);
    } catch (const std::exception &) {
        dataB_.ErroreInterno(103, QStringLiteral("Internal error in automatic heats calculation!"));
        return false;
    }
    // Rounded up to match the number of heats from Dimensioni: 23 drivers by 10 give 3.
    nBatterie = (nPiloti + dim - 1) / dim;
    // A split group larger than the number of heats cannot be kept fully apart. With 3 heats and 4
    // members, two must share one, which PiazzaPilota allows from the fourth member on.
    if (gruppoMax > nBatterie && !Chiedi(Testo(QStringLiteral("IDS_3")), MsgType::Warning)) return false;
    if (finale == kBatteria) {
        // The warnings about existing heats and numbered drivers preselect No. Powerboats skip the
        // first one, since their runs are added to what is already there.
        if (esistono && !s_impo.motonautica && !Chiedi(Testo(QStringLiteral("msgPresenti")), MsgType::Warning, false)) return false;
        if (numerati > 0 && !Chiedi(Testo(QStringLiteral("IDS_6")), MsgType::Warning, false)) return false;
        if (!Chiedi(QStringLiteral("[%1]\n%2: %3 ?").arg(descriz, Testo(QStringLiteral("conf_nuove"))).arg(nBatterie),
                    MsgType::Question))
            return false;
    } else if (esistono && !s_impo.motonautica) {
        // Practice sessions get a single question: this one when sessions exist, else the plain
        // confirmation, which powerboats get in either case.
        if (!Chiedi(Testo(QStringLiteral("msgPresentiL")), MsgType::Warning, false)) return false;
    } else if (!Chiedi(QStringLiteral("[%1]\n%2").arg(descriz, Testo(QStringLiteral("conf_nuoveL"))), MsgType::Question)) {
        return false;
    }
    Clessidra clessidra;
    if (s_impo.motonautica) {
        QString v = QStringLiteral("1");
        if (InputQuery(QStringLiteral("Insert Data"), Testo(QStringLiteral("IDS_1")), v)) {
            bool ok = false;
            int manche = v.trimmed().toInt(&ok);
            // Text that is not a number means zero runs, as does a negative value, because the
            // loop below then never starts.
            if (!ok) manche = 0;
            manche = std::min(manche, 200);
            // Each run draws the whole field again and adds a full set of heats. Numbers continue
            // because Componi reads the highest one anew each time. The first run that fails ends
            // the series.
            for (int m = 0; m < manche; ++m) {
                try {
                    ContaPiloti(finale);
                } catch (const std::exception &) {
                    dataB_.ErroreInterno(103, QStringLiteral("Internal error in automatic heats calculation!"));
                    break;
                }
                if (!ComponiManche(dim, finale)) break;
            }
        }
        return true;
    }
    // Seeding passed on to Componi: 0 none, 1 rank ascending, 2 rank descending.
    int semina = 0;
    if (Chiedi(Testo(QStringLiteral("IDS_4")), MsgType::Question))
        semina = Chiedi(Testo(QStringLiteral("IDS_5")), MsgType::Question) ? 2 : 1;
    // The closing message appears only if the check found nothing to report; nBatterie is by then
    // the number of heats actually written.
    if (ComponiBatterie(dim, finale, semina) && !VerificaBatterie(finale)) Chiusura(nBatterie);
    return true;
}

void TDM_autoBatt::Chiusura(int create) {
    ShowMessage({QStringLiteral("%1 %2").arg(Testo(QStringLiteral("nuove"))).arg(create), QString(), MsgType::Information,
                 MsgButtons::Ok, mrOk, nullptr});
}

bool TDM_autoBatt::ComponiBatterie(int dim, int finale, int semina) { return Componi(dim, finale, semina, false); }
// Runs are never seeded by rank.
bool TDM_autoBatt::ComponiManche(int dim, int finale) { return Componi(dim, finale, 0, true); }

// Draws the complete grid in memory and touches the database only once every driver has a place,
// so a failed draw changes no table. Returns false when there are no present drivers or no grid
// could be completed.
bool TDM_autoBatt::Componi(int dim, int finale, int semina, bool manche) {
    dim = std::clamp(dim, 1, kPosti);
    db::Session &s = dataB_.DBDatabase1();
    const db::Params pc{{"Pcat", categoria}};
    try {
        const int n = Intero(
            s.Execute(QStringLiteral("SELECT COUNT(*) FROM nomi WHERE pres = true AND (cat = :Pcat OR :Pcat = -1)"), pc).rows[0][0]);
        // From here on the grid has at least one heat, and each heat at least one slot.
        if (n < 1) return false;
        const std::vector<int> dimensioni = Dimensioni(n, dim);
        // The working frequency is the first one: freq = freq1 once the heats are written.
        // A first frequency of 0 sorts like an empty one.
        const QString fq = QStringLiteral("CAST((CASE WHEN freq1 IS NULL OR freq1 = 0 THEN 99.999 ELSE freq1 END) * 1000 AS INT) / 1000.0");
        QString ordine;
        // Split groups come first and join groups next, so they are placed while the grid is
        // emptiest. Rank is the last key and only orders drivers equal in all the earlier ones,
        // such as ungrouped drivers without a frequency.
        if (manche || semina == 0)
            ordine = QStringLiteral("ORDER BY IFNULL(dividi, 0) DESC, IFNULL(unisci, 0) DESC, %1").arg(fq);
        else
            ordine = QStringLiteral("ORDER BY IFNULL(dividi, 0) DESC, IFNULL(unisci, 0) DESC, %1, rank %2")
                         .arg(fq, semina == 2 ? QStringLiteral("DESC") : QStringLiteral("ASC"));
        const auto piloti = s.Execute(
            QStringLiteral("SELECT idx, freq1, unisci, dividi FROM nomi WHERE pres = true AND (cat = :Pcat OR :Pcat = -1) ") + ordine,
            pc);
        // Affects only drivers without group or real frequency; PiazzaPilota draws the others at
        // random even when seeding was chosen.
        const bool inOrdine = !manche && (semina == 1 || semina == 2);
        bool piazzati = false;
        // Earlier random placements can leave a later driver without any acceptable heat. Nothing
        // is moved afterwards; the whole grid is thrown away and drawn again.
        for (int r = 0; r < kRipartenze && !piazzati; ++r) {
            griglia.assign(dimensioni.size(), {});
            for (size_t k = 0; k < dimensioni.size(); ++k) griglia[k].assign(size_t(dimensioni[k]), TPilota{});
            piazzati = true;
            for (const auto &row : piloti.rows) {
                const float f = row.value(1).isNull() ? 0.0f : float(row.value(1).toDouble());
                // Only -2 is a failure. The other results mix driver ids and heat indexes, so they
                // must not be read as one kind of value.
                if (PiazzaPilota(Intero(row.value(0)), Intero(row.value(2)), inOrdine, Intero(row.value(3)), f) == -2) {
                    piazzati = false;
                    break;
                }
            }
        }
        if (!piazzati) {
            griglia.clear();
            ShowMessage({Testo(QStringLiteral("IDS_2")), QString(), MsgType::Error, MsgButtons::Ok, mrOk, nullptr});
            return false;
        }
        const QString prefisso = Testo(finale == kLibera ? QStringLiteral("libere") : QStringLiteral("batt"));
        {
            // Driver resets, heats and links belong together and are committed as one.
            db::Transaction tr(s);
            s.Execute(QStringLiteral("UPDATE nomi SET freq = freq1 WHERE cat = :Pcat OR :Pcat = -1"), pc);
            s.Execute(QStringLiteral("UPDATE nomi SET tag = 0, numerato = 0 WHERE cat = :Pcat OR :Pcat = -1"), pc);
            // Read again inside the transaction, since the numbers of all the new heats are
            // counted up from it: a highest number of 4 makes the first heat 5.
            primaBatteria = batt_.MaxNum(finale) + 1;
            for (size_t k = 0; k < griglia.size(); ++k) {
                const int num = primaBatteria + int(k);
                s.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale) VALUES "
                                         "(:Pnum, :Pdescriz, :Pfinale, :Pcat, 0, '')"),
                          {{"Pnum", num}, {"Pdescriz", prefisso + QString::number(num)}, {"Pfinale", finale}, {"Pcat", categoria}});
                for (size_t j = 0; j < griglia[k].size(); ++j) {
                    // Id 0 marks an empty slot and must not become a link. Stored places start
                    // from 1, so slot 0 is written as place 1.
                    if (griglia[k][j].id == 0) continue;
                    s.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES "
                                             "(:Pbatt, :Pfinale, :PnPilota, :PidPilota)"),
                              {{"Pbatt", num}, {"Pfinale", finale}, {"PnPilota", int(j) + 1}, {"PidPilota", griglia[k][j].id}});
                }
            }
            tr.Commit();
        }
        nBatterie = int(griglia.size());
        dataB_.AccodaWeb(QStringLiteral("batt"), 0, 0, 0, 0, 0, 0);
        griglia.clear();
        return true;
    } catch (const std::exception &) {
        griglia.clear();
        dataB_.ErroreInterno(103, QStringLiteral("Internal error in automatic heats calculation!"));
        return true;
    }
}

// Puts one driver into griglia. Returns 0 for id 0, the heat index if the driver is already in the
// grid, the driver's id when newly placed, and -2 when no place was found. Members of a join group
// go to their group's heat first; the rest are drawn under the frequency and split rules. Drivers
// already placed are never moved, so the result depends on the order of the calls.
int TDM_autoBatt::PiazzaPilota(int id, int unisci, bool inOrdine, int dividi, float freq) {
    if (id == 0) return 0;
    const int H = int(griglia.size());
    for (int c = 0; c < H; ++c)
        for (const TPilota &p : griglia[size_t(c)])
            if (p.id == id) return c;
    auto primoVuoto = [&](int c) {
        const auto &b = griglia[size_t(c)];
        for (size_t j = 0; j < b.size(); ++j)
            if (b[j].id == 0) return int(j);
        return -1;
    };
    auto metti = [&](int c, int d) {
        griglia[size_t(c)][size_t(d)] = TPilota{id, freq, unisci, dividi};
        return id;
    };
    // Joining outranks the other rules: the driver enters the group's heat without any frequency
    // or split check. Only the first heat holding a member is considered; if it is full, the
    // driver goes on to the general draw below.
    if (unisci != 0) {
        for (int c = 0; c < H; ++c) {
            const auto &b = griglia[size_t(c)];
            if (std::any_of(b.begin(), b.end(), [&](const TPilota &p) { return p.id != 0 && p.unisci == unisci; })) {
                const int d = primoVuoto(c);
                if (d >= 0) return metti(c, d);
                break;
            }
        }
    }
    const bool reale = FreqReale(freq);
    const bool vincolato = unisci != 0 || dividi != 0 || reale;
    // Counted over the whole grid, to tell whether the group or frequency could still have a heat
    // of its own.
    int nDividi = 0, nFreq = 0;
    if (vincolato)
        for (const auto &b : griglia)
            for (const TPilota &p : b) {
                if (p.id == 0) continue;
                if (dividi != 0 && p.dividi == dividi) ++nDividi;
                if (reale && FreqReale(p.freq) && StessaFreq(p.freq, freq)) ++nFreq;
            }
    // A clash counts only while fewer than H drivers with the same split code or frequency are
    // placed. With 3 heats, members one to three must go to different heats; the fourth finds a
    // count of 3 and may share. A driver with a join code is exempt from the frequency rule but
    // not from the split rule.
    auto rifiuta = [&](int c) {
        for (const TPilota &p : griglia[size_t(c)]) {
            if (p.id == 0) continue;
            if (FreqReale(p.freq) && StessaFreq(p.freq, freq) && unisci == 0 && nFreq < H) return true;
            if (dividi > 0 && p.dividi == dividi && nDividi < H) return true;
        }
        return false;
    };
    // The draws stop once no heat can take the driver.
    bool possibile = false;
    // Applies the same conditions as the draws, so an impossible case fails at once instead of
    // using up kTentativi. It also returns early for an empty grid, before the loop below could
    // index it.
    for (int c = 0; c < H && !possibile; ++c) possibile = primoVuoto(c) >= 0 && (!vincolato || !rifiuta(c));
    if (!possibile) return -2;
    for (int t = 0; t < kTentativi; ++t) {
        int c = Casuale(H);
        int d = Casuale(int(griglia[size_t(c)].size()));
        // A constrained driver gets a random heat but its first empty slot; a full heat gives d =
        // -1 and costs one draw. An unconstrained driver without seeding keeps both random values,
        // so the slot is random too.
        if (vincolato) {
            d = primoVuoto(c);
        } else if (inOrdine) {
            // Seeded drivers fill the heats one after another: the first heat with an empty slot
            // takes them until it is full.
            c = -1;
            for (int k = 0; k < H && c < 0; ++k)
                if ((d = primoVuoto(k)) >= 0) c = k;
        }
        // The id test matters for the fully random case, where the drawn slot may already be
        // taken.
        if (c < 0 || c >= H || d < 0 || d >= int(griglia[size_t(c)].size()) || griglia[size_t(c)][size_t(d)].id != 0) continue;
        if (vincolato && rifiuta(c)) continue;
        return metti(c, d);
    }
    // Reached when an acceptable heat exists but the draws ran out before hitting it; Componi then
    // starts again as for any other failure.
    return -2;
}

// Reads the heats back from the database and reports repeated frequencies, split groups sharing a
// heat, join groups spread over several heats and a wrong number of drivers. Returns true when
// something was shown, a failed query included, and false when there was nothing to report. It
// changes no table.
bool TDM_autoBatt::VerificaBatterie(int finale) {
    righeVerifica.clear();
    try {
        const auto r = dataB_.DBDatabase1().Execute(
            QStringLiteral("SELECT batt.num, linkBatt.nPilota, nomi.freq, nomi.unisci, nomi.dividi, nomi.cat AS nomiCat, "
                           "nomi.nome, nomi.cognome FROM batt "
                           "JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale "
                           "JOIN nomi ON nomi.idx = linkBatt.idPilota "
                           "WHERE batt.finale = :Pfinale AND (batt.cat = :Pcat OR :Pcat = -1) ORDER BY batt.num, linkBatt.nPilota"),
            {{"Pfinale", finale}, {"Pcat", categoria}});
        std::array<float, kPosti> freq;
        std::array<int, kPosti> div;
        // Heat number to the join codes first met there.
        QHash<int, QList<int>> unioni;
        int corrente = 0;
        bool prima = true;
        int conta = 0;
        QStringList html;
        // Adds one finding twice: plain for righeVerifica, and for the message box with the
        // driver's name escaped, so that characters such as < are shown and not read as markup.
        auto riga = [&](const QString &chiave, int num, const QString &cognome, const QString &nome) {
            const QString m = Testo(chiave).replace(QStringLiteral("%d"), QString::number(num));
            const QString n = QStringLiteral("    (") + cognome + QLatin1Char(' ') + nome + QLatin1Char(')');
            righeVerifica << m << n;
            html << m << n.toHtmlEscaped();
        };
        for (const auto &row : r.rows) {
            const int num = Intero(row.value(0));
            // Rows arrive sorted by heat, so a new number means the previous heat is complete and
            // its frequencies and split codes can be forgotten. -1 marks a place with nothing
            // recorded.
            if (prima || num != corrente) {
                freq.fill(-1.0f);
                div.fill(-1);
                corrente = num;
                prima = false;
            }
            // Counts links, not distinct drivers, over all stored heats of this kind and category.
            // If 23 drivers were composed twice and both sets were kept, this reaches 46 against
            // nPiloti = 23.
            if (categoria == -1 || Intero(row.value(5)) == categoria) ++conta;
            // Keeps the index inside the arrays whatever place number is stored; place 1 is index
            // 0.
            const int posto = std::clamp(Intero(row.value(1)) - 1, 0, kPosti - 1);
            const float f = row.value(2).isNull() ? 0.0f : float(row.value(2).toDouble());
            const int unisci = Intero(row.value(3)), dividi = Intero(row.value(4));
            const QString nome = row.value(6).toString(), cognome = row.value(7).toString();
            if (f != 0) {
                // The driver who comes second is the one reported, and the value is not recorded
                // again. This compares exact values, without the 0.001 tolerance of the
                // composition.
                if (std::find(freq.begin(), freq.end(), f) != freq.end()) {
                    if (!FreqDigit(f)) riga(QStringLiteral("msg2"), num, cognome, nome);
                } else {
                    freq[size_t(posto)] = f;
                }
            }
            if (dividi != 0) {
                if (std::find(div.begin(), div.end(), dividi) != div.end())
                    riga(QStringLiteral("msg3"), num, cognome, nome);
                else
                    div[size_t(posto)] = dividi;
            }
            if (unisci != 0) {
                bool altrove = false;
                // The first heat in which a code appears becomes its home. If code 5 is met in
                // heat 1, each driver with code 5 in heat 2 is reported, and the code is not
                // recorded for heat 2.
                for (auto it = unioni.cbegin(); it != unioni.cend() && !altrove; ++it)
                    altrove = it.key() != num && it->contains(unisci);
                if (altrove)
                    riga(QStringLiteral("msg6"), num, cognome, nome);
                else
                    unioni[num].append(unisci);
            }
        }
        if (conta < nPiloti) righeVerifica << Testo(QStringLiteral("msg4")), html << Testo(QStringLiteral("msg4"));
        if (conta > nPiloti) righeVerifica << Testo(QStringLiteral("msg5")), html << Testo(QStringLiteral("msg5"));
        if (righeVerifica.isEmpty()) return false;
        // pre-wrap keeps the spaces that indent the names, which HTML would otherwise collapse.
        ShowMessage({QStringLiteral("<p style=\"white-space:pre-wrap\">") + html.join(QStringLiteral("<br>")) + QStringLiteral("</p>"),
                     dataB_.Testo(QStringLiteral("attenzione")), MsgType::Warning, MsgButtons::Ok, mrOk, nullptr});
        return true;
    } catch (const std::exception &e) {
        ShowMessage({Testo(QStringLiteral("msgErr")) + QLatin1Char('\n') + MessaggioErrore(e), QString(), MsgType::Error,
                     MsgButtons::Ok, mrOk, nullptr});
        return true;
    }
}

// ----------------------------------------------------------------- heats from the practice

int TDM_autoBatt::OrdineDaDescrizione(const QString &descriz, int altrimenti) {
    // Takes the last run of digits, ignoring whatever follows it: "Practice 12b" gives 12.
    int fine = int(descriz.size()) - 1;
    while (fine >= 0 && !descriz[fine].isDigit()) --fine;
    if (fine < 0) return altrimenti;
    int inizio = fine;
    while (inizio > 0 && descriz[inizio - 1].isDigit()) --inizio;
    const int valore = descriz.mid(inizio, fine - inizio + 1).toInt();
    // The digits need some text before them, so a bare "12" gives the fallback. So do "Practice 0"
    // and a number too large for an int, which toInt turns into 0.
    return inizio > 0 && valore > 0 ? valore : altrimenti;
}

// Rewrites batt.ordine from the session descriptions. CopiaBatterie relies on it, since it names
// the new heats after this value.
void TDM_autoBatt::OrdinaLibere(int cat) {
    db::Session &s = dataB_.DBDatabase1();
    db::Transaction tr(s);
    // Clears the order of every race, whatever its category or kind; only the sessions of `cat`
    // get a new value below.
    s.Execute(QStringLiteral("UPDATE batt SET ordine = 0"));
    const auto sessioni = s.Execute(QStringLiteral("SELECT num, descriz FROM batt WHERE finale = 2 AND (cat = :Pcat OR :Pcat = -1)"),
                                    {{"Pcat", cat}});
    // Shared by all sessions without a usable number, so they sort behind ordinary low ones: 12
    // sessions give 9987.
    const int altrimenti = 9999 - int(sessioni.rows.size());
    for (const auto &row : sessioni.rows)
        s.Execute(QStringLiteral("UPDATE batt SET ordine = :Pordine WHERE num = :Pnum AND finale = 2"),
                  {{"Pordine", OrdineDaDescrizione(row.value(1).toString(), altrimenti)}, {"Pnum", Intero(row.value(0))}});
    tr.Commit();
}

// Writes one heat with its drivers in list order, at places 1, 2 and so on; drivers beyond kPosti
// are dropped. It opens no transaction of its own, so the caller must hold one to keep heat and
// links together.
int TDM_autoBatt::ScriviBatteria(int num, int cat, const QList<int> &piloti) {
    db::Session &s = dataB_.DBDatabase1();
    s.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale) VALUES (:Pnum, :Pdescriz, 0, :Pcat, 0, '')"),
              {{"Pnum", num}, {"Pdescriz", Testo(QStringLiteral("batt")) + QString::number(num)}, {"Pcat", cat}});
    // Links left under this number would otherwise mix with the new drivers.
    s.Execute(QStringLiteral("DELETE FROM linkBatt WHERE batteria = :Pnum AND finale = 0"), {{"Pnum", num}});
    for (int i = 0; i < piloti.size() && i < kPosti; ++i) {
        s.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:Pnum, 0, :Pposto, :Pid)"),
                  {{"Pnum", num}, {"Pposto", i + 1}, {"Pid", piloti[i]}});
        s.Execute(QStringLiteral("UPDATE nomi SET numerato = 0 WHERE idx = :Pid"), {{"Pid", piloti[i]}});
    }
    return num;
}

// Replaces the category's heats with ones built from practice. Choice 3 takes the drivers in
// session order, the others from LeggiClassifica. Choice 2 deals blocks of drivers alternately
// over `efra` heats, choice 1 numbers the heats backwards, and the rest cut the list straight.
// `gruppi` gives explicit heat sizes and, when empty, `dim` is used; choice 2 ignores it.
bool TDM_autoBatt::BatterieDaClassifica(const QList<int> &gruppi, int dim, int efra, int giricons, int valide, int prove,
                                        int tipo, int scelta, int cat) {
    dim = std::clamp(dim, 1, kPosti);
    categoria = cat;
    db::Session &s = dataB_.DBDatabase1();
    bool fatto = false;
    try {
        if (gruppi.isEmpty() && scelta != 2) {
            const QString t = (scelta == 3 ? QString() : Testo(QStringLiteral("IDS_116"))) +
                              Testo(QStringLiteral("IDS_117")).replace(QStringLiteral("%d"), QString::number(dim));
            if (!Chiedi(t, MsgType::Warning)) return false;
        }
        const bool esistono =
            !s.Execute(QStringLiteral("SELECT 1 FROM batt WHERE finale = 0 AND cat = :Pcat LIMIT 1"), {{"Pcat", cat}}).IsEmpty();
        if (esistono && !Chiedi(Testo(QStringLiteral("IDS_120")), MsgType::Warning)) return false;
        // Source rows, read before anything is deleted.
        QList<int> righe;
        if (scelta == 3) {
            const auto r = s.Execute(QStringLiteral("SELECT batt.num, batt.descriz, linkBatt.nPilota, linkBatt.idPilota FROM batt "
                                                    "JOIN linkBatt ON linkBatt.batteria = batt.num AND linkBatt.finale = batt.finale "
                                                    "JOIN nomi ON nomi.idx = linkBatt.idPilota "
                                                    "WHERE batt.finale = 2 AND batt.cat = :Pcat AND nomi.pres = true"),
                                     {{"Pcat", cat}});
            const int nSessioni = Intero(
                s.Execute(QStringLiteral("SELECT COUNT(*) FROM batt WHERE finale = 2 AND cat = :Pcat"), {{"Pcat", cat}}).rows[0][0]);
            struct R {
                int ordine, num, posto, id;
            };
            std::vector<R> v;
            for (const auto &row : r.rows)
                v.push_back({OrdineDaDescrizione(row.value(1).toString(), 9999 - nSessioni), Intero(row.value(0)),
                             Intero(row.value(2)), Intero(row.value(3))});
            // The order comes from the description, which SQL cannot sort by here; session number
            // and place settle ties.
            std::stable_sort(v.begin(), v.end(), [](const R &a, const R &b) {
                return std::tie(a.ordine, a.num, a.posto) < std::tie(b.ordine, b.num, b.posto);
            });
            for (const R &x : v)
                if (!righe.contains(x.id)) righe << x.id;
        } else {
            righe = LeggiClassifica(dataB_, {cat, 2, prove, valide, giricons, tipo});
        }
        if (scelta == 2) efra = std::clamp(efra, 2, 5);
        // Choice 2 needs at least `efra` full heats: with dim = 10 and efra = 3, 29 drivers are
        // refused and 30 accepted. Leaving here is harmless to the old heats, as nothing has been
        // deleted yet.
        if (righe.isEmpty() || (scelta == 2 && righe.size() / dim < efra)) {
            ShowMessage({Testo(QStringLiteral("IDS_126")), QString(), MsgType::Error, MsgButtons::Ok, mrOk, nullptr});
            return false;
        }
        int create = 0;
        {
            db::Transaction tr(s);
            batt_.EliminaTutte(kBatteria, cat);
            if (scelta == 3) {
                s.Execute(QStringLiteral("DELETE FROM punti"));
                OrdinaLibere(cat);
            }
            // Read after the deletion, so numbering follows the highest heat that remains.
            const int b = batt_.MaxNum(kBatteria);
            const int n = int(righe.size());
            if (scelta == 2) {
                int num = b;
                // Each block of efra * dim rows is dealt in steps of nb. With dim = 10, efra = 3
                // and 50 rows, rows 0 to 29 make three heats (0, 3, 6... then 1, 4, 7... then 2,
                // 5, 8...), and the last 20 make two, of even and odd rows.
                for (int inizio = 0; inizio < n; inizio += efra * dim) {
                    const int resto = std::min(efra * dim, n - inizio);
                    const int nb = resto == efra * dim ? efra : (resto + dim - 1) / dim;
                    for (int j = 0; j < nb; ++j) {
                        QList<int> piloti;
                        for (int k = inizio + j; k < inizio + resto && piloti.size() < dim; k += nb) piloti << righe[k];
                        ScriviBatteria(++num, cat, piloti);
                        ++create;
                    }
                }
            } else {
                const int H = gruppi.isEmpty() ? (n + dim - 1) / dim : int(gruppi.size());
                int preso = 0;
                // Stops when the rows or the groups run out, so rows beyond the total of `gruppi`
                // get no heat.
                for (int k = 0; preso < n && (gruppi.isEmpty() ? k < H : k < gruppi.size()); ++k) {
                    const int quanti = std::min(gruppi.isEmpty() ? dim : gruppi[k], kPosti);
                    // A negative length would make mid take all the remaining rows; a size of 0 or
                    // less therefore writes a heat without drivers.
                    const QList<int> piloti = righe.mid(preso, std::max(quanti, 0));
                    preso += int(piloti.size());
                    // Choice 1 gives the first rows the highest number: with b = 0 and H = 3 they
                    // go to heat 3, the next to 2, the last to 1.
                    ScriviBatteria(scelta == 1 ? b + H - k : b + k + 1, cat, piloti);
                    ++create;
                }
            }
            tr.Commit();
        }
        // Set right after the commit, so an error in the count or check below still reports that
        // the heats were replaced.
        fatto = true;
        ContaPiloti(kBatteria);
        if (!VerificaBatterie(kBatteria)) Chiusura(create);
    } catch (const std::exception &) {
        dataB_.ErroreInterno(101, QStringLiteral("Internal error in automatic heats from practice calculation!"));
    }
    return fatto;
}

// Turns each practice session into a heat with the same drivers at the same places. Returns true
// once the copies are committed, even if the check afterwards finds something.
bool TDM_autoBatt::CopiaBatterie(int cat) {
    categoria = cat;
    db::Session &s = dataB_.DBDatabase1();
    bool fatto = false;
    try {
        const bool esistono = !s.Execute(QStringLiteral("SELECT 1 FROM batt WHERE finale = 0 AND (cat = :Pcat OR :Pcat = -1) LIMIT 1"),
                                         {{"Pcat", cat}})
                                   .IsEmpty();
        if (esistono && !Chiedi(Testo(QStringLiteral("IDS_120")), MsgType::Warning)) return false;
        int create = 0;
        {
            db::Transaction tr(s);
            batt_.EliminaTutte(kBatteria, cat);
            // Must come before the sessions are read, because the query below uses the fresh
            // `ordine`.
            OrdinaLibere(cat);
            const int b = batt_.MaxNum(kBatteria);
            const auto sessioni = s.Execute(
                QStringLiteral("SELECT num, ordine, cat FROM batt WHERE finale = 2 AND (cat = :Pcat OR :Pcat = -1) ORDER BY num"),
                {{"Pcat", cat}});
            for (const auto &row : sessioni.rows) {
                const int sessione = Intero(row.value(0));
                // After the highest heat; a meeting without heats keeps the sessions' numbers.
                const int num = b == 0 ? sessione : b + create + 1;
                // Number and name come from different sources: with b = 0, session 7 described as
                // "Practice 3" becomes heat 7, while its name ends in 3. The category is the
                // session's own, which matters when `cat` is -1.
                s.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale) VALUES "
                                         "(:Pnum, :Pdescriz, 0, :Pcat, 0, '')"),
                          {{"Pnum", num}, {"Pdescriz", Testo(QStringLiteral("batt")) + QString::number(Intero(row.value(1)))},
                           {"Pcat", Intero(row.value(2))}});
                s.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) SELECT :Pnum, 0, nPilota, "
                                         "idPilota FROM linkBatt WHERE batteria = :Psessione AND finale = 2"),
                          {{"Pnum", num}, {"Psessione", sessione}});
                ++create;
            }
            tr.Commit();
        }
        fatto = true;
        // The check needs the driver count of this category, which nothing above has set.
        ContaPiloti(kBatteria);
        if (!VerificaBatterie(kBatteria)) Chiusura(create);
    } catch (const std::exception &) {
        dataB_.ErroreInterno(102, QStringLiteral("Internal error in automatic heats from practice calculation!"));
    }
    return fatto;
}

}  // namespace corvane::manager

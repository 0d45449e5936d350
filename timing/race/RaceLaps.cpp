// Lap recording and standings of RaceCore.
#include "timing/race/RaceCore.h"

#include <cmath>
#include <exception>

namespace corvane {

namespace {

// Race times come from whole milliseconds; comparisons allow half a millisecond so that
// rounding of the day fraction never decides a lap, a finish or a tie.
constexpr TDateTime kMezzoMs = 0.5 / kMsPerDay;
// Times are fractions of a day, so this is three minutes: 3 / 1440.
constexpr TDateTime kTreMinuti = 3.0 / (24.0 * 60.0);
// Stands for one missing lap in OrdinaGiriCons. No real window may come near it, since Distacchi
// and the screen take any sum from two hours up as "no complete window".
constexpr TDateTime kDueOre = 2.0 / 24.0;

// Strict "less than" on whole milliseconds: 20.000 s against 20.001 s is less, 20.000 s against
// 20.000 s is not. AlMeno is its exact complement, so a time is either below a limit or has
// reached it.
bool Minore(TDateTime a, TDateTime b) { return a < b - kMezzoMs; }
bool AlMeno(TDateTime a, TDateTime b) { return a >= b - kMezzoMs; }

// Projections are averages of whole-millisecond laps, so they differ by fractions of a
// millisecond; only floating-point noise is ignored there.
constexpr TDateTime kRumore = 1e-6 / kMsPerDay;
// The half millisecond of Minore would hide real differences between averages here.
bool MinoreFine(TDateTime a, TDateTime b) { return a < b - kRumore; }

TDateTime DaMs(int32_t ms) { return static_cast<double>(ms) / kMsPerDay; }

bool SlotValido(int slot) { return slot >= 0 && slot < kSlotPiloti; }

}  // namespace

// Hours from 24 on become whole days, and the rest is summed as integer milliseconds so that only
// one division rounds: 25:00:01.500 gives 1 + 3601500 / 86400000.
TDateTime RaceCore::TempoDaParti(uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi) {
    const int64_t msGiorno = int64_t(ore % 24) * 3600000 + int64_t(minuti) * 60000 + int64_t(secondi) * 1000 + millesimi;
    return static_cast<double>(ore / 24) + static_cast<double>(msGiorno) / kMsPerDay;
}

// Closed pauses plus, while one is running, the part from pausaInizio to tempoCorrente. The value
// is a day fraction, as the screen functions expect for their tempoPausa.
TDateTime RaceCore::TempoPausa() const {
    uint32_t ms = static_cast<uint32_t>(gara_.pausaTotale);
    if (gara_.pausa)
        ms += TickDiff(static_cast<uint32_t>(gara_.tempoCorrente), static_cast<uint32_t>(gara_.pausaInizio));
    if (ms == 0) return 0;
    return static_cast<double>(ms % 86400000u) / kMsPerDay;
}

bool RaceCore::RegistraPassaggio(int slot, uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi,
                                 bool manuale, int32_t nPassaggio) {
    return RegistraPassaggio(slot, ore, minuti, secondi, millesimi, manuale, nPassaggio, false);
}

bool RaceCore::RegistraPassaggio(int slot, uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi,
                                 bool manuale, int32_t nPassaggio, bool tardivo) {
    Esito esito;
    return Registra(slot, ore, minuti, secondi, millesimi, manuale, nPassaggio, tardivo, esito);
}

// Returns whether the ranking changed, not whether the passing was taken: a crossing that only
// starts a driver returns false with esito Registrato. Callers must read esito for the outcome.
// The steps depend on their order: refusals first, then the start, the lap, best lap, finish and
// finally ranking and gaps.
bool RaceCore::Registra(int slot, uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi, bool manuale,
                        int32_t nPassaggio, bool tardivo, Esito &esito) {
    esito = Esito::RifiutatoTempo;
    if (!SlotValido(slot)) return false;
    // Zero means "not set" in the time fields tested below (tUltimoPassaggio, tPartenza, tPrimo),
    // so an all-zero time could not be told from no passing.
    if (ore == 0 && minuti == 0 && secondi == 0 && millesimi == 0) return false;
    s_gara &g = gara_;
    s_piloti &p = g.piloti[slot];
    const bool test = g.inTest;

    // From here to the assignment of Registrato an early return reports Ignorato, except for a
    // first passing beyond two days, which is refused as a wrong time.
    esito = Esito::Ignorato;
    if (p.arrivato || p.fermoPausa) return false;

    const TDateTime t = TempoDaParti(ore, minuti, secondi, millesimi);
    if (t > 2.0 && p.giri == 0 && !test) {
        esito = Esito::RifiutatoTempo;
        return false;
    }

    // First passing of the race: the decoder row, once per race.
    if (g.firstPass == 0 && !test) {
        g.firstPass = nPassaggio;
        if (righe_ && !g.recupero) righe_->ScriviDecoder(g.batteria, g.manche, g.finale, g.firstPass, g.tStartPass);
        // A passing number of 0 would leave firstPass looking unset and write the decoder row
        // again at the next crossing; -1 closes the block. The row itself has already gone out
        // with 0.
        if (g.firstPass == 0) g.firstPass = -1;
    }

    // Minimum lap time, measured from the last accepted passing.
    if (p.tUltimoPassaggio != 0 && !test && Minore(t - p.tUltimoPassaggio, g.tempoMinimo)) {
        p.giroCorto = true;
        p.tickGiroCorto = TempoMs();
        return false;
    }
    p.giroCorto = false;

    // Kept before the reset because the best-lap test needs the type of the previous lap.
    const uint16_t tipoPrec = p.tipoGiro;
    p.tUltimoPassaggio = t;
    p.tipoGiro = 0;
    p.tickPassaggio = TempoMs();
    esito = Esito::Registrato;

    // Grid start without first lap: this crossing only starts the driver's time.
    if (!test && g.tipoStart == 0 && impo_.noPrimoGiro && p.tPartenza == 0 && p.giri == 0) {
        p.tPartenza = t;
        p.tTotale = t;
        return false;
    }
    // Grid times run from zero of the race clock, so the start time stored by the block above is
    // dropped at the driver's next crossing.
    if (g.tipoStart == 0) p.tPartenza = 0;

    if (g.tipoStart == 1 && p.tPartenza == 0 && !test) {
        if (g.tPrimo == 0) g.tPrimo = t;
        // The crossing is a start while no started driver has completed a lap, when a
        // late-delivered passing is older than that first lap, or inside the flying window.
        // Otherwise it counts as a lap at once. With the first passing at 2 s and the first lap
        // completed at 22 s, a driver first seen at 30 s gets a lap of 28 s.
        const bool partenza = g.tPrimoGiro == 0 || (tardivo && Minore(t, g.tPrimoGiro)) ||
                              (impo_.tempoFlyingS != 0 && AlMeno(impo_.tempoFlyingS, t));
        if (partenza) {
            p.tPartenza = t;
            p.tPassaggio = t;
            p.suonoGiro = impo_.sndLap != 0;
            return false;
        }
        // Started late: timed from the first passing of the race.
        p.tPartenza = g.tPrimo;
        p.tPassaggio = t;
        p.tipoGiro = 1;
    } else {
        // The first lap crossing of the race; on a staggered start it ends the phase in which a
        // first crossing is just a start.
        if (g.tPrimoGiro == 0) g.tPrimoGiro = t;
        p.tPassaggio = t;
    }

    // Must follow the start handling, so that a manual passing keeps type 3 even when the
    // late-start branch set 1.
    if (manuale) p.tipoGiro = 3;

    // Recovery limit: passings well beyond the race time end the driver.
    if (g.recupero && !test && g.tempoGara > 0 && AlMeno(p.tPassaggio, g.tempoGara + p.tPartenza + kTreMinuti)) {
        p.arrivato = true;
        return false;
    }

    const TDateTime tempoGara = p.tPassaggio - p.tPartenza;
    // A lap is the growth of the driver's race time since the previous crossing, so the laps add
    // up to tGara. Started at 2 s, crossings at 22 s and 43 s give laps of 20 s and 21 s. Pauses
    // stay inside the lap and tGara; only tTotale has them removed.
    const TDateTime giro = tempoGara - p.tGara;
    p.tUltimoGiro = giro;
    p.tGara = tempoGara;
    p.tPausa = DaMs(g.pausaTotale);
    p.tTotale = tempoGara - p.tPausa;

    // The lap made during a pause still counts, but fermoPausa then blocks the driver's further
    // passings. Moving pausaInizio to now restarts the running pause from this crossing.
    if (g.pausa) {
        g.pausaInizio = g.tempoCorrente;
        p.fermoPausa = true;
    }

    p.giri += 1;
    if (p.GiriTotali() > g.laps) g.laps = p.GiriTotali();

    // Lap rows are written during recovery too, unlike the decoder row. Lap n is stored at index n
    // - 1; laps beyond the table are still counted and written, but no window or projection reads
    // them.
    if (!test) {
        // durable before anything shows the lap
        if (righe_)
            righe_->ScriviGiro(g.batteria, g.manche, g.finale, p.giri, p.nomeid, giro, static_cast<int16_t>(p.tipoGiro),
                               p.hits, p.strength, p.trVolt, p.trTemp, static_cast<int16_t>(p.trCarId));
        if (p.giri >= 1 && p.giri <= kMaxTempiGiro) p.tempiGiro[p.giri - 1] = giro;
    }

    // Needs tempiGiro with the new lap already in it.
    CalcolaPrevisione(slot);

    // Best lap.
    const bool escluso = (manuale && impo_.tipoTransponder != 0) || tipoPrec == 3 || giro == 0;
    // Lap 1 of a grid start competes only with primoMeglio set; on a staggered start it competes
    // always.
    if (!escluso && (p.tMeglio == 0 || Minore(giro, p.tMeglio)) &&
        (impo_.primoMeglio || p.giri > 1 || g.tipoStart == 1)) {
        p.tMeglio = giro;
        p.nMeglio = p.giri;
        // There is no zero test as for tMeglio, so giroVeloce must start above any real lap or no
        // lap would ever beat it.
        if (Minore(giro, g.giroVeloce)) {
            g.giroVeloce = giro;
            g.fastPilota = slot;
        }
    }

    // Finish; the crossing that finishes a driver is his last lap.
    if (!test) {
        bool finito;
        if (g.giriGara > 0) {
            // Normally the race ends for everybody once the leading count reaches giriGara: in a
            // 20-lap race a driver with 17 laps is finished by his next crossing, his 18th. With
            // motonautica each driver needs his own laps, or a crossing past the time limit.
            if (impo_.motonautica)
                finito = p.giri >= g.giriGara || (g.tempoGara > 0 && AlMeno(p.tPassaggio, g.tempoGara));
            else
                finito = g.laps >= g.giriGara;
        } else {
            // Each driver has the full time from his own start, extended by the closed pauses:
            // 5:00 with a start at 4 s and a 10 s pause ends at the first crossing from 5:14 on.
            finito = AlMeno(p.tPassaggio, g.tempoGara + p.tPartenza + DaMs(g.pausaTotale));
        }
        if (finito) p.arrivato = true;
    }

    if (!p.arrivato) p.suonoGiro = impo_.sndLap != 0;

    bool cambio = false;
    // The ranking must come before the gaps, which look up leader and predecessor by posiz. Apart
    // from the leader's reset, gaps are refreshed only for the crossing driver.
    if (!test) {
        if (g.tipoOrdina == 1) {
            cambio = OrdinaGiriCons(impo_.nGiriCons);
            CalcolaDistacchiCons(slot, impo_.nGiriCons);
        } else if (g.tipoOrdina == 2) {
            cambio = OrdinaMeglio();
            CalcolaDistacchi(slot);
        } else {
            cambio = OrdinaGiri();
            CalcolaDistacchi(slot);
        }
    }

    // A crossing ends the slow mark that ControlloLenti sets.
    p.segnoProve = false;
    return cambio;
}

// --- Orderings ---

template <typename Migliore, typename Qualifica>
bool RaceCore::Ordina(Qualifica qualifica, Migliore migliore) {
    // Repeated selection of the best remaining slot. `migliore` must be strict: a tie then keeps
    // the lower slot, so equal drivers don't swap places between calls.
    auto &piloti = gara_.piloti;
    for (auto &p : piloti) p.posiz = 0;
    int ultimo = 0;
    for (int posto = 1; posto <= kSlotPiloti; ++posto) {
        int scelto = -1;
        for (int s = 0; s < kSlotPiloti; ++s) {
            const s_piloti &p = piloti[s];
            if (!p.Usato() || p.posiz != 0 || !qualifica(p)) continue;
            if (scelto < 0 || migliore(p, piloti[scelto])) scelto = s;
        }
        if (scelto < 0) break;  // nobody else qualifies
        piloti[scelto].posiz = posto;
        ultimo = posto;
    }
    // Those who don't qualify, unused slots included, follow in slot order, so every slot ends
    // with a position of its own.
    for (auto &p : piloti)
        if (p.posiz == 0) p.posiz = ++ultimo;
    // Compared with the positions of the previous ranking, whichever ordering made it.
    bool cambio = false;
    for (auto &p : piloti) {
        if (p.posiz != p.posizPrec) cambio = true;
        p.posizPrec = p.posiz;
    }
    return cambio;
}

bool RaceCore::OrdinaGiri() {
    return Ordina([](const s_piloti &p) { return p.tTotale != 0 && p.giri >= 1; },
                  [](const s_piloti &a, const s_piloti &b) {
                      if (a.GiriTotali() != b.GiriTotali()) return a.GiriTotali() > b.GiriTotali();
                      return Minore(a.tTotale, b.tTotale);
                  });
}

bool RaceCore::OrdinaMeglio() {
    return Ordina([](const s_piloti &p) { return p.tMeglio != 0 && p.giri >= 1; },
                  [](const s_piloti &a, const s_piloti &b) { return Minore(a.tMeglio, b.tMeglio); });
}

// Only the window ending at each driver's latest lap is summed; the best is kept in tGiriCons, so
// this has to run after every lap or windows are missed.
bool RaceCore::OrdinaGiriCons(int n) {
    const bool griglia = gara_.tipoStart == 0;
    const int minimo = griglia ? 2 : 1;
    const int scarto = griglia ? 1 : 0;  // on a grid start lap 1 never enters a window
    if (n > 0) {
        for (auto &p : gara_.piloti) {
            if (!p.Usato() || p.giri < minimo || p.giri > kMaxTempiGiro) continue;
            TDateTime somma = 0;
            // On a grid start with n = 3, four laps are the first whole window: indices 3 to 1,
            // laps 4, 3 and 2.
            if (p.giri - scarto >= n) {
                for (int k = p.giri - 1; k >= p.giri - n; --k) somma += p.tempiGiro[k];
            } else {
                // An incomplete window gets a sum beyond any real one (n = 3: six hours), so its
                // driver ranks behind complete windows and his first real window replaces it.
                somma = n * kDueOre;
            }
            if (somma != 0 && (p.tGiriCons == 0 || Minore(somma, p.tGiriCons))) p.tGiriCons = somma;
        }
    }
    return Ordina([](const s_piloti &p) { return p.tGiriCons != 0 && p.giri >= 1; },
                  [](const s_piloti &a, const s_piloti &b) { return Minore(a.tGiriCons, b.tGiriCons); });
}

// --- Gaps ---

void RaceCore::CalcolaDistacchi(int slot) { Distacchi(slot, 0, false); }

void RaceCore::CalcolaDistacchiCons(int slot, int n) { Distacchi(slot, n, true); }

// Works from the positions of the last ordering. When leader or predecessor doesn't count yet, the
// gap concerned keeps its old value.
void RaceCore::Distacchi(int slot, int n, bool cons) {
    if (!SlotValido(slot)) return;
    auto &piloti = gara_.piloti;
    s_piloti &p = piloti[slot];

    // A reference counts with laps, and in the consecutive ranking with a whole window.
    auto conta = [&](const s_piloti &r) { return r.giri > 0 && (!cons || r.giri >= n); };
    auto distacco = [&](const s_piloti &r) -> TDateTime {
        if (cons) {
            // gap of the windows; a slot without a complete window shows none
            if (p.tGiriCons == 0 || p.tGiriCons >= kDueOre - kMezzoMs) return 0;
            return p.tGiriCons - r.tGiriCons;
        }
        // Time and lap gaps share one field: a gap in laps is stored as laps + kGapGiri, above any
        // time gap, and CalcolaPosizione takes the offset off again.
        const int diff = r.GiriTotali() - p.GiriTotali();
        if (diff < 1) return p.tTotale - r.tTotale;
        return static_cast<TDateTime>(diff + kGapGiri);
    };

    int leader = -1;
    for (int s = 0; s < kSlotPiloti; ++s)
        if (piloti[s].posiz == 1) {
            leader = s;
            break;
        }
    if (leader >= 0 && conta(piloti[leader])) {
        // The displaced leader's gap is out of date until he crosses again; the flag makes the
        // screen show a dash until then.
        if (SlotValido(slotLeader) && slotLeader != leader) piloti[slotLeader].cambioLeader = true;
        slotLeader = leader;
        piloti[leader].distLeader = 0;
        piloti[leader].cambioLeader = false;
        if (slot != leader) {
            p.cambioLeader = false;
            p.distLeader = distacco(piloti[leader]);
        }
    }

    if (p.posiz == 1) {
        p.distPrec = 0;
        return;
    }
    for (int s = 0; s < kSlotPiloti; ++s) {
        if (piloti[s].posiz == p.posiz - 1) {
            if (conta(piloti[s])) p.distPrec = distacco(piloti[s]);
            break;
        }
    }
}

// --- Projection ---

void RaceCore::CalcolaPrevisione(int slot) {
    if (!SlotValido(slot)) return;
    s_piloti &p = gara_.piloti[slot];
    const int giri = p.GiriTotali();
    TDateTime somma = 0;
    for (int k = 0; k < giri && k < kMaxTempiGiro; ++k) somma += p.tempiGiro[k];
    if (somma != 0 && giri > 0) {
        // Projects the first finish at or after the race time from the average lap. For 300 s and
        // an average of 21 s the quotient truncates to 14 laps (294 s), so one more gives 15 laps
        // in 315 s; an average of 20 s stays at 15 laps in 300 s.
        const TDateTime media = somma / giri;
        const TDateTime durata = gara_.tempoGara;
        const double quoziente = durata / media;
        // Keeps the cast to int32_t in range when the average is tiny.
        if (std::isfinite(quoziente) && std::fabs(quoziente) < 1e9) {
            int32_t e = static_cast<int32_t>(std::trunc(quoziente));
            TDateTime f = e * media;
            if (MinoreFine(f, durata)) {
                f += media;
                e += 1;
            }
            p.tPrevisto = f;
            p.giriPrevisti = e;
        }
    }
    OrdinaPrevisione();
}

// More projected laps win, then the earlier finish. Unlike Ordina, a driver without a projection
// keeps position 0; with tempoGara 0 the projected time is 0, so he isn't placed either.
void RaceCore::OrdinaPrevisione() {
    auto &piloti = gara_.piloti;
    for (auto &p : piloti) p.posizPrevista = 0;
    for (int posto = 1; posto <= kSlotPiloti; ++posto) {
        int scelto = -1;
        for (int s = 0; s < kSlotPiloti; ++s) {
            const s_piloti &p = piloti[s];
            if (p.tPrevisto == 0 || p.giriPrevisti <= 0 || p.posizPrevista != 0) continue;
            if (scelto < 0) {
                scelto = s;
                continue;
            }
            const s_piloti &b = piloti[scelto];
            if (p.giriPrevisti > b.giriPrevisti || (p.giriPrevisti == b.giriPrevisti && MinoreFine(p.tPrevisto, b.tPrevisto)))
                scelto = s;
        }
        if (scelto < 0) break;
        piloti[scelto].posizPrevista = posto;
    }
}

}  // namespace corvane

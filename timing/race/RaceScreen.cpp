/*
 * Turns the race state into what the race screen shows: texts, colours, bar positions and signal
 * gauges, returned as plain view structs for the caller to draw. Race times are fractions of a
 * day, while blinking and warning periods are measured in millisecond ticks passed in as `adesso`.
 * Most functions only read the state, but ControlloLenti marks slow drivers in it and CalcolaGiro
 * stamps the tick at which a warning began. CalcolaPosizione then uses that mark and tick to grey
 * out a row, so the three work on the same s_gara.
 */
#include "timing/race/RaceScreen.h"

#include "platform/Clock.h"
#include "timing/decoders/Helper.h"
#include "timing/race/RaceTexts.h"

#include <cmath>
#include <cstdlib>

namespace corvane::timing {

namespace {


// Pads to two digits but never cuts: 5 gives "05", 123 stays "123".
QString Due(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

int64_t MsDi(TDateTime t) { return ToMs(t); }

// "hh:mm:ss" below 100 total hours, "+9:mm:ss" from 100 on.
QString TestoOre(TDateTime t) {
    int64_t days = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeDayTime(t, days, h, m, s, ms);
    const int64_t ore = days * 24 + h;
    if (ore < 100) return Due(h) + QLatin1Char(':') + Due(m) + QLatin1Char(':') + Due(s);
    return QStringLiteral("+9:") + Due(m) + QLatin1Char(':') + Due(s);
}

// "#.0": no leading zero for values below one.
QString FormatoUnDecimale(double v) {
    // Rounding comes first, so 0.04 ends as ".0"; the sign is kept, -0.5 giving "-.5".
    QString t = QString::number(v, 'f', 1);
    if (t.startsWith(QLatin1String("0."))) t.remove(0, 1);
    if (t.startsWith(QLatin1String("-0."))) t.remove(1, 1);
    return t;
}

// Fills the two gauges: strength and hits in mode 0, otherwise the transponder's voltage and
// temperature. The caller decides whether they are visible.
void Segnali(const s_piloti &p, int modoSegnale, VistaGiro &v) {
    if (modoSegnale == 0) {
        v.g1Valore = p.strength;
        v.g1Testo = QString::number(p.strength);
        v.g1Hint = QStringLiteral("Strength: ") + QString::number(p.strength);
        // Below 60 is brown, 60 to 99 yellowish, from 100 on green; hits use 10 and 20 in the same
        // way.
        v.g1Colore = p.strength < 60 ? colori::marrone : p.strength < 100 ? colori::giallognolo : colori::verde;
        v.g2Valore = p.hits;
        v.g2Testo = QString::number(p.hits);
        v.g2Hint = QStringLiteral("Hits: ") + QString::number(p.hits);
        v.g2Colore = p.hits < 10 ? colori::marrone : p.hits < 20 ? colori::giallognolo : colori::verde;
        return;
    }
    // Both at -1 mean no reading. The exact comparison works because -1 is stored exactly in a
    // float.
    if (p.trVolt == -1.0f && p.trTemp == -1.0f) {
        v.g1Pieno = true;
        v.g1Colore = v.g2Colore = colori::grigio;
        v.g1Hint = QStringLiteral("Volt: -");
        v.g2Hint = QStringLiteral("Temp: -");
        v.g1Testo.clear();
        v.g2Testo.clear();
        return;
    }
    // The bar takes the truncated value and the text the finer one: 5.7 V gives 5 and "Volt: 5.7".
    // The temperature text is rounded, so 36.6 shows 37 over a bar value of 36.
    v.g1Valore = static_cast<int>(p.trVolt);
    v.g1Testo = v.g1Hint = QStringLiteral("Volt: ") + FormatoUnDecimale(p.trVolt);
    v.g1Colore = p.trVolt < 4.0f ? colori::marrone : colori::verde;
    v.g2Valore = static_cast<int>(p.trTemp);
    v.g2Testo = v.g2Hint = QStringLiteral("Temp: ") + QString::number(std::lround(p.trTemp));
    v.g2Colore = colori::verde;
}

}  // namespace

QString TestoTrascorso(TDateTime trascorso) {
    if (trascorso == 0) return QStringLiteral("00:00:00");
    return TestoOre(trascorso);
}

// A lap limit goes before the time. Of 20 laps, 19 done reads "LAST LAP" only while the race runs
// and "Lp 19/20" otherwise; 20 done reads "END RACE". A time race shows the remaining time with a
// minus sign, except at exactly zero.
QString TestoResta(int giriGara, int giriFatti, TDateTime resta, bool inCorso) {
    if (giriGara == 0 && resta == 0) return QStringLiteral("00:00:00");
    if (giriGara > 0) {
        if (giriGara - giriFatti == 1 && inCorso) return QStringLiteral("LAST LAP");
        if (giriFatti == giriGara) return QStringLiteral("END RACE");
        return QStringLiteral("Lp %1/%2").arg(giriFatti).arg(giriGara);
    }
    const QString t = TestoOre(resta);
    return QLatin1Char('-') + t;
}

// On a staggered start the race time begins with the first passing, so the full length stands
// until then, unless soloDisplay is set. With 300 s and a first passing at 4 s, 200 s remain at
// 104 s. The result never goes below zero.
TDateTime TempoResta(const s_gara &g, TDateTime tempoPausa, bool soloDisplay) {
    const TDateTime ora = g.trascorso - tempoPausa;
    if (g.tipoStart != 0 && g.tPrimo == 0 && !soloDisplay) return g.tempoGara;
    const TDateTime r = g.tempoGara + g.tPrimo - ora;
    return r < 0 ? 0 : r;
}

int SecondiAnnuncio(TDateTime resta) {
    // Truncated to whole seconds, so everything from 60.999 s down to 60.000 s returns 60. A
    // caller asking more than once in that second gets the same value again and has to suppress
    // the repeat itself; 0 means nothing to announce.
    const int64_t s = MsDi(resta) / 1000;
    switch (s) {
    case 240: case 180: case 120: case 60: case 30: case 10: return static_cast<int>(s);
    default: return 0;
    }
}

// Uses the same unit as progressoMax of CalcolaParametri: laps in a lap race, otherwise seconds.
// Before the first passing can count the value is held at 0, but nothing limits it at the top.
int ValoreProgresso(const s_gara &g, TDateTime tempoPausa) {
    if (g.giriGara > 0) return g.laps;
    const TDateTime t = g.trascorso - tempoPausa - g.tPrimo;
    return t > 0 ? static_cast<int>(MsDi(t) / 1000) : 0;
}

// Returns 3 when the race is over, 2 on the last lap or in the last ten seconds, otherwise 0.
// `resta` is the remaining time as TempoResta gives it.
int LuceCorsa(const s_gara &g, TDateTime tempoPausa, TDateTime resta) {
    const TDateTime ora = g.trascorso - tempoPausa;
    if (g.giriGara > 0) {
        if (g.laps >= g.giriGara) return 3;
        if (g.giriGara - g.laps == 1) return 2;
        return 0;
    }
    if (g.tipoStart == 0) {
        // On a staggered start the end is reported already in the last second, when the remaining
        // time in whole seconds reads zero; a grid start waits for the full time.
        if (ora >= g.tempoGara) return 3;
    } else if (MsDi(g.tempoGara + g.tPrimo - ora) <= 999) {
        return 3;
    }
    if (MsDi(resta) <= 10000) return 2;
    return 0;
}

Parametri CalcolaParametri(const s_gara &g, const s_impo &imp) {
    Parametri p;
    {
        const TimeParts t = DecodeTime(g.tempoMinimo);
        // Minutes, a point and two-digit seconds, not a decimal fraction: 65 s gives "1.05".
        p.minimo = QString::number(t.minutes) + QLatin1Char('.') + Due(t.seconds);
    }
    if (g.giriGara > 0) {
        p.durata = QStringLiteral("%1 Laps").arg(g.giriGara);
        p.progressoMax = g.giriGara;
    } else {
        const TimeParts t = DecodeTime(g.tempoGara);
        // Hours and minutes: a five-minute race reads "0:05".
        p.durata = QString::number(t.hours) + QLatin1Char(':') + Due(t.minutes);
        p.progressoMax = static_cast<int>(MsDi(g.tempoGara) / 1000);
    }
    // Yellow tells that a lap race carries a time limit as well.
    p.durataColore = (g.giriGara > 0 && g.tempoGara > 0) ? colori::giallo : colori::lime;
    if (g.tipoStart != 0) {
        if (imp.tempoFlyingS == 0)
            p.partenza = QStringLiteral("EFRA");
        else
            p.partenza = QStringLiteral("Flying ") + QString::number(MsDi(imp.tempoFlyingS) / 1000);
        p.partenzaHint = TG(QStringLiteral("scaglionata"));
    } else {
        p.partenza = TG(QStringLiteral("griglia"));
        p.partenzaHint = TG(QStringLiteral("inLinea"));
    }
    if (g.tipoOrdina == 1) {
        p.titoloBest = TG(QStringLiteral("bestLaps"));
        p.titoloBestColore = colori::rosso;
    } else {
        p.titoloBest = QStringLiteral("Best Lap");
        // Red marks the column that decides the ranking, here and in the branch above.
        p.titoloBestColore = g.tipoOrdina == 2 ? colori::rosso : colori::nero;
    }
    return p;
}

// Gives the titles of the first two columns. In header mode they are always replaced; afterwards
// only while one of the present titles is still "Start", so titles already switched are left
// alone.
TitoliColonne CalcolaTitoli(const s_gara &g, const s_impo &imp, bool ordineNumeri, bool header,
                            const QString &tit1Ora, const QString &tit2Ora) {
    TitoliColonne t;
    t.colPos = colori::nero;
    const QString start = QStringLiteral("Start");
    if (header) {
        t.cambia = true;
        t.tit1 = ordineNumeri ? QStringLiteral("N.") : start;
        t.tit2 = ordineNumeri ? start : QStringLiteral("N.");
        return t;
    }
    t.cambia = tit1Ora == start || tit2Ora == start;
    t.tit1 = ordineNumeri ? QStringLiteral("N.") : QStringLiteral("Pos.");
    t.tit2 = ordineNumeri ? QStringLiteral("Pos.") : QStringLiteral("N.");
    if (imp.ordinaBL && g.finale != 1 && g.tipoStart != 0) t.colPos = colori::mattone;
    return t;
}

// posiz counts from 1, rows from 0. A position not yet assigned (0) or out of the table falls back
// to the slot's own row, so the index is valid as long as the slot is.
int RigaDiSlot(const s_gara &g, int slot, bool ordineNumeri) {
    if (ordineNumeri) return slot;
    const int r = g.piloti[slot].posiz - 1;
    return (r >= 0 && r < kSlotPiloti) ? r : slot;
}

// Builds one row in a fixed order: number, empty slot, names and default colours, then header rows
// leave early; the remaining columns follow and the colours are corrected last. An invalid QColor
// tells the drawing side to keep the colour it has.
VistaPosizione CalcolaPosizione(const s_gara &g, const s_impo &imp, int slot, bool header, bool libere,
                                const ModiColonne &modi, uint32_t adesso, const QString &testoGiri) {
    VistaPosizione v;
    const s_piloti &p = g.piloti[slot];
    // number column
    if (header) {
        // A header row shows the half of the pair that the sort doesn't: the starting order when
        // rows go by number, else the number.
        if (p.Usato()) v.numero = modi.ordineNumeri ? QString::number(p.ordPartenza) : QString::number(slot + 1);
    } else if (!modi.ordineNumeri) {
        if (!libere) v.numero = QString::number(slot + 1);
    } else {
        v.numero = QString::number(p.posiz);
    }
    // With `libere` an unused slot is still filled in like any other row.
    if (!p.Usato() && !libere) {
        v.vuota = true;
        v.bandiera = StatoBandiera::Cancella;
        return v;
    }
    v.nome = p.nome;
    v.nomeHint = p.nome;  // the rich hint takes its place; the whole name where the column cuts it
    v.giroHint = p.giri > 0 ? QStringLiteral(".") : QString();
    v.naz = p.naz;
    v.bandiera = StatoBandiera::Normale;
    v.cNumero = v.cNome = v.cNaz = v.cDistacco = colori::bianco;
    v.cGiri = colori::giallo;
    v.cTotale = v.cGiro = colori::lime;
    v.cBest = colori::lime;
    // Any correction of the laps raises the alarm mark, as the status bit does.
    v.allarme = p.bitStato || p.corrGiri != 0 || p.giriCorretti;
    if (header) {
        // the header rows keep the colours they have
        v.cNumero = v.cNome = v.cNaz = v.cDistacco = v.cGiri = v.cTotale = v.cGiro = v.cBest = QColor();
        v.soloTestata = true;
        return v;
    }
    // laps
    if (p.giri > 0 || p.tPartenza != 0)
        v.giri = QString::number(p.GiriTotali());
    else
        v.giri = libere ? QString() : QStringLiteral("-");
    // total
    if (libere) {
        // Without a value the cell keeps its present text instead of being cleared.
        if (p.valoreProve != 0)
            v.totale = QString::number(p.valoreProve, 'f', 1);
        else
            v.totaleCambia = false;
    } else if (p.tTotale != 0 && p.giri > 0) {
        v.totale = FormattaTempoMs(true, p.tTotale);
    }
    // best lap
    {
        // With consecutive-lap ranking this column shows the window sum. From two hours up it is
        // the filler that OrdinaGiriCons gives an incomplete window, so the cell stays empty.
        const TDateTime best = g.tipoOrdina == 1 ? p.tGiriCons : p.tMeglio;
        if (best != 0 && !(g.tipoOrdina == 1 && best >= 2.0 / 24.0)) v.best = FormattaTempoMs(false, best);
        // With a single lap the holder of the fastest lap isn't marked yet, and under
        // consecutive-lap ranking the column holds no single lap to mark.
        v.bestRosso = g.fastPilota == slot && p.giri > 1 && g.tipoOrdina != 1;
        v.cBest = v.bestRosso ? colori::rosso : colori::lime;
    }
    // lap time
    {
        const TDateTime t = (modi.colonnaGiro == 1 && !libere) ? p.tPartenza : p.tUltimoGiro;
        if (t != 0) v.giro = FormattaTempoMs(false, t);
    }
    // gap
    if (!libere) {
        if (modi.modoDistacco == 2) {
            if (p.tPrevisto != 0 && p.giri > 1) {
                // Shows projected position, laps and only the seconds and hundredths of the
                // finish: second place with 15 laps in 5:03.450 reads "2º 15 :03:45".
                const TimeParts t = DecodeTime(p.tPrevisto);
                v.distacco = QStringLiteral("%1\u00BA %2 :%3:%4")
                                 .arg(p.posizPrevista)
                                 .arg(p.giriPrevisti)
                                 .arg(Due(t.seconds))
                                 .arg(Due(t.ms / 10));
            }
        } else if (p.giri > 0 && !p.segnoProve) {
            // Mode 0 takes the gap to the leader, any other the gap to the driver ahead. A dash
            // stands for a gap made stale by a change of leader. Values from kGapGiri up are laps
            // as Distacchi encodes them: with the offset removed, kGapGiri + 2 puts 2 in place of
            // "%d" in testoGiri.
            const TDateTime d = modi.modoDistacco == 0 ? p.distLeader : p.distPrec;
            if (p.cambioLeader)
                v.distacco = QStringLiteral("-");
            else if (d == 0)
                v.distacco = p.posiz == 1 ? QStringLiteral("Leader") : QString();
            else if (std::floor(d) < kGapGiri)
                v.distacco = FormattaTempoMs(false, d);
            else
                v.distacco = QString(testoGiri).replace(QLatin1String("%d"),
                                                        QString::number(static_cast<int>(std::floor(d)) - kGapGiri));
        }
    }
    // colours: a red name for the status bit (the rest as it is), else a grey or a normal row
    const bool nonPartito = g.tPrimo != 0 && p.giri == 0 && p.tPartenza == 0;
    // The slow mark fades the row after 30 s. The tick is stamped by CalcolaGiro, so without that
    // call a tick of 0 keeps the row from ever expiring.
    v.lentoScaduto = p.segnoProve && p.tickGiroCorto != 0 && TickDiff(adesso, p.tickGiroCorto) >= 30000;
    // The status bit goes before the grey row: even a driver who hasn't started keeps his red name
    // and normal flag.
    if (p.bitStato) {
        v.cNome = colori::rosso;
        v.cNumero = v.cNaz = v.cDistacco = v.cGiri = v.cTotale = v.cGiro = QColor();
    } else if (nonPartito || v.lentoScaduto) {
        v.cNumero = v.cNome = v.cNaz = v.cDistacco = colori::grigio;
        v.cGiri = colori::ocra;
        v.cTotale = v.cGiro = colori::verdeScuro;
        v.cBest = v.bestRosso ? colori::mattone : colori::verdeScuro;
        v.bandiera = StatoBandiera::Scura;
    }
    return v;
}

// soloDisplay stands in for the transponder type only; segnaleTransp must be on in either case.
bool GaugeAttivi(const s_impo &imp, bool soloDisplay) {
    return imp.segnaleTransp && (imp.tipoTransponder == 3 || imp.tipoTransponder == 4 || soloDisplay);
}

// Takes the race state by non-const reference because it starts and clears the warning tick in
// p.tickGiroCorto. It therefore has to be called regularly for each shown slot, not just when a
// lap arrives.
VistaGiro CalcolaGiro(s_gara &g, const s_impo &imp, int slot, uint32_t adesso, int modoSegnale, bool soloDisplay) {
    VistaGiro v;
    s_piloti &p = g.piloti[slot];
    if (!p.Usato()) {
        v.vuota = true;
        v.massimo = 6000;
        return v;
    }
    // reference lap
    int64_t rif;
    // Full length of the lap bar: a manual lap uses its own time, otherwise the best lap counts
    // from the second lap on and the last one before that. The six-second minimum also covers a
    // missing best lap, whose value is 0.
    if (p.tipoGiro == 3 && p.tUltimoGiro != 0)
        rif = MsDi(p.tUltimoGiro);
    else if (p.giri > 1)
        rif = MsDi(p.tMeglio);
    else if (p.tUltimoGiro != 0)
        rif = MsDi(p.tUltimoGiro);
    else
        rif = 6000;
    if (rif < 6000) rif = 6000;
    const int massimo = static_cast<int>(std::min<int64_t>(rif, 0x7fffffff));
    const uint32_t dalPassaggio = TickDiff(adesso, p.tickPassaggio);

    // A finished driver goes before every other state; his bar fills once in the six seconds after
    // the last crossing and then stays full.
    if (p.arrivato) {
        v.stato = 5;
        v.testo = QStringLiteral("STOP");
        v.massimo = 6000;
        v.testoColore = colori::giallo;
        v.barDa = colori::rosso;
        v.barA = colori::marrone;
        v.posizione = static_cast<int>(std::min<uint32_t>(dalPassaggio, 6000));
    } else {
        // The order decides between flags set together: a cut hides "Start", so a driver cut
        // before his first lap still sees the warning, and both hide the slow mark.
        if (p.giroCorto) {
            v.stato = 3;
            v.barDa = colori::giallo;
            v.barA = colori::oliva;
            v.testoColore = colori::giallo;
            // Tick 0 means "not stamped", so a clock standing at 0 is stored as 1.
            if (p.tickGiroCorto == 0) p.tickGiroCorto = adesso ? adesso : 1;
        } else if (p.giri == 0 && p.tPartenza == 0) {
            v.stato = 1;
            v.barDa = v.barA = colori::bianco;
            v.testoColore = colori::bianco;
            v.posizione = 0;
            v.testo = QStringLiteral("Start");
        } else if (p.segnoProve) {
            v.stato = 4;
            v.barDa = colori::fucsia;
            v.barA = colori::viola;
            v.testoColore = colori::fucsia;
            if (p.tickGiroCorto == 0) p.tickGiroCorto = adesso ? adesso : 1;
        } else {
            v.stato = 2;
            v.barDa = colori::lime;
            v.barA = colori::verde;
            v.testoColore = colori::bianco;
            // Clearing the tick on a normal lap gives the next slow mark its own full 30 s.
            p.tickGiroCorto = 0;
        }
        if (v.stato != 1) {
            v.massimo = massimo;
            // The bar normally runs from the last accepted passing; for a cut before the first
            // completed lap it runs from the cut instead.
            const uint32_t dal = (v.stato == 3 && p.giri == 0) ? TickDiff(adesso, p.tickGiroCorto) : dalPassaggio;
            v.posizione = static_cast<int>(std::min<uint32_t>(dal, static_cast<uint32_t>(massimo)));
            // Has a meaning only in states 3 and 4, since state 2 has just cleared the tick.
            const uint32_t dalAvviso = TickDiff(adesso, p.tickGiroCorto);
            if (v.stato == 2)
                v.testo = dalPassaggio < 2000 ? QStringLiteral("LAP") : QString();
            else if (v.stato == 3)
                v.testo = dalAvviso < 2000 ? QStringLiteral("Cut") : QString();
            else if (v.stato == 4) {
                // The same 30 s limit as lentoScaduto in CalcolaPosizione, so lap bar and row turn
                // grey together.
                if (dalAvviso < 30000)
                    v.testo = QStringLiteral("Slow");
                else
                    v.grigio = true;
            }
        }
        // own countdown of a staggered time race
        if (g.giriGara == 0 && g.tipoStart != 0 && p.tPartenza != 0) {
            // Counts down to the driver's own end, his start plus the race time. With 300 s and a
            // start at 4 s, at 295.5 s there are 8500 ms left and "8" is shown; it appears from 10
            // s on and holds at "0" afterwards.
            const int64_t restaMs = MsDi(g.tempoGara + p.tPartenza - g.trascorso);
            if (restaMs <= 10000) {
                v.contoVisibile = true;
                v.conto = QString::number(restaMs > 0 ? restaMs / 1000 : 0);
            }
        }
    }
    v.msGiro = massimo;
    // Only while the latest lap is the best one, and from the third lap on: 2 when it is also the
    // fastest of the race, 1 when it is just the driver's own.
    if (p.nMeglio == p.giri && p.giri > 2) v.iconaBest = g.fastPilota == slot ? 2 : 1;
    if (GaugeAttivi(imp, soloDisplay)) {
        // A manual lap hides the gauges, as no transponder signal belongs to it.
        v.gauge = (p.giri > 0 || p.tPartenza != 0) && p.tipoGiro != 3;
        Segnali(p, modoSegnale, v);
    }
    return v;
}

VistaTest CalcolaTest(const s_gara &g, const s_impo &imp, int slot, uint32_t adesso, int modoSegnale,
                      bool soloDisplay) {
    VistaTest v;
    const s_piloti &p = g.piloti[slot];
    if (!p.Usato()) {
        v.vuota = true;
        return v;
    }
    v.cNome = p.bitStato ? colori::rosso : colori::bianco;
    if (p.giri != 0) v.giri = QString::number(p.giri);
    const uint32_t dal = TickDiff(adesso, p.tickPassaggio);
    // The bar runs down from 5000 to 0 in the five seconds after a passing, and "LAP" shows for
    // the first two: after 1500 ms the value is 3500, after 2500 ms it is 2500 and the text is
    // gone. Tick 0 means no passing yet.
    v.posizione = (p.tickPassaggio == 0 || dal >= 5000) ? 0 : static_cast<int>(5000 - dal);
    v.testo = v.posizione >= 3000 ? QStringLiteral("LAP") : QString();
    if (GaugeAttivi(imp, soloDisplay)) {
        v.segnale.gauge = p.giri > 0 || p.tPartenza != 0;
        Segnali(p, modoSegnale, v.segnale);
    }
    return v;
}

// Marks slow drivers and asks for the sounds. The result has bit 1 for a new cut and bit 2 for a
// new slow driver, while `suona` receives 0 for a cut and 1 for slow; it may be empty.
int ControlloLenti::Controlla(s_gara &g, TDateTime tempoPausa, const std::function<void(int)> &suona) {
    int suoni = 0;
    // An exception, for instance from `suona`, ends this pass: the slots after it wait for the
    // next call, and the bits gathered so far are still returned.
    try {
        for (int i = 0; i < kSlotPiloti; ++i) {
            s_piloti &p = g.piloti[i];
            // The best lap is the measure from the second lap on; before that, or without a best
            // lap, the last lap is.
            const TDateTime rif = p.giri < 2 ? p.tUltimoGiro : (p.tMeglio != 0 ? p.tMeglio : p.tUltimoGiro);
            const TDateTime limite = 1.5 * rif;
            // Time since the last crossing on the clock without pauses: tPartenza + tTotale is
            // that crossing, because tTotale has the pauses removed. With a start at 4 s, a total
            // of 60 s and a best lap of 20 s, the driver becomes slow after 94 s.
            const TDateTime dal = g.trascorso - tempoPausa - p.tTotale - p.tPartenza;
            // The segnoProve test makes the mark and its sound come once until the next crossing
            // clears it. On a grid start one lap isn't enough.
            if (dal > limite && !p.segnoProve && !p.arrivato && (p.giri > 1 || (p.giri > 0 && g.tipoStart != 0))) {
                // Cleared before the cut test below, so a driver just marked slow doesn't sound as
                // a cut too.
                p.giroCorto = false;
                p.segnoProve = true;
                suoni |= 2;
                if (suona) suona(1);
            }
            // prec_ holds the flag of the previous call, so a cut sounds when it appears and not
            // on each call while it lasts.
            if (p.giroCorto && !prec_[i]) {
                suoni |= 1;
                if (suona) suona(0);
            }
            prec_[i] = p.giroCorto;
        }
    } catch (...) {
    }
    return suoni;
}

VistaOraDiff CalcolaOraDiff(TDateTime orarioPrevisto, TDateTime adesso) {
    VistaOraDiff v;
    // Without a scheduled time the view keeps its default values.
    if (orarioPrevisto == 0) return v;
    const int64_t diff = ToMs(orarioPrevisto - adesso);  // > 0: still ahead
    const int64_t a = std::llabs(diff) / 1000;
    // Minutes and two-digit seconds, with a minus while the time is still ahead: 95 s early gives
    // "-1.35", 95 s late " 1.35". Within ten seconds either way it is yellow, otherwise green when
    // early and red when late.
    v.testo = QStringLiteral("%1%2.%3").arg(diff > 0 ? QLatin1Char('-') : QLatin1Char(' ')).arg(a / 60).arg(Due(a % 60));
    if (std::llabs(diff) <= 10000)
        v.colore = colori::giallo;
    else
        v.colore = diff > 0 ? colori::verde : colori::rosso;
    return v;
}

// Only values above zero use the two-digit form: 75 gives "01:15", -75 gives "-1:15", and 0
// already counts as past with "-0:00".
QString TestoConto(int secondi) {
    if (secondi > 0) return Due(secondi / 60) + QLatin1Char(':') + Due(secondi % 60);
    const int a = std::abs(secondi);
    return QStringLiteral("-%1:%2").arg(a / 60).arg(Due(a % 60));
}

// Lowers each colour by 50, stopping at 0, and keeps the transparency. The caller's image stays
// unchanged, since scanLine detaches the shared data before writing; a null image comes back as it
// is.
QImage Scurisci(const QImage &img) {
    if (img.isNull()) return img;
    // The loop reads each line as QRgb, which needs this 32-bit format, and its colours aren't
    // premultiplied by alpha, so they can be lowered independently of it.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(std::max(0, qRed(c) - 50), std::max(0, qGreen(c) - 50), std::max(0, qBlue(c) - 50), qAlpha(c));
        }
    }
    return out;
}

}  // namespace corvane::timing

// Printing window: the result of one run ("Rgara.fr3") and its lap chart "Ugiri".
#include "manager/core/db/DataB.h"
#include "manager/printing/Cursore.h"
#include "manager/printing/FormStampe.h"
#include "manager/core/db/Helper.h"

#include <QCheckBox>

namespace corvane::manager {

namespace {

// Prints the result of one run together with its lap chart. StampaGara opens the queries of the
// first or second timing loop, copies the result rows into dm_.dati by slot, has the positions
// computed and starts the report. The chart comes from the callbacks of PreparaUgiri, which step
// through the laps, while UgiriValore works out its cells from dm_.dati and the lap query. The two
// sides share flGiriChart, flSecondoLoop, secondaMeta_ and the state in ug_, which have to be set
// before the report runs.
void OrdinaPer(db::Query &q, bool perPosizione) {
    for (QString &line : q.Lines()) {
        // The query keeps its text between prints, so the sort is rewritten in both directions. A
        // line that already has the wanted order is left as it is.
        if (perPosizione) line.replace(QLatin1String("ORDER BY A.pilota"), QLatin1String("ORDER BY A.posiz"));
        else line.replace(QLatin1String("ORDER BY A.posiz"), QLatin1String("ORDER BY A.pilota"));
    }
}

}  // namespace

// Exceptions are not caught here and reach the caller; the queries are closed on that way too, by
// the destructor of Chiudi.
void TFormStampe::StampaGara(int batteria, int prova, TPrintOptions o, int finale, bool giriChart, bool perPosizione,
                             bool secondoLoop, bool sommaTempi) {
    FRX_gara.rifai = [=, this](const TPrintOptions &p) {
        StampaGara(batteria, prova, p, finale, giriChart, perPosizione, secondoLoop, sommaTempi);
    };
    // The chart callbacks read both flags later to choose the lap query and to decide whether
    // there is a chart at all.
    flGiriChart = giriChart;
    flSecondoLoop = secondoLoop;
    db::Query &qGara = secondoLoop ? dm_.Q_gara2 : dm_.Q_gara;
    db::Query &qGiri = secondoLoop ? dm_.Q_giri2 : dm_.Q_giri;
    OrdinaPer(qGara, perPosizione);
    report::Report &rep = FRX_gara.report;
    rep.SetDataSet(QStringLiteral("gara"), secondoLoop ? static_cast<report::ReportDataSet *>(&dsGara2_) : &dsGara_);
    CursoreOccupato cursore;
    // Closes the queries of both loops on whichever way the method is left, then calls
    // InvalidaGiri, as the lap rows are gone.
    struct Chiudi {
        TDM_stampe &dm;
        ~Chiudi() {
            dm.Q_gara.Close();
            dm.Q_gara2.Close();
            dm.Q_giri.Close();
            dm.Q_giri2.Close();
            dm.Q_batt.Close();
            dm.InvalidaGiri();
        }
    } chiudi{dm_};

    dm_.Q_batt.SetParam(QStringLiteral("batteria"), batteria).SetParam(QStringLiteral("finale"), finale);
    dm_.Q_batt.Open();
    qGara.SetParam(QStringLiteral("Pbatt"), batteria).SetParam(QStringLiteral("Pprova"), prova).SetParam(QStringLiteral("Pfinale"), finale);
    qGara.Open();
    qGiri.SetParam(QStringLiteral("Pbatteria"), batteria).SetParam(QStringLiteral("Pprova"), prova).SetParam(QStringLiteral("Pfinale"), finale);
    qGiri.Open();
    if (secondoLoop) dm_.Q_giri.Close();
    // Comes after the lap query has new rows and before the first CercaGiroQuery below, so that no
    // search relies on laps of an earlier run.
    dm_.InvalidaGiri();

    const QString descriz = dm_.Q_batt.Value(QStringLiteral("descriz")).toString().trimmed();
    const QString categ = dm_.Q_batt.Value(QStringLiteral("categ")).toString().trimmed();
    rep.SetTextVariable(QStringLiteral("descriz"), QStringLiteral("  %1   Run: %2").arg(descriz).arg(prova));
    categoria = categ;
    o.nomeReport = QStringLiteral("%1 %2 R%3").arg(categ, descriz).arg(prova);
    PulisciNome(o.nomeReport, QStringLiteral(" "), false);
    rep.SetTextVariable(QStringLiteral("Loop2"), secondoLoop ? QStringLiteral("1") : QStringLiteral("0"));
    rep.SetTextVariable(QStringLiteral("Somma"), sommaTempi ? QStringLiteral("1") : QStringLiteral("0"));
    rep.SetTextVariable(QStringLiteral("flGiriCons"), s_impo.ordinaGiriC > 0 ? QStringLiteral("1") : QStringLiteral("0"));
    QString fastNome, fastTempo;

    // Stays false unless one of the slots 10 to 19, counted from 0, has a first lap; the chart
    // then leaves out its second pass.
    secondaMeta_ = false;
    // A starting bound above any real lap time, so the first valid best lap replaces it.
    double meglio = 10.0;  // days
    const auto &rows = qGara.Data().rows;
    const int cPilota = qGara.FieldIndex(QStringLiteral("pilota"));
    auto col = [&qGara](const char *n) { return qGara.FieldIndex(QLatin1String(n)); };
    const int cNomeid = col("nomeid"), cGiriCC = col("giriCC"), cGiri = col("giri"), cTot = col("tTotaleCC"),
              cMeglio = col("tMeglio"), cNMeglio = col("nMeglio"), cCognome = col("cognome"), cNome = col("nome");
    for (int slot = 0; slot < 20; ++slot) {
        TDatiPosizione &d = dm_.dati[slot];
        // nomeid 0 marks an empty slot. Laps and times of an earlier print are not cleared for
        // such a slot, so nomeid has to be checked before they are used.
        d.nomeid = 0;
        d.tGiriCons = 0;
        const QVariantList *r = nullptr;
        for (const QVariantList &row : rows) {
            if (row.value(cPilota).toInt() == slot) {
                r = &row;
                break;
            }
        }
        if (!r || r->value(cNomeid).toInt() == 0) continue;
        d.nomeid = r->value(cNomeid).toInt();
        d.giriCC = r->value(cGiriCC).toInt();
        d.giri = r->value(cGiri).toInt();
        d.tTotaleCC = r->value(cTot).toDouble();
        d.tMeglio = r->value(cMeglio).toDouble();
        TDateTime t = 0;
        if (slot >= 10 && dm_.CercaGiroQuery(secondoLoop, 1, d.nomeid, t)) secondaMeta_ = true;
        // Needs both a time and a lap number for the best lap. The comparison is strict, so on
        // equal times the lower slot keeps the fastest lap.
        if (d.tMeglio != 0 && d.tMeglio < meglio && r->value(cNMeglio).toInt() != 0) {
            fastNome = r->value(cCognome).toString().trimmed() + QLatin1Char(' ') + r->value(cNome).toString().trimmed();
            fastTempo = FormattaTempoMs(true, d.tMeglio);
            meglio = d.tMeglio;
        }
    }
    rep.SetTextVariable(QStringLiteral("FastNome"), fastNome);
    rep.SetTextVariable(QStringLiteral("FastTempo"), fastTempo);

    int primo = 2;
    if (finale == 1) primo = s_impo.primoMeglio ? 1 : 2;
    else primo = !rows.empty() && qGara.Value(QStringLiteral("typStart")).toInt() != 0 ? 1 : 2;
    dm_.CalcolaPosizioni(s_impo.ordinaGiriC, primo, secondoLoop, batteria, prova, finale);

    // Opened again so that the report reads the rows as they stand after CalcolaPosizioni. The
    // reference rows belongs to the earlier result and is not used from here on.
    qGara.Open();
    // dsUgiri_.first raises this to 1 and then 2, once for each pass over the chart, so it has to
    // start from 0 for every print.
    ug_.passo = 0;
    qGara.First();
    EseguiReport(FRX_gara, o);
}

void TFormStampe::PreparaUgiri() {
    dsUgiri_.first = [this] {
        ug_.giro = 1;
        ++ug_.passo;
        // Set by hand because no cell has been read yet that could announce the first lap.
        ug_.altroGiro = true;
        ug_.calcolaOrdine = true;
        for (double &s : ug_.somma) s = 0;
        for (int &p : ug_.posiz) p = 0;
    };
    dsUgiri_.next = [this] {
        ++ug_.giro;
        ug_.calcolaOrdine = true;
    };
    dsUgiri_.eof = [this] {
        db::Query &q = flSecondoLoop ? dm_.Q_giri2 : dm_.Q_giri;
        const bool fine = !ug_.altroGiro || !flGiriChart || !q.Active() || q.IsEmpty() || (ug_.passo == 2 && !secondaMeta_);
        // The flag is used up here, and UgiriValore raises it again if a slot it is asked for has
        // a next lap. With 12 laps as the longest run, reading row 12 finds no lap 13 and the next
        // test ends the chart. Asking twice without reading cells between would end it early.
        ug_.altroGiro = false;
        return fine;
    };
    dsUgiri_.value = [this](const QString &campo, QVariant &v) { return UgiriValore(campo, v); };
}

// Field names are four letters and a two-digit slot: "giro07" is the lap time of slot 7, "tipo07"
// its kind and "tota07" its position and running total.
bool TFormStampe::UgiriValore(const QString &campo, QVariant &v) {
    const int L = ug_.giro;
    if (campo.compare(QLatin1String("ngiro"), Qt::CaseInsensitive) == 0) {
        v = QString::number(L);
        return true;
    }
    const QString tipoCampo = campo.left(4).toLower();
    if (campo.size() != 6 || (tipoCampo != QLatin1String("giro") && tipoCampo != QLatin1String("tipo") && tipoCampo != QLatin1String("tota")))
        return false;
    v = QVariant();
    bool ok = false;
    const int slot = campo.mid(4, 2).toInt(&ok);
    // A well-formed name with a slot outside 1 to 20, such as "giro21", counts as known but stays
    // empty.
    if (!ok || slot < 1 || slot > 20) return true;
    const int s = slot - 1;
    const bool loop2 = flSecondoLoop;
    db::Query &q = loop2 ? dm_.Q_giri2 : dm_.Q_giri;
    const TDatiPosizione &d = dm_.dati[s];
    TDateTime tempo = 0;
    int riga = -1;
    const bool ha = d.nomeid != 0 && dm_.CercaGiroQuery(loop2, L, d.nomeid, tempo, &riga);

    if (tipoCampo == QLatin1String("giro")) {
        v = ha ? FormattaTempoMs(false, tempo) : QString();
    } else if (tipoCampo == QLatin1String("tipo")) {
        int tipo = 0;
        if (ha) {
            const QVariantList &row = q.Data().rows[riga];
            // The best lap takes precedence and gives 99, whatever type is stored for it.
            if (row.value(q.FieldIndex(QStringLiteral("nMeglio"))).toInt() == L) {
                tipo = 99;
            } else {
                tipo = row.value(q.FieldIndex(QStringLiteral("tipo"))).toInt();
                // Marks the block of consecutive laps with 91, if the lap has no type of its own:
                // with primoGiroCons 5 and ordinaGiriC 3 these are laps 5, 6 and 7.
                if (tipo == 0 && CHB_giriCons->isChecked() && s_impo.ordinaGiriC > 0 && d.primoGiroCons > 0 &&
                    L >= d.primoGiroCons && L <= d.primoGiroCons + s_impo.ordinaGiriC - 1)
                    tipo = 91;
            }
        }
        v = tipo;
    } else {
        // Runs at the first total read in a lap row. A second run would add the same lap again,
        // and a row whose totals are not read would be missing from the sums.
        if (ug_.calcolaOrdine) {
            for (int i = 0; i < 20; ++i) {
                TDateTime t = 0;
                if (dm_.dati[i].nomeid != 0 && dm_.CercaGiroQuery(loop2, L, dm_.dati[i].nomeid, t)) ug_.somma[i] += t;
                ug_.posiz[i] = 0;
            }
            // Picks the smallest remaining sum for each position in turn: sums of 40, 38 and 41
            // seconds give positions 2, 1 and 3. On equal sums the lower slot comes first.
            for (int pos = 1;; ++pos) {
                int best = -1;
                double limite = 100.0;
                for (int i = 0; i < 20; ++i) {
                    // Leaves out slots already placed, those without any time and drivers whose
                    // lap count is below this lap.
                    if (ug_.posiz[i] != 0 || ug_.somma[i] == 0 || dm_.dati[i].giri < L) continue;
                    if (ug_.somma[i] < limite) {
                        limite = ug_.somma[i];
                        best = i;
                    }
                }
                if (best < 0) break;
                ug_.posiz[best] = pos;
            }
            ug_.calcolaOrdine = false;
        }
        v = ha && ug_.posiz[s] > 0 ? QStringLiteral("%1- %2").arg(ug_.posiz[s]).arg(FormattaTempoMs(false, ug_.somma[s])) : QString();
    }
    TDateTime t = 0;
    // Looks one lap ahead, which is what keeps dsUgiri_.eof from ending the chart after this row.
    if (d.nomeid != 0 && dm_.CercaGiroQuery(loop2, L + 1, d.nomeid, t)) ug_.altroGiro = true;
    return true;
}

}  // namespace corvane::manager

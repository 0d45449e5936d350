// Printing window: stored heat, practice and final rankings.
#include "manager/core/db/DataB.h"
#include "manager/printing/Cursore.h"
#include "manager/printing/FormStampe.h"
#include "manager/core/db/Helper.h"

namespace corvane::manager {

// Prints stored rankings through two reports: FRX_classBat for heats and practice, FRX_classFin
// for finals. This method connects their data sets to Q_class, the ranking rows, and Q_classProva,
// the runs of the current row, which is reopened whenever the ranking moves. StampaClassBatt and
// StampaClassFin set the parameters of Q_class from the class... members, run their report and
// close both queries. They also set tagliaProve_, which tells the shared run list whether to stop
// at classProve. Because both reports use the same queries, one ranking has to be finished before
// the next starts.
void TFormStampe::PreparaClassifiche() {
    // moving to a ranking row re-opens its per-run rows
    auto apriProve = [this] {
        db::Query &q = dm_.Q_classProva;
        db::Query &c = dm_.Q_class;
        q.Close();
        // Past the last ranking row there is no nomeid to look up, so the runs of the previous
        // driver are closed and nothing takes their place.
        if (!c.Active() || c.Eof()) return;
        q.SetParam(QStringLiteral("Pnomeid"), c.Value(QStringLiteral("nomeid")))
            .SetParam(QStringLiteral("PidClass"), c.Value(QStringLiteral("idx")));
        q.Open();
    };
    dsClass_.first = [this, apriProve] {
        dsClassRighe_.First();
        apriProve();
    };
    dsClass_.next = [this, apriProve] {
        dsClassRighe_.Next();
        apriProve();
    };
    dsClass_.eof = [this] { return dsClassRighe_.Eof(); };
    dsClass_.value = [this](const QString &f, QVariant &v) { return dsClassRighe_.Value(f, v); };

    dsClassProva_.first = [this] { dsClassProvaRighe_.First(); };
    dsClassProva_.next = [this] { dsClassProvaRighe_.Next(); };
    dsClassProva_.eof = [this] {
        // The end is tested first, because the line below reads prova from the current row.
        if (dsClassProvaRighe_.Eof()) return true;
        // The list ends at the first run beyond classProve: with classProve 3 a row with prova 4
        // stops it. This relies on the runs coming in ascending order.
        return tagliaProve_ && dm_.Q_classProva.Value(QStringLiteral("prova")).toInt() > classProve;
    };
    dsClassProva_.value = [this](const QString &f, QVariant &v) { return dsClassProvaRighe_.Value(f, v); };

    // This set has no cursor of its own. It offers one computed field for whichever row Q_class
    // stands on, so moving it does nothing.
    dsClassDett_.first = [] {};
    dsClassDett_.next = [] {};
    dsClassDett_.eof = [this] { return !dm_.Q_class.Active() || dm_.Q_class.Eof(); };
    dsClassDett_.value = [this](const QString &f, QVariant &v) {
        if (f.compare(QLatin1String("dettaglio"), Qt::CaseInsensitive) != 0) return false;
        v = DettaglioClassFin();
        return true;
    };

    FRX_classBat.report.SetDataSet(QStringLiteral("classBatt"), &dsClass_);
    FRX_classBat.report.SetDataSet(QStringLiteral("classProva"), &dsClassProva_);
    FRX_classFin.report.SetDataSet(QStringLiteral("class"), &dsClass_);
    FRX_classFin.report.SetDataSet(QStringLiteral("classDett"), &dsClassDett_);
    FRX_classFin.report.SetDataSet(QStringLiteral("classProva"), &dsClassProva_);
}

// Builds one line of text for the current final ranking row: the overall result first, then a
// bracket for each of the runs 1 to 3 that has a time. Without a current row it is empty.
QString TFormStampe::DettaglioClassFin() {
    try {
        db::Query &c = dm_.Q_class;
        if (!c.Active() || c.Eof()) return QString();
        const int punti = c.Value(QStringLiteral("punti")).toInt();
        const int giri = c.Value(QStringLiteral("giri")).toInt();
        const double tempo = c.Value(QStringLiteral("tempo")).toDouble();
        QString d;
        // Types 2 and 3 show laps and time, with the points in front unless they are 0: 5 points
        // and 30 laps start as "5. 30-", 0 points as "30-". The other types show the points alone,
        // as "5.".
        if (classTipoFin == 2 || classTipoFin == 3) {
            d = punti != 0 ? QStringLiteral("%1. %2-%3").arg(punti).arg(giri).arg(FormattaTempoMs(true, tempo))
                           : QStringLiteral("%1-%2").arg(giri).arg(FormattaTempoMs(true, tempo));
        } else {
            d = QStringLiteral("%1.").arg(punti);
        }
        // The runs are read by a query of their own, so the position of Q_classProva, which the
        // report may be walking, is not disturbed.
        const db::Result r = dm_.Sessione().Execute(
            QStringLiteral("SELECT prova, punti, giri, tempo FROM classProva WHERE nomeid = :Pnomeid AND idClass = :PidClass "
                           "AND prova BETWEEN 1 AND 3 ORDER BY prova"),
            {{QStringLiteral("Pnomeid"), c.Value(QStringLiteral("nomeid"))}, {QStringLiteral("PidClass"), c.Value(QStringLiteral("idx"))}});
        for (int prova = 1; prova <= 3; ++prova) {
            for (const auto &row : r.rows) {
                // A run with time 0 gets no bracket. If a run has several rows, the first with a
                // time is used and the break skips the rest.
                if (row.value(0).toInt() != prova || row.value(3).toDouble() == 0) continue;
                d += QStringLiteral(" (%1p %2-%3)").arg(row.value(1).toInt()).arg(row.value(2).toInt()).arg(FormattaTempoMs(true, row.value(3).toDouble()));
                break;
            }
        }
        return d;
    } catch (...) {
        return QStringLiteral("error");
    }
}

void TFormStampe::StampaClassBatt(const TPrintOptions &opzioni) {
    FRX_classBat.rifai = [this](const TPrintOptions &p) { StampaClassBatt(p); };
    CursoreOccupato cursore;
    try {
        TPrintOptions o = opzioni;
        db::Query &c = dm_.Q_class;
        // The sign of Pprove carries the choice of a single run: classProve 3 is passed as 3, or
        // as -3 when classSoloProva is set. Pgiricons gets classGiriCons for types 8 and 9 and -1
        // for the others.
        c.SetParam(QStringLiteral("Pcateg"), classIdCateg)
            .SetParam(QStringLiteral("Pfinale"), classFinale)
            .SetParam(QStringLiteral("Pprove"), classSoloProva ? -classProve : classProve)
            .SetParam(QStringLiteral("Pvalide"), classValide)
            .SetParam(QStringLiteral("Pgiricons"), classTipoBatt == 8 || classTipoBatt == 9 ? classGiriCons : -1)
            .SetParam(QStringLiteral("Ptipo"), classTipoBatt);
        c.Open();
        categoria = classCategoria;
        report::Report &rep = FRX_classBat.report;
        // The query above receives type 11 unchanged, while the report is told 10 and so handles
        // both types alike.
        rep.SetVariable(QStringLiteral("tipoClassBat"), QString::number(classTipoBatt == 11 ? 10 : classTipoBatt));
        // 0 tells the report that no single run was chosen; otherwise the value is the run number.
        rep.SetVariable(QStringLiteral("soloProva"), QString::number(classSoloProva ? classProve : 0));
        rep.SetVariable(QStringLiteral("finaleClass"), QString::number(classFinale));
        // practice and heats of one category print under names of their own
        o.nomeReport = (classFinale == 2 ? QStringLiteral("%1 PRACTICE CLASS R%2") : QStringLiteral("%1 CLASS R%2")).arg(classCategoria).arg(classProve);
        PulisciNome(o.nomeReport, QStringLiteral(" "), false);
        // Has to be set before the report runs, as StampaClassFin leaves it false and
        // dsClassProva_ serves both reports.
        tagliaProve_ = true;
        EseguiReport(FRX_classBat, o);
    } catch (...) {
        ErroreStampa(603, QStringLiteral("Failed to print!"));
    }
    // Both queries are closed after an error too, so the next ranking starts without rows of this
    // one.
    dm_.Q_class.Close();
    dm_.Q_classProva.Close();
}

void TFormStampe::StampaClassFin(const TPrintOptions &opzioni) {
    FRX_classFin.rifai = [this](const TPrintOptions &p) { StampaClassFin(p); };
    CursoreOccupato cursore;
    try {
        TPrintOptions o = opzioni;
        db::Query &c = dm_.Q_class;
        // Finals are asked for with finale 1 and run 0, and Pgiricons is 0 whatever the type.
        c.SetParam(QStringLiteral("Pcateg"), classIdCateg)
            .SetParam(QStringLiteral("Pfinale"), 1)
            .SetParam(QStringLiteral("Pprove"), 0)
            .SetParam(QStringLiteral("Pvalide"), classValide)
            .SetParam(QStringLiteral("Pgiricons"), 0)
            .SetParam(QStringLiteral("Ptipo"), classTipoFin);
        c.Open();
        categoria = classCategoria;
        FRX_classFin.report.SetVariable(QStringLiteral("tipoClassFin"), QString::number(classTipoFin));
        o.nomeReport = classCategoria + QStringLiteral(" FINAL CLASS");
        PulisciNome(o.nomeReport, QStringLiteral(" "), false);
        // The final ranking lists the runs without a cut, so a classProve left from a heat ranking
        // has no effect here.
        tagliaProve_ = false;
        EseguiReport(FRX_classFin, o);
    } catch (...) {
        ErroreStampa(603, QStringLiteral("Failed to print!"));
    }
    dm_.Q_class.Close();
    dm_.Q_classProva.Close();
}

}  // namespace corvane::manager

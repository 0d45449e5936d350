// Printing window: entry list of the present drivers with totals and clashing frequencies.
#include "manager/core/db/DataB.h"
#include "manager/printing/Cursore.h"
#include "manager/printing/FormStampe.h"

#include <QCheckBox>
#include <cmath>

namespace corvane::manager {

namespace {

// Prints the entry list of the present drivers, followed by totals per category and by groups of
// drivers whose frequencies are too close. StampaConcorrenti builds the SQL of Q_piloti from the
// chosen category and check boxes, then fills the vectors presenti_, totali_ and catUguali_ before
// it runs the report. The callbacks set by PreparaConcorrenti walk those vectors with the counters
// totale_, catUguale_ and uguale_, so the vectors must not change while the report runs. The
// values 0 and 99.999, the latter within 0.001, count as no frequency.
bool NessunaFreq(float f) { return f == 0.0f || std::fabs(f - 99.999f) <= 0.001f; }

}  // namespace

// Two frequencies clash when they differ by less than 0.006: 40.665 and 40.670 do, 40.665 and
// 40.675 do not. Two drivers without a frequency do not clash with each other.
bool TFormStampe::FreqUguali(double a, double b) {
    const float fa = static_cast<float>(a), fb = static_cast<float>(b);
    return !NessunaFreq(fa) && !NessunaFreq(fb) && std::fabs(fa - fb) < 0.006f;
}

void TFormStampe::PreparaConcorrenti() {
    dsPiloti_.first = [this] { dsPilotiRighe2_.First(); };
    dsPiloti_.next = [this] { dsPilotiRighe2_.Next(); };
    // Besides testing for the end, this opens the transponders of the current driver, so it has to
    // be asked after a move and before the transp data set is read.
    dsPiloti_.eof = [this] {
        // the current driver's extra transponders
        db::Query &t = dm_.Q_transp;
        t.Close();
        // Leaves before idx is read, since there is no current driver any more; Q_transp is
        // already closed by then.
        if (dsPilotiRighe2_.Eof()) return true;
        t.SetParam(QStringLiteral("Pidx"), dm_.Q_piloti.Value(QStringLiteral("idx")));
        t.Open();
        return false;
    };
    dsPiloti_.value = [this](const QString &f, QVariant &v) { return dsPilotiRighe2_.Value(f, v); };

    dsTotali_.first = [this] { totale_ = 0; };
    dsTotali_.next = [this] { ++totale_; };
    dsTotali_.eof = [this] { return totale_ >= totali_.size(); };
    dsTotali_.value = [this](const QString &f, QVariant &v) {
        const QString c = f.toLower();
        // A read past the last total gives dashes instead of indexing outside the vector.
        const RigaTotale r = totale_ < totali_.size() ? totali_[totale_] : RigaTotale{QStringLiteral("-"), QStringLiteral("-"), QString()};
        if (c == QLatin1String("descriz")) v = r.descriz;
        else if (c == QLatin1String("totale")) v = r.totale;
        else if (c == QLatin1String("limite")) v = r.limite;
        else return false;
        return true;
    };

    dsCatUguali_.first = [this] { catUguale_ = 0; };
    dsCatUguali_.next = [this] { ++catUguale_; };
    dsCatUguali_.eof = [this] { return catUguale_ >= catUguali_.size(); };
    dsCatUguali_.value = [this](const QString &f, QVariant &v) {
        if (f.compare(QLatin1String("catUguali"), Qt::CaseInsensitive) != 0) return false;
        v = catUguale_ < catUguali_.size() ? catUguali_[catUguale_].first : QStringLiteral("error");
        return true;
    };
    // The inner list belongs to the category at catUguale_ and starts over from 0, so the outer
    // set has to be positioned before this one is rewound.
    dsUguali_.first = [this] { uguale_ = 0; };
    dsUguali_.next = [this] { ++uguale_; };
    // The outer index is checked first, because the second test already uses it to reach the inner
    // vector.
    dsUguali_.eof = [this] { return catUguale_ >= catUguali_.size() || uguale_ >= catUguali_[catUguale_].second.size(); };
    dsUguali_.value = [this](const QString &f, QVariant &v) {
        const QString c = f.toLower();
        // Out of range, whatever field is asked for reads "error" and is reported as known.
        if (catUguale_ >= catUguali_.size() || uguale_ >= catUguali_[catUguale_].second.size()) {
            v = QStringLiteral("error");
            return true;
        }
        const RigaUguale &r = catUguali_[catUguale_].second[uguale_];
        if (c == QLatin1String("idx")) v = r.idx;
        else if (c == QLatin1String("nome")) v = r.nome;
        else if (c == QLatin1String("cognome")) v = r.cognome;
        else if (c == QLatin1String("freq1")) v = r.freq1;
        else if (c == QLatin1String("separa")) v = r.separa;
        else return false;
        return true;
    };
    // Like a field of the current driver: there is nothing to move through, and the value is
    // worked out afresh from Q_piloti whenever it is read.
    dsFlUguali_.first = [] {};
    dsFlUguali_.next = [] {};
    dsFlUguali_.eof = [] { return false; };
    dsFlUguali_.value = [this](const QString &f, QVariant &v) {
        if (f.compare(QLatin1String("flUguali"), Qt::CaseInsensitive) != 0) return false;
        const int idx = dm_.Q_piloti.Value(QStringLiteral("idx")).toInt();
        const double mia = dm_.Q_piloti.Value(QStringLiteral("freq1")).toDouble();
        const float fm = static_cast<float>(mia);
        bool uguale = false;
        // Looks through the present drivers of all categories, while the groups in catUguali_ stay
        // within one. A driver can thus be marked in the list and still be missing from the
        // groups.
        for (const auto &[altro, freq] : presenti_) {
            const float fa = static_cast<float>(freq);
            // The idx test keeps a driver from clashing with his own entry in presenti_.
            if (altro != idx && !NessunaFreq(fa) && std::fabs(fm - fa) < 0.006f) {
                uguale = true;
                break;
            }
        }
        v = uguale;
        return true;
    };

    report::Report &r = FRX_piloti.report;
    r.SetDataSet(QStringLiteral("piloti"), &dsPiloti_);
    r.SetDataSet(QStringLiteral("transp"), &dsTransp_);
    r.SetDataSet(QStringLiteral("Utotali"), &dsTotali_);
    r.SetDataSet(QStringLiteral("UcatUguali"), &dsCatUguali_);
    r.SetDataSet(QStringLiteral("Uuguali"), &dsUguali_);
    r.SetDataSet(QStringLiteral("UflUguali"), &dsFlUguali_);
}

// A positive cat narrows the list to that category, and -1 prints all of them under a common
// title. The report reads its data from members, so these are filled before EseguiReport is
// called.
void TFormStampe::StampaConcorrenti(int cat, const TPrintOptions &opzioni) {
    FRX_piloti.rifai = [=, this](const TPrintOptions &p) { StampaConcorrenti(cat, p); };
    CursoreOccupato cursore;
    db::Session &s = dm_.Sessione();
    try {
        TPrintOptions o = opzioni;
        if (cat == -1) categoria = Testo(QStringLiteral("tutte"));
        else
            categoria = s.Execute(QStringLiteral("SELECT descriz FROM cat WHERE num = :n"), {{QStringLiteral("n"), cat}})
                            .Value(QStringLiteral("descriz"))
                            .toString()
                            .trimmed();
        o.nomeReport = categoria + QStringLiteral(" Drivers");
        PulisciNome(o.nomeReport, QStringLiteral(" "), false);

        // The flags come from the table country, which may be absent; flag24 is then selected as
        // NULL, so the report finds the column in both cases.
        const bool bandiere = !s.Execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'country' COLLATE NOCASE")).IsEmpty();
        QStringList sql{QStringLiteral("SELECT N.*, C.*, T.descriz AS transp2text, %1, R.img AS rankImg FROM nomi N")
                            .arg(bandiere ? QStringLiteral("Y.flag24") : QStringLiteral("NULL AS flag24")),
                        QStringLiteral("LEFT OUTER JOIN cat C ON N.cat = C.num"),
                        QStringLiteral("LEFT OUTER JOIN transpRic T ON N.transp2 = T.numero AND N.transp2 > 0")};
        if (bandiere) sql << QStringLiteral("LEFT OUTER JOIN country Y ON N.naz = Y.iso3");
        sql << QStringLiteral("LEFT OUTER JOIN rankImg R ON N.rank = R.num") << QStringLiteral("WHERE N.pres = TRUE");
        if (cat > 0) sql << QStringLiteral("AND N.cat = :Pcat");
        const bool nome = CHB_sorted2->isChecked(), categ = CHB_sorted3->isChecked(), naz = CHB_sortNaz->isChecked();
        // Where several boxes are checked, category sorts before nation and nation before surname
        // and name. With no box checked there is no ORDER BY and the order is left to the
        // database.
        if (nome && categ && naz) sql << QStringLiteral("ORDER BY N.cat, N.naz, N.cognome, N.nome");
        else if (nome && categ) sql << QStringLiteral("ORDER BY N.cat ASC, N.cognome ASC, N.nome ASC");
        else if (nome && naz) sql << QStringLiteral("ORDER BY N.naz, N.cognome, N.nome");
        else if (nome) sql << QStringLiteral("ORDER BY N.cognome ASC, N.nome ASC");
        else if (categ && naz) sql << QStringLiteral("ORDER BY N.cat, N.naz");
        else if (categ) sql << QStringLiteral("ORDER BY N.cat ASC");
        db::Query &q = dm_.Q_piloti;
        q.SetSql(sql);
        // The query object is used again from print to print, so a Pcat from an earlier
        // one-category list is cleared before the new text, which may have no such parameter, is
        // opened.
        q.ParamsRef().Clear();
        if (cat > 0) q.SetParam(QStringLiteral("Pcat"), cat);
        q.Open();

        // every present driver by freq1
        presenti_.clear();
        for (const auto &row : s.Execute(QStringLiteral("SELECT idx, freq1 FROM nomi WHERE pres = true ORDER BY freq1 ASC")).rows)
            presenti_.emplace_back(row.value(0).toInt(), row.value(1).toDouble());

        // totals per category, in the order of table cat
        totali_.clear();
        catUguali_.clear();
        const int cCat = q.FieldIndex(QStringLiteral("cat"));
        // The groups need CHB_freq checked and are dropped when CHB_noFreq hides the frequencies.
        const bool mostraUguali = CHB_freq->isChecked() && !CHB_noFreq->isChecked();
        for (const auto &c : s.Execute(QStringLiteral("SELECT num, descriz, limite FROM cat")).rows) {
            const int num = c.value(0).toInt();
            int n = 0;
            // Counts in the rows already loaded, so the totals match the printed list and the
            // cursor of Q_piloti does not move.
            for (const auto &row : q.Data().rows)
                if (row.value(cCat).toInt() == num) ++n;
            // A category without a printed driver gets neither a total nor a group. In a
            // one-category print this leaves out the others.
            if (n == 0) continue;
            const int limite = c.value(2).toInt();
            // A limit of 0 or less means there is none to show and prints as an empty text.
            totali_.push_back({c.value(1).toString().trimmed(), QString::number(n), limite > 0 ? QString::number(limite) : QString()});
            if (!mostraUguali) continue;
            // The sort by freq1 is what makes the loop below work, since it compares a driver with
            // his two neighbours and nobody else.
            const db::Result dr = s.Execute(QStringLiteral("SELECT idx, nome, cognome, freq1 FROM nomi WHERE pres = true AND cat = :Pcat ORDER BY freq1"),
                                            {{QStringLiteral("Pcat"), num}});
            std::vector<RigaUguale> righe;
            const auto &rr = dr.rows;
            for (size_t i = 0; i < rr.size(); ++i) {
                const double f = rr[i].value(3).toDouble();
                // With 40.660, 40.665, 40.670 and 40.695 the first three are kept, as neighbours
                // lie 0.005 apart, and the last is dropped. The first and third share a group
                // although they differ by 0.010.
                const bool prima = i > 0 && FreqUguali(rr[i - 1].value(3).toDouble(), f);
                const bool dopo = i + 1 < rr.size() && FreqUguali(f, rr[i + 1].value(3).toDouble());
                if (!prima && !dopo) continue;
                // The last field, separa, is 1 while the next driver still clashes with this one
                // and 0 at the end of a group; the example above gives 1, 1, 0.
                righe.push_back({rr[i].value(0).toString(), rr[i].value(1).toString().trimmed(), rr[i].value(2).toString().trimmed(),
                                 QString::number(f, 'f', 3), dopo ? QStringLiteral("1") : QStringLiteral("0")});
            }
            // The vector is moved into the list, so righe must not be read after this. Categories
            // without a clash are not added, which keeps empty headings off the report.
            if (!righe.empty()) catUguali_.emplace_back(c.value(1).toString().trimmed(), std::move(righe));
        }

        report::Report &r = FRX_piloti.report;
        r.SetVariable(QStringLiteral("note"), CHB_xNote->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        r.SetVariable(QStringLiteral("estesa"), CHB_estesa->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        r.SetVariable(QStringLiteral("hFreq"), CHB_noFreq->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        r.SetVariable(QStringLiteral("loop2"), flSecondoLoop ? QStringLiteral("1") : QStringLiteral("0"));
        r.SetVariable(QStringLiteral("totale"), QString::number(q.RecordCount()));
        EseguiReport(FRX_piloti, o);
    } catch (...) {
        ErroreStampa(603, QStringLiteral("Failed to print!"));
    }
    // Done after a failed print as well, so no driver or transponder rows stay open.
    dm_.Q_piloti.Close();
    dm_.Q_transp.Close();
}

}  // namespace corvane::manager

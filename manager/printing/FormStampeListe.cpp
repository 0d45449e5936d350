// Printing window: frequency list, transponders used more than once, timetable and lottery.
#include "manager/core/db/DataB.h"
#include "manager/printing/Cursore.h"
#include "manager/printing/FormStampe.h"
#include "manager/printing/Modale.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace corvane::manager {

namespace {

// Heading text for one category, trimmed. A database error gives an empty text instead of an
// exception, so a list can still be printed without its category name. The callers handle the "all
// categories" case themselves before coming here.
QString TestoCategoria(db::Session &s, int cat) {
    try {
        return s.Execute(QStringLiteral("SELECT descriz FROM cat WHERE num = :Pcateg"), {{QStringLiteral("Pcateg"), cat}})
            .Value(QStringLiteral("descriz"))
            .toString()
            .trimmed();
    } catch (const db::DbError &) {
        return QString();
    }
}

}  // namespace

QString TFormStampe::ColonnaPaese(const QString &colonna) {
    try {
        for (const auto &row : dm_.Sessione().Execute(QStringLiteral("PRAGMA table_info(country)")).rows)
            if (row.value(1).toString().compare(colonna, Qt::CaseInsensitive) == 0) return QStringLiteral("Y.") + colonna;
    } catch (const db::DbError &) {
    }
    return QStringLiteral("NULL AS ") + colonna;
}

// The callbacks capture this window and the reports receive the addresses of its members, so they
// are usable only as long as the window lives. dsFreq_ and dsOrariTT_ wrap a plain row source and
// use the eof callback as a hook: when there is a current row, it prepares whatever depends on
// that row.
void TFormStampe::PreparaListe() {
    // the frequency list's "transp" follows its current driver
    dsFreq_.first = [this] { dsFreqRighe_.First(); };
    dsFreq_.next = [this] { dsFreqRighe_.Next(); };
    dsFreq_.eof = [this] {
        db::Query &t = dm_.Q_transp;
        // Closed before the end test, so the last driver's transponders do not stay open once the
        // list is finished, and Pidx changes only while the query is closed.
        t.Close();
        if (dsFreqRighe_.Eof()) return true;
        t.SetParam(QStringLiteral("Pidx"), dm_.Q_freq.Value(QStringLiteral("idx")));
        t.Open();
        return false;
    };
    dsFreq_.value = [this](const QString &f, QVariant &v) { return dsFreqRighe_.Value(f, v); };
    FRX_frequenze.report.SetDataSet(QStringLiteral("driver"), &dsFreq_);
    FRX_frequenze.report.SetDataSet(QStringLiteral("transp"), &dsTransp_);
    FRX_transpEQ.report.SetDataSet(QStringLiteral("transpEQ"), &dsTranspEQ_);
    FRX_lotteria.report.SetDataSet(QStringLiteral("lotteria"), &dsLotteria_);

    // each timetable entry sets "durata"
    dsOrariTT_.first = [this] { dsOrariTTRighe_.First(); };
    dsOrariTT_.next = [this] { dsOrariTTRighe_.Next(); };
    dsOrariTT_.eof = [this] {
        if (dsOrariTTRighe_.Eof()) return true;
        db::Query &q = dm_.Q_orariTT;
        // tempoDurata is read after this call has received the row's values, so the two statements
        // must stay together and in this order.
        dataB_.ImpostaDurata(q.Value(QStringLiteral("nFinale")).toInt(), q.Value(QStringLiteral("codFinale")).toString(),
                             q.Value(QStringLiteral("cat")).toInt(), q.Value(QStringLiteral("finale")).toInt());
        // Seventeen significant digits let a double pass through text without losing precision.
        FRX_timetable.report.SetVariable(QStringLiteral("durata"), QString::number(tempoDurata, 'g', 17));
        return false;
    };
    dsOrariTT_.value = [this](const QString &f, QVariant &v) { return dsOrariTTRighe_.Value(f, v); };
    FRX_timetable.report.SetDataSet(QStringLiteral("orariTT"), &dsOrariTT_);
}

// A negative cat lifts the category filter. The request is first stored in rifai together with its
// category, so the same list can be run again with other options. An exception ends in message
// 603, after which both queries are closed as on the normal path.
void TFormStampe::StampaFrequenze(int cat, const TPrintOptions &opzioni) {
    FRX_frequenze.rifai = [=, this](const TPrintOptions &p) { StampaFrequenze(cat, p); };
    CursoreOccupato cursore;
    try {
        categoria = cat < 1 ? Testo(QStringLiteral("tutte")) : TestoCategoria(dm_.Sessione(), cat);
        db::Query &q = dm_.Q_freq;
        const QString paesi = ColonnaPaese(QStringLiteral("flag48")) + QStringLiteral(", ") + ColonnaPaese(QStringLiteral("country"));
        // One real column is enough to need the join: "Y.flag48, NULL AS country" contains "Y.",
        // "NULL AS flag48, NULL AS country" does not. In the second case the SQL must not name
        // country, which may not exist.
        const bool conPaesi = paesi.contains(QLatin1String("Y."));
        // The outer joins keep a driver listed even without a transponder text, country or
        // category. Because transp2 > 0 is tested in the join and not in WHERE, a driver with 0
        // there only gets a null transp2text instead of being dropped.
        q.SetSql(QStringList{QStringLiteral("SELECT N.*, T.descriz AS transp2text, %1, C.descriz AS categoria FROM nomi N").arg(paesi),
                             QStringLiteral("LEFT OUTER JOIN transpRic T ON N.transp2 = T.numero AND N.transp2 > 0"),
                             conPaesi ? QStringLiteral("LEFT OUTER JOIN country Y ON N.naz = Y.iso3") : QString(),
                             QStringLiteral("LEFT OUTER JOIN cat C ON N.cat = C.num"),
                             QStringLiteral("WHERE N.pres = true AND (N.cat = :Pcat OR :Pcat < 0)"), QStringLiteral("ORDER BY N.naz, N.cognome")});
        q.SetParam(QStringLiteral("Pcat"), cat);
        q.Open();
        FRX_frequenze.report.SetTextVariable(QStringLiteral("hFreq"), CHB_noFreq->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        EseguiReport(FRX_frequenze, opzioni);
    } catch (...) {
        ErroreStampa(603, QStringLiteral("Failed to print!"));
    }
    dm_.Q_freq.Close();
    // Also closed here, since a report that stops part way leaves the current driver's
    // transponders open.
    dm_.Q_transp.Close();
}

// Works through two tables in the Memory database: tmp1 gathers pairs of person and transponder
// from three places, tmp2 keeps the transponders that occur more than once within a category. The
// report query then joins these back to nomi for the personal data.
void TFormStampe::StampaTranspUguali(const TPrintOptions &opzioni) {
    FRX_transpEQ.rifai = [this](const TPrintOptions &p) { StampaTranspUguali(p); };
    CursoreOccupato cursore;
    db::Session &s = dm_.Sessione();
    try {
        // Tables left by an earlier run would make CREATE TABLE fail; that can happen because the
        // clean-up at the end ignores its errors.
        s.Execute(QStringLiteral("DROP TABLE IF EXISTS Memory.tmp1"));
        s.Execute(QStringLiteral("DROP TABLE IF EXISTS Memory.tmp2"));
        // UNION removes equal rows, so person 7 with transponder 500 both in nomi and in
        // linkTransp gives one row and does not count as two users. Without the > 0 tests,
        // everyone holding 0 would appear to share a transponder.
        s.Execute(QStringLiteral("CREATE TABLE Memory.tmp1 AS SELECT idx, transp, cat FROM nomi WHERE transp > 0 "
                                 "UNION SELECT idx, transp2, cat FROM nomi WHERE transp2 > 0 "
                                 "UNION SELECT nomeid, linkTransp.transp, nomi.cat FROM linkTransp JOIN nomi ON nomi.idx = linkTransp.nomeid "
                                 "WHERE nomeid > 0 AND linkTransp.transp > 0"));
        // Transponder 500 held by two people of category 2 gives one row with quanti 2. Held by
        // one person in category 2 and one in category 3, it forms two groups of 1 and HAVING
        // drops both.
        s.Execute(QStringLiteral("CREATE TABLE Memory.tmp2 AS SELECT cat, transp, COUNT(*) AS quanti FROM Memory.tmp1 "
                                 "GROUP BY cat, transp HAVING COUNT(*) > 1"));
        db::Query &q = dm_.Q_transpEQ;
        q.SetSql(QStringList{QStringLiteral("SELECT M1.idx AS idx1, M1.transp AS transp1, C.descriz AS categoria, nomi.*, %1 FROM Memory.tmp1 M1")
                                 .arg(ColonnaPaese(QStringLiteral("flag24"))),
                             QStringLiteral("JOIN Memory.tmp2 M2 ON M1.transp = M2.transp"), QStringLiteral("JOIN nomi ON nomi.idx = M1.idx"),
                             QStringLiteral("LEFT OUTER JOIN cat C ON nomi.cat = C.num"),
                             ColonnaPaese(QStringLiteral("flag24")).startsWith(QLatin1String("Y.")) ? QStringLiteral("LEFT OUTER JOIN country Y ON nomi.naz = Y.iso3") : QString(),
                             QStringLiteral("GROUP BY idx1, transp1"), QStringLiteral("ORDER BY transp1")});
        q.Open();
        EseguiReport(FRX_transpEQ, opzioni);
    } catch (...) {
        ErroreStampa(603, QStringLiteral("Failed to print!"));
    }
    // Must come before the drops: SQLite refuses to drop a table that an open statement is still
    // reading.
    dm_.Q_transpEQ.Close();
    try {
        s.Execute(QStringLiteral("DROP TABLE IF EXISTS Memory.tmp1"));
        s.Execute(QStringLiteral("DROP TABLE IF EXISTS Memory.tmp2"));
    } catch (const db::DbError &) {
    }
}

// Replaces quando only on OK; Cancel returns false and leaves it as it was. The dialog lives on
// the stack and owns its widgets, so edit can still be read after EseguiModale returns.
bool TFormStampe::ECD_orario(TDateTime &quando) {
    QDialog d(this);
    d.setWindowTitle(Testo(QStringLiteral("Action_Timetable")));
    auto *edit = new QDateTimeEdit(ToQDateTime(quando), &d);
    edit->setObjectName(QStringLiteral("ECD_orario"));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy hh:mm"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    auto *lay = new QVBoxLayout(&d);
    lay->addWidget(edit);
    lay->addWidget(buttons);
    if (EseguiModale(d) != QDialog::Accepted) return false;
    quando = FromQDateTime(edit->dateTime());
    return true;
}

// Porario is set twice: first to 0, to find the earliest entry and offer its time in ECD_orario,
// then to the time the user chose. There is no catch here, so exceptions reach the caller.
void TFormStampe::StampaTimetable(int cat, const TPrintOptions &opzioni) {
    FRX_timetable.rifai = [=, this](const TPrintOptions &p) { StampaTimetable(cat, p); };
    CursoreOccupato cursore;
    // The destructor closes the query on each way out, including Cancel in ECD_orario and
    // exceptions.
    struct Chiudi {
        db::Query &q;
        ~Chiudi() { q.Close(); }
    } chiudi{dm_.Q_orariTT};
    categoria = cat == -1 ? Testo(QStringLiteral("tutte")) : TestoCategoria(dm_.Sessione(), cat);
    db::Query &q = dm_.Q_orariTT;
    // An orari row without a matching batt has a null B.cat, so it is listed only when cat is -1.
    q.SetSql(QStringList{QStringLiteral("SELECT O.*, B.*, C.descriz AS nomeCat FROM orari O"),
                         QStringLiteral("LEFT OUTER JOIN batt B ON O.batteria = B.num AND O.finale= B.finale"),
                         QStringLiteral("LEFT OUTER JOIN cat C ON B.cat = C.num"),
                         QStringLiteral("WHERE (B.cat = :Pcat OR :Pcat = -1) AND O.orario >= :Porario"), QStringLiteral("ORDER BY O.orario")});
    q.SetParam(QStringLiteral("Pcat"), cat).SetParam(QStringLiteral("Porario"), 0.0);
    q.Open();
    TDateTime quando = q.IsEmpty() ? Now() : q.Value(QStringLiteral("orario")).toDouble();
    if (!ECD_orario(quando)) return;
    q.SetParam(QStringLiteral("Porario"), quando);
    q.Open();
    // Starting value; the eof callback of dsOrariTT_ replaces it for each entry.
    FRX_timetable.report.SetVariable(QStringLiteral("durata"), QStringLiteral("0"));
    // The report name is set on a copy because opzioni is const and belongs to the caller.
    TPrintOptions o = opzioni;
    o.nomeReport = categoria + QStringLiteral(" TIMETABLE");
    PulisciNome(o.nomeReport, QStringLiteral(" "), false);
    EseguiReport(FRX_timetable, o);
}

// The SQL is not built here: the text already held by Q_lotteria is used, with Pfinale fixed at 1.
void TFormStampe::StampaLotteria(int cat, int batteria, const TPrintOptions &opzioni) {
    FRX_lotteria.rifai = [=, this](const TPrintOptions &p) { StampaLotteria(cat, batteria, p); };
    CursoreOccupato cursore;
    try {
        db::Query &q = dm_.Q_lotteria;
        q.SetParam(QStringLiteral("Pcat"), cat).SetParam(QStringLiteral("Pbatteria"), batteria).SetParam(QStringLiteral("Pfinale"), 1);
        q.Open();
        EseguiReport(FRX_lotteria, opzioni);
    } catch (...) {
        ErroreStampa(603, QStringLiteral("Failed to print!"));
    }
    dm_.Q_lotteria.Close();
}

}  // namespace corvane::manager

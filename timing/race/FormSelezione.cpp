/*
 * Lets the user choose a race and which run of it to time, and stores the answer in the race state
 * returned by corvane::Gara(). SceltaBatteria queries the database and builds two lists, races
 * with a planned run still untimed and the remaining ones, which FormShow hangs under two roots of
 * the tree. Selecting an entry goes through TreeView1Change, which copies its numbers into
 * battScelta, provaScelta and finaleScelta; ACT_selezionaExecute then checks and commits them. The
 * dialog can be accepted without a choice, so callers must look at batteria, where -1 means none,
 * and not at the dialog result alone.
 */
#include "timing/race/FormSelezione.h"

#include "platform/Dialogs.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"
#include "timing/race/RaceJournal.h"
#include "timing/race/RaceTypes.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace corvane::timing {

namespace {

// Outer joins leave some columns null; this and Intero turn null into an empty text or 0, so the
// code that builds the entries needs no tests of its own.
QString Testo(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
int Intero(const QVariant &v) { return v.isNull() ? 0 : v.toInt(); }

// Keeps hours and minutes only: the day is dropped and seconds are cut, not rounded, so 09:05:59
// gives "09:05".
QString Ora(TDateTime t) {
    int64_t d = 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeDayTime(t, d, h, m, s, ms);
    return QString::asprintf("%02d:%02d", h, m);
}

using Chiave = QPair<int, int>;  // batteria, finale

// Built on first use and kept for the life of the program. Each entry takes a key, the Italian
// text and the English text.
LangTable &Testi() {
    static LangTable *t = [] {
        auto *l = new LangTable(QStringLiteral("FORM_selezione"));
        l->Add(QStringLiteral("IDS_1"), QStringLiteral("PROSSIME"), QStringLiteral("UPCOMING"));
        l->Add(QStringLiteral("IDS_2"), QStringLiteral("Non Pianificate"), QStringLiteral("Not Planned"));
        l->Add(QStringLiteral("msgRipeti"), QStringLiteral("Prova già cronometrata. Ripetere la prova?"),
               QStringLiteral("Race already timed. Repeat the race?"));
        l->Add(QStringLiteral("ErrDB"), QStringLiteral("Errore nel caricamento della batteria!"),
               QStringLiteral("Error loading heat!"));
        l->Add(QStringLiteral("provaNonValida"), QStringLiteral("Numero di prova non valido!"),
               QStringLiteral("Invalid run number!"));
        l->Add(QStringLiteral("titolo"), QStringLiteral("Selezione batteria"), QStringLiteral("Heat choice"));
        l->Add(QStringLiteral("ripetizione"), QStringLiteral("Ripetizione Manche:"), QStringLiteral("Repeat Run:"));
        l->Add(QStringLiteral("hintCombo"), QStringLiteral("Scelta della manche da ripetere"),
               QStringLiteral("Choice of the run to repeat"));
        // the kind label of heats begins with "H", that of free practice with "P"
        l->Add(QStringLiteral("heat"), QStringLiteral("H Batteria"), QStringLiteral("Heat"));
        l->Add(QStringLiteral("practice"), QStringLiteral("Prove libere"), QStringLiteral("Practice"));
        // Position i in both tables stands for nFinale + 1, so index 0 belongs to nFinale -1. The
        // tables must keep the same length and order, as one loop pairs them under the livello
        // keys.
        static const char *const it[16] = {"Superpole",       "Gara Singola",    "Finale",          "Semifinale",
                                           "1/4 di finale",   "1/8 di finale",   "1/16 di finale",  "1/32 di finale",
                                           "1/64 di finale",  "1/128 di finale", "1/256 di finale", "1/512 di finale",
                                           "1/1024 di finale", "1/2048 di finale", "1/4096 di finale", "1/8192 di finale"};
        static const char *const en[16] = {"Superpole",       "Single Race",     "Final",           "Semifinal",
                                           "1/4 of final",    "1/8 of final",    "1/16 of final",   "1/32 of final",
                                           "1/64 of final",   "1/128 of final",  "1/256 of final",  "1/512 of final",
                                           "1/1024 of final", "1/2048 of final", "1/4096 of final", "1/8192 of final"};
        for (int i = 0; i < 16; ++i)
            l->Add(QStringLiteral("livello%1").arg(i), QString::fromLatin1(it[i]), QString::fromLatin1(en[i]));
        return l;
    }();
    return *t;
}

// Message boxes get an empty caption when the database module does not exist.
QString Caption() { return DataB ? DataB->Testo(QStringLiteral("attenzione")) : QString(); }

}  // namespace

// ---------------------------------------------------------------- SceltaBatteria

QString SceltaBatteria::NomeLivello(int nFinale) {
    const int i = nFinale + 1;
    if (i < 0 || i > 15) return QStringLiteral("??");
    return Testi().Text(QStringLiteral("livello%1").arg(i));
}

// Values other than 2 read as a heat. Costruisci deals with finale 1 itself, through NomeLivello,
// before it gets here.
QString SceltaBatteria::Tipo(int finale) {
    return Testi().Text(finale == 2 ? QStringLiteral("practice") : QStringLiteral("heat"));
}

// A race with at least one planned run not yet timed goes to prossime, the others to
// nonPianificate, including a race whose planned runs are all timed. The lists are filled step by
// step, so after an exception they hold what was built up to then, and FormShow relies on that.
void SceltaBatteria::Costruisci(QList<VoceScelta> &prossime, QList<VoceScelta> &nonPianificate) {
    prossime.clear();
    nonPianificate.clear();
    // timetable entries of each race, numbered by time: the k-th entry is run k
    const db::Result t1 = s_.Execute(QStringLiteral(
        "SELECT batt.num AS batteria, batt.finale AS finale, batt.cat AS cat, batt.descriz AS descriz, "
        "batt.nFinale AS nFinale, batt.codFinale AS codFinale, orari.orario AS orario, cat.descriz AS categoria "
        "FROM batt JOIN orari ON orari.batteria = batt.num AND orari.finale = batt.finale "
        "LEFT OUTER JOIN cat ON cat.num = batt.cat "
        "WHERE orari.orario IS NOT NULL ORDER BY batt.finale, batt.num, orari.orario"));
    // Keys read batteria/prova/finale, in the column order of the query, and the lookup below must
    // build them the same way: "12/3/1" is run 3 of race 12 with finale 1.
    QSet<QString> cronometrate;
    {
        const db::Result g = s_.Execute(QStringLiteral("SELECT DISTINCT batteria, prova, finale FROM ") + Gara());
        for (const auto &r : g.rows)
            cronometrate.insert(QStringLiteral("%1/%2/%3").arg(Intero(r[0])).arg(Intero(r[1])).arg(Intero(r[2])));
    }
    QMap<Chiave, int> ultima;
    {
        const db::Result m = s_.Execute(QStringLiteral("SELECT finale, batteria, MAX(prova) AS totale FROM ") + Gara() +
                                        QStringLiteral(" GROUP BY batteria, finale"));
        // The query returns finale first while Chiave starts with batteria, hence the swapped
        // indexes. Races without results are missing from the map and read as 0 later.
        for (const auto &r : m.rows) ultima[{Intero(r[1]), Intero(r[0])}] = Intero(r[2]);
    }
    // next untimed planned run per race
    QMap<Chiave, int> primaLibera;  // row of t1
    const int cB = t1.ColumnIndex(QStringLiteral("batteria")), cF = t1.ColumnIndex(QStringLiteral("finale"));
    // Counting works because the query sorts by finale, num and orario, which keeps the rows of a
    // race together and in time order. Entries at 09:00, 11:00 and 14:00 become runs 1, 2 and 3,
    // and a change of key starts again at 1.
    int run = 0;
    Chiave prec{-1, -1};
    for (int i = 0; i < static_cast<int>(t1.rows.size()); ++i) {
        const Chiave k{Intero(t1.rows[i][cB]), Intero(t1.rows[i][cF])};
        run = (k == prec) ? run + 1 : 1;
        prec = k;
        // Takes just the first untimed run of a race. If run 1 is timed, the 11:00 entry is listed
        // as run 2 and the 14:00 one is skipped, because the key is by then in primaLibera.
        if (!primaLibera.contains(k) &&
            !cronometrate.contains(QStringLiteral("%1/%2/%3").arg(k.first).arg(run).arg(k.second))) {
            primaLibera[k] = i;
            VoceScelta v;
            v.batteria = k.first;
            v.finale = k.second;
            v.prossimaProva = run;
            v.orario = t1.Value(QStringLiteral("orario"), i).toDouble();
            v.ultimaProva = ultima.value(k, 0);
            const QString cat = Testo(t1.Value(QStringLiteral("categoria"), i));
            const QString desc = Testo(t1.Value(QStringLiteral("descriz"), i));
            // Finale 1 shows its level and code, the other kinds only Tipo. All values go into one
            // arg call as strings, so a "%1" inside a category or description is not taken for a
            // placeholder.
            if (v.finale == 1)
                v.testo = QStringLiteral("[%1]  [%2]  (%3 %4) %5  --> %6")
                              .arg(cat, Ora(v.orario), NomeLivello(Intero(t1.Value(QStringLiteral("nFinale"), i))),
                                   Testo(t1.Value(QStringLiteral("codFinale"), i)), desc, QString::number(run));
            else
                v.testo = QStringLiteral("[%1]  [%2]  (%3) %4  --> %5")
                              .arg(cat, Ora(v.orario), Tipo(v.finale), desc, QString::number(run));
            prossime << v;
        }
    }
    // The rows came grouped by race, while the list is shown by time. The stable sort leaves
    // entries with equal times in query order, by finale and then batteria.
    std::stable_sort(prossime.begin(), prossime.end(),
                     [](const VoceScelta &a, const VoceScelta &b) { return a.orario < b.orario; });
    // every other race
    const db::Result b = s_.Execute(QStringLiteral(
        "SELECT batt.num AS num, batt.finale AS finale, batt.descriz AS descriz, batt.nFinale AS nFinale, "
        "batt.codFinale AS codFinale, cat.descriz AS categoria FROM batt "
        "LEFT OUTER JOIN cat ON cat.num = batt.cat ORDER BY batt.cat, batt.finale, batt.num"));
    for (int i = 0; i < static_cast<int>(b.rows.size()); ++i) {
        const Chiave k{Intero(b.Value(QStringLiteral("num"), i)), Intero(b.Value(QStringLiteral("finale"), i))};
        if (primaLibera.contains(k)) continue;
        VoceScelta v;
        v.batteria = k.first;
        v.finale = k.second;
        v.ultimaProva = ultima.value(k, 0);
        // With no untimed planned run to go by, the next run follows the highest one timed: no
        // results offer run 1, results up to run 3 offer run 4.
        v.prossimaProva = v.ultimaProva + 1;
        const QString cat = Testo(b.Value(QStringLiteral("categoria"), i));
        const QString desc = Testo(b.Value(QStringLiteral("descriz"), i));
        if (v.finale == 1)
            v.testo = QStringLiteral("[%1]  (%2 %3) %4  --> %5")
                          .arg(cat, NomeLivello(Intero(b.Value(QStringLiteral("nFinale"), i))),
                               Testo(b.Value(QStringLiteral("codFinale"), i)), desc, QString::number(v.prossimaProva));
        else
            v.testo = QStringLiteral("[%1]  (%2) %3  --> %4")
                          .arg(cat, Tipo(v.finale), desc, QString::number(v.prossimaProva));
        nonPianificate << v;
    }
}

// Selects a constant, as only the existence of a row matters. The table name is joined into the
// text because SQL parameters can stand for values but not for tables.
bool SceltaBatteria::Cronometrata(int batteria, int finale, int prova) {
    const db::Result r = s_.Execute(QStringLiteral("SELECT 1 FROM ") + Gara() +
                                        QStringLiteral(" WHERE batteria = :Pbatteria AND finale = :Pfinale AND prova = :Pprova"),
                                    {{QStringLiteral("Pbatteria"), batteria},
                                     {QStringLiteral("Pfinale"), finale},
                                     {QStringLiteral("Pprova"), prova}});
    return !r.IsEmpty();
}

// A single statement without WHERE writes inUso in every row of batt, so the previous race loses
// its mark in the same step as the new one gains it. A pair that matches no row clears them all.
void SceltaBatteria::ImpostaUso(int batteria, int finale) {
    s_.Execute(QStringLiteral("UPDATE batt SET inUso = CASE WHEN finale = :Pfinale AND num = :Pnum THEN 1 ELSE 0 END"),
               {{QStringLiteral("Pfinale"), finale}, {QStringLiteral("Pnum"), batteria}});
}

// ---------------------------------------------------------------- TFORM_selezione

namespace {
// Odd entries below the roots get a light background unless selected.
class Righe : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The background has to be filled before the base class paints, or it would cover the text.
    // Rows count from 0 under each root, so the second, fourth and so on are tinted.
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        if (i.parent().isValid() && i.row() % 2 == 1 && !(o.state & QStyle::State_Selected))
            p->fillRect(o.rect, QColor(228, 247, 248));
        QStyledItemDelegate::paint(p, o, i);
    }
};
}  // namespace

TFORM_selezione::TFORM_selezione(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FORM_selezione"));
    setWindowTitle(Testi().Text(QStringLiteral("titolo")));
    auto *v = new QVBoxLayout(this);
    auto *h = new QHBoxLayout;
    h->addWidget(new QLabel(Testi().Text(QStringLiteral("ripetizione")), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    ComboBox1->setToolTip(Testi().Text(QStringLiteral("hintCombo")));
    // Four characters limit a typed run to 9999.
    ComboBox1->lineEdit()->setMaxLength(4);
    h->addWidget(ComboBox1);
    BUT_ok = new QPushButton(QStringLiteral("OK"), this);
    h->addWidget(BUT_ok);
    v->addLayout(h);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(12);
    TreeView1->setFont(f);
    // A view does not take ownership of its delegate, so TreeView1 is also passed as the parent
    // that deletes it.
    TreeView1->setItemDelegate(new Righe(TreeView1));
    v->addWidget(TreeView1, 1);
    resize(720, 520);
    // FormShow depends on this connection: when it selects the first entry, TreeView1Change fills
    // in the choice.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { ACT_selezionaExecute(); });
    connect(BUT_ok, &QPushButton::clicked, this, [this] { ACT_selezionaExecute(); });
}

// The lists are read again at each show, so runs timed since the last time are taken into account.
void TFORM_selezione::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    FormShow();
}

// Returns false when there is no database or building the lists fails; the two roots are there in
// both cases. The choice is reset before anything can fail, so a race from an earlier showing does
// not linger in battScelta.
bool TFORM_selezione::FormShow() {
    battScelta = -1;
    provaScelta = 1;
    ComboBox1->clear();
    TreeView1->clear();
    auto *p = new QTreeWidgetItem(TreeView1, {Testi().Text(QStringLiteral("IDS_1"))});
    auto *n = new QTreeWidgetItem(TreeView1, {Testi().Text(QStringLiteral("IDS_2"))});
    db::Session *s = sessione ? sessione : (DataB && DataB->Connesso() ? &DataB->DBDatabase1() : nullptr);
    // The flag comes from the same source as the session: the loop2 member goes with a session set
    // from outside, DataB's value with its own database.
    const bool l2 = sessione ? loop2 : (DataB && DataB->Loop2());
    if (!s) return false;
    QList<VoceScelta> prossime, non;
    auto aggiungi = [](QTreeWidgetItem *radice, const QList<VoceScelta> &voci) {
        for (const VoceScelta &v : voci) {
            auto *it = new QTreeWidgetItem(radice, {v.testo});
            // The positions matter: TreeView1Change reads 0, 1, 2 and 4 of this list as race, next
            // run, finale and last timed run.
            it->setData(0, Qt::UserRole, QList<QVariant>{v.batteria, v.prossimaProva, v.finale, v.orario, v.ultimaProva});
        }
    };
    try {
        SceltaBatteria(*s, l2).Costruisci(prossime, non);
    } catch (const std::exception &e) {
        // the tree keeps what was built before the error
        aggiungi(p, prossime);
        aggiungi(n, non);
        ShowError(QString::fromUtf8(e.what()), Caption());
        TreeView1->setFocus();
        return false;
    }
    aggiungi(p, prossime);
    aggiungi(n, non);
    // The first child is the earliest planned run, and selecting it makes OK usable at once. With
    // nothing planned, no entry is selected here and battScelta stays -1 until the user picks one.
    if (p->childCount() > 0) {
        p->setExpanded(true);
        TreeView1->setCurrentItem(p->child(0));
    } else {
        n->setExpanded(true);
    }
    TreeView1->setFocus();
    return true;
}

void TFORM_selezione::TreeView1Change() {
    ComboBox1->clear();
    QTreeWidgetItem *it = TreeView1->currentItem();
    // Only entries below a root carry data. A root counts as no choice and sets battScelta back to
    // -1.
    if (it && it->parent()) {
        const QList<QVariant> d = it->data(0, Qt::UserRole).toList();
        battScelta = d.value(0).toInt();
        provaScelta = d.value(1).toInt();
        finaleScelta = d.value(2).toInt();
        // Offers the runs up to the last one timed for repeating; a race without results leaves
        // the list empty.
        for (int k = 1; k <= d.value(4).toInt(); ++k) ComboBox1->addItem(QString::number(k));
    } else {
        battScelta = -1;
    }
    // Adding the first item to an empty combo box selects it, so the selection and text are
    // cleared afterwards. ACT_selezionaExecute takes an empty text as the next run already in
    // provaScelta, and run 1 left standing there would read as a repeat.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
}

// Escape and closing the window both end here, so leaving the dialog either way counts as no
// choice, even if the race state still held an earlier race.
void TFORM_selezione::reject() {
    corvane::Gara().batteria = -1;
    QDialog::reject();
}

// A dialog on screen is closed with accept(); when the selection runs without the window being
// shown, only the result is recorded.
void TFORM_selezione::Chiudi() {
    if (isVisible())
        accept();
    else
        setResult(QDialog::Accepted);
}

// An empty combo text takes the next run proposed by the tree, with no check for earlier results;
// a typed or picked run is checked first. The race state receives a choice only after these
// checks, and a refused number or a declined repeat returns with the dialog still open.
void TFORM_selezione::ACT_selezionaExecute() {
    s_gara &g = corvane::Gara();
    db::Session *s = sessione ? sessione : (DataB && DataB->Connesso() ? &DataB->DBDatabase1() : nullptr);
    const bool l2 = sessione ? loop2 : (DataB && DataB->Loop2());
    try {
        if (battScelta == -1) {
            g.batteria = -1;
            Chiudi();
            return;
        }
        const QString testo = ComboBox1->currentText().trimmed();
        if (!testo.isEmpty()) {
            bool ok = false;
            int prova = testo.toInt(&ok);
            if (!ok) prova = 999999;  // a text that is no number asks for a run never timed
            // toInt accepts zero and a minus sign, so both "0" and "-2" arrive here.
            if (prova <= 0) {
                // refused rather than loaded as an impossible run
                ShowWarning(Testi().Text(QStringLiteral("provaNonValida")), Caption());
                ComboBox1->setEditText(QString());
                return;
            }
            provaScelta = prova;
            bool cronometrata = false;
            try {
                // A failing query leaves cronometrata false, and the journal is still asked below.
                // Mind the argument order: finale before prova here, prova before finale in
                // GaraInAttesa.
                cronometrata = s && SceltaBatteria(*s, l2).Cronometrata(battScelta, finaleScelta, provaScelta);
            } catch (...) {
            }
            // Results still waiting in the journal for the race database count as timed.
            if (!cronometrata && DM_gara && DM_gara->Giornale())
                cronometrata = DM_gara->Giornale()->GaraInAttesa(battScelta, provaScelta, finaleScelta);
            if (cronometrata) {
                MessageRequest r;
                r.text = Testi().Text(QStringLiteral("msgRipeti"));
                r.caption = Caption();
                r.type = MsgType::Warning;
                r.buttons = MsgButtons::YesNo;
                // With No as the default, pressing Enter does not start a repeat.
                r.defaultButton = mrNo;
                r.parent = this;
                if (ShowMessage(r) != mrYes) {
                    // provaScelta already holds the declined number; this puts back the next run
                    // of the selected entry and empties the combo text.
                    TreeView1Change();
                    return;
                }
            }
        }
        g.batteria = battScelta;
        g.manche = provaScelta;
        g.finale = finaleScelta;
        // inUso is left untouched when l2 is set or there is no database. The call comes after the
        // race state is filled, so a failure here has to be undone in the catch below.
        if (!l2 && s) SceltaBatteria(*s, l2).ImpostaUso(g.batteria, g.finale);
        Chiudi();
    } catch (...) {
        // The assignments above may already have been made when the exception came, so batteria is
        // set back to -1 and the caller does not go on with that race.
        g.batteria = -1;
        ShowError(Testi().Text(QStringLiteral("ErrDB")), Caption());
        Chiudi();
    }
}

}  // namespace corvane::timing

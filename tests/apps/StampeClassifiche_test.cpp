// Every ranking method printed to PDF from its ranking window through the printing window, read
// back, says what the window's grid says: the same title, headings and rows, with "-" and "DNS"
// where the grid has them, and per-run rows that are titled and hold no meaningless value.
#include "apps/manager/ProgrammaManager.h"
#include "manager/core/FormMain.h"
#include "manager/core/Frame.h"
#include "manager/printing/FormStampe.h"
#include "manager/printing/Modale.h"
#include "manager/printing/SceltaStampante.h"
#include "manager/rankings/forms/FormClassFin.h"
#include "manager/rankings/forms/FormClassifica.h"
#include "platform/DateTime.h"
#include "platform/Lang.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/support/pdftools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::manager;
using namespace corvane::test;

namespace {

// One printed ranking: which window, which method and how its runs were raced. Fields that a row
// of kCasi leaves out keep their defaults: timed runs, Italian, and the usual choice of runs.
struct CasoStampa {
    const char *nome;
    int finale;  // 0 heats, 2 practice, 1 final ranking
    int tipo;    // the method
    bool aGiri = false;  // runs over a set number of laps (else over a time)
    int lingua = kItaliano;
    bool soloManche = false;
};

// Cuts a text into words at any white space, so that grid cells and PDF lines compare whatever
// their spacing: "1  Rossi Mario" gives three words.
QStringList Parole(const QString &t) { return t.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Riunione writes the meeting through Batt and Manche before the program starts; StampaInPdf then
// answers the print dialog, while Titoli and Righe read the grid that the PDF is compared with.
class StampeClassifiche : public FrameFixture, public ::testing::WithParamInterface<CasoStampa> {
protected:
    void Registra(ModuliAvvio &m) override { RegistraProgramma(m); }
    // The dialog handler and the active language outlive a single test, so both are put back;
    // otherwise an English case would leave its language to the next test.
    void TearDown() override {
        SetGestoreModale(nullptr);
        FrameFixture::TearDown();
        Lang().SetActive(kItaliano);
    }

    void Ex(const char *sql, const db::Params &p = {}) { S().Execute(QString::fromLatin1(sql), p); }

    // A run of a heat, practice or final: laps in seconds per driver (none: a result of 0 laps
    // and no time); places by laps, then time.
    void Manche(int finale, int batt, int prova, const QList<std::pair<int, QList<double>>> &piloti, bool aGiri) {
        struct R {
            int id, giri;
            double tot;
        };
        // Places depend on all drivers of the run, so totals are gathered and sorted here before
        // any result row is written.
        QList<R> ordine;
        for (const auto &[id, giri] : piloti) {
            double tot = 0;
            for (double g : giri) tot += g;
            ordine.append({id, static_cast<int>(giri.size()), tot});
        }
        // More laps win, then the shorter total. In run 1 of the heat Rossi (5 laps, 150.0 s) and
        // Verdi (5 laps, 152.6 s) come before Bianchi, whose 121.8 s cover only 4 laps. The stable
        // sort keeps equal drivers in the order given.
        std::stable_sort(ordine.begin(), ordine.end(), [](const R &a, const R &b) {
            return a.giri != b.giri ? a.giri > b.giri : a.tot < b.tot;
        });
        for (const auto &[id, giri] : piloti) {
            double tot = 0, meglio = 0;
            int nMeglio = 0;
            for (int i = 0; i < giri.size(); ++i) {
                tot += giri[i];
                // Zero means no best lap yet. The strict comparison keeps the first of equal laps:
                // five laps of 30.0 give best lap number 1.
                if (meglio == 0 || giri[i] < meglio) {
                    meglio = giri[i];
                    nMeglio = i + 1;
                }
                // Seconds are rounded to whole milliseconds before the conversion, so 30.1 is
                // stored from 30100 ms. Laps are numbered from 1.
                Ex("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo, tipo) VALUES (:b, :p, :f, :g, :i, :t, 0)",
                   {{"b", batt}, {"p", prova}, {"f", finale}, {"g", i + 1}, {"i", id}, {"t", FromMs(qRound64(giri[i] * 1000))}});
            }
            int posiz = 0;
            for (int k = 0; k < ordine.size(); ++k)
                if (ordine[k].id == id) posiz = k + 1;
            // The driver's slot comes from linkBatt, so Batt must have run for this heat before
            // Manche; a driver without a link falls back to slot 1.
            const db::Result slotR = S().Execute(QStringLiteral("SELECT nPilota FROM linkBatt WHERE batteria = :b AND finale = :f AND idPilota = :i"),
                                                 {{"b", batt}, {"f", finale}, {"i", id}});
            const int slot = slotR.IsEmpty() ? 1 : slotR.rows[0][0].toInt();
            // A driver without laps still gets a row, with zero laps and zero times. Slots count
            // from 1 in linkBatt but from 0 in gara, hence slot - 1. The CC columns reuse the
            // parameters of the plain ones, so they are equal. Successive runs of a group lie one
            // minute apart, as 1440 minutes make a day. The duration is a plain 5 for a lap race
            // and a time value of 300000 ms otherwise.
            Ex("INSERT INTO gara (batteria, prova, finale, pilota, nomeid, giri, giriCC, posiz, tTotale, tTotaleCC, tMeglio, nMeglio, "
               "corrTempo, corrGiri, data, typStart, durata, flClass) VALUES (:b, :p, :f, :s, :i, :g, :g, :pos, :t, :t, :m, :nm, '', '', "
               ":d, 0, :dur, 1)",
               {{"b", batt}, {"p", prova}, {"f", finale}, {"s", slot - 1}, {"i", id}, {"g", giri.size()}, {"pos", posiz},
                {"t", FromMs(qRound64(tot * 1000))}, {"m", FromMs(qRound64(meglio * 1000))}, {"nm", nMeglio},
                {"d", 46000.0 + (finale * 10 + batt * 3 + prova) / 1440.0}, {"dur", aGiri ? 5.0 : FromMs(300000)}});
        }
    }

    // Creates a heat and its start list: slots follow the order of piloti from 1, and ordine takes
    // the heat's own number.
    void Batt(int num, int finale, int cat, int nFinale, const char *cod, const QList<int> &piloti) {
        Ex("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, ordine) VALUES (:n, :d, :f, :c, :nf, :cod, :n)",
           {{"n", num}, {"d", QStringLiteral("Gara %1").arg(num)}, {"f", finale}, {"c", cat}, {"nf", nFinale}, {"cod", QLatin1String(cod)}});
        for (int i = 0; i < piloti.size(); ++i)
            Ex("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, :f, :p, :i)",
               {{"b", num}, {"f", finale}, {"p", i + 1}, {"i", piloti[i]}});
    }

    // Category 1 "Buggy": five drivers in one heat and one practice group over three runs; Neri
    // drives only run 1 with two laps, Gialli never starts. Its finals are recovery races: the
    // final with Rossi, Bianchi, Verdi and a semifinal with Verdi, Neri, Gialli. Category 2
    // "Touring": finals A and B; in final B Grigi never starts, Marroni (flagged as not started
    // by an earlier heat ranking) drives.
    void Riunione(bool aGiri, int lingua) {
        ASSERT_TRUE(Start());
        Ex("INSERT INTO cat (num, descriz, ordProg) VALUES (1, 'Buggy', 1), (2, 'Touring', 2)");
        const char *nomi[10][2] = {{"Rossi", "Mario"}, {"Bianchi", "Luca"}, {"Verdi", "Anna"},  {"Neri", "Paolo"},
                                   {"Gialli", "Sara"}, {"Blu", "Elena"},    {"Rosa", "Marco"},  {"Viola", "Carla"},
                                   {"Grigi", "Ugo"},   {"Marroni", "Ivo"}};
        // Drivers get the numbers 1 to 10 in the order of the names, and the lists below refer to
        // them by these: 1 to 5 are Buggy, 6 to 10 Touring.
        for (int i = 0; i < 10; ++i)
            Ex("INSERT INTO nomi (idx, cognome, nome, cat, pres, naz, numGara) VALUES (:i, :c, :n, :k, 1, 'ITA', :i)",
               {{"i", i + 1}, {"c", QLatin1String(nomi[i][0])}, {"n", QLatin1String(nomi[i][1])}, {"k", i < 5 ? 1 : 2}});
        // Heats (heat 1) and practice (heat 2) receive the same laps, so both kinds are tested on
        // equal results.
        for (int finale : {0, 2}) {
            Batt(finale == 0 ? 1 : 2, finale, 1, 0, "", {1, 2, 3, 4, 5});
            const int b = finale == 0 ? 1 : 2;
            Manche(finale, b, 1,
                   {{1, {30.1, 29.8, 30.0, 30.2, 29.9}}, {2, {30.5, 30.4, 30.6, 30.3}}, {3, {31.0, 29.5, 32.0, 30.0, 30.1}},
                    {4, {35.0, 36.0}}},
                   aGiri);
            // Neri is left out of this run, so he has no result row at all, unlike a driver given
            // with an empty lap list.
            Manche(finale, b, 2, {{1, {30.0, 30.0, 30.1, 29.9, 30.0}}, {2, {29.7, 29.9, 29.8, 30.0, 29.6}}, {3, {30.8, 30.9, 31.0, 30.7}}},
                   aGiri);
            Manche(finale, b, 3, {{1, {30.2, 30.1, 30.3, 30.4}}, {2, {29.9, 30.0, 29.8, 30.1, 30.2}}, {3, {30.0, 30.2, 29.9, 30.1, 30.0}}},
                   aGiri);
        }
        // Both races carry the code A and differ in nFinale: 1 is the final, 2 the semifinal.
        // Verdi (3) is in both.
        Batt(3, 1, 1, 1, "A", {1, 2, 3});
        Batt(4, 1, 1, 2, "A", {3, 4, 5});
        for (int p = 1; p <= 2; ++p) {
            Manche(1, 4, p, {{3, {30.0, 30.1, 30.2, 30.0, 30.1}}, {4, {31.0, 31.2, 31.1, 31.0}}, {5, {32.0, 32.1, 32.2}}}, aGiri);
            // Verdi's first lap changes with the run, 29.9 and then 30.0, for totals of 149.7 and
            // 149.8 s. Both beat Rossi's 150.0 s, so the times differ while the places stay.
            Manche(1, 3, p, {{1, {30.0, 29.9, 30.0, 30.1, 30.0}}, {2, {30.2, 30.1, 30.0, 30.2}}, {3, {29.8 + p / 10.0, 29.9, 30.0, 29.9, 30.0}}},
                   aGiri);
        }
        Batt(5, 1, 2, 1, "A", {6, 7, 8});
        Batt(6, 1, 2, 1, "B", {9, 10});
        for (int p = 1; p <= 3; ++p) {
            Manche(1, 5, p, {{6, {30.0, 30.0, 30.0, 30.0, 30.0}}, {7, {30.1, 30.1, 30.1, 30.1, 30.0 + p / 10.0}}, {8, {31.0, 31.0, 31.0, 31.0}}},
                   aGiri);
            // Grigi's empty list gives a result of 0 laps in each run, which the ranking must show
            // as DNS.
            Manche(1, 6, p, {{9, {}}, {10, {33.0, 33.0, 33.0, 33.0}}}, aGiri);
        }
        // This flag contradicts Marroni's laps in final B on purpose: the final ranking must go by
        // the laps.
        Ex("UPDATE nomi SET flDNS = 1 WHERE idx = 10");
        // The language is stored before the program starts, and the test checks after start-up
        // that it became the active one.
        Ex("INSERT INTO imposta (campo, valore) VALUES ('titolo', 'Trofeo di prova'), ('lingua', :l)", {{"l", QString::number(lingua)}});
        dataB.reset();
    }

    // The options dialog of the printing window answers: print to PDF file `pdf`.
    void StampaInPdf(const QString &pdf) {
        // The handler runs later, when the print action opens the dialog, so it holds its own copy
        // of the path. Path and PDF box are set before OK is pressed. Any other dialog is
        // rejected, so it can't hold up the test.
        SetGestoreModale([pdf](QDialog &d) {
            auto *s = qobject_cast<TformSceltaStampante *>(&d);
            if (!s) return int(QDialog::Rejected);
            s->editPath->setText(pdf);
            s->cbPDF->setChecked(true);
            s->btnOkClick();
            return s->result();
        });
    }

    // The grid as shown: headings and rows of the visible columns.
    static QStringList Titoli(QTableWidget *g) {
        QStringList t;
        for (int c = 0; c < g->columnCount(); ++c)
            if (!g->isColumnHidden(c)) t << g->model()->headerData(c, Qt::Horizontal).toString();
        return t;
    }
    static QList<QStringList> Righe(QTableWidget *g) {
        QList<QStringList> r;
        for (int row = 0; row < g->rowCount(); ++row) {
            QStringList celle;
            // A visible cell without an item counts as an empty text, which keeps the later cells
            // in their places.
            for (int c = 0; c < g->columnCount(); ++c)
                if (!g->isColumnHidden(c)) celle << (g->item(row, c) ? g->item(row, c)->text() : QString());
            // Rows whose second visible cell is empty are left out, as they hold no ranked driver.
            if (!celle.value(1).isEmpty()) r << celle;
        }
        return r;
    }

    // Keeps a copy of the PDF when the environment variable names a folder, and does nothing
    // otherwise.
    void Foto(const QString &pdf, const QString &nome) {
        const QString cartella = qEnvironmentVariable("CORVANE_SCREENSHOTS");
        if (cartella.isEmpty()) return;
        QDir().mkpath(cartella);
        // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
        QFile::remove(cartella + QLatin1Char('/') + nome + QStringLiteral(".pdf"));
        QFile::copy(pdf, cartella + QLatin1Char('/') + nome + QStringLiteral(".pdf"));
    }
};

// Sets up the meeting, makes the choices of the case in the right window, reads the grid and
// prints it. The PDF's text is then compared with the grid from top to bottom: title, headings,
// ranking rows, and last the details and per-run rows that the grid lacks.
TEST_P(StampeClassifiche, ThePrintSaysWhatTheWindowSays) {
    const CasoStampa caso = GetParam();
    Riunione(caso.aGiri, caso.lingua);
    ASSERT_TRUE(Avvia());
    ASSERT_EQ(Lang().Active(), caso.lingua);
    QTableWidget *griglia = nullptr;
    QString titolo;
    QAction *stampa = nullptr;
    // Heats and practice share one window, told apart by finale; the final ranking has its own.
    if (caso.finale != 1) {
        ASSERT_TRUE(FormClassifica);
        FormClassifica->finale = caso.finale;
        FormMain->LMDExplorerBar1Sections0Items0Click(PAG_classifica);
        ASSERT_TRUE(waitFor([] { return FormClassifica->isVisible(); }));
        TFormClassifica &f = *FormClassifica;
        f.CBX_classifica->setCurrentIndex(caso.tipo);
        // Setting an index from code does not emit activated, the signal of a user's choice, so
        // the window's handlers are called by hand here and below.
        f.CBX_classificaChange(true);
        f.CBX_nProve->setCurrentIndex(caso.tipo == 3 || caso.tipo == 6 || caso.tipo == 8 ? 9 : 2);  // "All" where offered
        if (caso.soloManche) {
            // Replaces the index chosen just above, for the case that ranks one run only.
            f.CBX_nProve->setCurrentIndex(1);
            f.LAB_dopoClick(true);
        }
        f.CBX_nProveChange();
        // These two boxes are set only where the chosen method leaves them enabled.
        if (f.CBX_valide->isEnabled()) f.CBX_valide->setCurrentIndex(1);
        if (f.CBX_giriCons->isEnabled()) f.CBX_giriCons->setCurrentIndex(2);
        // The category is looked up by its number, so its position in the list does not matter.
        f.DBL_cat->setCurrentIndex(f.DBL_cat->findData(1));
        f.DBL_catCloseUp();
        griglia = f.STG_class;
        titolo = f.LMDPanelFill1->text();
        stampa = f.ACT_stampa;
    } else {
        ASSERT_TRUE(FormClassFin);
        FormMain->LMDExplorerBar1Sections0Items0Click(PAG_classFin);
        ASSERT_TRUE(waitFor([] { return FormClassFin->isVisible(); }));
        TFormClassFin &f = *FormClassFin;
        // Methods 0 and 1 rank Buggy's recovery races, the others Touring's finals A and B.
        const int cat = caso.tipo <= 1 ? 1 : 2;
        f.DBL_cat->setCurrentIndex(f.DBL_cat->findData(cat));
        emit f.DBL_cat->activated(f.DBL_cat->currentIndex());
        // A method that this category does not offer stops the test before anything is chosen.
        ASSERT_TRUE(f.MetodoAbilitato(caso.tipo)) << "method " << caso.tipo;
        f.CBX_classifica->setCurrentIndex(caso.tipo);
        f.SceltaMetodo();
        griglia = f.STG_class;
        titolo = f.LMDPanelFill2->text();
        stampa = f.ACT_stampa;
    }
    const QList<QStringList> righe = Righe(griglia);
    // Without a minimum of rows, an empty grid and an empty print would agree.
    ASSERT_GE(righe.size(), 3) << "no ranking shown";
    ASSERT_TRUE(stampa->isEnabled());

    const QString pdf = tempDir() + QStringLiteral("/classifica_%1.pdf").arg(QLatin1String(caso.nome));
    // An old file is removed first, so that finding one after the print proves that this print
    // wrote it.
    QFile::remove(pdf);
    StampaInPdf(pdf);
    // Messages from the start-up and the choices are dropped, so that any message found later
    // comes from the print.
    messages().clear();
    stampa->trigger();
    ASSERT_TRUE(QFile::exists(pdf)) << messages().texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    Foto(pdf, QStringLiteral("stampa-") + QLatin1String(caso.nome));
    const QStringList testo = pdfText(pdf).split(QLatin1Char('\n'));

    // the title of the window, with the category
    const QString categoria = caso.finale == 1 && caso.tipo >= 2 ? QStringLiteral("Touring") : QStringLiteral("Buggy");
    // Only the start of the line is compared, so text after the category is allowed.
    EXPECT_TRUE(std::any_of(testo.begin(), testo.end(), [&](const QString &l) {
        return l.simplified().startsWith(titolo + QLatin1Char(' ') + categoria);
    })) << titolo.toStdString() << "\n" << testo.join(QLatin1Char('\n')).toStdString();

    // the headings of the grid: all of them for heats and practice, first for the final ranking
    const QStringList titoli = Parole(Titoli(griglia).join(QLatin1Char(' ')));
    // The final ranking prints headings for its details after those of the grid, so only as many
    // words as the grid has are compared there.
    EXPECT_TRUE(std::any_of(testo.begin(), testo.end(), [&](const QString &l) {
        const QStringList p = Parole(l);
        return caso.finale == 1 ? p.mid(0, titoli.size()) == titoli : p == titoli;
    })) << titoli.join(QLatin1Char(' ')).toStdString() << "\n" << testo.join(QLatin1Char('\n')).toStdString();

    // the ranking rows, in order: the grid's cells, and for the final ranking its details after them
    QList<QStringList> stampate;
    static const QRegularExpression numero(QStringLiteral("^\\d+$"));
    for (const QString &l : testo) {
        const QStringList p = Parole(l);
        // A ranking row starts with the next expected place and has more than two words. With two
        // rows collected, only a line that starts with 3 counts, so other lines that begin with a
        // number are passed over.
        if (!p.isEmpty() && numero.match(p[0]).hasMatch() && p[0].toInt() == stampate.size() + 1 && p.size() > 2) stampate << p;
    }
    // The counts must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(stampate.size(), righe.size()) << testo.join(QLatin1Char('\n')).toStdString();
    for (int r = 0; r < righe.size(); ++r) {
        const QStringList attese = Parole(righe[r].join(QLatin1Char(' ')));
        // For the final ranking the words after the grid's own are details and are cut off before
        // the comparison.
        const QStringList riga = caso.finale == 1 ? stampate[r].mid(0, attese.size()) : stampate[r];
        EXPECT_EQ(riga, attese) << "row " << r + 1 << "\n" << testo.join(QLatin1Char('\n')).toStdString();
    }

    if (caso.finale == 1) {
        // the details say what their numbers are
        const QString dettaglio = caso.lingua == kEnglish ? QStringLiteral("Details (") : QStringLiteral("Dettaglio (");
        EXPECT_TRUE(std::any_of(testo.begin(), testo.end(), [&](const QString &l) { return l.contains(dettaglio); }))
            << testo.join(QLatin1Char('\n')).toStdString();
        // Methods 0 and 1 must also name their details as points.
        if (caso.tipo <= 1)
            EXPECT_TRUE(std::any_of(testo.begin(), testo.end(), [&](const QString &l) {
                return l.contains(caso.lingua == kEnglish ? QStringLiteral("Details (points") : QStringLiteral("Dettaglio (punti"));
            }));
        // the final's own "did not start": Grigi never started final B, Marroni did
        for (const QStringList &p : stampate) {
            // DNS must be a word of its own. Only the Touring cases have these two drivers, so
            // Buggy rows pass through unchecked.
            if (p.contains(QStringLiteral("Grigi"))) EXPECT_TRUE(p.contains(QStringLiteral("DNS"))) << p.join(' ').toStdString();
            if (p.contains(QStringLiteral("Marroni"))) EXPECT_FALSE(p.contains(QStringLiteral("DNS"))) << p.join(' ').toStdString();
        }
    }

    // the per-run rows: titled, and no time that stands for a missing lap or window
    const QString manche = caso.lingua == kEnglish ? QStringLiteral("Run") : QStringLiteral("Manche");
    QStringList perManche;
    for (const QString &l : testo)
        if (Parole(l).value(0) == manche) perManche << l.simplified();
    if (!perManche.isEmpty()) {
        // The first line that starts with the word for a run is taken as the titles, and the lines
        // left are the runs themselves.
        const QString titoliManche = perManche.takeFirst();
        EXPECT_EQ(Parole(titoliManche).size() > 1, true) << titoliManche.toStdString();
        // A number as second word means that the first line is already a run: "Run 1" fails, while
        // "Run" followed by a word passes.
        EXPECT_FALSE(numero.match(Parole(titoliManche).value(1)).hasMatch()) << "per-run rows without titles: " << titoliManche.toStdString();
    }
    for (const QString &l : perManche) {
        // These are searched as parts of the line, so "2:00:00" also catches "12:00:00".
        EXPECT_FALSE(l.contains(QLatin1String("23:59:59")) || l.contains(QLatin1String("2:00:00")) || l.contains(QLatin1String("4:00:00")) ||
                     l.contains(QLatin1String("6:00:00")))
            << l.toStdString();
        // run number, then at most a place or score, laps and time, or "-"
        const QStringList p = Parole(l);
        EXPECT_LE(p.size(), 6) << l.toStdString();
    }
    const QString tutto = testo.join(QLatin1Char('\n'));
    // Unlike the loop above, these two look at the whole text. A plain DNS is allowed, one in
    // brackets is not.
    EXPECT_FALSE(tutto.contains(QLatin1String("23:59:59"))) << tutto.toStdString();
    EXPECT_FALSE(tutto.contains(QLatin1String("(DNS)"))) << tutto.toStdString();
}

// The first field names both the test and its PDF, so it must be unique and, for GoogleTest, hold
// only letters, digits or underscores. The numbers after it are the race kind and the method: 0 to
// 11 for heats and practice, 0 to 3 for the final ranking.
const CasoStampa kCasi[] = {
    {"Heat0FreeScore", 0, 0},
    {"Heat1EFRA", 0, 1},
    {"Heat2EFRA2015", 0, 2},
    {"Heat3BestRun", 0, 3},
    {"Heat4TrackEFRA2015", 0, 4},
    {"Heat5TrackFreeScore", 0, 5},
    {"Heat6SingleLap", 0, 6},
    {"Heat7TimeSum", 0, 7},
    {"Heat8ConsecutiveLaps", 0, 8},
    {"Heat9ConsecutiveLapsScored", 0, 9},
    {"Heat10Powerboat", 0, 10},
    {"Heat11PowerboatNo25", 0, 11},
    {"Heat10PowerboatLapRace", 0, 10, true},
    {"Heat11PowerboatNo25LapRace", 0, 11, true},
    {"Heat3BestRunLapRace", 0, 3, true},
    {"Heat3OnlyRun2", 0, 3, false, kItaliano, true},
    {"Practice0FreeScore", 2, 0},
    {"Practice1EFRA", 2, 1},
    {"Practice2EFRA2015", 2, 2},
    {"Practice3BestRun", 2, 3},
    {"Practice4TrackEFRA2015", 2, 4},
    {"Practice5TrackFreeScore", 2, 5},
    {"Practice6SingleLap", 2, 6},
    {"Practice7TimeSum", 2, 7},
    {"Practice8ConsecutiveLaps", 2, 8},
    {"Practice9ConsecutiveLapsScored", 2, 9},
    {"Practice10Powerboat", 2, 10},
    {"Practice11PowerboatNo25", 2, 11},
    {"Final0Regain", 1, 0},
    {"Final1SumRegain", 1, 1},
    {"Final2FinalsABC", 1, 2},
    {"Final3FinalsABCSum", 1, 3},
    {"Final2FinalsABCLapRace", 1, 2, true},
    {"EnglishHeat6SingleLap", 0, 6, false, kEnglish},
    {"EnglishHeat8ConsecutiveLaps", 0, 8, false, kEnglish},
    {"EnglishPractice3BestRun", 2, 3, false, kEnglish},
    {"EnglishFinal2FinalsABC", 1, 2, false, kEnglish},
};

INSTANTIATE_TEST_SUITE_P(Metodi, StampeClassifiche, ::testing::ValuesIn(kCasi),
                         [](const auto &info) { return std::string(info.param.nome); });

}  // namespace

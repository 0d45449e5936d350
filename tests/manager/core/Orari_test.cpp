// The timetable tree, its commands, the race lists and their commands, the race command and the
// WM_ORARI refreshes, on a real race database.
#include "manager/core/DMMain.h"
#include "manager/core/db/DataB.h"
#include "manager/core/Formati.h"
#include "manager/core/Helper.h"
#include "manager/core/FormOrario.h"
#include "platform/Dialogs.h"
#include "platform/Lang.h"
#include "tests/support/Fotografie.h"
#include "tests/manager/core/FrameFixture.h"
#include "tests/manager/core/Zombie.h"
#include "tests/support/Clic.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <signal.h>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Every time used by these tests is built on this one fixed day, written day/month/year, so
// expected texts and stored values do not depend on the day the tests run.
TDateTime Giorno() {
    TDateTime d = 0;
    ParseDate("16/12/2026", d);
    return d;
}
// A TDateTime counts days, with the time of day as the fraction: Ore(12, 0) is Giorno() + 0.5,
// adding 1 gives the same time on the next day, and an hour is 1.0 / 24.
TDateTime Ore(int h, int m) { return Giorno() + EncodeTime(h, m, 0, 0); }

// The helpers write rows straight into the database, behind the window's back. The tree keeps
// showing what it last read until CaricaOrari runs, the view is switched or a refresh message
// arrives, and the tests use that gap to imitate changes made elsewhere.
class Orari : public FrameFixture {
protected:
    // Starts the window and puts the tree in the view by kind, so a test that needs the planned
    // view gets a real change, and with it a rebuilt tree, when it checks the menu entry. The
    // result is null when the start failed, so callers must test it before use.
    TFormMain *Parti() {
        TFormMain *f = Avvia();
        if (f) f->MNU_pianificato->setChecked(false);
        return f;
    }
    db::Session &Db() { return DataB->DBDatabase1(); }
    void Sql(const QString &sql, const db::Params &p = {}) { Db().Execute(sql, p); }
    // Reads the first column of the first row, so the query has to return at least one row.
    // COUNT(*) does so even on an empty table; a plain SELECT of a column needs its record to
    // exist.
    int Conta(const QString &sql) { return Db().Execute(sql).rows[0].value(0).toInt(); }
    // Returns the number the database gave the new category. It has to be read on the same session
    // and before another insert, because LastInsertId speaks of the latest insert only.
    int Categoria(const QString &nome) {
        Sql("INSERT INTO cat (descriz, ordProg, limite) VALUES (:d, 0, 0)", {{"d", nome}});
        return static_cast<int>(Db().LastInsertId());
    }
    // A race is identified by num and finale together: heat 1 is (1, 0), while a final (1, 1) and
    // a free run (1, 2) can exist beside it. The column ordine starts at 0, so a test can tell
    // when a command has filled it.
    void Gara(int num, int finale, int cat, const QString &descriz) {
        Sql("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, ordine) VALUES (:n, :d, :f, :c, 0, '', 0)",
            {{"n", num}, {"d", descriz}, {"f", finale}, {"c", cat}});
    }
    // Adds one slot. A race may have several, and nothing here numbers them: the tree gives out
    // the run numbers by time, whatever the order of insertion.
    void Orario(int num, int finale, TDateTime t) {
        Sql("INSERT INTO orari (batteria, finale, orario) VALUES (:n, :f, :t)", {{"n", num}, {"f", finale}, {"t", t}});
    }
    // A stored run: rows of one slot (place `pilota`).
    void Corsa(int num, int prova, int finale, int pilota = 0) {
        // A table name cannot be a bound parameter, so it is put into the text with arg while the
        // values stay bound. The run's date is fixed at 15:30, apart from the schedule times the
        // tests use, so a list showing 15:30 has read the stored run and not the slot.
        for (const char *t : {"gara", "gara2"})
            Sql(QString("INSERT INTO %1 (batteria, prova, finale, pilota, nomeid, data) VALUES (:n, :p, :f, :s, 1, :d)").arg(t),
                {{"n", num}, {"p", prova}, {"f", finale}, {"s", pilota}, {"d", Ore(15, 30)}});
        for (const char *t : {"giri", "giri2"})
            Sql(QString("INSERT INTO %1 (batteria, prova, finale, nGiro, idxPilota, tempo) VALUES (:n, :p, :f, 1, 1, 0.0003)").arg(t),
                {{"n", num}, {"p", prova}, {"f", finale}});
        // With one row per run in each of the six tables, the deletion test can expect a count of
        // exactly 0 for the deleted run and 1 for the one kept.
        for (const char *t : {"decoder", "decoder2"})
            Sql(QString("INSERT INTO %1 (batteria, prova, finale, data) VALUES (:n, :p, :f, :d)").arg(t),
                {{"n", num}, {"p", prova}, {"f", finale}, {"d", Ore(15, 30)}});
    }
    // Takes the direct children only, in tree order, so comparing the list also checks how the
    // nodes are sorted.
    QStringList Testi(QTreeWidgetItem *padre) {
        QStringList l;
        for (int i = 0; i < padre->childCount(); ++i) l << padre->child(i)->text(0);
        return l;
    }
    // Walks the tree depth first and returns the first node whose text starts with the given
    // words, or null. The prefix must be long enough to be unique: "Batteria 1" would also fit
    // "Batteria 11", while "Batteria 1:" does not. Node texts change with the view and with stored
    // runs, so the prefix has to suit the moment.
    QTreeWidgetItem *Nodo(const QString &inizio) {
        for (QTreeWidgetItemIterator it(FormMain->TRV_orari); *it; ++it)
            if ((*it)->text(0).startsWith(inizio)) return *it;
        return nullptr;
    }
    // Sorted by time, so the checks do not depend on the order in which a command inserted its
    // slots.
    QList<TDateTime> OrariDi(int num, int finale = 0) {
        QList<TDateTime> l;
        for (const auto &r : Db().Execute("SELECT orario FROM orari WHERE batteria = :n AND finale = :f ORDER BY orario",
                                          {{"n", num}, {"f", finale}})
                                 .rows)
            l << r[0].toDouble();
        return l;
    }
    // Keeps only hours and minutes as text, which spares the comparison from the tiny rounding
    // differences of day fractions. The date is lost, so tests that care about the day compare the
    // values themselves.
    QStringList HHMM(const QList<TDateTime> &l) {
        QStringList t;
        for (TDateTime v : l) t << FormatTime(v).left(5);
        return t;
    }
    // The whole tree, one line per node in tree order: depth, text, tip, state and its image,
    // the no-schedule mark, the row colour and the record.
    static QStringList Albero(const QTreeWidget *t) {
        QStringList l;
        // The iterator wants a non-const tree, hence the cast; the loop only reads.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(t)); *it; ++it) {
            const QTreeWidgetItem *n = *it;
            // Depth is the number of ancestors, 0 for a root. Without it a node hung under the
            // wrong parent could still give the same list of lines.
            int livello = 0;
            for (const QTreeWidgetItem *p = n->parent(); p; p = p->parent()) ++livello;
            // The icon is drawn at a fixed size and its pixels are hashed below, so two trees
            // agree when their icons look the same, even though each tree made its own icon
            // objects.
            const QImage img = n->icon(0).pixmap(12, 12).toImage();
            QString riga = QString("%1 %2 | %3 | stato %4 img %5 senza %6 sfondo %7")
                               .arg(livello)
                               .arg(n->text(0), n->toolTip(0))
                               .arg(n->data(0, TFormMain::RuoloStato).toInt())
                               .arg(qHashBits(img.constBits(), static_cast<size_t>(img.sizeInBytes())))
                               .arg(n->data(0, TFormMain::RuoloSenzaOrario).toBool())
                               .arg(n->background(0).color().name());
            // A node without a record ends its line here, so having or lacking one is part of the
            // comparison too. The time is written with 17 significant digits, enough to tell any
            // two different doubles apart, so a stale time shows even when the node's text would
            // hide it.
            if (const auto r = TFormMain::RecordNodo(n))
                riga += QString(" | num %1 prova %2 finale %3 cat %4 pilota %5 orario %6 corsa %7 descriz %8")
                            .arg(r->num)
                            .arg(r->prova)
                            .arg(r->finale)
                            .arg(r->cat)
                            .arg(r->idPilota)
                            .arg(QString::number(r->orario, 'g', 17))
                            .arg(r->corsa)
                            .arg(r->descriz);
            l << riga;
        }
        return l;
    }
    // The main window's tree reads as a tree built afresh from the same database.
    void ComeNuovo(const char *quando) {
        // The mode comes from the window's own menu entry, so both trees are built for the same
        // view. The comparison therefore works after any switch without the caller naming the
        // view.
        const bool pianificato = FormMain->MNU_pianificato->isChecked();
        QTreeWidget nuovo;
        TFormMain::RiempiOrari(&nuovo, DM_main->NodiOrari(pianificato, FormMain->TestiOrari()), pianificato);
        // Without this check two empty trees would compare equal and the test would pass on
        // nothing. A failure here leaves only this helper, and the calling test goes on.
        ASSERT_GT(nuovo.topLevelItemCount(), 0);
        // Joined into one string, a difference is reported by gtest with both trees line by line.
        EXPECT_EQ(Albero(FormMain->TRV_orari).join('\n').toStdString(), Albero(&nuovo).join('\n').toStdString())
            << quando << (pianificato ? " (planned)" : " (by kind)");
    }
    // The end of run `prova` of a race, as the link client tells it.
    void FineProva(int num, int prova, int finale = 0) {
        // Tells the window that a run has ended but stores nothing itself, so Corsa has to come
        // first. SendMessage returns once the window has handled the message, so the tree can be
        // checked on the next line.
        TDatiMainBatt g;
        g.num = num;
        g.prova = prova;
        g.finale = finale;
        SendMessage(FormMain, WM_AGGIORNA, 0, 1, g);
    }
    // Answers the next entry dialog.
    void Rispondi(std::function<void(TFormOrario *)> f, bool ok = true) {
        // Must be called before the command that opens the dialog. The command blocks in the
        // dialog's own event loop, and the zero timer fires inside that loop. Both arguments are
        // captured by value because Rispondi has returned long before the timer runs.
        QTimer::singleShot(0, [f, ok] {
            ASSERT_TRUE(FormOrario && FormOrario->isVisible());
            // An empty function leaves the proposed values untouched, as Rispondi({}) does to
            // accept the dialog as it opens.
            if (f) f(FormOrario);
            if (ok)
                FormOrario->BUT_ok->click();
            else
                FormOrario->reject();
        });
    }
};

// The slots go in as 16:00, 10:00 and 12:30 and must come out as runs 1, 2 and 3 by time. Storing
// run 1 then has to change the first slot alone.
TEST_F(Orari, ThreeSchedulesShowTheirRunsInTimeOrderAndAStoredRunLosesItsTime) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int buggy = Categoria("Buggy");
    Gara(1, 0, buggy, "Batteria 1");
    Gara(2, 0, buggy, "Batteria 2");
    Orario(1, 0, Ore(16, 0));
    Orario(1, 0, Ore(10, 0));
    Orario(1, 0, Ore(12, 30));
    // Parti left the entry unchecked, so this is a real change and the tree is rebuilt from the
    // rows just inserted, without a call to CaricaOrari.
    f->MNU_pianificato->setChecked(true);
    ASSERT_EQ(f->TRV_orari->topLevelItemCount(), 2);
    QTreeWidgetItem *non = f->TRV_orari->topLevelItem(0);
    EXPECT_EQ(non->text(0), "NON Pianificato");
    EXPECT_EQ(Testi(non), QStringList({"[Buggy] Batteria 2"}));
    QTreeWidgetItem *giorno = f->TRV_orari->topLevelItem(1);
    EXPECT_EQ(giorno->text(0), DataLunga(Giorno()));
    EXPECT_EQ(Testi(giorno), QStringList({"[10:00] [Buggy]  Batteria 1:  r.1", "[12:30] [Buggy]  Batteria 1:  r.2",
                                          "[16:00] [Buggy]  Batteria 1:  r.3"}));
    // The day's node carries the time of its earliest slot, 10:00, and not of the first one
    // inserted, 16:00.
    EXPECT_EQ(TFormMain::RecordNodo(giorno)->orario, Ore(10, 0));
    // Run 1 stored with place 1 empty.
    Corsa(1, 1, 0, 1);
    f->CaricaOrari();
    giorno = f->TRV_orari->topLevelItem(1);
    // Once the run is stored the slot keeps its place but its text drops the time. State 1 marks a
    // stored run and 0 a slot still to be run.
    EXPECT_EQ(giorno->child(0)->text(0), "[Buggy] Batteria 1:  r.1");
    EXPECT_EQ(giorno->child(0)->data(0, TFormMain::RuoloStato).toInt(), 1);
    EXPECT_EQ(TFormMain::RecordNodo(giorno->child(0))->corsa, 1);
    EXPECT_EQ(giorno->child(1)->data(0, TFormMain::RuoloStato).toInt(), 0);
    // Second and fourth siblings are coloured.
    EXPECT_EQ(giorno->child(1)->background(0).color(), QColor(228, 247, 248));
    EXPECT_EQ(giorno->child(0)->background(0).style(), Qt::NoBrush);
    // By kind.
    f->MNU_pianificato->setChecked(false);
    QStringList radici;
    for (int i = 0; i < f->TRV_orari->topLevelItemCount(); ++i) radici << f->TRV_orari->topLevelItem(i)->text(0);
    EXPECT_EQ(radici, QStringList({"Libere", "Batterie", "Finali"}));
    QTreeWidgetItem *cat = f->TRV_orari->topLevelItem(1)->child(0);
    EXPECT_EQ(cat->text(0), "Buggy");
    // By kind, the number after the colon is the next run to be held: heat 1 has run 1 stored and
    // shows 2, heat 2 has none and shows 1. The record's prova holds the same number.
    EXPECT_EQ(Testi(cat), QStringList({"Batteria 1:  2", "Batteria 2:  1"}));
    EXPECT_EQ(TFormMain::RecordNodo(cat->child(0))->prova, 2);
    // The choice is kept.
    EXPECT_FALSE(RegKey::Sub("Manager/Common").ReadBool("Pianificato", true));
    // The node texts are fixed when the tree is built, so the new language shows only after
    // CaricaOrari.
    Lang().SetActive(kEnglish);
    f->CaricaOrari();
    EXPECT_EQ(f->TRV_orari->topLevelItem(0)->text(0), "Free Run");
    // The active language is shared by the whole program; left in English, it would upset later
    // checks that expect Italian texts.
    Lang().SetActive(kItaliano);
}

TEST_F(Orari, SeriesOfOneCategoryFromTheSelectedHeatWithTurns) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int buggy = Categoria("Buggy");
    for (int n = 1; n <= 5; ++n) Gara(n, 0, buggy, QString("Batteria %1").arg(n));
    f->CaricaOrari();
    // With one race time in use for all, the proposed step is the race time plus 4 minutes, so 6
    // minutes must give 10.
    s_impo.tempiDiff = false;
    s_impo.tempoGara = EncodeTime(0, 6, 0, 0);
    f->TRV_orari->setCurrentItem(Nodo("Batteria 3:"));
    // Enabling is worked out when the menu opens. The test does not open it, so it calls the
    // handler itself before looking at the actions.
    f->LMDPopupMenu1Popup();
    EXPECT_TRUE(f->OrariAddSerie->isEnabled());
    int minutiProposti = -1;
    // The proposed minutes are read before the answer overwrites them, and checked after the
    // command has returned.
    Rispondi([&](TFormOrario *d) {
        minutiProposti = d->EDI_minuti->value();
        EXPECT_TRUE(d->EDI_turni->isEnabled());
        d->DTP_data->setDate(ToQDateTime(Giorno()).date());
        d->DTP_ora->setTime(QTime(14, 0));
        d->EDI_minuti->setValue(10);
        d->EDI_turni->setValue(1);
    });
    f->OrariAddSerieExecute();
    EXPECT_EQ(minutiProposti, 10);  // 6 minutes of race + 4
    // The series starts from the selected heat and wraps round: 3 at 14:00, 4 at 14:10, 5 at
    // 14:20, then 1 at 14:30 and 2 at 14:40.
    const QStringList attesi[] = {{"14:30"}, {"14:40"}, {"14:00"}, {"14:10"}, {"14:20"}};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(HHMM(OrariDi(n)), attesi[n - 1]) << n;

    // Three heats, two turns.
    Sql("DELETE FROM orari");
    // Leaves heats 1 to 3. A second turn begins after the last heat of the first, so each heat
    // returns after 3 x 10 minutes: heat 1 at 14:00 and 14:30.
    Sql("DELETE FROM batt WHERE num > 3");
    f->CaricaOrari();
    f->TRV_orari->setCurrentItem(Nodo("Batteria 1:"));
    Rispondi([&](TFormOrario *d) {
        d->DTP_data->setDate(ToQDateTime(Giorno()).date());
        d->DTP_ora->setTime(QTime(14, 0));
        d->EDI_minuti->setValue(10);
        d->EDI_turni->setValue(2);
    });
    f->OrariAddSerieExecute();
    EXPECT_EQ(HHMM(OrariDi(1)), QStringList({"14:00", "14:30"}));
    EXPECT_EQ(HHMM(OrariDi(2)), QStringList({"14:10", "14:40"}));
    EXPECT_EQ(HHMM(OrariDi(3)), QStringList({"14:20", "14:50"}));
    // The checks on hours and minutes do not see the date; this one compares the whole value, so
    // it also proves that the series landed on the chosen day.
    EXPECT_EQ(OrariDi(1).first(), Ore(14, 0));
}

TEST_F(Orari, SeriesSkipsSlotsADayAfterTheStartAndSaysHowMany) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("TT");
    // Five heats by six turns make 30 slots, one an hour. Slots 1 to 24 begin 0 to 23 hours after
    // 08:00 and are stored; slots 25 to 30 begin 24 hours after the start or later and are left
    // out. That gives 24 rows and a message counting 6.
    for (int n = 1; n <= 5; ++n) Gara(n, 0, c, QString("Batteria %1").arg(n));
    f->CaricaOrari();
    f->TRV_orari->setCurrentItem(Nodo("Batteria 1:"));
    Rispondi([&](TFormOrario *d) {
        d->DTP_data->setDate(ToQDateTime(Giorno()).date());
        d->DTP_ora->setTime(QTime(8, 0));
        d->EDI_minuti->setValue(60);
        d->EDI_turni->setValue(6);  // 30 slots: the 25th and later reach 24 hours
    });
    // Cleared just before the command, so that the single message expected below can only be the
    // one it showed.
    messages().clear();
    f->OrariAddSerieExecute();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM orari"), 24);
    ASSERT_EQ(messages().texts().size(), 1);
    EXPECT_TRUE(messages().texts()[0].startsWith("6 orari")) << messages().texts()[0].toStdString();
}

TEST_F(Orari, SeriesOfSelectedHeatsFollowsTheirNumbersFromTheStartingHeat) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    for (int n = 1; n <= 5; ++n) Gara(n, 0, c, QString("Batteria %1").arg(n));
    f->MNU_pianificato->setChecked(true);
    // No heat has a schedule yet, so all five hang under the first root, the one for races not
    // planned. They are siblings, which lets them be selected together.
    QTreeWidgetItem *non = f->TRV_orari->topLevelItem(0);
    for (int i = 0; i < non->childCount(); ++i) non->child(i)->setSelected(true);
    ASSERT_EQ(f->NodiSelezionati().size(), 5);
    // With several heats selected the command asks for the starting one instead of taking it from
    // the selected node. The handler is set beforehand because the question comes up while the
    // command is running.
    SetInputHandler([](const InputRequest &r, QString &v) {
        EXPECT_EQ(r.caption, "Numero batteria di partenza");
        EXPECT_EQ(r.prompt, "Prima batteria?");
        v = "3";
        return true;
    });
    Rispondi([&](TFormOrario *d) {
        d->DTP_data->setDate(ToQDateTime(Giorno()).date());
        d->DTP_ora->setTime(QTime(9, 0));
        d->EDI_minuti->setValue(10);
        d->EDI_turni->setValue(1);
    });
    f->OrariAddSerieExecute();
    answerDialogsFromLog();
    // Answering 3 gives the same rotation as a series started from a selected heat 3: 3, 4, 5, 1,
    // 2, ten minutes apart from 09:00.
    const QStringList attesi[] = {{"09:30"}, {"09:40"}, {"09:00"}, {"09:10"}, {"09:20"}};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(HHMM(OrariDi(n)), attesi[n - 1]) << n;
    // The command also writes each heat's number, read from its description, into ordine. Gara had
    // stored 0, so the 4 was put there by the series.
    EXPECT_EQ(Conta("SELECT ordine FROM batt WHERE num = 4"), 4);
}

TEST(OrdineSerie, NumberOfTheDescription) {
    // A number counts when it follows some other text, and whatever comes after it is ignored:
    // "Heat 3 bis" gives 3. A description that is only digits, has no digits or says 0 gives 9999,
    // which sorts it after the numbered heats.
    const std::pair<const char *, int> casi[] = {{"Batteria 12", 12}, {"12", 9999}, {"Finale", 9999},
                                                  {"Heat 0", 9999},     {"B12x", 12},  {"Heat 3 bis", 3}};
    for (const auto &[d, o] : casi) EXPECT_EQ(TDM_main::OrdineDaDescrizione(d), o) << d;
}

TEST_F(Orari, StartingHeatOrdersTheHigherNumbersFirstAndNegativeGoesDown) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    QList<TDatiMainBatt> sel;
    for (int n = 1; n <= 5; ++n) {
        Gara(n, 0, c, QString("Batteria %1").arg(n));
        TDatiMainBatt r;
        r.num = n;
        r.cat = c;
        sel << r;
    }
    // A description made of digits alone yields no number, so heat 6 gets 9999 and stands at the
    // high end in the orders checked below.
    Gara(6, 0, c, "12");
    TDatiMainBatt sei;
    sei.num = 6;
    sei.cat = c;
    sel << sei;
    // Has to come before SerieDaOrdine: until the numbers are stored every race has ordine 0 and
    // there is nothing to sort by.
    DM_main->ImpostaOrdini(sel);
    EXPECT_EQ(Conta("SELECT ordine FROM batt WHERE num = 6"), 9999);
    auto numeri = [](const QList<TDatiMainBatt> &l) {
        QList<int> n;
        for (const auto &r : l) n << r.num;
        return n;
    };
    // From 3, the orders 3, 4, 5 and 9999 come first, rising, and the lower 1 and 2 follow. With
    // -3 the count goes down from 3 to 1, then continues from the top: 9999, 5, 4. With 0 there is
    // no starting heat and the order simply rises.
    EXPECT_EQ(numeri(DM_main->SerieDaOrdine(3, 0)), QList<int>({3, 4, 5, 6, 1, 2}));
    EXPECT_EQ(numeri(DM_main->SerieDaOrdine(-3, 0)), QList<int>({3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(numeri(DM_main->SerieDaOrdine(0, 0)), QList<int>({1, 2, 3, 4, 5, 6}));
}

TEST_F(Orari, MoveAddScheduleAndTheDialogProposal) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Orario(1, 0, Ore(14, 0));
    f->MNU_pianificato->setChecked(true);
    f->TRV_orari->setCurrentItem(Nodo("[14:00]"));
    f->LMDPopupMenu1Popup();
    EXPECT_TRUE(f->OrariSposta->isEnabled());
    EXPECT_TRUE(f->OrariDel->isEnabled());
    EXPECT_TRUE(f->OrariAdd->isEnabled());
    // In a move the minutes are a shift and not a step, so they may be negative, down to 12 hours
    // back, and the time field is locked. From 14:00, -10 gives 13:50.
    Rispondi([](TFormOrario *d) {
        EXPECT_EQ(d->EDI_minuti->value(), 10);
        EXPECT_FALSE(d->DTP_ora->isEnabled());
        EXPECT_EQ(d->EDI_minuti->minimum(), -720);
        d->EDI_minuti->setValue(-10);
    });
    f->OrariSpostaExecute();
    ASSERT_EQ(OrariDi(1).size(), 1);
    // The time is the result of a sum of day fractions, so it is compared with a tolerance: 1e-9
    // of a day is less than a tenth of a millisecond.
    EXPECT_NEAR(OrariDi(1)[0], Ore(13, 50), 1e-9);
    EXPECT_TRUE(Nodo("[13:50]"));
    // Add: the node's time + 10 minutes is proposed.
    f->TRV_orari->setCurrentItem(Nodo("[13:50]"));
    // Adding works the other way round from moving: the time can be edited, the minutes are
    // locked, and the proposal is the node's 13:50 plus ten minutes.
    Rispondi([](TFormOrario *d) {
        EXPECT_EQ(d->DTP_ora->time(), QTime(14, 0));
        EXPECT_FALSE(d->EDI_minuti->isEnabled());
    });
    f->OrariAddExecute();
    EXPECT_EQ(HHMM(OrariDi(1)), QStringList({"13:50", "14:00"}));
    // Cancelled: nothing.
    f->TRV_orari->setCurrentItem(Nodo("[14:00]"));
    Rispondi({}, false);
    f->OrariAddExecute();
    EXPECT_EQ(OrariDi(1).size(), 2);
    // Proposal without a start.
    EXPECT_DOUBLE_EQ(TFormOrario::Proposta(Ore(23, 55)), Ore(0, 0));
    EXPECT_DOUBLE_EQ(TFormOrario::Proposta(Ore(14, 3)), Ore(14, 10));
    EXPECT_DOUBLE_EQ(TFormOrario::Proposta(Ore(14, 50)), Ore(15, 0));
    // The dialog takes the current time from this function, so the test can fix the clock at
    // 23:55. An orario of 0 means there is no start to propose from, and the dialog falls back on
    // that clock.
    FormOrario->adesso = [this] { return Ore(23, 55); };
    FormOrario->orario = 0;
    FormOrario->modoSerie = FormOrario->modoSposta = false;
    // Queued before exec, which does not return until the dialog closes. The fields keep their
    // values after the rejection and can be read below.
    QTimer::singleShot(0, [] { FormOrario->reject(); });
    FormOrario->exec();
    EXPECT_EQ(FormOrario->DTP_data->date(), ToQDateTime(Giorno()).date());
    EXPECT_EQ(FormOrario->DTP_ora->time(), QTime(0, 0));
}

// "Aggiungi Orario" from the tree's menu with the mouse, the time typed after Tab: the slot is
// stored on the day proposed; another day typed is shown in words, marked, before OK.
TEST_F(Orari, TabLeavesTheDateForTheTimeAndAnotherDayIsShown) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    f->resize(1024, 657);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    f->CaricaOrari();
    // The fixed clock makes the proposed day Giorno(), so typing only the time must store the slot
    // on that day.
    FormOrario->adesso = [this] { return Ore(8, 3); };
    QTreeWidgetItem *nodo = Nodo("Batteria 1:");
    ASSERT_TRUE(nodo);
    // The node must be inside the visible area first, since its rectangle is turned into the point
    // where the mouse clicks.
    f->TRV_orari->scrollToItem(nodo);
    const QPoint p = f->TRV_orari->visualItemRect(nodo).center();
    QString giornoMostrato;
    // Starts at the value the test does not expect: it can become false only if the timer below
    // really read the label.
    bool grassetto = true;
    QTimer tasti;
    // The dialog opens deep inside the menu command, so the timer polls until it is visible and
    // its date has the focus. It stops itself before typing, because the simulated keys process
    // events and could otherwise let it fire again.
    QObject::connect(&tasti, &QTimer::timeout, [&] {
        if (!FormOrario->isVisible() || !FormOrario->DTP_data->hasFocus()) return;
        tasti.stop();
        giornoMostrato = FormOrario->LAB_giorno->text();
        grassetto = FormOrario->LAB_giorno->font().bold();
        QWidget *w = QApplication::focusWidget();
        QTest::keyClick(w, Qt::Key_Tab);
        // The focus widget is asked for again after Tab: if Tab did not leave the date, the digits
        // would change the day and the checks on the stored slot would fail. The digits 0930 fill
        // hours and then minutes, and Return confirms the dialog.
        QTest::keyClicks(QApplication::focusWidget(), "0930");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    tasti.start(20);
    QTest::mouseClick(f->TRV_orari->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_TRUE(ScegliNelMenu(
        [&] {
            // The event carries the point twice, relative to the viewport to find the node and in
            // screen coordinates to place the menu.
            QContextMenuEvent e(QContextMenuEvent::Mouse, p, f->TRV_orari->viewport()->mapToGlobal(p));
            QApplication::sendEvent(f->TRV_orari->viewport(), &e);
        },
        "Aggiungi Orario"));
    // The slot may be stored only after the menu call has returned, so the test waits for the row
    // instead of reading it at once.
    ASSERT_TRUE(waitFor([&] { return !OrariDi(1).isEmpty(); }));
    ASSERT_EQ(OrariDi(1).size(), 1);
    EXPECT_NEAR(OrariDi(1)[0], Ore(9, 30), 1e-9) << FormatDateTime(OrariDi(1)[0]).toStdString();
    EXPECT_EQ(giornoMostrato, DataLunga(Giorno()));
    EXPECT_FALSE(grassetto);

    // Another day typed into the date: shown in words and marked while the dialog is open.
    FormOrario->orario = Ore(10, 0);
    FormOrario->modoSerie = FormOrario->modoSposta = false;
    QString visto;
    bool marcato = false;
    QTimer::singleShot(0, [&] {
        FormOrario->DTP_data->setFocus();
        // With the day section selected, typing 17 replaces only the day, turning 16/12/2026 into
        // 17/12/2026. Bold marks a day other than the proposed one. The dialog is then rejected,
        // since only the display is under test.
        FormOrario->DTP_data->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(FormOrario->DTP_data, "17");
        visto = FormOrario->LAB_giorno->text();
        marcato = FormOrario->LAB_giorno->font().bold();
        test::FotografaInDueLingue(FormOrario, QStringLiteral("FormOrario-altroGiorno"));
        FormOrario->reject();
    });
    FormOrario->exec();
    TDateTime diciassette = 0;
    ParseDate("17/12/2026", diciassette);
    EXPECT_EQ(visto, DataLunga(diciassette));
    EXPECT_TRUE(marcato);
}

TEST_F(Orari, DeletingTheScheduleOfAStoredRunIsRefused) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Gara(2, 0, c, "Batteria 2");
    Orario(1, 0, Ore(14, 0));
    Orario(2, 0, Ore(14, 10));
    // Heat 1's only slot now counts as run, while heat 2's slot at 14:10 stays free.
    Corsa(1, 1, 0);
    f->MNU_pianificato->setChecked(true);
    // Both heats are planned, so there is no root for unplanned races and the day is the first
    // root.
    QTreeWidgetItem *giorno = f->TRV_orari->topLevelItem(0);
    // Both slots selected, one of them run: nothing is deleted.
    giorno->child(1)->setSelected(true);
    giorno->child(0)->setSelected(true);
    messages().clear();
    // One slot already run is enough to refuse the whole selection, without a question, so the
    // free slot beside it stays too.
    f->OrariDelExecute();
    EXPECT_EQ(messages().texts(), QStringList({"Non posso cancellare un orario già corso!"}));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM orari"), 2);
    // The slot not run: question, then deleted.
    f->TRV_orari->clearSelection();
    f->TRV_orari->setCurrentItem(Nodo("[14:10]"));
    messages().clear();
    // The reply waits here until the command asks its question, so it has to be set before the
    // command runs.
    messages().answers = {mrYes};
    f->OrariDelExecute();
    EXPECT_EQ(messages().texts(), QStringList({"Confermi la cancellazione della pianificazione selezionata?"}));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM orari"), 1);
    // A day: its rows.
    Orario(2, 0, Ore(18, 0));
    // The added day puts heat 2 at 18:00 on the 17th as well. Rows now: heat 1 at 14:00 and heat 2
    // at 18:00 on the 16th, heat 2 at 18:00 on the 17th.
    Orario(2, 0, Ore(18, 0) + 1);
    f->CaricaOrari();
    // Days are sorted, so the last root but one is the 16th. Deleting it takes both of its rows,
    // the stored run's slot included, and leaves only the one on the 17th.
    f->TRV_orari->setCurrentItem(f->TRV_orari->topLevelItem(f->TRV_orari->topLevelItemCount() - 2));
    messages().clear();
    messages().answers = {mrYes};
    f->OrariDelExecute();
    EXPECT_EQ(messages().texts(), QStringList({"Confermi la cancellazione della data\n" + DataLunga(Giorno()) + "?"}));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM orari"), 1);
    // Category and all.
    f->CaricaOrari();
    // Any slot of the category will do as the selected node: the command works on the category and
    // kind of its race, not on that slot alone.
    f->TRV_orari->setCurrentItem(f->TRV_orari->topLevelItem(f->TRV_orari->topLevelItemCount() - 1)->child(0));
    messages().clear();
    messages().answers = {mrYes};
    f->OrariDelCategExecute();
    EXPECT_EQ(messages().texts(),
              QStringList({"Confermi la cancellazione della pianificazione delle Batterie della categoria:\nBuggy?"}));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM orari"), 0);
    Orario(1, 0, Ore(9, 0));
    messages().clear();
    messages().answers = {mrNo};
    f->OrariDelTuttiExecute();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM orari"), 1);
    messages().answers = {mrYes};
    f->OrariDelTuttiExecute();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM orari"), 0);
}

TEST_F(Orari, MenuEnablingFollowsTheNodeAndTheView) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    // The final and the heat share num 1 and differ only in finale, so the print check at the end
    // can tell which of the two was sent.
    Gara(1, 1, c, "Finale A");
    Gara(1, 0, c, "Batteria 1");
    f->CaricaOrari();
    // The roots by kind are free runs, heats and finals, in this order. A root has no race behind
    // it, so there is nothing to print or to schedule.
    f->TRV_orari->setCurrentItem(f->TRV_orari->topLevelItem(1));  // root "Batterie"
    f->LMDPopupMenu1Popup();
    EXPECT_FALSE(f->OrariStampa->isEnabled());
    EXPECT_FALSE(f->OrariAdd->isEnabled());
    f->TRV_orari->setCurrentItem(Nodo("Finale A"));
    f->LMDPopupMenu1Popup();
    EXPECT_TRUE(f->OrariStampa->isEnabled());
    EXPECT_TRUE(f->OrariAdd->isEnabled());
    EXPECT_FALSE(f->OrariAddSerie->isEnabled());
    EXPECT_FALSE(f->OrariDel->isEnabled());
    EXPECT_FALSE(f->OrariCarica->isVisible());
    // Print: the node's record to the printing window.
    QList<TDatiMainBatt> stampati;
    // Takes the place of the printing window and keeps the records it is sent. The cast throws if
    // the message carries another type.
    FunctionReceiver stampe([&](const WinMessage &m) {
        EXPECT_EQ(m.lParam, 2);
        stampati << std::any_cast<TDatiMainBatt>(m.data);
        return intptr_t(0);
    });
    // The receiver must be registered before the command runs, or the message would not reach it.
    RegistraDestinatario(Destinatario::Stampe, &stampe);
    f->OrariStampaExecute();
    ASSERT_EQ(stampati.size(), 1);
    EXPECT_EQ(stampati[0].num, 1);
    EXPECT_EQ(stampati[0].finale, 1);
}

// ---------------------------------------------------------------- race lists

TEST_F(Orari, DriversListHasTwentyPlacesAndFrequencyTexts) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    // Places 3 and 4 are left free, and the driver at place 6 is marked as not present. The
    // frequencies cover a number shown as it is, the 0 that gives an empty text and the 99.9995
    // that reads DIGIT.
    const std::tuple<int, const char *, double, bool> piloti[] = {
        {1, "Rossi", 99.9995, true}, {2, "Bianchi", 0, true}, {5, "Verdi", 40.685, true}, {6, "Neri", 27.1, false}};
    for (const auto &[posto, cognome, freq, pres] : piloti) {
        Sql("INSERT INTO nomi (nome, cognome, freq, pres, cat) VALUES ('Ugo', :c, :f, :p, 1)",
            {{"c", cognome}, {"f", freq}, {"p", pres}});
        Sql("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 0, :n, :i)",
            {{"n", posto}, {"i", static_cast<qlonglong>(Db().LastInsertId())}});
    }
    f->CaricaOrari();
    f->PGC_liste->setCurrentIndex(0);
    f->TRV_orari->setCurrentItem(Nodo("Batteria 1"));
    ASSERT_EQ(f->ListView1->topLevelItemCount(), 20);
    auto riga = [&](int i) { return f->ListView1->topLevelItem(i); };
    EXPECT_EQ(riga(0)->text(0), " 1");
    // The number before the name is the driver's id and not his place: Verdi, inserted third,
    // reads 3) although he stands at place 5.
    EXPECT_EQ(riga(0)->text(1), "1) Rossi Ugo");
    EXPECT_EQ(riga(0)->text(2), "DIGIT");
    EXPECT_EQ(riga(1)->text(2), "");
    EXPECT_EQ(riga(4)->text(1), "3) Verdi Ugo");
    EXPECT_EQ(riga(4)->text(2), "40.685");
    EXPECT_EQ(riga(5)->text(1), "");  // not present
    EXPECT_EQ(riga(19)->text(0), "20");
    // Free places carry id 0, and so does place 6, whose driver is not present. Code that reads a
    // row must take 0 as nobody.
    for (int i : {2, 3, 5, 19}) EXPECT_EQ(TFormMain::RecordRiga(riga(i))->idPilota, 0) << i;
    EXPECT_EQ(TFormMain::RecordRiga(riga(4))->idPilota, 3);
    EXPECT_EQ(TDM_main::TestoFrequenza(27.12345), "27.123");
    // WM_ORARI kind 1 selects the race and the driver; kind 3 refreshes it.
    f->TRV_orari->clearSelection();
    // The list is emptied by hand, so a current row after the message proves that it was filled
    // again.
    f->ListView1->clear();
    TDatiMainBatt g;
    g.num = 1;
    g.idPilota = 3;
    SendMessage(f, WM_ORARI, 0, 1, g);
    ASSERT_TRUE(f->ListView1->currentItem());
    EXPECT_EQ(f->ListView1->currentItem()->text(1), "3) Verdi Ugo");
    // Already selected: the drivers list is filled directly.
    g.idPilota = 1;
    SendMessage(f, WM_ORARI, 0, 1, g);
    EXPECT_EQ(f->ListView1->currentItem()->text(1), "1) Rossi Ugo");
    f->ListView1->clear();
    // A refresh of kind 3 fills the list for the race but does not select the driver, even though
    // the message still names driver 1.
    SendMessage(f, WM_ORARI, 0, 3, g);
    EXPECT_EQ(f->ListView1->topLevelItemCount(), 20);
    EXPECT_FALSE(f->ListView1->currentItem() && f->ListView1->currentItem()->isSelected());
}

TEST_F(Orari, DriverOfTheMessageIsSelectedWhateverWasSelectedBefore) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Gara(2, 0, c, "Batteria 2");
    for (const char *cognome : {"Rossi", "Verdi"}) {
        Sql("INSERT INTO nomi (nome, cognome, pres, cat) VALUES ('Ugo', :c, 1, :k)", {{"c", cognome}, {"k", c}});
        // The id serves as the place too, and both heats get the same two drivers. The drivers
        // list therefore reads the same for either race, which is why the tree's node is checked
        // as well.
        const qlonglong id = Db().LastInsertId();
        Sql("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 0, :n, :i)", {{"n", id}, {"i", id}});
        Sql("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (2, 0, :n, :i)", {{"n", id}, {"i", id}});
    }
    f->CaricaOrari();
    f->PGC_liste->setCurrentIndex(0);
    // what is selected before the message: nothing, another race, the race itself
    const char *prima[] = {nullptr, "Batteria 2", "Batteria 1"};
    for (const char *nodo : prima) {
        SCOPED_TRACE(nodo ? nodo : "nothing");
        f->TRV_orari->clearSelection();
        if (nodo) f->TRV_orari->setCurrentItem(Nodo(nodo));
        TDatiMainBatt g;
        g.num = 1;
        g.idPilota = 2;
        SendMessage(f, WM_ORARI, 0, 1, g);
        ASSERT_TRUE(f->TRV_orari->currentItem());
        EXPECT_TRUE(f->TRV_orari->currentItem()->text(0).startsWith("Batteria 1"));
        ASSERT_TRUE(f->ListView1->currentItem());
        EXPECT_TRUE(f->ListView1->currentItem()->isSelected());
        EXPECT_EQ(f->ListView1->currentItem()->text(1), "2) Verdi Ugo");
        // The counter must be back at 0 when the message has been handled, whatever path was
        // taken.
        EXPECT_EQ(f->TRV_orariTag, 0);
    }
}

TEST_F(Orari, RefreshesOfOtherRacesChangeNothing) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    f->CaricaOrari();
    TDatiMainBatt g;
    // Race 7 is not in the tree, so the message must neither select a node nor fill a list.
    g.num = 7;
    SendMessage(f, WM_ORARI, 0, 1, g);
    EXPECT_TRUE(f->TRV_orari->selectedItems().isEmpty());
    f->ListView1->clear();
    SendMessage(f, WM_ORARI, 0, 3, g);
    g.num = 1;
    SendMessage(f, WM_ORARI, 0, 3, g);  // no node selected
    EXPECT_EQ(f->ListView1->topLevelItemCount(), 0);
    // Kind 2 rebuilds; kind 4 only for a race of the tree.
    Gara(2, 0, c, "Batteria 2");
    // Batteria 2 is in the database but not yet in the tree. An end of run for the unknown race 9
    // does not make the window look, while the same message for race 1 does, and the new race
    // appears.
    g.num = 9;
    SendMessage(f, WM_ORARI, 0, 4, g);
    EXPECT_FALSE(Nodo("Batteria 2"));
    g.num = 1;
    SendMessage(f, WM_ORARI, 0, 4, g);
    EXPECT_TRUE(Nodo("Batteria 2"));
    Gara(3, 0, c, "Batteria 3");
    // A posted message is handled later by the event loop, so the node is waited for instead of
    // checked at once.
    PostMessage(f, WM_ORARI, 0, 2);
    EXPECT_TRUE(waitFor([&] { return Nodo("Batteria 3") != nullptr; }));
}

// The end of a run redraws that race's nodes where they are: the other nodes, the selection
// and the scroll stay; a race, category or schedule added meanwhile builds the tree again.
TEST_F(Orari, EndOfARunRedrawsThatRaceInPlaceInBothViews) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Gara(2, 0, c, "Batteria 2");
    Gara(3, 0, c, "Batteria 3");
    Orario(1, 0, Ore(10, 0));
    Orario(1, 0, Ore(11, 0));
    Orario(2, 0, Ore(10, 30));
    f->MNU_pianificato->setChecked(true);
    // The pointers are kept on purpose: finding the same items after the message proves that the
    // nodes were redrawn and not replaced. After a rebuild such pointers may no longer be used.
    QTreeWidgetItem *altro = Nodo("[10:30] [Buggy]  Batteria 2");
    QTreeWidgetItem *primo = Nodo("[10:00] [Buggy]  Batteria 1");
    QTreeWidgetItem *senza = Nodo("[Buggy] Batteria 3");
    ASSERT_TRUE(altro && primo && senza);
    // two slots selected, the runs list shown
    f->PGC_liste->setCurrentIndex(1);
    f->TRV_orari->setCurrentItem(primo);
    altro->setSelected(true);
    ASSERT_EQ(f->NodiSelezionati().size(), 2);
    EXPECT_EQ(f->ListView2->topLevelItemCount(), 0);

    Corsa(1, 1, 0);
    // The focus is moved away from the tree so that the check below can see the message bring it
    // back.
    f->ListView2->setFocus();
    TDatiMainBatt g;
    g.num = 1;
    g.prova = 1;
    SendMessage(f, WM_ORARI, 0, 4, g);
    // The same item now has another text, without the time, and state 1, while the race's second
    // slot keeps its time and state 0.
    EXPECT_EQ(Nodo("[Buggy] Batteria 1:  r.1"), primo);
    EXPECT_EQ(primo->data(0, TFormMain::RuoloStato).toInt(), 1);
    EXPECT_EQ(TFormMain::RecordNodo(primo)->corsa, 1);
    EXPECT_EQ(Nodo("[11:00] [Buggy]  Batteria 1:  r.2")->data(0, TFormMain::RuoloStato).toInt(), 0);
    EXPECT_EQ(Nodo("[10:30] [Buggy]  Batteria 2"), altro);
    EXPECT_EQ(f->NodiSelezionati(), QList<QTreeWidgetItem *>({primo, altro}));
    EXPECT_EQ(f->focusWidget(), f->TRV_orari);
    // the runs list of the race shown holds the run now
    ASSERT_EQ(f->ListView2->topLevelItemCount(), 1);
    EXPECT_EQ(f->ListView2->topLevelItem(0)->text(0), "1");
    // a race without schedule: its state shows a stored run
    Corsa(3, 1, 0);
    g.num = 3;
    SendMessage(f, WM_ORARI, 0, 4, g);
    EXPECT_EQ(Nodo("[Buggy] Batteria 3"), senza);
    EXPECT_EQ(senza->data(0, TFormMain::RuoloStato).toInt(), 1);
    EXPECT_EQ(TFormMain::RecordNodo(senza)->prova, 2);

    // a schedule added by someone else: the tree is built again and shows it
    Orario(2, 0, Ore(12, 0));
    Corsa(2, 1, 0);
    g.num = 2;
    SendMessage(f, WM_ORARI, 0, 4, g);
    EXPECT_TRUE(Nodo("[Buggy] Batteria 2:  r.1"));
    EXPECT_TRUE(Nodo("[12:00] [Buggy]  Batteria 2:  r.2"));

    // by kind: the race's next run number
    f->MNU_pianificato->setChecked(false);
    // Searched again because switching the view has built new items; from here on this pointer
    // shows whether the node is reused.
    QTreeWidgetItem *gara1 = Nodo("Batteria 1:  2");
    ASSERT_TRUE(gara1);
    Corsa(1, 2, 0);
    g.num = 1;
    SendMessage(f, WM_ORARI, 0, 4, g);
    EXPECT_EQ(Nodo("Batteria 1:  3"), gara1);
    EXPECT_EQ(TFormMain::RecordNodo(gara1)->prova, 3);
    // a race added meanwhile appears
    Gara(4, 0, c, "Batteria 4");
    // The message names race 1, yet race 4 must appear: the end of any known race makes the window
    // notice a changed list of races.
    SendMessage(f, WM_ORARI, 0, 4, g);
    EXPECT_TRUE(Nodo("Batteria 4:  1"));
}

// Whatever changed in the database since the tree was read (by another office, another window
// or a run stored without its end message), the tree after the next end of a run reads as one
// built afresh.
TEST_F(Orari, AfterEveryEndOfARunTheTreeReadsAsAFreshBuild) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    s_impo.classRealt = false;
    const int buggy = Categoria("Buggy"), touring = Categoria("Touring");
    QHash<int, int> prove;  // runs stored per heat
    // Brings the meeting back to one starting state for each view. The categories are not deleted,
    // since their ids are captured by the cases, so only the changed name is put back. Clearing
    // prove restarts the run numbers at 1 along with the emptied tables.
    auto riunione = [&] {
        for (const char *t : {"batt", "orari", "gara", "giri", "decoder", "gara2", "giri2", "decoder2"})
            Sql(QString("DELETE FROM %1").arg(t));
        Sql("UPDATE cat SET descriz = 'Buggy' WHERE num = :c", {{"c", buggy}});
        prove.clear();
        Gara(1, 0, buggy, "Batteria 1");
        Gara(2, 0, buggy, "Batteria 2");
        Gara(3, 0, buggy, "Batteria 3");
        Gara(4, 0, touring, "Batteria 4");
        Gara(1, 1, buggy, "Finale A");
        Gara(1, 2, touring, "Libere 1");
        Orario(1, 0, Ore(10, 0));
        Orario(1, 0, Ore(11, 0));
        Orario(2, 0, Ore(10, 30));
        Orario(2, 0, Ore(11, 30));
        Orario(4, 0, Ore(10, 15));
        Orario(1, 1, Ore(14, 0) + 1);
        Orario(1, 2, Ore(9, 0));
        Orario(1, 2, Ore(9, 20));
    };
    // A run of heat `num` stored, then its end told.
    auto corsa = [&](int num) {
        // A heat not yet in the hash counts from 0, so its first run is 1. The run is stored
        // before its end is told, because the window reads the database when the message arrives.
        Corsa(num, ++prove[num], 0);
        FineProva(num, prove[num]);
    };
    // The heat whose run ends may be one the change did not touch: heat 2 is renamed and heat 1
    // ends. A refresh that looked only at the race in the message would miss it.
    struct Caso {
        const char *nome;
        std::function<void()> cambia;
        int batteria;  // the heat whose run ends next
    };
    const QList<Caso> casi = {
        {"a category renamed", [&] { Sql("UPDATE cat SET descriz = 'Buggy 1:8' WHERE num = :c", {{"c", buggy}}); }, 1},
        {"a race renamed", [&] { Sql("UPDATE batt SET descriz = 'Batteria Due' WHERE num = 2 AND finale = 0"); }, 1},
        {"two heats' times swapped",
         [&] {
             // Heat 1 goes from 10:00 to 10:30 and heat 2 from 10:30 to 10:00. The number of slots
             // and the sum of their times stay the same, so a check based on totals would see no
             // change.
             Sql("UPDATE orari SET orario = CASE batteria WHEN 1 THEN :b ELSE :a END "
                 "WHERE finale = 0 AND ((batteria = 1 AND orario = :a) OR (batteria = 2 AND orario = :b))",
                 {{"a", Ore(10, 0)}, {"b", Ore(10, 30)}});
         },
         2},
        {"one heat an hour later, another an hour earlier",
         [&] {
             // Heat 2 moves from 11:30 to 12:30 and heat 4 from 10:15 to 9:15, so again the sum
             // does not move, but the order of the nodes does.
             Sql("UPDATE orari SET orario = orario + 1.0 / 24 WHERE batteria = 2 AND finale = 0 AND orario = :t",
                 {{"t", Ore(11, 30)}});
             Sql("UPDATE orari SET orario = orario - 1.0 / 24 WHERE batteria = 4 AND finale = 0");
         },
         1},
        {"two races exchanging categories",
         [&] {
             Sql("UPDATE batt SET cat = CASE num WHEN 3 THEN :t ELSE :b END WHERE finale = 0 AND num IN (3, 4)",
                 {{"t", touring}, {"b", buggy}});
         },
         2},
        {"a schedule deleted",
         [&] { Sql("DELETE FROM orari WHERE batteria = 1 AND finale = 2 AND orario = :t", {{"t", Ore(9, 20)}}); }, 4},
        {"a race added", [&] { Gara(5, 0, touring, "Batteria 5"); }, 1},
    };
    for (const bool pianificato : {false, true}) {
        riunione();
        f->MNU_pianificato->setChecked(pianificato);
        // In the first pass the view is already the one asked for, so setting the entry changes
        // nothing and the fresh rows would not be read without this call.
        f->CaricaOrari();
        ComeNuovo("built");
        // A run stored whose end was never told (the link was down): the next ends of other
        // races show it in place, and the runs list of that race holds it.
        f->PGC_liste->setCurrentIndex(1);
        QTreeWidgetItem *gara3 = Nodo(pianificato ? "[Buggy] Batteria 3" : "Batteria 3");
        ASSERT_TRUE(gara3);
        f->TRV_orari->setCurrentItem(gara3);
        EXPECT_EQ(f->ListView2->topLevelItemCount(), 0);
        // Stored with no message, so the window cannot know of it until the end of another race
        // makes it look at the database.
        Corsa(3, ++prove[3], 0);
        corsa(1);
        ComeNuovo("a run stored without its end");
        // The same item is still current, so heat 3 was updated in place, and its runs list was
        // refilled although the message spoke of heat 1.
        EXPECT_EQ(f->TRV_orari->currentItem(), gara3);
        EXPECT_EQ(f->ListView2->topLevelItemCount(), 1);
        corsa(4);
        ComeNuovo("a second end after a run stored without its end");
        // The changes pile up within one view, so the order of the cases matters: each one finds
        // the times and names the earlier ones left behind.
        for (const Caso &c : casi) {
            c.cambia();
            corsa(c.batteria);
            ComeNuovo(c.nome);
            // A second end without further changes checks that what the window remembers after the
            // first refresh matches the tree it drew.
            corsa(4);
            ComeNuovo(c.nome);
        }
    }
}

// A driver renamed by another program: after the next end of a run the drivers list of the race
// selected shows his new name, whether the run was that race's or another's and whether the tree
// was redrawn in place or built again (a race added meanwhile), in both views.
TEST_F(Orari, AfterAnEndOfARunTheSelectedRaceListsItsDriversAsStored) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    s_impo.classRealt = false;
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Gara(2, 0, c, "Batteria 2");
    Orario(1, 0, Ore(10, 0));
    Orario(2, 0, Ore(10, 30));
    for (int gara : {1, 2}) {
        Sql("INSERT INTO nomi (nome, cognome, pres, cat) VALUES ('Ugo', :c, 1, :k)",
            {{"c", QString("Pilota%1").arg(gara)}, {"k", c}});
        Sql("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, 0, 1, :i)",
            {{"b", gara}, {"i", static_cast<qlonglong>(Db().LastInsertId())}});
    }
    auto altro = Raw();  // another program on the same database
    // Looks the race up by its record, since its text differs between the views and changes with
    // each stored run.
    auto nodoGara1 = [&]() -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(f->TRV_orari); *it; ++it)
            if (const auto r = TFormMain::RecordNodo(*it); r && r->num == 1 && r->finale == 0) return *it;
        return nullptr;
    };
    QHash<int, int> prove;
    // New heats are numbered from 11, clear of heats 1 and 2. The same number gives the minute of
    // their slot, so heat 11 is planned for 18:11 and no two share a time.
    int nuove = 10, nome = 0;
    for (const bool pianificato : {false, true})
        for (const int fine : {1, 2})
            for (const bool ricostruito : {false, true}) {
                SCOPED_TRACE(QString("%1, end of heat %2, %3")
                                 .arg(pianificato ? "planned" : "by kind")
                                 .arg(fine)
                                 .arg(ricostruito ? "tree built again" : "redrawn in place")
                                 .toStdString());
                f->MNU_pianificato->setChecked(pianificato);
                f->CaricaOrari();
                f->PGC_liste->setCurrentIndex(0);
                QTreeWidgetItem *n = nodoGara1();
                ASSERT_TRUE(n);
                f->TRV_orari->scrollToItem(n);
                // The race is chosen with a real click, so the drivers list is filled the way it
                // is for a user.
                QTest::mouseClick(f->TRV_orari->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  f->TRV_orari->visualItemRect(n).center());
                ASSERT_EQ(f->NodoSelezionato(), n);
                ASSERT_EQ(f->ListView1->topLevelItemCount(), 20);
                // Each pass uses a new name, so a list left over from the pass before cannot
                // satisfy the check. The second pattern in the update finds the name given last
                // time.
                const QString nuovo = QString("Rinominato%1").arg(++nome);
                altro->Execute("UPDATE nomi SET cognome = :c WHERE cognome LIKE 'Pilota1' OR cognome LIKE 'Rinominato%'",
                               {{"c", nuovo}});
                if (ricostruito) {
                    ++nuove;
                    altro->Execute("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale, ordine) "
                                   "VALUES (:n, :d, 0, :c, 0, '', 0)",
                                   {{"n", nuove}, {"d", QString("Batteria %1").arg(nuove)}, {"c", c}});
                    altro->Execute("INSERT INTO orari (batteria, finale, orario) VALUES (:n, 0, :t)",
                                   {{"n", nuove}, {"t", Ore(18, nuove)}});
                }
                Corsa(fine, ++prove[fine], 0);
                FineProva(fine, prove[fine]);
                if (ricostruito) EXPECT_TRUE(Nodo(pianificato ? "[18:" : QString("Batteria %1").arg(nuove)));
                // After a rebuild the old item is gone, so the selection is asked for again and
                // recognised by its record. Heat 1 must still be selected, even when the run that
                // ended was heat 2's.
                ASSERT_TRUE(f->NodoSelezionato());
                EXPECT_EQ(TFormMain::RecordNodo(f->NodoSelezionato())->num, 1);
                ASSERT_EQ(f->ListView1->topLevelItemCount(), 20);
                EXPECT_EQ(f->ListView1->topLevelItem(0)->text(1).toStdString(), QString("1) %1 Ugo").arg(nuovo).toStdString());
            }
}

// Changes that keep counts and sums as they were still change the fingerprint; only stored runs
// changing names the races they belong to.
TEST_F(Orari, FingerprintSeesEveryChangeAndNamesTheRacesWhoseRunsChanged) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int a = Categoria("A"), b = Categoria("B");
    Gara(1, 0, a, "x;y");
    Gara(2, 0, b, "z");
    Orario(1, 0, Ore(10, 0));
    Orario(2, 0, Ore(11, 0));
    Corsa(1, 1, 0);
    // Each case alters the tables the tree is read from without touching the stored runs, so no
    // list of races may come back.
    struct Caso {
        const char *nome;
        QString sql;
        db::Params p;
    };
    // The changes are chosen to fool a weak fingerprint. Joined with semicolons, the names x;y and
    // z read the same as x and y;z, and exchanging 10:00 with 11:00 leaves both the count and the
    // sum of the times as they were.
    const QList<Caso> casi = {
        {"names exchanging a separator", "UPDATE batt SET descriz = CASE num WHEN 1 THEN 'x' ELSE 'y;z' END", {}},
        {"categories exchanged", "UPDATE batt SET cat = CASE num WHEN 1 THEN :b ELSE :a END", {{"a", a}, {"b", b}}},
        {"category names exchanged", "UPDATE cat SET descriz = CASE descriz WHEN 'A' THEN 'B' ELSE 'A' END", {}},
        {"times exchanged", "UPDATE orari SET orario = CASE batteria WHEN 1 THEN :t2 ELSE :t1 END",
         {{"t1", Ore(10, 0)}, {"t2", Ore(11, 0)}}},
        {"one later and one earlier", "UPDATE orari SET orario = orario + CASE batteria WHEN 1 THEN 1.0 ELSE -1.0 END / 24", {}},
        {"a time moved by its last digit", "UPDATE orari SET orario = :t WHERE batteria = 1",
         {{"t", std::nextafter(Ore(10, 0), 1e9)}}},
    };
    for (const Caso &c : casi) {
        // Taken anew before each change, so every comparison covers that one change although the
        // changes pile up in the database.
        const QString prima = DM_main->FirmaOrari();
        Sql(c.sql, c.p);
        EXPECT_FALSE(TDM_main::GareCambiate(prima, DM_main->FirmaOrari())) << c.nome;
    }
    // a run moved from one race to another
    const QString prima = DM_main->FirmaOrari();
    // Only the race number of the stored run changes. Race 1 has lost a run and race 2 has gained
    // one, so both must be named.
    Sql("UPDATE gara SET batteria = 2");
    const auto cambiate = TDM_main::GareCambiate(prima, DM_main->FirmaOrari());
    ASSERT_TRUE(cambiate);
    using Gare = QList<std::pair<int, int>>;
    // The order of the races in the answer is not part of the contract, so a sorted copy is
    // compared.
    Gare ordinate = *cambiate;
    std::sort(ordinate.begin(), ordinate.end());
    EXPECT_EQ(ordinate, (Gare{{1, 0}, {2, 0}}));
    // Equal fingerprints give a list that is present but empty. That differs from no list at all,
    // which means something other than stored runs has changed.
    const auto nessuna = TDM_main::GareCambiate(DM_main->FirmaOrari(), DM_main->FirmaOrari());
    ASSERT_TRUE(nessuna);
    EXPECT_TRUE(nessuna->isEmpty());
}

TEST_F(Orari, DeleteARunFromTheRunsList) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Orario(1, 0, Ore(10, 0));
    Orario(1, 0, Ore(11, 0));
    Corsa(1, 1, 0);
    Corsa(1, 2, 0, 3);  // place 1 empty
    // With this setting on, the deletion also leaves a row in toWeb for the deleted run, which is
    // checked further down.
    Sql("INSERT INTO imposta (campo, valore) VALUES ('webStato', 'true')");
    // An empty file is enough: the window looks for the video by its name, and the deletion must
    // remove it along with the rows.
    QFile video(FileVideo(1, 2, 0));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.close();
    f->MNU_pianificato->setChecked(true);
    f->PGC_liste->setCurrentIndex(1);
    f->TRV_orari->setCurrentItem(Nodo("[Buggy] Batteria 1:  r.2"));
    ASSERT_EQ(f->ListView2->topLevelItemCount(), 2);
    EXPECT_EQ(f->ListView2->topLevelItem(1)->text(0), "2");
    // The list shows when the run was stored, 15:30, and not its slot at 11:00.
    EXPECT_EQ(f->ListView2->topLevelItem(1)->text(1), "16/12/2026 15:30:00");
    f->ListView2->setCurrentItem(f->ListView2->topLevelItem(1));
    // Selecting a run sets the path of its video and enables the player because the file exists.
    EXPECT_EQ(DataB->fileVideo, FileVideo(1, 2, 0));
    EXPECT_TRUE(f->ACT_video->isEnabled());
    messages().clear();
    // Refusing must leave the rows alone, so the same command can be given again below with a yes.
    messages().answers = {mrNo};
    f->EliminaExecute();
    EXPECT_EQ(messages().texts(), QStringList({"[Buggy] Batteria 1\nConfermi la cancellazione del run n. 2?"}));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM gara WHERE prova = 2"), 1);
    messages().answers = {mrYes};
    f->EliminaExecute();
    for (const char *t : {"gara", "giri", "decoder", "gara2", "giri2", "decoder2"}) {
        EXPECT_EQ(Conta(QString("SELECT COUNT(*) FROM %1 WHERE prova = 2").arg(t)), 0) << t;
        EXPECT_EQ(Conta(QString("SELECT COUNT(*) FROM %1 WHERE prova = 1").arg(t)), 1) << t;
    }
    EXPECT_FALSE(QFile::exists(FileVideo(1, 2, 0)));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM toWeb WHERE tabella = 'batt' AND batteria = 1 AND prova = 2"), 1);
    EXPECT_EQ(f->ListView2->topLevelItemCount(), 1);
    // With run 2 gone, its slot is free again and the node gets its 11:00 back.
    EXPECT_TRUE(Nodo("[11:00] [Buggy]  Batteria 1:  r.2"));
    // Gone already: no question.
    messages().clear();
    TDatiMainBatt g;
    EXPECT_FALSE(DM_main->TrovaProva(1, 2, 0).has_value());
}

TEST_F(Orari, RunsListCommandsReachTheirWindows) {
    QStringList log2;
    Pagina("TFormCorr", -1, false, [&](TPagina &r, PaginaProva *) {
        r.prepara = [&](const TDatiMainBatt &g) { log2 << QString("corr %1/%2/%3").arg(g.num).arg(g.prova).arg(g.finale); };
    });
    Pagina("TFormVideo", PAG_video);
    Pagina("TFormGrafico", PAG_grafico);
    Pagina("TFormTempi", PAG_tempi, false, [&](TPagina &r, PaginaProva *) {
        r.prepara = [&](const TDatiMainBatt &g) { log2 << QString("tempi %1").arg(g.idPilota); };
    });
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    // Logs message, lParam and run number, with -1 when the message carries no race record. The
    // cast on a pointer returns null for another type instead of throwing.
    FunctionReceiver ricevi([&](const WinMessage &m) {
        const auto *r = std::any_cast<TDatiMainBatt>(&m.data);
        log2 << QString("%1:%2:%3").arg(m.msg).arg(m.lParam).arg(r ? r->prova : -1);
        return intptr_t(0);
    });
    RegistraDestinatario(Destinatario::Stampe, &ricevi);
    RegistraDestinatario(Destinatario::Video, &ricevi);
    RegistraDestinatario(Destinatario::Grafico, &ricevi);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Corsa(1, 1, 0);
    Sql("INSERT INTO nomi (nome, cognome, pres) VALUES ('A', 'B', 1)");
    Sql("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (1, 0, 1, :i)", {{"i", static_cast<qlonglong>(Db().LastInsertId())}});
    f->CaricaOrari();
    f->TRV_orari->setCurrentItem(Nodo("Batteria 1"));
    f->PGC_liste->setCurrentIndex(1);
    f->ListView2->setCurrentItem(f->ListView2->topLevelItem(0));
    f->LMDPopupMenu3Popup();
    EXPECT_TRUE(f->MNU_elimina->isEnabled());
    EXPECT_FALSE(f->ACT_video->isEnabled());
    f->StampaRisultatiExecute();
    f->CorrezioneTempiExecute();
    // Neither printing nor correcting times changes the page shown, so it is still -1 here.
    EXPECT_EQ(f->PaginaMostrata(), -1);
    f->ACT_videoExecute();
    EXPECT_EQ(f->PaginaMostrata(), PAG_video);
    // With the player shown, selecting a run without video tells it.
    f->ListView2->setCurrentItem(nullptr);
    f->ListView2->setCurrentItem(f->ListView2->topLevelItem(0));
    // In order: the print of run 1 with its record, the correction window prepared for race 1, run
    // 1, finale 0, then two messages to the player. The last comes from selecting a run without a
    // video while the player is shown.
    EXPECT_EQ(log2, QStringList({"1034:1:1", "corr 1/1/0", "1036:0:-1", "1036:1:-1"}));
    log2.clear();
    f->PGC_liste->setCurrentIndex(0);
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
    f->GraficoExecute(2);
    EXPECT_EQ(f->PaginaMostrata(), PAG_grafico);
    // The second row is a free place, so both commands for a driver's times pass on id 0.
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(1));
    f->ACT_tempiPilotaExecute();
    EXPECT_EQ(f->PaginaMostrata(), PAG_tempi);
    f->ACT_tempiPilotaGenExecute();
    EXPECT_EQ(log2, QStringList({"1035:2:0", "1035:2:0", "tempi 0", "tempi 0"}));
    f->ACT_correzioneTempiExecute();
    // Called from the general command and not from a run, the correction window is prepared with
    // an empty record.
    EXPECT_EQ(log2.last(), "corr 0/0/0");
    f->LMDExplorerBar1Sections0Items0Click(-2);
    f->ACT_backupExecute();
    EXPECT_EQ(f->PaginaMostrata(), PAG_backup);
    EXPECT_FALSE(f->SEC_utility->isVisible());
}

TEST_F(Orari, RaceCommandStartsTheTimingProgramOnce) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->LMDStarter1.NomeFile(), "CorvaneTime");
    EXPECT_EQ(f->LMDStarter1.comando, DataB->dirProgramma + "CorvaneTime");
    EXPECT_EQ(f->LMDStarter1.directory, DataB->dirProgramma);
    // A stand-in timing program under a name of this test (other tests may run the real one).
    const QString dir = dataHome + "/prog/";
    QDir().mkpath(dir);
    // The process id makes the name unique, so test programs running side by side do not take each
    // other's program for their own.
    const QString nome = QString("CvTime%1").arg(QCoreApplication::applicationPid());
    const QString script = dir + nome;
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // Each start adds a line with its process id to a file beside the script, so the number of
    // lines is the number of starts. The loop then keeps the process alive until it is killed.
    s.write("#!/bin/sh\necho $$ >> \"$(dirname \"$0\")/pid\"\nwhile :; do sleep 1; done\n");
    s.close();
    s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f->LMDStarter1.comando = script;
    f->LMDStarter1.directory = dir;
    // a timing program that ended and was not reaped runs no more
    Zombie morto(nome);
    ASSERT_TRUE(morto.Pronto());
    QToolButton *gara = nullptr;
    // The button has no name to search by, so it is recognised by the action it triggers.
    for (QToolButton *b : f->Section1->findChildren<QToolButton *>())
        if (b->defaultAction() == f->ITM_gara) gara = b;
    ASSERT_TRUE(gara);
    messages().clear();
    QTest::mouseClick(gara, Qt::LeftButton, {}, gara->rect().center());
    // Both conditions are needed before the second click: the file shows that the script has
    // begun, and ProcessoAttivo must already find it, or the command could start it again.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir + "pid") && ProcessoAttivo(nome); }));
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join(" | ").toStdString();
    // once it runs, a second click says so and starts nothing
    QTest::mouseClick(gara, Qt::LeftButton, {}, gara->rect().center());
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, nome + " è già in esecuzione.");
    EXPECT_EQ(messages().shown[0].type, MsgType::Information);
    f->AttivaGara();
    int avviati = 0;
    // The script is run by the shell, whose command line contains the script's path, so each
    // running copy counts once. Entries that are not processes have no command line to open and
    // are passed over.
    for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmd("/proc/" + e + "/cmdline");
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(script.toLocal8Bit())) ++avviati;
    }
    EXPECT_EQ(avviati, 1);
    QFile p(dir + "pid");
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    const QList<QByteArray> pid = p.readAll().trimmed().split('\n');
    p.close();
    // Two clicks and a direct call of AttivaGara must have left a single line, hence a single
    // start.
    ASSERT_EQ(pid.size(), 1);
    // The script never ends by itself, so it is stopped through the id it wrote, and the last wait
    // makes sure it is gone.
    kill(static_cast<pid_t>(pid[0].toLongLong()), SIGTERM);
    EXPECT_TRUE(waitFor([&] { return !ProcessoAttivo(nome); }));
}

TEST_F(Orari, RaceCommandSaysWhenTheTimingProgramCannotStart) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    // The folder does not exist, so the start itself fails. The error must name the command that
    // was tried.
    f->LMDStarter1.comando = dataHome + "/manca/CvTimeManca";
    f->LMDStarter1.directory = dataHome;
    messages().clear();
    f->ITM_gara->trigger();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_TRUE(messages().shown[0].text.contains(f->LMDStarter1.comando));
    // The same failure is repeated in English to show that the text is chosen when the message is
    // shown.
    Lang().SetActive(kEnglish);
    messages().clear();
    f->ITM_gara->trigger();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown[0].text.startsWith("Cannot start the timing program:\n"));
    Lang().SetActive(kItaliano);
}

}  // namespace

namespace {

TEST_F(Orari, DatabaseFailuresOfSeriesAndMovesShowTheirInternalErrorCodes) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Orario(1, 0, Ore(14, 0));
    f->MNU_pianificato->setChecked(true);
    f->TRV_orari->setCurrentItem(Nodo("[14:00]"));
    // Renaming the table makes the command's own statement fail, while the tree and the selected
    // node stay as they were read before.
    Sql("ALTER TABLE orari RENAME TO orari_via");
    messages().clear();
    Rispondi([](TFormOrario *d) { d->EDI_minuti->setValue(5); });
    f->OrariSpostaExecute();
    ASSERT_FALSE(messages().texts().isEmpty());
    EXPECT_TRUE(messages().texts()[0].startsWith("Internal Error (11)! - \n")) << messages().texts()[0].toStdString();
    // The name goes back before the view is switched, because switching reads this table to
    // rebuild the tree.
    Sql("ALTER TABLE orari_via RENAME TO orari");
    f->MNU_pianificato->setChecked(false);
    f->TRV_orari->setCurrentItem(Nodo("Batteria 1:"));
    // Renamed only after the node is selected, so the failure falls inside the series command. The
    // two codes tell them apart: 11 for a move, 10 for a series.
    Sql("ALTER TABLE batt RENAME TO batt_via");
    messages().clear();
    Rispondi({});
    f->OrariAddSerieExecute();
    ASSERT_FALSE(messages().texts().isEmpty());
    EXPECT_TRUE(messages().texts()[0].startsWith("Internal Error (10)! - \n")) << messages().texts()[0].toStdString();
    Sql("ALTER TABLE batt_via RENAME TO batt");
}

TEST_F(Orari, F5RebuildsTheTreeAndTheSelectionComesBackByPosition) {
    TFormMain *f = Parti();
    ASSERT_TRUE(f);
    const int c = Categoria("Buggy");
    Gara(1, 0, c, "Batteria 1");
    Gara(2, 0, c, "Batteria 2");
    f->CaricaOrari();
    f->TRV_orari->setCurrentItem(Nodo("Batteria 2"));
    // The new heat sorts after the selected one, so heat 2 keeps its position and the selection
    // restored by position lands on it again.
    Gara(3, 0, c, "Batteria 3");
    f->TRV_orari->setFocus();
    f->ACT_aggiornaOrari->trigger();
    EXPECT_TRUE(Nodo("Batteria 3"));
    ASSERT_TRUE(f->NodoSelezionato());
    EXPECT_EQ(f->NodoSelezionato()->text(0), "Batteria 2:  1");
    // Multiple selection only in the planned view, among siblings.
    EXPECT_EQ(f->TRV_orari->selectionMode(), QAbstractItemView::SingleSelection);
    f->MNU_pianificato->setChecked(true);
    EXPECT_EQ(f->TRV_orari->selectionMode(), QAbstractItemView::ExtendedSelection);
}

}  // namespace

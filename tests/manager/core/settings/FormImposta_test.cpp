// The settings dialog on Qt's offscreen platform: load, save, the durations grid, the
// printers, the language and the interplay of its controls.
#include "manager/core/settings/FormImposta.h"
#include "tests/manager/core/settings/SettingsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QAction>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::manager;

namespace {

// Drives the settings dialog through its own widgets and actions, then reads the outcome back from
// the imposta and stampanti tables, the registry keys, s_impo and the messages shown. Stored rows
// are seeded before Mostra(), because the dialog reads them while it is created and shown; edits
// follow, and Ok() or Cancel ends the round. The key list here fixes both which race settings a
// save must write and in which order. Later checks often reload the dialog, so a value has to
// survive the trip through its stored text and not merely stay in a control.
const QStringList kChiavi{"tempoGara",   "giriGara",    "tempoMinimo", "tempoFlyingS",    "start",       "titolo",
                          "titolo2",     "primoMeglio", "lingua",      "startOrder",      "tempiDiff",   "classRealt",
                          "motonautica", "noPrimoGiro", "ordinaBL",    "ordinaGiriC",     "hideDecoder", "xcFinaleDiretta",
                          "xcSuperpole", "xcDaSuperpole", "nPilotiGara"};

class FormImpostaTest : public SettingsFixture {
protected:
    void Ok() { form->ACT_ok->trigger(); }
    // Counts race types from zero, starting at the first duration column: 0 is the heats column,
    // stored under "durata;0;0;;", and 3 is the one stored under "durata;1;1;B;".
    int ColTipo(int k) const { return TFormImposta::TEMPI_primo + k; }
    // Finds a category by the number in the hidden column, since rows follow ordProg: category 5
    // with ordProg 2 lands in row 2, below category 3. The -1 for an unknown category goes
    // straight into item() in the callers, so ask only for categories that were seeded.
    int RigaCat(int cat) {
        for (int r = 0; r < form->STG_tempi->rowCount(); ++r)
            if (form->STG_tempi->item(r, TFormImposta::TEMPI_cat)->text().toInt() == cat) return r;
        return -1;
    }
    // The cell must already have an item: QTableWidget returns null for one that was never filled,
    // and this dereferences it.
    QString Tempi(int r, int c) { return form->STG_tempi->item(r, c)->text(); }
};

TEST_F(FormImpostaTest, OkWritesEveryKeyInOrderWithItsStoredText) {
    Mostra();
    // Filling the controls from the stored settings must not count as a change, so both buttons
    // start disabled.
    EXPECT_FALSE(form->ACT_ok->isEnabled());
    EXPECT_FALSE(form->BBT_annulla->isEnabled());
    form->EDI_durataH->setValue(0);
    form->EDI_durataM->setValue(5);
    form->TRB_minimo->setValue(6);
    form->EDI_tFlyingS->setValue(75);
    form->CHB_primoMeglio->setChecked(true);
    form->CHB_classRealt->setChecked(false);
    form->RAB_efra->setChecked(true);
    form->RAB_starto2giri->setChecked(true);
    form->EDI_titolo->setText("Trofeo");
    form->EDI_concorrenti->setValue(12);
    EXPECT_TRUE(form->ACT_ok->isEnabled());
    EXPECT_TRUE(form->BBT_annulla->isEnabled());
    Ok();
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().texts().join("|").toStdString();
    // The duration is kept as a date and time with 30/12/1899 as day zero; anything under 24 hours
    // stays on that date.
    EXPECT_EQ(Impo("tempoGara"), "30/12/1899 00:05:00");
    EXPECT_EQ(Impo("tempoMinimo"), "00:00:06");
    // 75 seconds are split into one minute and fifteen seconds.
    EXPECT_EQ(Impo("tempoFlyingS"), "00:01:15");
    EXPECT_EQ(Impo("primoMeglio"), "1");
    EXPECT_EQ(Impo("classRealt"), "0");
    EXPECT_EQ(Impo("start"), "1");
    EXPECT_EQ(Impo("startOrder"), "2");
    EXPECT_EQ(Impo("titolo"), "Trofeo");
    EXPECT_EQ(Impo("nPilotiGara"), "12");
    // Languages are stored from 1, one more than the index in the combo box.
    EXPECT_EQ(Impo("lingua"), "1");
    QStringList ordine;
    // The rowid order is the order of insertion. Other keys in the table are filtered out, so the
    // comparison fails on a missing, repeated or moved race key but not on unrelated rows.
    for (const auto &r : S().Execute("SELECT campo FROM imposta ORDER BY rowid").rows)
        if (kChiavi.contains(r[0].toString())) ordine << r[0].toString();
    EXPECT_EQ(ordine, kChiavi);
    EXPECT_FALSE(form->ACT_ok->isEnabled());
    // A save also refreshes the settings held in memory, not just the table.
    EXPECT_EQ(s_impo.nPilotiGara, 12);

    // 25 hours: one day and one hour, shown back as 25 hours
    form->EDI_durataH->setValue(25);
    form->EDI_durataM->setValue(0);
    Ok();
    EXPECT_EQ(Impo("tempoGara"), "31/12/1899 01:00:00");
    // Reading the rows again and then cancelling refills the controls from the stored text. A
    // reader that dropped the day part would show 1 hour here instead of 25.
    dataB->LeggiParametriGara();
    form->BBT_annullaClick();
    EXPECT_EQ(form->EDI_durataH->value(), 25);
    EXPECT_EQ(form->EDI_durataM->value(), 0);
    EXPECT_EQ(form->LAB_durata->text(), "25:00");
    EXPECT_TRUE(form->RAB_efra->isChecked());
    EXPECT_TRUE(form->RAB_starto2giri->isChecked());
    EXPECT_EQ(form->TRB_minimo->value(), 6);
    EXPECT_EQ(form->EDI_tFlyingS->value(), 75);
}

// Cancel refills every edited control from the stored settings and writes nothing.
TEST_F(FormImpostaTest, CancelShowsTheStoredSettingsAgain) {
    ScriviImpo(S(), "titolo", "Stored");
    Mostra();
    form->EDI_titolo->setText("Typed");
    form->CHB_motonautica->setChecked(true);
    EXPECT_TRUE(form->BBT_annulla->isEnabled());
    form->BBT_annulla->click();
    EXPECT_EQ(form->EDI_titolo->text(), "Stored");
    EXPECT_FALSE(form->CHB_motonautica->isChecked());
    EXPECT_FALSE(form->ACT_ok->isEnabled());
    EXPECT_EQ(Impo("titolo"), "Stored");
    // The key had no row before the edit, and Cancel must not create one with a default value.
    EXPECT_EQ(Impo("motonautica"), "<none>");
}

TEST_F(FormImpostaTest, OnlyTheServerChangedWarnsOnceAndStillWritesEveryKey) {
    // This permission has to be in the registry before the dialog is shown, otherwise the address
    // field stays locked.
    RegKey::Common().WriteBool("ABserverDati", true);
    Mostra();
    EXPECT_TRUE(form->EDI_server->isEnabled());
    // With no address there is nothing to test; the button follows the text of the field, as the
    // next two steps show.
    EXPECT_FALSE(form->BBT_test->isEnabled());
    form->EDI_server->setText("10.0.0.9");
    EXPECT_TRUE(form->BBT_test->isEnabled());
    EXPECT_TRUE(form->ACT_ok->isEnabled());
    Ok();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].text, "Riavviare l'applicazione per attivare le modifiche!");
    EXPECT_EQ(messages().shown[0].caption, "Attenzione!");
    // The address goes to the registry and not to the imposta table, yet the same OK still writes
    // all the race keys.
    EXPECT_EQ(RegKey::Common().ReadString("serverDati"), "10.0.0.9");
    for (const QString &k : kChiavi) EXPECT_NE(Impo(k), "<none>") << k.toStdString();
    // the same address again: no warning
    messages().clear();
    // The title is touched only to make OK available again. The address equals the stored one now,
    // so no restart is asked for.
    form->EDI_titolo->setText("x");
    Ok();
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(FormImpostaTest, ServerFieldIsLockedUnlessAllowed) {
    RegKey::Common().WriteString("serverDati", "192.168.1.5");
    Mostra();
    EXPECT_EQ(form->EDI_server->text(), "192.168.1.5");
    EXPECT_FALSE(form->EDI_server->isEnabled());
    // The lock covers editing only: a stored address can still be tested by a user who may not
    // change it.
    EXPECT_TRUE(form->BBT_test->isEnabled());
}

// A race runs by laps or by time: a lap count above zero disables the time fields. The lap field
// itself stays enabled, since setting it to 0 is the way back to a timed race.
TEST_F(FormImpostaTest, LapsOrTimeAndDifferentiatedTimesEnableTheGroups) {
    ScriviImpo(S(), "giriGara", "12");
    Mostra();
    EXPECT_FALSE(form->EDI_durataH->isEnabled());
    EXPECT_FALSE(form->EDI_durataM->isEnabled());
    EXPECT_TRUE(form->EDI_durataGiri->isEnabled());
    EXPECT_FALSE(form->PGC_imposta->isTabVisible(form->PGC_imposta->indexOf(form->PAG_tempi)));
    form->EDI_durataGiri->setValue(0);
    EXPECT_TRUE(form->EDI_durataH->isEnabled());
    form->CHB_tempiDiff->setChecked(true);
    // With differentiated times the grid takes over, so the single duration, laps, start and
    // minimum groups are all switched off while the tab of the grid appears.
    for (QGroupBox *g : {form->GBX_durata, form->GBX_durataGiri, form->GBX_partenza, form->GBX_minimo})
        EXPECT_FALSE(g->isEnabled()) << g->objectName().toStdString();
    EXPECT_TRUE(form->PGC_imposta->isTabVisible(form->PGC_imposta->indexOf(form->PAG_tempi)));
    EXPECT_TRUE(form->ACT_ok->isEnabled());
    Ok();
    EXPECT_EQ(Impo("tempiDiff"), "1");
    EXPECT_EQ(Impo("giriGara"), "0");
    // The slider is off because its group is, and the save with its reload must leave it that way.
    EXPECT_FALSE(form->TRB_minimo->isEnabled());
}

TEST_F(FormImpostaTest, ControlsThatExcludeOrImplyEachOther) {
    Mostra();
    // Best laps and ordering by best lap exclude each other in both directions: switching one on
    // resets the other, so the later choice wins.
    form->EDI_bestCLaps->setValue(3);
    form->CHB_ordBL->setChecked(true);
    EXPECT_EQ(form->EDI_bestCLaps->value(), 0);
    form->EDI_bestCLaps->setValue(2);
    EXPECT_FALSE(form->CHB_ordBL->isChecked());
    form->CHB_motonautica->setChecked(true);
    EXPECT_TRUE(form->CHB_noPrimo->isChecked());
    // The implication runs one way. Clearing motonautica leaves the first-lap option as it is,
    // because the user may want it on its own.
    form->CHB_motonautica->setChecked(false);
    EXPECT_TRUE(form->CHB_noPrimo->isChecked());
    form->EDI_durataH->setValue(1);
    form->EDI_durataM->setValue(7);
    EXPECT_EQ(form->LAB_durata->text(), "01:07");
    form->TRB_minimo->setValue(12);
    EXPECT_EQ(form->LAB_minimo->text(), "12 sec");
    // Spin boxes and sliders silently clamp a value to their range, so a lower maximum here would
    // alter larger stored values as soon as they are loaded.
    EXPECT_EQ(form->EDI_durataH->maximum(), 30);
    EXPECT_EQ(form->EDI_durataGiri->maximum(), 99999);
    EXPECT_EQ(form->TRB_minimo->maximum(), 59);
    EXPECT_EQ(form->TRB_minimo->pageStep(), 5);
    EXPECT_EQ(form->EDI_tFlyingS->maximum(), 200);
    EXPECT_EQ(form->EDI_concorrenti->minimum(), 1);
    EXPECT_EQ(form->EDI_titolo->maxLength(), 40);
    EXPECT_EQ(form->EDI_titolo2->maxLength(), 60);
}

// Follows typed cells from display, through the stored keys, back to the reloaded grid and the
// duration lookup. Race cells take laps or hh:mm, the minimum column takes m.ss, and text that
// cannot be read as either shows "?".
TEST_F(FormImpostaTest, DurationsGridTypedCellsAreShownAndStoredUnderTheirKeys) {
    S().Execute("INSERT INTO cat (num, descriz, ordProg) VALUES (5, 'Buggy', 2), (3, 'Touring', 1)");
    ScriviImpo(S(), "durata;0;0;;77", "10");  // a category deleted since
    ScriviImpo(S(), "minimo;77", "0:06");
    // The durations tab is hidden without this setting, and the test has to open it.
    ScriviImpo(S(), "tempiDiff", "1");
    Mostra();
    form->PGC_imposta->setCurrentWidget(form->PAG_tempi);
    auto *g = form->STG_tempi;
    ASSERT_EQ(g->rowCount(), 3);
    EXPECT_EQ(Tempi(0, 0), "- default -");
    EXPECT_EQ(Tempi(1, 0), "Touring");
    EXPECT_EQ(Tempi(2, 0), "Buggy");
    EXPECT_TRUE(g->isColumnHidden(TFormImposta::TEMPI_cat));
    EXPECT_EQ(g->columnCount(), 27);
    EXPECT_EQ(g->horizontalHeaderItem(ColTipo(0))->text(), "Batterie");
    EXPECT_EQ(g->horizontalHeaderItem(TFormImposta::TEMPI_minimo)->text(), "Tempo Minimo");
    EXPECT_FALSE(g->item(1, 0)->flags() & Qt::ItemIsEditable);
    const int r5 = RigaCat(5);
    // A plain number means laps; a separator, as in the next entry, makes it hours and minutes.
    ASSERT_TRUE(Scrivi(g, r5, ColTipo(0), "10"));
    EXPECT_EQ(Tempi(r5, ColTipo(0)), "10 laps");
    // Dropping the letters leaves "1.30", so the dot is accepted as separator and the cell is
    // shown as 01:30.
    ASSERT_TRUE(Scrivi(g, 0, ColTipo(3), "1x.3a0"));  // letters are not taken
    EXPECT_EQ(Tempi(0, ColTipo(3)), "01:30");
    // A bare number in the minimum column is seconds, hence 0.06.
    ASSERT_TRUE(Scrivi(g, 0, TFormImposta::TEMPI_minimo, "6"));
    EXPECT_EQ(Tempi(0, TFormImposta::TEMPI_minimo), "0.06");
    // The part after the dot is a number of seconds, not a decimal fraction: 1.5 is one minute and
    // five seconds, not one minute and thirty.
    ASSERT_TRUE(Scrivi(g, r5, TFormImposta::TEMPI_minimo, "1.5"));
    EXPECT_EQ(Tempi(r5, TFormImposta::TEMPI_minimo), "1.05");
    // Hours end at 23 here, unlike the general duration, which accepts up to 30.
    ASSERT_TRUE(Scrivi(g, RigaCat(3), ColTipo(1), "24:00"));
    EXPECT_EQ(Tempi(RigaCat(3), ColTipo(1)), "?");
    ASSERT_TRUE(Scrivi(g, RigaCat(3), TFormImposta::TEMPI_minimo, "75123"));  // at most 4 characters
    EXPECT_EQ(Tempi(RigaCat(3), TFormImposta::TEMPI_minimo), "?");
    // colours
    EXPECT_EQ(g->item(r5, TFormImposta::TEMPI_minimo)->background().color(), QColor(192, 220, 192));
    EXPECT_EQ(g->item(0, ColTipo(5))->background().color(), QColor(Qt::yellow));
    EXPECT_EQ(g->item(r5, ColTipo(0))->background().color(), QColor(255, 182, 108));
    EXPECT_EQ(g->item(r5, ColTipo(2))->background().style(), Qt::NoBrush);
    EXPECT_EQ(g->item(r5, ColTipo(2))->toolTip(), "hh:mm\nLaps");
    EXPECT_EQ(g->item(r5, TFormImposta::TEMPI_minimo)->toolTip(), "m.ss");
    EXPECT_TRUE(form->ACT_ok->isEnabled());
    Ok();
    // A key joins the race type and the category number, with 0 for the default row. Minimum times
    // are stored with a colon although the grid shows a dot.
    EXPECT_EQ(Impo("durata;0;0;;5"), "10");
    EXPECT_EQ(Impo("durata;1;1;B;0"), "01:30");
    EXPECT_EQ(Impo("minimo;0"), "0:06");
    EXPECT_EQ(Impo("minimo;5"), "1:05");
    // Cells showing "?" are not stored, so a mistyped entry leaves no row behind.
    EXPECT_EQ(Impo("durata;2;0;;3"), "<none>");
    EXPECT_EQ(Impo("minimo;3"), "<none>");
    // The save also removes the duration and minimum rows of category 77, which has no row in the
    // grid. The two counts below confirm that only the valid entries remain.
    EXPECT_EQ(Impo("durata;0;0;;77"), "<none>");
    EXPECT_EQ(Impo("minimo;77"), "<none>");
    EXPECT_EQ(Righe("durata%"), 2);
    EXPECT_EQ(Righe("minimo%"), 2);
    // reloaded from the stored rows
    EXPECT_EQ(Tempi(r5, ColTipo(0)), "10 laps");
    EXPECT_EQ(Tempi(0, ColTipo(3)), "01:30");
    EXPECT_EQ(Tempi(RigaCat(3), ColTipo(1)), "");
    // the lookup of the duration reads what the grid wrote
    dataB->ImpostaDurata(0, "", 5, 0);
    EXPECT_EQ(giriDurata, 10);
    // Category 3 has no entry for this race type, so the lookup falls back to the default row and
    // finds 01:30.
    dataB->ImpostaDurata(1, "B", 3, 1);
    EXPECT_EQ(tempoDurata, EncodeTime(1, 30, 0, 0));
}

TEST_F(FormImpostaTest, SaveFailureShowsTheErrorAndKeepsTheStoredSettings) {
    ScriviImpo(S(), "titolo", "Stored");
    ScriviImpo(S(), "tempiDiff", "1");
    // Makes SQLite refuse only keys that begin with "minimo"; "tempoMinimo" does not match the
    // pattern. The save therefore fails at the typed minimum while the ordinary race keys would be
    // accepted.
    S().Execute("CREATE TRIGGER guasto BEFORE INSERT ON imposta WHEN NEW.campo LIKE 'minimo%' "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    Mostra();
    form->PGC_imposta->setCurrentWidget(form->PAG_tempi);
    ASSERT_TRUE(Scrivi(form->STG_tempi, 0, TFormImposta::TEMPI_minimo, "6"));
    form->EDI_titolo->setText("Typed");
    Ok();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_EQ(messages().shown[0].text, "Errore nel salvataggio dei parametri!disk full");
    // Nothing of the failed save may remain: the old title is back and tempoGara, which had no
    // row, still has none.
    EXPECT_EQ(Impo("titolo"), "Stored");
    EXPECT_EQ(Impo("tempoGara"), "<none>");
    EXPECT_EQ(Impo("tempiDiff"), "1");
    // The dialog returns to the stored state as well. The typed title is lost and OK is disabled,
    // so controls and memory never show values the table does not hold.
    EXPECT_EQ(s_impo.titolo, "Stored");
    EXPECT_EQ(form->EDI_titolo->text(), "Stored");
    EXPECT_FALSE(form->ACT_ok->isEnabled());
}

TEST_F(FormImpostaTest, ShowingFailureShowsTheReadingError) {
    // The dialog is created while the table still exists, so that the failure comes from showing
    // it and not from its creation.
    Form();
    S().Execute("DROP TABLE cat");
    Mostra();
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_EQ(messages().shown[0].type, MsgType::Error);
    EXPECT_TRUE(messages().shown[0].text.startsWith("Errore nella lettura delle impostazioni!no such table"))
        << messages().shown[0].text.toStdString();
}

// Installed printers come first, then a separator row, then stored printers that the system no
// longer has. Stored names are matched without regard to case, so "laser a" supplies the data for
// "Laser A".
TEST_F(FormImpostaTest, StoredPrinterNotInstalledIsListedBelowTheSeparatorAndCanBeDropped) {
    installate = {"Laser A", "Ink B"};
    S().Execute("INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto) VALUES "
                "('laser a', 'Laser', 1, 2, 1), ('Old', 'Vecchia', 1, 1, 2)");
    Mostra();
    form->PGC_imposta->setCurrentWidget(form->PAG_stampanti);
    auto *g = form->STG_stampanti;
    ASSERT_EQ(g->rowCount(), 4);
    EXPECT_EQ(g->item(0, TFormImposta::STA_stampante)->text(), "Laser A");
    EXPECT_EQ(g->item(0, TFormImposta::STA_nome)->text(), "Laser");
    EXPECT_EQ(g->item(0, TFormImposta::STA_uso)->checkState(), Qt::Checked);
    EXPECT_EQ(g->item(1, TFormImposta::STA_nome)->text(), "");
    // One more than the row index of the separator, which leaves 0 to mean that there is none, as
    // at the end of the test.
    EXPECT_EQ(form->separatoreStampanti, 3);
    EXPECT_EQ(g->item(2, TFormImposta::STA_stampante)->text(), "!!!=== NON TROVATE ===!!!");
    EXPECT_EQ(g->item(2, TFormImposta::STA_nome)->text(), "!!!=== NON TROVATE ===!!!");
    EXPECT_TRUE(g->item(2, TFormImposta::STA_nome)->font().bold());
    EXPECT_EQ(g->item(3, TFormImposta::STA_stampante)->text(), "Old");
    EXPECT_EQ(g->item(3, TFormImposta::STA_no)->text(), "no");
    EXPECT_EQ(g->item(3, TFormImposta::STA_nome)->foreground().color(), QColor(192, 192, 192));
    EXPECT_FALSE(g->item(3, TFormImposta::STA_nome)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(g->item(3, TFormImposta::STA_uso)->flags() & Qt::ItemIsUserCheckable);
    // the creation of the dialog loaded the printers already and took "Old" out of use
    EXPECT_EQ(g->item(3, TFormImposta::STA_uso)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(g->isColumnHidden(TFormImposta::STA_no));
    EXPECT_EQ(g->item(3, TFormImposta::STA_n)->text(), "4");
    // This correction is written during loading, without OK, and does not count as a change by the
    // user.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM stampanti WHERE stampante = 'Old' AND inUso = 0"), 1);
    EXPECT_FALSE(form->ACT_ok->isEnabled());

    // Ctrl+Del on an installed printer does nothing
    g->setCurrentCell(0, TFormImposta::STA_nome);
    Tasto(g, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(g->item(0, TFormImposta::STA_stampante)->text(), "Laser A");
    EXPECT_FALSE(form->ACT_ok->isEnabled());
    // On a missing printer the same key blanks the name but keeps the row; the entry leaves the
    // table with the next save.
    g->setCurrentCell(3, TFormImposta::STA_nome);
    Tasto(g, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(g->item(3, TFormImposta::STA_stampante)->text(), "");
    EXPECT_TRUE(form->ACT_ok->isEnabled());
    // rename the installed printer, name the second one
    ASSERT_TRUE(Scrivi(g, 0, TFormImposta::STA_nome, "Laser nuova"));
    ASSERT_TRUE(Scrivi(g, 1, TFormImposta::STA_nome, "Ink"));
    g->item(1, TFormImposta::STA_uso)->setCheckState(Qt::Checked);
    Ok();
    const auto r = S().Execute("SELECT stampante, nome, inUso, copieAuto, progAuto FROM stampanti ORDER BY rowid");
    ASSERT_EQ(r.rows.size(), 2u);
    // copies and order are kept only for the exact name of the snapshot
    EXPECT_EQ(r.rows[0][0].toString(), "Laser A");
    EXPECT_EQ(r.rows[0][1].toString(), "Laser nuova");
    EXPECT_EQ(r.rows[0][2].toInt(), 1);
    EXPECT_EQ(r.rows[0][3].toInt(), 0);  // stored as "laser a"
    EXPECT_EQ(r.rows[1][0].toString(), "Ink B");
    EXPECT_EQ(r.rows[1][3].toInt(), 0);
    EXPECT_EQ(r.rows[1][4].toInt(), 0);
    // The reload has no missing printer left, so the separator goes too.
    EXPECT_EQ(g->rowCount(), 2);
    EXPECT_EQ(form->separatoreStampanti, 0);
}

// Automatic copies and order are carried over by the printer's system name, which matches exactly
// here. The name given by the user is free to change without losing them.
TEST_F(FormImpostaTest, RenamingAnInstalledPrinterKeepsItsAutomaticPrints) {
    installate = {"Laser A"};
    S().Execute("INSERT INTO stampanti (stampante, nome, inUso, copieAuto, progAuto) VALUES ('Laser A', 'L', 1, 3, 2)");
    Mostra();
    form->PGC_imposta->setCurrentWidget(form->PAG_stampanti);
    ASSERT_TRUE(Scrivi(form->STG_stampanti, 0, TFormImposta::STA_nome, "Laser"));
    EXPECT_TRUE(form->ACT_ok->isEnabled());
    Ok();
    const auto r = S().Execute("SELECT nome, copieAuto, progAuto FROM stampanti");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), "Laser");
    EXPECT_EQ(r.rows[0][1].toInt(), 3);
    EXPECT_EQ(r.rows[0][2].toInt(), 2);
}

TEST_F(FormImpostaTest, LanguageSwitchRetextsEveryOpenFormAtOnce) {
    S().Execute("INSERT INTO cat (descriz, ordProg) VALUES ('Buggy', 1)");
    ScriviImpo(S(), "tempiDiff", "1");
    Mostra();
    EXPECT_EQ(form->CBX_lingua->count(), 2);
    EXPECT_EQ(form->windowTitle(), "Impostazione parametri");
    // The argument is the combo index, so 1 selects language 2. The texts change at once, before
    // any save.
    form->CBX_linguaChange(1);
    EXPECT_EQ(Lang().Active(), kEnglish);
    EXPECT_EQ(form->windowTitle(), "Parameters setup");
    EXPECT_EQ(form->LAB_banner->text(), "SETUP");
    EXPECT_EQ(form->GBX_durata->title(), "Race lenght (hours:min)");
    EXPECT_EQ(form->BBT_annulla->text(), "Cancel");
    EXPECT_EQ(form->STG_tempi->horizontalHeaderItem(TFormImposta::TEMPI_primo)->text(), "Heats");
    EXPECT_EQ(form->STG_tempi->item(0, 0)->text(), "- default -");
    EXPECT_EQ(form->PGC_imposta->tabText(0), "Generic");
    EXPECT_TRUE(formGen->LST_tempiDiff[0].startsWith("Heats;"));  // another open form
    EXPECT_EQ(dataB->Testo("riavvia"), "Restart application to activate changes!");
    // The switch is already visible, but storing it still takes OK.
    EXPECT_TRUE(form->ACT_ok->isEnabled());
    Ok();
    EXPECT_EQ(Impo("lingua"), "2");
    // cancelling keeps the language; it drops only the unsaved value
    form->CBX_linguaChange(0);
    form->BBT_annullaClick();
    EXPECT_EQ(Lang().Active(), kItaliano);
    EXPECT_EQ(Impo("lingua"), "2");
}

TEST_F(FormImpostaTest, StoredLanguageOutOfRangeGivesLanguageOne) {
    for (const char *v : {"7", "x", "", "0", "2"}) {
        // Starting from English makes the fallback visible: if Italian were already active, a bad
        // value that was simply ignored would pass unnoticed.
        Lang().SetActive(kEnglish);
        ScriviImpo(S(), "lingua", v);
        // The language is read when the dialog is created, so the old one is destroyed first and a
        // new one built for each value.
        form.reset();
        Form();
        EXPECT_EQ(Lang().Active(), QString(v) == "2" ? kEnglish : kItaliano) << v;
        EXPECT_EQ(form->CBX_lingua->currentIndex(), Lang().Active() - 1);
    }
}

// Titles longer than the boxes (written by an older version or another program) stay whole
// until the user shortens them; typing stops at the limit.
TEST_F(FormImpostaTest, LongStoredTitlesAreKeptWholeAndTypingStopsAtTheLimit) {
    const QString lungo = QStringLiteral("Campionato Italiano Touring Elettrico 2026 - Castelnuovo");  // 57
    const QString lungo2 = QStringLiteral("Organizzazione Scuderia Modellistica Valtellinese con il patrocinio del Comune");  // 78
    ScriviImpo(S(), "titolo", lungo);
    ScriviImpo(S(), "titolo2", lungo2);
    Mostra();
    EXPECT_EQ(form->EDI_titolo->text(), lungo);
    EXPECT_EQ(form->EDI_titolo2->text(), lungo2);
    EXPECT_FALSE(form->ACT_ok->isEnabled());
    // Another setting changed: OK writes the titles back as stored.
    form->CHB_motonautica->setChecked(true);
    Ok();
    EXPECT_EQ(Impo("titolo"), lungo);
    EXPECT_EQ(Impo("titolo2"), lungo2);
    // A long title can be shortened, never lengthened.
    form->EDI_titolo->setFocus();
    // Moves to the end without selecting, so that Backspace removes a single character.
    form->EDI_titolo->end(false);
    Tasto(form->EDI_titolo, Qt::Key_Backspace);
    EXPECT_EQ(form->EDI_titolo->text(), lungo.chopped(1));
    // After the deletion the title is still well above 40 characters, so the new one is refused.
    Tasto(form->EDI_titolo, Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(form->EDI_titolo->text(), lungo.chopped(1));
    // Typed from empty, the box stops at 40 characters (60 for the subtitle).
    for (auto [box, limite] : {std::pair{form->EDI_titolo, 40}, std::pair{form->EDI_titolo2, 60}}) {
        box->clear();
        // Five keys beyond the limit: 45 presses must leave 40 characters, or 65 leave 60.
        for (int i = 0; i < limite + 5; ++i) Tasto(box, Qt::Key_A, Qt::NoModifier, "a");
        EXPECT_EQ(box->text(), QString(limite, QLatin1Char('a')));
        // Once the long text is gone, the ordinary limit applies again.
        EXPECT_EQ(box->maxLength(), limite);
    }
    Ok();
    EXPECT_EQ(Impo("titolo"), QString(40, QLatin1Char('a')));
}

}  // namespace

// Print options, the options dialog and the automatic printers list.
#include "manager/printing/SceltaStampante.h"
#include "manager/printing/StampantiAuto.h"
#include "tests/manager/printing/PrintFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

using namespace corvane;
using namespace corvane::manager;
using corvane::test::messages;

// Drives the print form from the fixture as a user would: choosing a printer with or without the
// options dialog, editing the ordered list of automatic printers, and printing a result to a file.
// Rows go into the stampanti table first, then the form's methods or key events run, and the
// checks compare the widgets with the table and the settings. Dialogs, input boxes and file
// choosers are answered by handlers, which must be set before the call that opens the window.
// Steps inside a test build on each other, so moving one changes the order or values the next
// expects.
class StampantiTest : public test::PrintFixture {
protected:
    // Flattens the list into "name=copies" strings, so a single comparison checks order, names and
    // copies together.
    QStringList Lista() {
        QStringList l;
        for (int i = 0; i < form->LST_stampanti->topLevelItemCount(); ++i)
            l << form->LST_stampanti->topLevelItem(i)->text(0) + QLatin1Char('=') + form->LST_stampanti->topLevelItem(i)->text(1);
        return l;
    }
    // The index must exist, because topLevelItem returns null outside the list. Current item and
    // selection are separate states in Qt, so both are set.
    void Seleziona(int i) {
        form->LST_stampanti->setCurrentItem(form->LST_stampanti->topLevelItem(i));
        form->LST_stampanti->topLevelItem(i)->setSelected(true);
    }
    // Reads positions from the database instead of the widget, so it also covers printers that are
    // not listed. Looking up a name with no row gives 0 as well.
    QMap<QString, int> Prog() {
        QMap<QString, int> m;
        for (const auto &r : S().Execute(QStringLiteral("SELECT nome, progAuto FROM stampanti")).rows) m[r.value(0).toString()] = r.value(1).toInt();
        return m;
    }
};

TEST_F(StampantiTest, OptionsWithoutDialog) {
    TFormStampe::TPrintOptions o;
    // These leftovers are set so that the checks below prove the call resets the options instead
    // of keeping what the caller passed.
    o.pagine = QStringLiteral("3");
    o.anteprima = true;
    ASSERT_TRUE(form->ScegliStampante(false, o));
    // With no printers in the table the call still succeeds, with an empty printer name and zero
    // copies.
    EXPECT_EQ(o.stampante, QString());
    EXPECT_EQ(o.copie, 0);
    EXPECT_TRUE(o.pagine.isEmpty());
    EXPECT_FALSE(o.anteprima);
    EXPECT_EQ(o.filePDF, QStringLiteral(".pdf"));

    Printer(QStringLiteral("B"), 1, 2);
    Printer(QStringLiteral("A"), 3, 1);
    Printer(QStringLiteral("C"), 5, 3, false);  // not in use
    // The extension test ignores case and looks only at the end of the name: "R.PDF" is kept,
    // while "x.pdf.txt" still gains ".pdf".
    const std::pair<const char *, const char *> names[] = {{"risultati", "risultati.pdf"}, {"R.PDF", "R.PDF"}, {"x.pdf.txt", "x.pdf.txt.pdf"}};
    for (const auto &n : names) {
        o.filePDF = QLatin1String(n.first);
        ASSERT_TRUE(form->ScegliStampante(false, o));
        EXPECT_EQ(o.filePDF, QLatin1String(n.second));
    }
    // A wins with position 1 against B's 2, although B was inserted first. The option carries the
    // system name, not the nome shown to the user, and the copies come from the same row.
    EXPECT_EQ(o.stampante, QStringLiteral("sys_A"));
    EXPECT_EQ(o.copie, 3);
}

TEST_F(StampantiTest, OptionsDialog) {
    Printer(QStringLiteral("Ufficio"), 1, 0);
    Printer(QStringLiteral("Podio"), 2, 1);
    // The form keeps one dialog object and reuses it for every opening, so values from an earlier
    // opening could survive unless they are reset.
    TformSceltaStampante &d = *form->sceltaStampante;
    // An empty stored name leaves the path field blank, which the warning step further down
    // depends on.
    dataB->REG_all().WriteString(QStringLiteral("filenamePDF"), QString());

    // cancelled: no print
    SetGestoreModale([](QDialog &) { return int(QDialog::Rejected); });
    TFormStampe::TPrintOptions o;
    EXPECT_FALSE(form->ScegliStampante(true, o));

    SetGestoreModale([&](QDialog &dlg) {
        EXPECT_EQ(&dlg, &d);
        EXPECT_EQ(d.comboPrinters->count(), 2);
        EXPECT_EQ(d.comboPrinters->itemText(0), QStringLiteral("Ufficio"));  // progAuto order: 0 first
        EXPECT_EQ(d.labWhere->text(), QStringLiteral("sys_Ufficio"));
        EXPECT_TRUE(d.rbAll->isChecked());
        d.comboPrinters->setCurrentIndex(1);
        EXPECT_EQ(d.labWhere->text(), QStringLiteral("sys_Podio"));
        d.spinEdit->setValue(2);
        // PDF then preview: only preview stays
        d.cbPDF->setChecked(true);
        d.cbAnt->setChecked(true);
        EXPECT_FALSE(d.cbPDF->isChecked());
        // typing pages chooses "Pagine"
        d.editPagNbr->setText(QStringLiteral("1,3"));
        // setText does not emit textEdited, so the signal is sent by hand to imitate typing.
        emit d.editPagNbr->textEdited(QStringLiteral("1,3"));
        EXPECT_TRUE(d.rbStr->isChecked());
        // PDF ticked without a name: the warning, the dialog stays
        d.cbPDF->setChecked(true);
        messages().clear();
        d.btnOkClick();
        EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Il percorso di salvataggio PDF non può essere vuoto")});
        // A refused OK must not set the accepted result. The handler can then fill in the path and
        // press OK again within the same opening.
        EXPECT_NE(d.result(), int(QDialog::Accepted));
        d.editPath->setText(QStringLiteral("/tmp/res"));
        EXPECT_TRUE(d.cbPDF->isChecked());
        d.btnOkClick();
        return d.result();
    });
    ASSERT_TRUE(form->ScegliStampante(true, o));
    EXPECT_EQ(o.stampante, QStringLiteral("sys_Podio"));
    EXPECT_EQ(o.copie, 2);
    EXPECT_EQ(o.pagine, QStringLiteral("1,3"));
    EXPECT_TRUE(o.pdf);
    EXPECT_FALSE(o.anteprima);
    EXPECT_EQ(o.filePDF, QStringLiteral("/tmp/res.pdf"));
    // The setting keeps the name as typed, while the option returned to the caller has ".pdf"
    // added.
    EXPECT_EQ(dataB->REG_all().ReadString(QStringLiteral("filenamePDF")), QStringLiteral("/tmp/res"));

    // the next opening: last printer chosen, fields reset, name from the settings
    SetGestoreModale([&](QDialog &) {
        EXPECT_EQ(d.comboPrinters->currentText(), QStringLiteral("Podio"));
        EXPECT_EQ(d.editPath->text(), QStringLiteral("/tmp/res"));
        EXPECT_TRUE(d.editPagNbr->text().isEmpty());
        EXPECT_TRUE(d.rbAll->isChecked());
        EXPECT_FALSE(d.cbAnt->isChecked());
        d.cbPDF->setChecked(false);
        d.btnOkClick();
        return d.result();
    });
    ASSERT_TRUE(form->ScegliStampante(true, o));
    EXPECT_TRUE(o.pagine.isEmpty());
    EXPECT_FALSE(o.pdf);

    // no printer in use: the printer of the previous OK
    Exec(QStringLiteral("UPDATE stampanti SET inUso = 0"));
    SetGestoreModale([&](QDialog &) {
        // The combo is empty, yet OK is accepted and the choice made earlier is what reaches the
        // options.
        EXPECT_EQ(d.comboPrinters->count(), 0);
        d.btnOkClick();
        return d.result();
    });
    ASSERT_TRUE(form->ScegliStampante(true, o));
    EXPECT_EQ(o.stampante, QStringLiteral("sys_Podio"));
}

TEST_F(StampantiTest, AutomaticPrintersList) {
    Printer(QStringLiteral("P1"), 1, 1);
    Printer(QStringLiteral("P2"), 2, 2);
    Printer(QStringLiteral("P3"), 3, 3);
    // Position 0 keeps a printer off the automatic list even though it is in use, so Extra is
    // missing from the list expected below.
    Printer(QStringLiteral("Extra"), 1, 0);
    form->show();  // the list is loaded when the window is shown
    EXPECT_EQ(Lista(), (QStringList{QStringLiteral("P1=1"), QStringLiteral("P2=2"), QStringLiteral("P3=3")}));
    EXPECT_EQ(form->LST_stampanti->headerItem()->text(0), QStringLiteral("Stampanti"));
    EXPECT_EQ(form->LST_stampanti->headerItem()->text(1), QStringLiteral("Copie"));

    // popup: remove and copies only with a selection
    form->LST_stampanti->clearSelection();
    form->PopupMenu1Popup();
    EXPECT_FALSE(form->TMI_rimuovi->isEnabled());
    EXPECT_FALSE(form->TMI_copie->isEnabled());
    Seleziona(0);
    form->PopupMenu1Popup();
    EXPECT_TRUE(form->TMI_rimuovi->isEnabled());
    EXPECT_TRUE(form->TMI_copie->isEnabled());

    // dragging the first onto the third gives 2, 3, 1
    form->SpostaStampante(0, 2);
    EXPECT_EQ(Lista(), (QStringList{QStringLiteral("P2=2"), QStringLiteral("P3=3"), QStringLiteral("P1=1")}));
    // The move is also written to the table, with positions counted from 1: P1 is now third.
    EXPECT_EQ(Prog()[QStringLiteral("P1")], 3);
    // dropped on empty space: last; dropped above: before the target
    form->SpostaStampante(0, -1);
    EXPECT_EQ(Lista(), (QStringList{QStringLiteral("P3=3"), QStringLiteral("P1=1"), QStringLiteral("P2=2")}));
    // Moving up puts the row before its target: P3, P1, P2 becomes P2, P3, P1.
    form->SpostaStampante(2, 0);
    EXPECT_EQ(Lista(), (QStringList{QStringLiteral("P2=2"), QStringLiteral("P3=3"), QStringLiteral("P1=1")}));

    // copies typed as "x" store 1; a number is kept
    Seleziona(1);
    SetInputHandler([](const InputRequest &r, QString &v) {
        EXPECT_EQ(r.caption, QStringLiteral("Insert Data"));
        EXPECT_EQ(r.prompt, QStringLiteral("n. di copie?"));
        EXPECT_EQ(r.value, QStringLiteral("3"));
        v = QStringLiteral("x");
        return true;
    });
    form->TMI_copieClick();
    EXPECT_EQ(Lista()[1], QStringLiteral("P3=1"));
    // Selecting again keeps this step independent of whether the selection survived the previous
    // update.
    Seleziona(1);
    SetInputHandler([](const InputRequest &, QString &v) {
        // The surrounding spaces are accepted, so " 4 " is stored as 4.
        v = QStringLiteral(" 4 ");
        return true;
    });
    form->TMI_copieClick();
    EXPECT_EQ(Lista()[1], QStringLiteral("P3=4"));
    // Changing the copies leaves the position alone.
    EXPECT_EQ(Prog()[QStringLiteral("P3")], 2);

    // adding a printer already listed moves it to the end with 1 copy
    SetGestoreModale([&](QDialog &d) {
        auto *a = qobject_cast<TFormStampantiAuto *>(&d);
        EXPECT_NE(a, nullptr);
        // The grid offers the three listed printers and Extra, so one already on the list can be
        // picked again.
        EXPECT_EQ(a->GRD_stampanti->rowCount(), 4);
        EXPECT_EQ(a->GRD_stampanti->horizontalHeaderItem(0)->text(), QStringLiteral("nome"));
        a->GRD_stampanti->setCurrentCell(0, 0);  // P1
        // No real click happens here, so the field holding the choice is filled by hand before
        // accepting.
        a->stampanteScelta = a->GRD_stampanti->item(0, 0)->text();
        return int(QDialog::Accepted);
    });
    form->Aggiungi1Click();
    EXPECT_EQ(Lista(), (QStringList{QStringLiteral("P2=2"), QStringLiteral("P3=4"), QStringLiteral("P1=1")}));
    // P1 held 3 and now gets 4, leaving a gap. The numbers give the order but need not be
    // consecutive.
    EXPECT_EQ(Prog()[QStringLiteral("P1")], 4);
    // Insert key adds, Delete key removes after the question
    SetGestoreModale([&](QDialog &d) {
        auto *a = qobject_cast<TFormStampantiAuto *>(&d);
        a->stampanteScelta = QStringLiteral("Extra");
        return int(QDialog::Accepted);
    });
    // The list reacts to the key being released. sendEvent delivers at once, so the result can be
    // checked on the next line.
    QKeyEvent ins(QEvent::KeyRelease, Qt::Key_Insert, Qt::NoModifier);
    QCoreApplication::sendEvent(form->LST_stampanti, &ins);
    EXPECT_EQ(Lista().last(), QStringLiteral("Extra=1"));

    Seleziona(0);
    messages().clear();
    // The answer must be queued before the key event, because the question is asked while that
    // event is being handled.
    messages().answers << mrNo;
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(form->LST_stampanti, &del);
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("Confermi la cancellazione della stampante?\nP2")});
    EXPECT_EQ(Lista().size(), 4);
    Seleziona(0);
    messages().answers << mrYes;
    form->TMI_rimuoviClick();
    EXPECT_EQ(Lista(), (QStringList{QStringLiteral("P3=4"), QStringLiteral("P1=1"), QStringLiteral("Extra=1")}));
    // Removing from the list sets the position to 0 and does not delete the row.
    EXPECT_EQ(Prog()[QStringLiteral("P2")], 0);
    // The position lookup would also give 0 for a deleted row, so this count proves that P2 still
    // exists.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM stampanti WHERE nome = 'P2' AND inUso")), 1);  // still in use

    // a cancelled choice adds nothing
    SetGestoreModale([](QDialog &) { return int(QDialog::Rejected); });
    form->Aggiungi1Click();
    EXPECT_EQ(Lista().size(), 3);
}

TEST_F(StampantiTest, AutomaticPrintBoxesAndPdfDirectory) {
    form->CHB_autoTempi->setChecked(false);
    EXPECT_FALSE(form->CHB_autoSomma->isEnabled());
    form->CHB_autoTempi->setChecked(true);
    EXPECT_TRUE(form->CHB_autoSomma->isEnabled());

    const QString dir = out + QStringLiteral("/pdfdir");
    SetFileHandler([&](const FileRequest &r) {
        EXPECT_EQ(r.kind, FileChoice::Directory);
        EXPECT_EQ(r.caption, QStringLiteral("Percorso di salvataggio stampe PDF"));
        return dir;
    });
    form->Action_autoPDFpathExecute();
    // A trailing slash is added to the chosen directory, in the setting too.
    EXPECT_EQ(form->PercorsoPDF(), dir + QLatin1Char('/'));
    EXPECT_EQ(dataB->REG_all().ReadString(QStringLiteral("percorsoPDF")), dir + QLatin1Char('/'));
    // An empty answer stands for a cancelled chooser, and the previous path must remain.
    SetFileHandler([](const FileRequest &) { return QString(); });
    form->Action_autoPDFpathExecute();
    EXPECT_EQ(form->PercorsoPDF(), dir + QLatin1Char('/'));
}

TEST_F(StampantiTest, RaceResultOnAMappedPrinterWithCopies) {
    Meeting();
    // The fixture returns the file that receives this printer's output, which the checks below
    // open.
    const QString file = Printer(QStringLiteral("Podio"), 2, 1);
    TFormStampe::TPrintOptions o;
    ASSERT_TRUE(form->ScegliStampante(false, o));
    form->StampaGara(1, 2, o, 0, false, true, false, false);
    // The one-page result is printed with the 2 copies taken from the printer's row, giving two
    // pages with the driver's name once on each.
    EXPECT_EQ(test::pdfPages(file), 2);
    EXPECT_EQ(test::pdfText(file).count(QStringLiteral("Neri Paolo")), 2);
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Title")), QStringLiteral("Buggy Batteria 1 R2"));
}

// Printing window: print options, automatic printers list and PDF directory.
#include "manager/core/db/DataB.h"
#include "manager/printing/FormStampe.h"
#include "manager/printing/SceltaStampante.h"
#include "manager/printing/StampantiAuto.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

namespace corvane::manager {

// Takes the first row of Q_autoPrinter as default, or an empty printer and 0 copies if there is
// none; with dialogo set, the user's choices then replace these values. Returns false on Cancel or
// after reporting an error, and callers must then not print. Without the dialog, pdf keeps the
// value the caller passed in.
bool TFormStampe::ScegliStampante(bool dialogo, TPrintOptions &o) {
    try {
        o.pagine.clear();
        o.anteprima = false;
        db::Query &q = dm_.Q_autoPrinter;
        q.Open();
        if (!q.Eof()) {
            o.stampante = q.FieldByName(QStringLiteral("stampante")).AsString();
            o.copie = q.FieldByName(QStringLiteral("copieAuto")).AsInteger();
        } else {
            o.stampante.clear();
            o.copie = 0;
        }
        q.Close();
        if (dialogo) {
            if (sceltaStampante->Esegui() != QDialog::Accepted) return false;
            o.stampante = sceltaStampante->stampante;
            o.pagine = sceltaStampante->pagine;
            o.copie = sceltaStampante->copie;
            o.anteprima = sceltaStampante->anteprima;
            o.pdf = sceltaStampante->pdf;
            o.filePDF = sceltaStampante->filePDF;
        }
        // The test ignores case: "gara" becomes "gara.pdf", while "GARA.PDF" stays as it is.
        if (!o.filePDF.toLower().endsWith(QLatin1String(".pdf"))) o.filePDF += QStringLiteral(".pdf");
        return true;
    } catch (...) {
        dataB_.ErroreInterno(605, QStringLiteral("Failed to get default printer!"));
        return false;
    }
}

// Rebuilds the list from the database, with the name in column 0 and the copies in column 1.
// Clearing destroys the old items, so item pointers taken before this call must not be used after
// it.
void TFormStampe::CaricaStampanti() {
    LST_stampanti->clear();
    db::Query &q = dm_.Q_autoPrinter;
    q.Open();
    for (; !q.Eof(); q.Next()) {
        auto *it = new QTreeWidgetItem(LST_stampanti);
        it->setText(0, q.FieldByName(QStringLiteral("nome")).AsString());
        it->setText(1, QString::number(q.FieldByName(QStringLiteral("copieAuto")).AsInteger()));
        it->setFlags(it->flags() | Qt::ItemIsDragEnabled);
    }
    q.Close();
}

// Stores each printer's place counted from 1, so the top entry gets 1. If a write fails, the list
// is reloaded to show what the database really holds, and the error goes on to the caller.
void TFormStampe::SalvaOrdineStampanti() {
    for (int i = 0; i < LST_stampanti->topLevelItemCount(); ++i) {
        try {
            dm_.Q_ordPrinter.SetParam(QStringLiteral("Pidx"), i + 1)
                .SetParam(QStringLiteral("Pnome"), LST_stampanti->topLevelItem(i)->text(0));
            dm_.Q_ordPrinter.ExecSQL();
        } catch (const db::DbError &) {
            CaricaStampanti();
            throw;
        }
    }
    CaricaStampanti();
}

int TFormStampe::StampanteSelezionata() const {
    QTreeWidgetItem *it = LST_stampanti->currentItem();
    // Qt keeps the current item and the selection apart: an item can be current without being
    // selected, and then counts as no choice.
    if (!it || !it->isSelected()) return -1;
    return LST_stampanti->indexOfTopLevelItem(it);
}

// A new printer starts with 1 copy; Cancel or an empty choice adds nothing.
void TFormStampe::Aggiungi1Click() {
    if (stampantiAuto->Esegui() != QDialog::Accepted || stampantiAuto->stampanteScelta.isEmpty()) return;
    dm_.Q_addPrinter.SetParam(QStringLiteral("PcopieAuto"), 1).SetParam(QStringLiteral("Pnome"), stampantiAuto->stampanteScelta);
    dm_.Q_addPrinter.ExecSQL();
    CaricaStampanti();
}

// Removal goes through Q_modPrinter, the same query that changes the copies, told apart by its
// parameters: here PcopieAuto is -1 and PprogAuto 0, while TMI_copieClick passes the number of
// copies and -1. Any answer but Yes leaves the printer in place.
void TFormStampe::TMI_rimuoviClick() {
    const int i = StampanteSelezionata();
    if (i < 0) return;
    const QString nome = LST_stampanti->topLevelItem(i)->text(0);
    if (ShowMessage({Testo(QStringLiteral("delStampante")) + QLatin1Char('\n') + nome, QString(), MsgType::Question,
                     MsgButtons::YesNo, mrNo, this}) != mrYes)
        return;
    dm_.Q_modPrinter.SetParam(QStringLiteral("Pnome"), nome)
        .SetParam(QStringLiteral("PcopieAuto"), -1)
        .SetParam(QStringLiteral("PprogAuto"), 0);
    dm_.Q_modPrinter.ExecSQL();
    CaricaStampanti();
}

void TFormStampe::TMI_copieClick() {
    const int i = StampanteSelezionata();
    if (i < 0) return;
    QTreeWidgetItem *it = LST_stampanti->topLevelItem(i);
    QString valore = it->text(1);
    // A leading star is not part of the number: "*3" is offered for editing as "3".
    if (valore.startsWith(QLatin1Char('*'))) valore.remove(0, 1);
    valore = valore.trimmed();
    if (!InputQuery(Testo(QStringLiteral("insertData")), Testo(QStringLiteral("copie")), valore, this)) return;
    bool ok = false;
    int copie = valore.trimmed().toInt(&ok);
    // Text that is not a whole number, such as "abc" or an empty entry, counts as 1 copy.
    if (!ok) copie = 1;
    it->setText(1, QString::number(copie));
    dm_.Q_modPrinter.SetParam(QStringLiteral("Pnome"), it->text(0))
        .SetParam(QStringLiteral("PcopieAuto"), copie)
        .SetParam(QStringLiteral("PprogAuto"), -1);
    dm_.Q_modPrinter.ExecSQL();
    CaricaStampanti();
}

void TFormStampe::LST_stampantiKeyUp(int key) {
    if (key == Qt::Key_Insert) Aggiungi1Click();
    else if (key == Qt::Key_Delete) TMI_rimuoviClick();
}

// Returning true ends the handling of an event here; the rest goes on to QWidget. F5 reloads the
// current tree node, and a right click with a node of tipo 10 current asks for the PDF directory.
bool TFormStampe::eventFilter(QObject *o, QEvent *e) {
    if (TRV_dati && o == TRV_dati && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F5) {
        CaricaNodi(TRV_dati->currentItem(), true);
        return true;
    }
    // Item views receive mouse events on their viewport, not on the widget itself, hence the
    // different object from the key test above.
    if (TRV_dati && o == TRV_dati->viewport() && e->type() == QEvent::MouseButtonPress) {
        ultimaPressione_ = QDateTime::currentMSecsSinceEpoch();
        TdatiBatt d;
        if (static_cast<QMouseEvent *>(e)->button() == Qt::RightButton && Dati(TRV_dati->currentItem(), d) && d.tipo == 10) {
            Action_autoPDFpathExecute();
            return true;
        }
    }
    if (o == LST_stampanti && e->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
            LST_stampantiKeyUp(key);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// Moves a printer and saves the new order. An su outside the list puts it at the end.
void TFormStampe::SpostaStampante(int da, int su) {
    const int n = LST_stampanti->topLevelItemCount();
    if (da < 0 || da >= n || da == su) return;
    // Taking the item out makes this method its owner, so it must be put back on both paths below.
    QTreeWidgetItem *it = LST_stampanti->takeTopLevelItem(da);
    if (su < 0 || su >= n) {
        LST_stampanti->addTopLevelItem(it);
    } else {
        // dropped above its own place: before the target; below: after it
        LST_stampanti->insertTopLevelItem(su, it);
    }
    SalvaOrdineStampanti();
}

void TFormStampe::PopupMenu1Popup() {
    const bool sel = StampanteSelezionata() >= 0;
    TMI_rimuovi->setEnabled(sel);
    TMI_copie->setEnabled(sel);
}

// The sum option can be changed only while the times are printed.
void TFormStampe::CHB_autoTempiClick() { CHB_autoSomma->setEnabled(CHB_autoTempi->isChecked()); }

void TFormStampe::Action_autoPDFpathExecute() {
    FileRequest r;
    r.kind = FileChoice::Directory;
    r.caption = Testo(QStringLiteral("pathSavePDF"));
    r.directory = QDir::currentPath();
    r.parent = this;
    const QString dir = ChooseFile(r);
    // An empty result means the user cancelled, and the former directory stays.
    if (dir.isEmpty()) return;
    // The closing slash lets a file name be appended directly; the same value is stored in the
    // settings.
    percorsoPDF_ = IncludeTrailingSlash(dir);
    dataB_.REG_all().WriteString(QStringLiteral("percorsoPDF"), percorsoPDF_);
}

}  // namespace corvane::manager

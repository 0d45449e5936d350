/*
 * Asks for the printer, copies, pages, preview and PDF file of one print. Esegui has Prepara reset
 * the fields and reload the printers, then runs the dialog through EseguiModale. On OK, btnOkClick
 * copies the widgets into the result fields, which are meaningful only after Accepted, since
 * Cancel leaves those of an earlier run. comboPrinters and stampanti_ run in parallel: the same
 * index means the same printer in both. ultimaStampante_ and the stored PDF name carry the last
 * choice over to the next run.
 */
#include "manager/printing/SceltaStampante.h"

#include "manager/core/db/DataB.h"
#include "manager/printing/DMStampe.h"
#include "manager/printing/Modale.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Declared outside the namespace so that the constructor's call refers to the global function.
void InitRisorseStampa();

namespace corvane::manager {

// Builds the widgets once; the values for each run are set in Prepara. The widgets are children of
// the dialog, which deletes them.
TformSceltaStampante::TformSceltaStampante(TDM_stampe &dm, QWidget *parent)
    : QDialog(parent), dm_(dm), testi_(QStringLiteral("TformSceltaStampante")) {
    // Has to precede AddFile, whose ":/" path lies in the Qt resources.
    InitRisorseStampa();
    testi_.AddFile(QStringLiteral(":/lang/SceltaStampante.lang"));
    setModal(true);
    comboPrinters = new QComboBox(this);
    labWhere = new QLabel(this);
    spinEdit = new QSpinBox(this);
    spinEdit->setRange(1, 999);
    spinEdit->setValue(1);
    rbAll = new QRadioButton(this);
    rbStr = new QRadioButton(this);
    editPagNbr = new QLineEdit(this);
    cbAnt = new QCheckBox(this);
    cbPDF = new QCheckBox(this);
    editPath = new QLineEdit(this);
    btnPath = new QPushButton(this);
    btnOk = new QPushButton(this);
    btnCanc = new QPushButton(this);
    btnOk->setDefault(true);

    auto *labNome = new QLabel(this), *labDove = new QLabel(this), *labCopie = new QLabel(this),
         *labPagine = new QLabel(this), *labPath = new QLabel(this);
    labNome->setBuddy(comboPrinters);
    labCopie->setBuddy(spinEdit);
    labPagine->setWordWrap(true);
    labPath->setBuddy(editPath);
    auto *form = new QFormLayout;
    form->addRow(labNome, comboPrinters);
    form->addRow(labDove, labWhere);
    form->addRow(labCopie, spinEdit);
    auto *pag = new QHBoxLayout;
    pag->addWidget(rbAll);
    pag->addWidget(rbStr);
    pag->addWidget(editPagNbr);
    form->addRow(pag);
    form->addRow(labPagine);
    auto *chk = new QHBoxLayout;
    chk->addWidget(cbAnt);
    chk->addWidget(cbPDF);
    form->addRow(chk);
    auto *path = new QHBoxLayout;
    path->addWidget(editPath);
    path->addWidget(btnPath);
    form->addRow(labPath, path);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCanc);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);

    // Labels take their text by key from the language file, so a new widget needs a key there as
    // well as a Bind here.
    testi_.Bind(this, "windowTitle", QStringLiteral("Caption"));
    testi_.Bind(labNome, "text", QStringLiteral("labNome"));
    testi_.Bind(labDove, "text", QStringLiteral("labWhere"));
    testi_.Bind(labCopie, "text", QStringLiteral("labCopie"));
    testi_.Bind(rbAll, "text", QStringLiteral("rbAll"));
    testi_.Bind(rbStr, "text", QStringLiteral("rbStr"));
    testi_.Bind(labPagine, "text", QStringLiteral("labPagine"));
    testi_.Bind(cbAnt, "text", QStringLiteral("cbAnt"));
    testi_.Bind(cbPDF, "text", QStringLiteral("cbPDF"));
    testi_.Bind(labPath, "text", QStringLiteral("labPath"));
    testi_.Bind(btnPath, "text", QStringLiteral("btnPath"));
    testi_.Bind(btnOk, "text", QStringLiteral("btnOk"));
    testi_.Bind(btnCanc, "text", QStringLiteral("btnCanc"));

    connect(comboPrinters, &QComboBox::currentIndexChanged, this, [this] { MostraDove(); });
    // Preview and PDF exclude each other. Only switching one on clears the other, so both may be
    // off and the two slots cannot call each other endlessly.
    connect(cbPDF, &QCheckBox::toggled, this, [this](bool on) {
        if (on) cbAnt->setChecked(false);
    });
    connect(cbAnt, &QCheckBox::toggled, this, [this](bool on) {
        if (on) cbPDF->setChecked(false);
    });
    // textEdited fires only when the user types, so clearing the field in Prepara does not select
    // the page range.
    connect(editPagNbr, &QLineEdit::textEdited, this, [this] { rbStr->setChecked(true); });
    // textChanged also fires on setText, so a file picked with btnPath ticks cbPDF just as typing
    // does.
    connect(editPath, &QLineEdit::textChanged, this, [this](const QString &t) { cbPDF->setChecked(!t.isEmpty()); });
    connect(btnPath, &QPushButton::clicked, this, [this] {
        FileRequest r;
        r.kind = FileChoice::Save;
        r.caption = testi_.Text(QStringLiteral("labPath"));
        r.directory = editPath->text();
        r.filter = testi_.Text(QStringLiteral("pdfFilter"));
        r.parent = this;
        const QString f = ChooseFile(r);
        if (!f.isEmpty()) editPath->setText(f);
    });
    connect(btnOk, &QPushButton::clicked, this, &TformSceltaStampante::btnOkClick);
    connect(btnCanc, &QPushButton::clicked, this, &QDialog::reject);
}

// The range test matters while Prepara fills the list: the first addItem makes index 0 current
// before stampanti_ has an entry. The label is then empty until the final call in Prepara.
void TformSceltaStampante::MostraDove() {
    const int i = comboPrinters->currentIndex();
    labWhere->setText(i >= 0 && i < stampanti_.size() ? stampanti_[i] : QString());
}

void TformSceltaStampante::Prepara() {
    editPagNbr->clear();
    editPath->setText(DataB ? DataB->REG_all().ReadString(QStringLiteral("filenamePDF")) : QString());
    cbAnt->setChecked(false);
    // Must follow the setText above, because a stored file name ticks cbPDF through textChanged
    // and each run is to start with PDF off.
    cbPDF->setChecked(false);
    rbAll->setChecked(true);
    comboPrinters->clear();
    stampanti_.clear();
    db::Query &q = dm_.Q_printerUso;
    q.Open();
    for (; !q.Eof(); q.Next()) {
        comboPrinters->addItem(q.FieldByName(QStringLiteral("nome")).AsString());
        stampanti_ << q.FieldByName(QStringLiteral("stampante")).AsString();
    }
    q.Close();
    if (!stampanti_.isEmpty()) comboPrinters->setCurrentIndex(0);
    // Reselects the printer of the last OK by its stampante value, not by the name shown; if it is
    // gone, the first entry stays selected.
    const int ultima = stampanti_.indexOf(ultimaStampante_);
    if (!ultimaStampante_.isEmpty() && ultima >= 0) comboPrinters->setCurrentIndex(ultima);
    MostraDove();
}

int TformSceltaStampante::Esegui() {
    Prepara();
    return EseguiModale(*this);
}

void TformSceltaStampante::btnOkClick() {
    // cbPDF can be ticked by hand with no path, so this is checked here; the dialog stays open
    // after the warning.
    if (cbPDF->isChecked() && editPath->text().isEmpty()) {
        ShowWarning(testi_.Text(QStringLiteral("pathNull")));
        return;
    }
    const int i = comboPrinters->currentIndex();
    // With no printers listed, the former choice is kept.
    if (i >= 0 && i < stampanti_.size()) ultimaStampante_ = stampanti_[i];
    stampante = ultimaStampante_;
    copie = std::max(1, spinEdit->value());
    // An empty pagine stands for all pages.
    pagine = rbAll->isChecked() ? QString() : editPagNbr->text();
    anteprima = cbAnt->isChecked();
    pdf = cbPDF->isChecked();
    filePDF = editPath->text();
    // Stored even when PDF is off, for Prepara to offer next time.
    if (DataB) DataB->REG_all().WriteString(QStringLiteral("filenamePDF"), filePDF);
    accept();
}

}  // namespace corvane::manager

/*
 * Edits the description, category, final level and letter of one race in a modal dialog. The
 * caller fills the public fields and calls Esegui, which lets FormShow copy them into the widgets
 * and then runs the dialog. On OK, BBT_okClick copies the widgets back into the fields before the
 * dialog is accepted. The level takes another path: CBX_finaliChange stores it as soon as the
 * operator picks it.
 */
#include "manager/heats/FormDatiBatt.h"

#include "manager/heats/DMBatt.h"
#include "manager/core/FormGen.h"
#include "manager/core/settings/TestoLimitato.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::manager {

TFormDatiBatt *FormDatiBatt = nullptr;
std::function<bool(TFormDatiBatt &)> TFormDatiBatt::esecutore;

TFormDatiBatt::TFormDatiBatt(TDM_batt &dm, QWidget *parent) : QDialog(parent), dm_(dm), testi_(QStringLiteral("TFormDatiBatt")) {
    setObjectName(QStringLiteral("FormDatiBatt"));
    CaricaTestiHeats(testi_, QStringLiteral("FormDatiBatt"));
    testi_.Bind(this, "windowTitle", QStringLiteral("TFormDatiBatt"));
    CBX_finali = new QComboBox(this);
    CBX_finali->setObjectName(QStringLiteral("CBX_finali"));
    // FormCreate: the level names as they are now.
    if (FormGen) CBX_finali->addItems(FormGen->LST_finali);
    EDI_descriz = new QLineEdit(this);
    EDI_descriz->setObjectName(QStringLiteral("EDI_descriz"));
    LimitaTesto(EDI_descriz, 40);
    QFont grassetto = EDI_descriz->font();
    grassetto.setBold(true);
    EDI_descriz->setFont(grassetto);
    testi_.Bind(EDI_descriz, "toolTip", QStringLiteral("EDI_descriz.hint"));
    DBL_cat = new QComboBox(this);
    DBL_cat->setObjectName(QStringLiteral("DBL_cat"));
    CBX_codFinale = new QComboBox(this);
    CBX_codFinale->setObjectName(QStringLiteral("CBX_codFinale"));
    CBX_codFinale->setEditable(true);
    // Together with the length limit of 1, NoInsert lets the operator type a single character that
    // is not in the list without Enter adding it to the list.
    CBX_codFinale->setInsertPolicy(QComboBox::NoInsert);
    CBX_codFinale->lineEdit()->setMaxLength(1);
    CBX_codFinale->setFont(grassetto);
    for (char c = 'A'; c <= 'Z'; ++c) CBX_codFinale->addItem(QString(QLatin1Char(c)));
    BBT_ok = new QPushButton(this);
    BBT_ok->setObjectName(QStringLiteral("BBT_ok"));
    BBT_ok->setDefault(true);
    testi_.Bind(BBT_ok, "text", QStringLiteral("BBT_ok"));
    testi_.Bind(BBT_ok, "toolTip", QStringLiteral("BBT_ok.hint"));
    BBT_esci = new QPushButton(this);
    BBT_esci->setObjectName(QStringLiteral("BBT_esci"));
    testi_.Bind(BBT_esci, "text", QStringLiteral("BBT_esci"));

    auto *form = new QFormLayout;
    auto etichetta = [&](const char *chiave, QWidget *campo) {
        auto *l = new QLabel(this);
        testi_.Bind(l, "text", QLatin1String(chiave));
        l->setBuddy(campo);
        form->addRow(l, campo);
    };
    etichetta("LAB_tipo", CBX_finali);
    etichetta("LAB_descriz", EDI_descriz);
    etichetta("LAB_cat", DBL_cat);
    etichetta("LAB_codFinale", CBX_codFinale);
    auto *bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(BBT_ok);
    bottoni->addWidget(BBT_esci);
    auto *l = new QVBoxLayout(this);
    l->addLayout(form);
    l->addLayout(bottoni);
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));

    // The signal activated fires for a choice by the operator and not for setCurrentIndex, so
    // FormShow can position the list without livello being overwritten.
    connect(CBX_finali, &QComboBox::activated, this, [this] { CBX_finaliChange(); });
    // Unlike activated, currentIndexChanged also fires for changes made by code. FormShow
    // therefore blocks it while it refills DBL_cat, and sets the state of BBT_ok itself.
    connect(DBL_cat, &QComboBox::currentIndexChanged, this, [this] { DataSource1DataChange(); });
    connect(BBT_ok, &QPushButton::clicked, this, [this] {
        BBT_okClick();
        accept();
    });
    connect(BBT_esci, &QPushButton::clicked, this, &QDialog::reject);
    FormDatiBatt = this;
}

TFormDatiBatt::~TFormDatiBatt() {
    // The global may already point to a dialog constructed later, so it is cleared only when it
    // still means this one.
    if (FormDatiBatt == this) FormDatiBatt = nullptr;
}

// No selection gives 0, which callers treat like a missing category because valid keys are above
// 0.
int TFormDatiBatt::ChiaveCategoria() const { return DBL_cat->currentIndex() < 0 ? 0 : DBL_cat->currentData().toInt(); }

void TFormDatiBatt::FormShow() {
    MettiTesto(EDI_descriz, descriz);
    CBX_codFinale->setCurrentText(codFinale);
    {
        QSignalBlocker b(DBL_cat);
        DBL_cat->clear();
        for (const auto &[num, d] : dm_.LeggiSelCateg()) DBL_cat->addItem(d, num);
        // The locked category of a race stays its own also while none of its drivers is present.
        if (chiaveCat > 0 && DBL_cat->findData(chiaveCat) < 0) DBL_cat->addItem(dm_.DescrizioneCategoria(chiaveCat), chiaveCat);
        DBL_cat->setCurrentIndex(chiaveCat > 0 ? DBL_cat->findData(chiaveCat) : -1);
    }
    if (FormGen) {  // the level names in the language of now
        QSignalBlocker b(CBX_finali);
        CBX_finali->clear();
        CBX_finali->addItems(FormGen->LST_finali);
    }
    if (tipo == 1) {
        // The list is shifted by one against the level: livello 0 is index 1, livello 2 is index
        // 3. With four names livello 3 would need index 4, so nothing is selected.
        CBX_finali->setCurrentIndex(livello + 1 < CBX_finali->count() ? livello + 1 : -1);
        CBX_finali->setEnabled(true);
        CBX_codFinale->setEnabled(true);
    } else {
        CBX_finali->setCurrentIndex(-1);
        CBX_finali->setEnabled(false);
        CBX_codFinale->setEnabled(false);
        CBX_codFinale->setCurrentText(QString());
    }
    // A category given by the caller is locked and OK is available at once. Otherwise OK waits
    // until DataSource1DataChange sees a key above 0.
    if (chiaveCat > 0) {
        DBL_cat->setEnabled(false);
        BBT_ok->setEnabled(true);
    } else {
        DBL_cat->setEnabled(true);
        BBT_ok->setEnabled(false);
    }
    // Must come after the level has been positioned, since the letter's final state depends on the
    // selected index; it also clears a letter loaded above that the level does not admit.
    AbilitaLettera();
}

void TFormDatiBatt::AbilitaLettera() {
    // Index 2 is livello 1, the first level with a letter. Indexes 0 and 1, or no selection,
    // disable the field and empty it.
    CBX_codFinale->setEnabled(CBX_finali->currentIndex() > 1);
    if (!CBX_codFinale->isEnabled()) CBX_codFinale->setCurrentText(QString());
}

void TFormDatiBatt::CBX_finaliChange() {
    AbilitaLettera();
    livello = CBX_finali->currentIndex() - 1;
}

void TFormDatiBatt::DataSource1DataChange() { BBT_ok->setEnabled(ChiaveCategoria() > 0); }

void TFormDatiBatt::BBT_okClick() {
    // The chosen key goes into categoria; the input chiaveCat keeps its value.
    categoria = ChiaveCategoria();
    catDescriz = DBL_cat->currentText();
    descriz = EDI_descriz->text();
    codFinale = CBX_codFinale->currentText().trimmed();
}

bool TFormDatiBatt::Esegui() {
    FormShow();
    if (esecutore) return esecutore(*this);
    return exec() == QDialog::Accepted;
}

}  // namespace corvane::manager

/*
 * Asks how a final is filled from the semifinals and returns the answer in a SceltaFinale. Scegli
 * prepares the widgets, runs the dialog and reads them back on OK, while RAB_sommaClick keeps the
 * rain box and the two radio groups consistent during the dialog. The widgets hold the choices
 * between calls; the number of drivers is loaded anew from the caller each time.
 */
#include "manager/heats/FormTipoFinale.h"

#include "manager/core/FormGen.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace corvane::manager {

TFormTipoFinale *FormTipoFinale = nullptr;
std::function<bool(TFormTipoFinale &)> TFormTipoFinale::esecutore;

TFormTipoFinale::TFormTipoFinale(QWidget *parent) : QDialog(parent), testi_(QStringLiteral("TFormTipoFinale")) {
    setObjectName(QStringLiteral("FormTipoFinale"));
    CaricaTestiHeats(testi_, QStringLiteral("FormTipoFinale"));
    testi_.Bind(this, "windowTitle", QStringLiteral("TFormTipoFinale"));
    // The object name doubles as the text key. Group boxes show their text through "title", hence
    // the parameter for the property.
    auto nome = [&](QWidget *w, const char *n, const char *proprieta = "text") {
        w->setObjectName(QLatin1String(n));
        testi_.Bind(w, proprieta, QLatin1String(n));
    };
    GBX_opzioni = new QGroupBox(this);
    nome(GBX_opzioni, "GBX_opzioni", "title");
    RAB_2meglio = new QRadioButton(GBX_opzioni);
    nome(RAB_2meglio, "RAB_2meglio");
    RAB_3meglio = new QRadioButton(GBX_opzioni);
    nome(RAB_3meglio, "RAB_3meglio");
    RAB_4meglio = new QRadioButton(GBX_opzioni);
    nome(RAB_4meglio, "RAB_4meglio");
    // Radio buttons exclude each other per parent, so GBX_opzioni and GBX_semifin each need a
    // default of their own.
    RAB_2meglio->setChecked(true);
    auto *lo = new QVBoxLayout(GBX_opzioni);
    lo->addWidget(RAB_2meglio);
    lo->addWidget(RAB_3meglio);
    lo->addWidget(RAB_4meglio);
    GBX_semifin = new QGroupBox(this);
    nome(GBX_semifin, "GBX_semifin", "title");
    RAB_migliore = new QRadioButton(GBX_semifin);
    nome(RAB_migliore, "RAB_migliore");
    RAB_somma = new QRadioButton(GBX_semifin);
    nome(RAB_somma, "RAB_somma");
    RAB_migliore->setChecked(true);
    auto *ls = new QVBoxLayout(GBX_semifin);
    ls->addWidget(RAB_migliore);
    ls->addWidget(RAB_somma);
    CHB_rain = new QCheckBox(this);
    nome(CHB_rain, "CHB_rain");
    testi_.Bind(CHB_rain, "toolTip", QStringLiteral("CHB_rain.hint"));
    EDI_driver = new QSpinBox(this);
    EDI_driver->setObjectName(QStringLiteral("EDI_driver"));
    // The spin box clamps what Scegli loads: 25 drivers would appear as 20 and be returned as 20
    // on OK.
    EDI_driver->setRange(0, 20);
    auto *lab = new QLabel(this);
    testi_.Bind(lab, "text", QStringLiteral("LAB_driver"));
    lab->setBuddy(EDI_driver);
    BBT_ok = new QPushButton(this);
    nome(BBT_ok, "BBT_ok");
    BBT_ok->setDefault(true);
    BBT_esci = new QPushButton(this);
    nome(BBT_esci, "BBT_esci");
    // The signal clicked does not fire for setChecked, so the changes made by Scegli and by
    // RAB_sommaClick itself do not call the handler again.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{RAB_migliore, RAB_somma, CHB_rain})
        connect(b, &QAbstractButton::clicked, this, [this, b] { RAB_sommaClick(b); });
    connect(BBT_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(BBT_esci, &QPushButton::clicked, this, &QDialog::reject);
    auto *riga = new QHBoxLayout;
    riga->addWidget(lab);
    riga->addWidget(EDI_driver);
    auto *bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(BBT_ok);
    bottoni->addWidget(BBT_esci);
    auto *l = new QVBoxLayout(this);
    l->addWidget(GBX_opzioni);
    l->addWidget(GBX_semifin);
    l->addWidget(CHB_rain);
    l->addLayout(riga);
    l->addLayout(bottoni);
    FormTipoFinale = this;
}

TFormTipoFinale::~TFormTipoFinale() {
    if (FormTipoFinale == this) FormTipoFinale = nullptr;
}

void TFormTipoFinale::RAB_sommaClick(QObject *origine) {
    // The sum excludes rain whichever control was clicked. Clicking CHB_rain while RAB_somma is
    // checked unchecks the box again here, and the test below then sees it unchecked and leaves
    // GBX_opzioni enabled.
    if (RAB_somma->isChecked()) CHB_rain->setChecked(false);
    if (origine == CHB_rain) {
        GBX_opzioni->setEnabled(!CHB_rain->isChecked());
        // Rain fixes the option to RAB_3meglio, so Scegli returns opzione 1 for it although the
        // group is disabled.
        if (CHB_rain->isChecked()) RAB_3meglio->setChecked(true);
    }
}

bool TFormTipoFinale::Scegli(SceltaFinale &s, bool sommaAbilitata) {
    // A sum left checked by an earlier call must be replaced before the group is disabled, because
    // the operator could no longer change it.
    if (!sommaAbilitata) RAB_migliore->setChecked(true);
    GBX_semifin->setEnabled(sommaAbilitata);
    EDI_driver->setValue(s.piloti);
    const bool ok = esecutore ? esecutore(*this) : exec() == QDialog::Accepted;
    // On cancel `s` is left untouched, but the widgets keep what the operator changed.
    if (!ok) return false;
    // The three buttons give 0, 1 and 2 in order; the last value stands for RAB_4meglio without
    // testing it.
    s.opzione = RAB_2meglio->isChecked() ? 0 : RAB_3meglio->isChecked() ? 1 : 2;
    s.somma = RAB_somma->isChecked();
    s.pioggia = CHB_rain->isChecked();
    s.piloti = EDI_driver->value();
    return true;
}

}  // namespace corvane::manager

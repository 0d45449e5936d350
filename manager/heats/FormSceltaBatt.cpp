/*
 * Asks which of five ways is used to build heats from a ranking, plus a group size for one of
 * them. Each radio button carries its result code in a "tag" property, and BBT_okClick turns the
 * checked button into scelta. The caller runs exec and reads scelta and efraOgni after an accepted
 * result. The widgets are set to defaults in the constructor, so a later showing starts from the
 * previous selection.
 */
#include "manager/heats/FormSceltaBatt.h"

#include "manager/core/FormGen.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace corvane::manager {

TFormSceltaBatt *FormSceltaBatt = nullptr;

TFormSceltaBatt::TFormSceltaBatt(QWidget *parent) : QDialog(parent), testi_(QStringLiteral("TFormSceltaBatt")) {
    setObjectName(QStringLiteral("FormSceltaBatt"));
    CaricaTestiHeats(testi_, QStringLiteral("FormSceltaBatt"));
    GroupBox1 = new QGroupBox(this);
    auto *g = new QGridLayout(GroupBox1);
    // One string serves as object name and as text key, so renaming a button here also changes the
    // text it looks up. The tag is independent of the row, though both run from 0 to 4.
    auto radio = [&](const char *nome, int tag, int riga) {
        auto *r = new QRadioButton(GroupBox1);
        r->setObjectName(QLatin1String(nome));
        r->setProperty("tag", tag);
        testi_.Bind(r, "text", QLatin1String(nome));
        g->addWidget(r, riga, 0);
        return r;
    };
    RAB_migliore = radio("RAB_migliore", 0, 0);
    RAB_somma = radio("RAB_somma", 1, 1);
    RadioButton1 = radio("RadioButton1", 2, 2);
    EDI_efraOgni = new QSpinBox(GroupBox1);
    EDI_efraOgni->setObjectName(QStringLiteral("EDI_efraOgni"));
    EDI_efraOgni->setRange(2, 5);
    EDI_efraOgni->setValue(2);
    g->addWidget(EDI_efraOgni, 2, 1);
    RAB_libere = radio("RAB_libere", 3, 3);
    RAB_libereUguali = radio("RAB_libereUguali", 4, 4);
    RAB_migliore->setChecked(true);

    BBT_ok = new QPushButton(this);
    BBT_ok->setObjectName(QStringLiteral("BBT_ok"));
    BBT_ok->setDefault(true);
    BBT_esci = new QPushButton(this);
    BBT_esci->setObjectName(QStringLiteral("BBT_esci"));
    testi_.Bind(this, "windowTitle", QStringLiteral("TFormSceltaBatt"));
    testi_.Bind(GroupBox1, "title", QStringLiteral("GroupBox1"));
    testi_.Bind(BBT_ok, "text", QStringLiteral("BBT_ok"));
    testi_.Bind(BBT_esci, "text", QStringLiteral("BBT_esci"));
    connect(BBT_ok, &QPushButton::clicked, this, [this] {
        // The fields are filled before accept, so whatever reacts to the acceptance already finds
        // the new values.
        BBT_okClick();
        accept();
    });
    connect(BBT_esci, &QPushButton::clicked, this, &QDialog::reject);

    auto *bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(BBT_ok);
    bottoni->addWidget(BBT_esci);
    auto *l = new QVBoxLayout(this);
    l->addWidget(GroupBox1);
    l->addLayout(bottoni);
    FormSceltaBatt = this;
}

TFormSceltaBatt::~TFormSceltaBatt() {
    if (FormSceltaBatt == this) FormSceltaBatt = nullptr;
}

void TFormSceltaBatt::BBT_okClick() {
    // The group size is stored whatever button is checked; with RadioButton1 checked and 3 in the
    // box the results are scelta 2 and efraOgni 3.
    efraOgni = EDI_efraOgni->value();
    scelta = 0;
    // The buttons share GroupBox1 as parent and so exclude each other, which lets the search stop
    // at the first checked one.
    for (QRadioButton *r : {RAB_migliore, RAB_somma, RadioButton1, RAB_libere, RAB_libereUguali})
        if (r->isChecked()) {
            scelta = r->property("tag").toInt();
            break;
        }
}

}  // namespace corvane::manager

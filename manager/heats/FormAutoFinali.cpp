/*
 * Asks for the values of the automatic finals and runs the builder with them. Showing the dialog
 * loads the stored settings and the superpole races of categoria; hiding it stores the settings
 * again. The calculate button checks the values, asks for confirmation, builds through a fresh
 * FinaliAutomatiche, posts WM_ORARI to principale and closes. The ranking identity and principale
 * must therefore be set by the opener before the dialog is shown.
 */
#include "manager/heats/FormAutoFinali.h"

#include "manager/core/db/DataB.h"
#include "manager/core/FormGen.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace corvane::manager {

// The dialog built last, or null. The constructor sets it and the destructor clears it.
TFormAutoFinali *FormAutoFinali = nullptr;

TFormAutoFinali::TFormAutoFinali(TDataB &dataB, TDM_batt &batt, QWidget *parent)
    : QDialog(parent), dataB_(dataB), batt_(batt), testi_(QStringLiteral("TFormAutoFinali")) {
    setObjectName(QStringLiteral("FormAutoFinali"));
    CaricaTestiHeats(testi_, QStringLiteral("FormAutoFinali"));
    testi_.Bind(this, "windowTitle", QStringLiteral("TFormAutoFinali"));
    LAB_categoria = new QLabel(this);
    CBX_tipo = new QComboBox(this);
    CBX_tipo->setObjectName(QStringLiteral("CBX_tipo"));
    // Two blank entries come first because setItemText works on existing entries. A change of
    // language then renames them in place and keeps the current choice.
    CBX_tipo->addItems({QString(), QString()});
    testi_.OnRetext(this, [this] {
        CBX_tipo->setItemText(0, testi_.Text(QStringLiteral("tipo0")));
        CBX_tipo->setItemText(1, testi_.Text(QStringLiteral("tipo1")));
    });
    CBX_tipo->setItemText(0, testi_.Text(QStringLiteral("tipo0")));
    CBX_tipo->setItemText(1, testi_.Text(QStringLiteral("tipo1")));
    // Takes the member pointer by reference, so the spin box is created and its range set before
    // anything reads it.
    auto spin = [&](QSpinBox *&s, const char *n, int min, int max) {
        s = new QSpinBox(this);
        s->setObjectName(QLatin1String(n));
        s->setRange(min, max);
    };
    spin(EDI_nPilotiFinale, "EDI_nPilotiFinale", 0, 10);
    spin(EDI_nPilotiTurno, "EDI_nPilotiTurno", 1, 10);
    spin(EDI_pilotiGara, "EDI_pilotiGara", 4, 20);
    CHB_punti0 = new QCheckBox(this);
    CHB_punti0->setObjectName(QStringLiteral("CHB_punti0"));
    testi_.Bind(CHB_punti0, "text", QStringLiteral("CHB_punti0"));
    DBL_superpole = new QComboBox(this);
    DBL_superpole->setObjectName(QStringLiteral("DBL_superpole"));
    // The filter lets the Delete key clear the superpole choice, which a combo box does not do by
    // itself.
    DBL_superpole->installEventFilter(this);
    BBT_calcola = new QPushButton(this);
    BBT_calcola->setObjectName(QStringLiteral("BBT_calcola"));
    testi_.Bind(BBT_calcola, "text", QStringLiteral("BBT_calcola"));
    BUT_close = new QPushButton(this);
    BUT_close->setObjectName(QStringLiteral("BUT_close"));
    testi_.Bind(BUT_close, "text", QStringLiteral("BUT_close"));
    // Entry 1 is finals A, B, C, where no driver moves up from a lower race, so that number has no
    // use.
    connect(CBX_tipo, &QComboBox::currentIndexChanged, this, [this](int i) { EDI_nPilotiTurno->setEnabled(i != 1); });
    connect(BBT_calcola, &QPushButton::clicked, this, [this] { BBT_calcolaClick(); });
    connect(BUT_close, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    auto riga = [&](const char *chiave, QWidget *campo) {
        auto *l = new QLabel(this);
        testi_.Bind(l, "text", QLatin1String(chiave));
        l->setBuddy(campo);
        form->addRow(l, campo);
    };
    riga("LAB_cat", LAB_categoria);
    riga("LAB_tipo", CBX_tipo);
    riga("LAB_nPilotiFinale", EDI_nPilotiFinale);
    riga("LAB_nPilotiTurno", EDI_nPilotiTurno);
    riga("LAB_pilotiGara", EDI_pilotiGara);
    riga("LAB_punti0", CHB_punti0);
    riga("LAB_superpole", DBL_superpole);
    auto *bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(BBT_calcola);
    bottoni->addWidget(BUT_close);
    auto *l = new QVBoxLayout(this);
    l->addLayout(form);
    l->addLayout(bottoni);
    resize(width(), 250);
    FormAutoFinali = this;
}

TFormAutoFinali::~TFormAutoFinali() {
    // A newer dialog may have taken the pointer meanwhile; it must not be cleared then.
    if (FormAutoFinali == this) FormAutoFinali = nullptr;
}

void TFormAutoFinali::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFormAutoFinali::hideEvent(QHideEvent *e) {
    // Runs on closing by either button, so the settings are stored even when nothing was
    // calculated.
    FormHide();
    QDialog::hideEvent(e);
}

bool TFormAutoFinali::eventFilter(QObject *o, QEvent *e) {
    if (o == DBL_superpole && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete) {
        DBL_superpole->setCurrentIndex(-1);
        // Returning true keeps the key from the combo box. Index -1 means no superpole.
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// Fills the fields from the database. A failure is swallowed, and the fields not reached keep
// their earlier values.
void TFormAutoFinali::FormShow() {
    try {
        db::Session &s = dataB_.DBDatabase1();
        const auto c = s.Execute(QStringLiteral("SELECT descriz FROM cat WHERE num = :Pnum"), {{"Pnum", categoria}});
        LAB_categoria->setText(c.IsEmpty() ? QStringLiteral("-") : c.rows[0].value(0).toString());
        // The default travels as text, since the settings are read as strings. A stored text that
        // is not a number gives 0.
        auto intero = [&](const char *k, int def) { return dataB_.LeggiImpo(QLatin1String(k), QString::number(def)).toInt(); };
        CBX_tipo->setCurrentIndex(std::clamp(intero("tipoFinali", 0), 0, 1));
        EDI_nPilotiFinale->setValue(intero("nPilotiDirettiFin", 0));
        // The spin box starts at 1, so the default 0 shows as 1.
        EDI_nPilotiTurno->setValue(intero("nPilotiPassano", 0));
        EDI_pilotiGara->setValue(intero("nPilotiGara", 10));
        // Done by hand because currentIndexChanged is not emitted when the loaded index equals the
        // present one.
        EDI_nPilotiTurno->setEnabled(CBX_tipo->currentIndex() != 1);
        DBL_superpole->clear();
        // Superpole races are stored as finals with nFinale -1. Their number goes into the entry's
        // data, where Prepara finds it.
        const auto sp = s.Execute(QStringLiteral("SELECT num, descriz FROM batt WHERE finale = 1 AND nFinale = -1 AND cat = :Pcat ORDER BY num"),
                                  {{"Pcat", categoria}});
        for (const auto &row : sp.rows) DBL_superpole->addItem(row.value(1).toString(), row.value(0));
        // Adding the first entry to an empty combo box selects it. Without this line a superpole
        // would be chosen unasked.
        DBL_superpole->setCurrentIndex(-1);
    } catch (const std::exception &) {
    }
}

void TFormAutoFinali::FormHide() {
    dataB_.ScriviImpo(QStringLiteral("tipoFinali"), QString::number(CBX_tipo->currentIndex()));
    dataB_.ScriviImpo(QStringLiteral("nPilotiDirettiFin"), QString::number(EDI_nPilotiFinale->value()));
    dataB_.ScriviImpo(QStringLiteral("nPilotiPassano"), QString::number(EDI_nPilotiTurno->value()));
}

// Hands over the two choices that are not parameters of the builder's methods. It must run before
// either of them.
void TFormAutoFinali::Prepara(FinaliAutomatiche &f) const {
    f.senzaDNS = CHB_punti0->isChecked();
    f.superpole = DBL_superpole->count() > 0 && DBL_superpole->currentIndex() >= 0 ? DBL_superpole->currentData().toInt() : -1;
}

// The order of the arguments differs from CreaFinaliABC, where cat comes second; here it stands
// before passano.
int TFormAutoFinali::CreaRecuperi(int pilotiGara, int direttiFinale, int gc, int v, int p, int t, int cat, int passano) {
    FinaliAutomatiche f(dataB_, batt_, testi_);
    Prepara(f);
    return f.CreaRecuperi(pilotiGara, direttiFinale, gc, v, p, t, cat, passano);
}

int TFormAutoFinali::CreaFinaliABC(int pilotiGara, int cat, int gc, int v, int p, int t) {
    FinaliAutomatiche f(dataB_, batt_, testi_);
    Prepara(f);
    return f.CreaFinaliABC(pilotiGara, cat, gc, v, p, t);
}

void TFormAutoFinali::BBT_calcolaClick() {
    const int P = EDI_pilotiGara->value(), D = EDI_nPilotiFinale->value(), T = EDI_nPilotiTurno->value();
    const bool abc = CBX_tipo->currentIndex() == 1;
    // T is tested for the ladder alone, as its field is disabled for finals A, B, C.
    if (P < 1 || P > 20 || D < 0 || D > 20 || (!abc && (T < 1 || T > 20))) {
        ShowMessage({testi_.Text(QStringLiteral("erroredati")), QString(), MsgType::Information, MsgButtons::Ok, mrOk, this});
        return;
    }
    if (ShowMessage({testi_.Text(QStringLiteral("confCrea")), QString(), MsgType::Question, MsgButtons::YesNo, mrYes, this}) != mrYes)
        return;
    int esito = 0;
    try {
        esito = abc ? CreaFinaliABC(P, categoria, giricons, valide, prove, tipo)
                    : CreaRecuperi(P, D, giricons, valide, prove, tipo, categoria, T);
    } catch (const std::exception &e) {
        ShowMessage({QString::fromUtf8(e.what()), QString(), MsgType::Error, MsgButtons::Ok, mrOk, this});
        // Same value as an operator's stop at the superpole question; both skip the closing
        // message.
        esito = -1;
    }
    // Posted whatever the outcome, so the receiver is told even after a failure or a stop.
    if (principale) PostMessage(principale, WM_ORARI, 0, 2);
    if (esito >= 0)
        ShowMessage({QStringLiteral("%1\n%2 %3").arg(testi_.Text(QStringLiteral("opDone"))).arg(esito).arg(testi_.Text(QStringLiteral("opDone1"))),
                     QString(), MsgType::Information, MsgButtons::Ok, mrOk, this});
    // Closing hides the dialog, which in turn stores the settings through FormHide.
    reject();
}

}  // namespace corvane::manager

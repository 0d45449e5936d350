/*
 * Asks which ranking to open and returns the choice as a number. Scegli runs the dialog modally; a
 * click goes to Scelta, which stores the result, hands the race kind to impostaFinale if it is
 * set, and closes the dialog through done.
 */
#include "manager/rankings/forms/FormSceltaClass.h"

#include "platform/Lang.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::manager {

TFormSceltaClass *FormSceltaClass = nullptr;

namespace {
LangTable &Testi() {
    static LangTable t(QStringLiteral("TFormSceltaClass"));
    static const bool letto = t.AddFile(QStringLiteral(":/lang/FormSceltaClass.lang"));
    (void)letto;
    return t;
}
}  // namespace

TFormSceltaClass::TFormSceltaClass(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSceltaClass"));
    LangTable &t = Testi();
    t.Bind(this, "windowTitle", QStringLiteral("Caption"));
    auto *lay = new QVBoxLayout(this);
    auto crea = [&](QPushButton *&b, const char *nome) {
        b = new QPushButton(this);
        b->setObjectName(QLatin1String(nome));
        b->setCheckable(true);
        b->setAutoDefault(false);
        t.Bind(b, "text", QLatin1String(nome));
        lay->addWidget(b);
    };
    crea(SPB_batterie, "SPB_batterie");
    crea(SPB_finale, "SPB_finale");
    crea(SPB_libere, "SPB_libere");
    connect(SPB_batterie, &QPushButton::clicked, this, [this] { Scelta(4, 0); });
    connect(SPB_libere, &QPushButton::clicked, this, [this] { Scelta(4, 2); });
    connect(SPB_finale, &QPushButton::clicked, this, [this] { Scelta(5, -1); });
    FormSceltaClass = this;
}

void TFormSceltaClass::showEvent(QShowEvent *e) {
    // The buttons are checkable and keep the state of the last click, so each showing starts with
    // none pressed.
    for (QPushButton *b : {SPB_batterie, SPB_finale, SPB_libere}) b->setChecked(false);
    risultato_ = -1;
    QDialog::showEvent(e);
}

void TFormSceltaClass::Scelta(int risultato, int finale) {
    risultato_ = risultato;
    if (risultato == 4 && impostaFinale) impostaFinale(finale);
    done(risultato_);
}

// Ignores its argument: closing with Escape would pass 0, but the caller has to get the stored -1.
void TFormSceltaClass::done(int) { QDialog::done(risultato_); }

int TFormSceltaClass::Scegli() {
    risultato_ = -1;
    exec();
    return risultato_;
}

}  // namespace corvane::manager

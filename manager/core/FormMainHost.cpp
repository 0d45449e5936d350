// TFormMain: the form host, its switching rules and the MENU section.
#include "manager/core/FormMain.h"

#include "platform/Dialogs.h"

#include <QAction>
#include <QStackedWidget>

namespace corvane::manager {

// Slot order doubles as the registration index, with -1 reserved for correzioni_. A registration
// whose form is not f counts as none, so hooks of another form never run for this one. A null or
// unlisted f also gives nullptr, which callers have to test.
const TPagina *TFormMain::Registrazione(QWidget *f) const {
    if (!f) return nullptr;
    if (f == correzioni_) return PaginaRegistrata(-1);
    for (int p = 0; p < kPagineHost; ++p)
        if (pagine_[p] == f) {
            const TPagina *r = PaginaRegistrata(p);
            return r && r->form == f ? r : nullptr;
        }
    return nullptr;
}

bool TFormMain::ModificheNonSalvate(QWidget *f) const {
    const TPagina *r = Registrazione(f);
    return r && r->modificheNonSalvate && r->modificheNonSalvate();
}

void TFormMain::AvvisoModifiche() {
    // the shown form holds the changes; its own warning, when it has one
    if (const TPagina *r = Registrazione(mostrata_); r && r->avvisoModifiche) {
        r->avvisoModifiche();
        return;
    }
    ShowMessage({Testo(QStringLiteral("paramModif")), QString(), MsgType::Warning, MsgButtons::Ok, mrOk, this});
}

QWidget *TFormMain::FormPagina(int pagina) const {
    if (pagina < 0 || pagina >= kPagineHost) return nullptr;
    return pagine_[pagina];
}

// Values below zero are not pages: -1 is the corrections form, -2 means nothing shown or a widget
// outside the table. Comparing the result with a PAG_ value is therefore safe without a prior
// check.
int TFormMain::PaginaMostrata() const {
    if (!mostrata_) return -2;
    if (mostrata_ == correzioni_) return -1;
    for (int p = 0; p < kPagineHost; ++p)
        if (pagine_[p] == mostrata_) return p;
    return -2;
}

void TFormMain::AggiungiAlHost(QWidget *f) {
    if (!f || LMDFormDisplay1->indexOf(f) >= 0) return;
    f->hide();
    f->setParent(LMDFormDisplay1, Qt::Widget);
    f->setFocusPolicy(Qt::NoFocus);
    LMDFormDisplay1->addWidget(f);
}

// While a page is shown its command panel is lent to SEC_comandi. This hands it back to mostrata_,
// so it must run before mostrata_ moves on. LMDFormDisplay1AfterChange looks for PAN_comandi among
// direct children only, and a panel not returned would be missing the next time the page opens.
void TFormMain::RestituisciPannello() {
    if (!SEC_comandi) return;
    QWidget *p = SEC_comandi->Pannello();
    if (p && mostrata_) {
        SEC_comandi->LinkaPannello(nullptr);
        p->hide();
        p->setParent(mostrata_);
        p->show();
    } else if (p) {
        SEC_comandi->LinkaPannello(nullptr);
    }
    SEC_comandi->hide();
}

// Not a pure query: when it returns true the panel has already left SEC_comandi, so the caller has
// to complete the switch.
bool TFormMain::LMDFormDisplay1ChangeRequest() {
    if (mostrata_ && ModificheNonSalvate(mostrata_)) {
        AvvisoModifiche();
        return false;
    }
    RestituisciPannello();
    return true;
}

void TFormMain::LMDFormDisplay1AfterChange() {
    QWidget *f = mostrata_;
    QWidget *pan = f ? f->findChild<QWidget *>(QStringLiteral("PAN_comandi"), Qt::FindDirectChildrenOnly) : nullptr;
    if (pan) {
        SEC_comandi->LinkaPannello(pan);
        SEC_comandi->show();
    } else {
        SEC_comandi->hide();
    }
    // mostrata_ already names the new page here, so TogliCorrezioni only detaches the form and
    // does not switch the host to nessuna_.
    if (f != correzioni_) TogliCorrezioni();
    // The sections of the lap times and of the prints.
    const TPagina *r = Registrazione(f);
    if (r && !r->azioniTempi.isEmpty()) {
        SEC_utility->hide();
        SEC_tempi->ImpostaAzioni(r->azioniTempi);
        SEC_tempi->show();
    } else {
        SEC_tempi->hide();
    }
    if (r && !r->azioniPersonalizza.isEmpty()) {
        SEC_personalizza->ImpostaAzioni(r->azioniPersonalizza);
        SEC_personalizza->Collassa(true);
        SEC_personalizza->show();
    } else {
        SEC_personalizza->hide();
    }
}

// The request works on the old mostrata_ and the after-change step on the new one, hence the
// assignment between them. False means a null widget or unsaved changes, and the old page stays.
bool TFormMain::Mostra(QWidget *f) {
    if (!f) return false;
    if (f == mostrata_) return true;
    if (!LMDFormDisplay1ChangeRequest()) return false;
    AggiungiAlHost(f);
    LMDFormDisplay1->setCurrentWidget(f);
    f->show();
    mostrata_ = f;
    LMDFormDisplay1AfterChange();
    return true;
}

// Does not ask about unsaved changes; the menu handler checks them before calling.
void TFormMain::TogliCorrezioni() {
    QWidget *c = correzioni_;
    if (!c || LMDFormDisplay1->indexOf(c) < 0) return;
    if (mostrata_ == c) {
        RestituisciPannello();
        LMDFormDisplay1->setCurrentWidget(nessuna_);
        mostrata_ = nullptr;
    }
    LMDFormDisplay1->removeWidget(c);
    c->hide();
    // removeWidget leaves the stacked widget as parent, so ownership is moved back to the main
    // window explicitly.
    c->setParent(this, Qt::Widget);
    c->hide();
}

bool TFormMain::MostraPagina(int pagina) { return Mostra(FormPagina(pagina)); }

bool TFormMain::MostraPaginaPer(int pagina, const TDatiMainBatt &gara, bool diNuovo) {
    QWidget *f = FormPagina(pagina);
    if (!f) return false;
    // Mostra returns at once for the page already shown, so a fresh display has to pass through
    // PAG_vuoto first. Unsaved changes stop it here, before prepara runs.
    if (diNuovo && mostrata_ == f && !MostraPagina(PAG_vuoto)) return false;
    if (const TPagina *r = Registrazione(f); r && r->prepara) r->prepara(gara);
    return MostraPagina(pagina);
}

bool TFormMain::MostraCorrezioni(const TDatiMainBatt &gara) {
    QWidget *c = correzioni_;
    if (!c) return false;
    if (mostrata_ == c) {
        // Shown again, so that it loads the run.
        if (ModificheNonSalvate(c)) {
            AvvisoModifiche();
            return false;
        }
        c->hide();
        if (const TPagina *r = PaginaRegistrata(-1); r && r->prepara) r->prepara(gara);
        c->show();
        return true;
    }
    if (mostrata_ && ModificheNonSalvate(mostrata_)) {
        AvvisoModifiche();
        return false;
    }
    if (const TPagina *r = PaginaRegistrata(-1); r && r->prepara) r->prepara(gara);
    return Mostra(c);
}

void TFormMain::LMDExplorerBar1Sections0Items0Click(int tag) {
    int t = tag;
    // Unsaved settings or corrections refuse every item.
    if (mostrata_ && ModificheNonSalvate(mostrata_)) {
        AvvisoModifiche();
        return;
    }
    if (t == -1) {
        t = ServiziFrame().SceltaClassifica ? ServiziFrame().SceltaClassifica() : -1;
        if (t <= 0) return;
    }
    TogliCorrezioni();
    if (t < 0) {
        if (mostrata_) MostraPagina(PAG_vuoto);
        for (int i = 1; i < EPB_comandi->Sezioni().size(); ++i) EPB_comandi->Sezioni()[i]->hide();
        SEC_utility->show();
        return;
    }
    if (t >= kPagineHost) return;
    if (mostrata_ == FormPagina(t) && (t == PAG_classifica || t == PAG_classFin)) MostraPagina(PAG_vuoto);
    if (!MostraPagina(t)) return;
    QWidget *f = mostrata_;
    minLarghezza = f->minimumWidth();
    minAltezza = f->minimumHeight();
    f->setMinimumSize(0, 0);
    // The window may not shrink below what keeps the host as wide as the page needs.
    const int extra = std::max(0, width() - LMDFormDisplay1->width());
    // With a window 1300 wide and a host 1000 wide, extra is 300: a page needing 900 gives a
    // minimum of 1200, while one needing 600 gives 900, raised to 1024.
    setMinimumWidth(std::max(1024, minLarghezza + extra));
    SEC_utility->hide();
}

}  // namespace corvane::manager

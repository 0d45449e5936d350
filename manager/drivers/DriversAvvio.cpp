/*
 * Registers a factory for each module of the drivers part, under the name by which start-up asks
 * for it. The factories run later, not during registration, and they read the globals DataB,
 * FormMain and DM_nomi at that moment. DataB must therefore exist before TDM_nomi or TFormRicFreq
 * is made, and DM_nomi before TFormNomi and TFormImpoNomi, which take it by reference.
 */
#include "manager/drivers/DriversAvvio.h"

#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"
#include "manager/core/Frame.h"
#include "manager/drivers/DM_nomi.h"
#include "manager/drivers/FormImpoNomi.h"
#include "manager/drivers/FormImportaNomi.h"
#include "manager/drivers/FormNomi.h"
#include "manager/drivers/FormRicFreq.h"

namespace corvane::manager {

namespace {
// FormMain is tested at each call, so a form can report its state even while there is no main
// window.
void Stato(int pannello, const QString &testo) {
    if (FormMain) FormMain->ImpostaStato(pannello, testo);
}
void Progresso(int posizione, int massimo) {
    if (FormMain) FormMain->ImpostaProgresso(posizione, massimo);
}
void Pagina(int n, QWidget *f) {
    TPagina p;
    p.form = f;
    RegistraPagina(n, std::move(p));
}
}  // namespace

void RegistraDrivers(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TDM_nomi"), [] {
        auto d = std::make_unique<TDM_nomi>();
        d->Collega(&DataB->DBDatabase1());
        return Created::Module(std::move(d));
    });
    moduli.Imposta(QStringLiteral("TFormRicFreq"), [] {
        auto f = std::make_unique<TFormRicFreq>();
        f->Collega(&DataB->DBDatabase1());
        // The page keeps a plain pointer. It stays valid after the move below, which passes on
        // ownership and leaves the form where it is.
        Pagina(PAG_ricFreq, f.get());
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormImportaNomi"), [] {
        auto f = std::make_unique<TFormImportaNomi>();
        f->principale = FormMain;
        f->stato = Stato;
        f->progresso = Progresso;
        Pagina(PAG_importaNomi, f.get());
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormNomi"), [] {
        auto f = std::make_unique<TFormNomi>(*DM_nomi, nullptr);
        f->principale = FormMain;
        f->stato = Stato;
        // a rebuild of the race lists follows every change of drivers by other windows
        if (FormMain)
            QObject::connect(FormMain, &TFormMain::GareAggiornate, f.get(), [nomi = f.get()](int tipo) {
                // Other kinds of rebuild are ignored. With the form as context object, Qt drops
                // the connection when the form is destroyed.
                if (tipo == 2) nomi->DatiCambiati();
            });
        Pagina(PAG_nomi, f.get());
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormImpoNomi"), [] {
        auto f = std::make_unique<TFormImpoNomi>(*DM_nomi, FormMain);
        return Created::Module(std::move(f));
    });
}

}  // namespace corvane::manager

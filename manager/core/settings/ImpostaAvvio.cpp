/*
 * Registers, under the form names, functions that create the settings dialog, the transponder
 * series dialog and the backup form. Besides building its form, a function may register it as a
 * page and connect it to the frame. These hooks test the global form pointers when they run, so a
 * form that does not exist is skipped.
 */
#include "manager/core/settings/ImpostaAvvio.h"

#include "manager/core/db/DataB.h"
#include "manager/core/Frame.h"
#include "manager/core/FormMain.h"
#include "manager/core/dbtools/FormBackup.h"
#include "manager/core/settings/FormImposta.h"
#include "manager/core/settings/FormImpostaTranspGen.h"

namespace corvane::manager {

void RegistraImposta(ModuliAvvio &moduli) {
    moduli.Imposta(QStringLiteral("TFormImpostaTranspGen"), [] {
        return Created::Module(std::make_unique<TFormImpostaTranspGen>(*DataB, FormMain));
    });
    moduli.Imposta(QStringLiteral("TFormImposta"), [] {
        // Without an open connection the dialog gets a null database pointer.
        auto f = std::make_unique<TFormImposta>(DataB && DataB->Connesso() ? &DataB->DBDatabase1() : nullptr);
        f->principale = FormMain;
        f->mostraSerie = [] {
            if (FormImpostaTranspGen) FormImpostaTranspGen->exec();
        };
        TPagina p;
        p.form = f.get();
        // The enabled state of ACT_ok stands for unsaved changes. Moving the unique_ptr does not
        // move the form, so these raw pointers stay valid afterwards.
        QAction *ok = f->ACT_ok;
        p.modificheNonSalvate = [ok] { return ok->isEnabled(); };
        RegistraPagina(PAG_imposta, std::move(p));
        return Created::Module(std::move(f));
    });
    moduli.Imposta(QStringLiteral("TFormBackup"), [] {
        auto f = std::make_unique<TFormBackup>(*DataB);
        TPagina p;
        p.form = f.get();
        RegistraPagina(PAG_backup, std::move(p));
        ServiziFrame().BackupAutomatico = [](const TDatiMainBatt &gara) {
            if (FormBackup) FormBackup->BackupAutomatico(gara);
        };
        ServiziFrame().AttendiBackup = [] {
            if (FormBackup) FormBackup->AttendiBackup();
        };
        return Created::Module(std::move(f));
    });
}

}  // namespace corvane::manager

// The settings dialog's clean-up commands: new meeting, delete the runs, release the rented
// second transponders, and the transponder series.
#include "manager/core/Cursori.h"
#include "manager/core/FormMain.h"
#include "manager/core/settings/ComandiGara.h"
#include "manager/core/settings/EtichettaComando.h"
#include "manager/core/settings/FormImposta.h"
#include "platform/Dialogs.h"
#include "platform/WinMsg.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>

namespace corvane::manager {

namespace {

// Yields true only for mrYes, so any other result of the box counts as a refusal and the callers
// leave the data untouched.
bool Chiedi(const QString &testo, QWidget *parent) {
    return ShowMessage({testo, QString(), MsgType::Warning, MsgButtons::YesNo, mrNo, parent}) == mrYes;
}

}  // namespace

// Each command is a QAction whose trigger runs a member function, plus a label that is put in the
// panel. The action's object name is also the key under which its text is bound in `testi`, so
// renaming one changes the other. PAN_comandi must exist before this runs, because the labels take
// it as parent.
void TFormImposta::CostruisciComandi(QLayout *pannello) {
    auto comando = [&](const char *azione, const char *etichetta, void (TFormImposta::*esegui)(), QToolButton *&lab) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(azione));
        testi.Bind(a, "text", a->objectName());
        connect(a, &QAction::triggered, this, [this, esegui] { (this->*esegui)(); });
        lab = new TEtichettaComando(a, PAN_comandi);
        lab->setObjectName(QLatin1String(etichetta));
        pannello->addWidget(lab);
        return a;
    };
    ACT_nuovaGara = comando("ACT_nuovaGara", "LAB_nuovaGara", &TFormImposta::ACT_nuovaGaraExecute, LAB_nuovaGara);
    ACT_impostaTransp =
        comando("ACT_impostaTransp", "LAB_impostaTransp", &TFormImposta::ACT_impostaTranspExecute, LAB_impostaTransp);
    ACT_cancellaProve = comando("ACT_cancellaProve", "LAB_delProve", &TFormImposta::ACT_cancellaProveExecute, LAB_delProve);
    ACT_cancellaTransp2 =
        comando("ACT_cancellaTransp2", "LAB_delTransp", &TFormImposta::ACT_cancellaTransp2Execute, LAB_delTransp);
}

void TFormImposta::ACT_nuovaGaraExecute() {
    if (DataB && Chiedi(testi.Text(QStringLiteral("msg1")), this)) {
        // 2 and 3: the settings with empty titles, publication reset and the new-meeting script
        // are stored together; the automatic backups are deleted before.
        EDI_titolo->clear();
        EDI_titolo2->clear();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // ValoriDialogo overwrites the global settings record, so a copy is kept for the catch
        // block to put back if a later step throws.
        const TImpo prima = s_impo;
        // Stays true only when SalvaValori throws, since the line that resets it is then skipped.
        // The catch block uses it to tell a failed store from a failure elsewhere in the sequence.
        bool salvataggio = false;
        try {
            // Takes the values from the controls, which is why the two title fields are cleared
            // first.
            ValoriDialogo();
            // The windows paint while the old meeting's rows go; the progress is in the
            // main window's status bar.
            db::StepScope passi(DataB->DBDatabase1(), PassoFinestra);
            NuovaGara(
                *DataB,
                [this, &salvataggio] {
                    salvataggio = true;
                    SalvaValori();
                    salvataggio = false;
                },
                [](int p) {
                    if (FormMain) FormMain->ImpostaProgresso(p, 100);
                });
            CaricaStampanti();
        } catch (const std::exception &e) {
            s_impo = prima;
            // The wait cursor is lifted while the error box is open, then set again so that the
            // single restore after the try block balances on both paths.
            QApplication::restoreOverrideCursor();
            ShowError(salvataggio ? testi.Text(QStringLiteral("errorSalvatag")) + TestoErrore(e) : TestoErrore(e));
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        if (FormMain) FormMain->ImpostaProgresso(0, 0);
        QApplication::restoreOverrideCursor();
        DopoSalvataggio();
    }
    if (principale) PostMessage(principale, WM_ORARI, 0, 2);
}

// A failure returns early, so the main window is told to rebuild its lists only when the runs were
// really deleted.
void TFormImposta::ACT_cancellaProveExecute() {
    if (!DataB || !Chiedi(testi.Text(QStringLiteral("delrun")), this)) return;
    try {
        CancellaProve(*DataB);
    } catch (const std::exception &e) {
        ShowError(TestoErrore(e));
        return;
    }
    if (principale) PostMessage(principale, WM_ORARI, 0, 2);
}

void TFormImposta::ACT_cancellaTransp2Execute() {
    if (!DataB || !Chiedi(testi.Text(QStringLiteral("delTransp2")), this)) return;
    try {
        CancellaTransp2(*DataB);
    } catch (const std::exception &e) {
        ShowError(TestoErrore(e));
    }
}

void TFormImposta::ACT_impostaTranspExecute() {
    // Calling an empty std::function throws, so the command does nothing until a dialog opener has
    // been assigned.
    if (mostraSerie) mostraSerie();
}

}  // namespace corvane::manager

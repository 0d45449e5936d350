// Drivers list: heat constraints, renumbering, name case and second transponders.
#include "manager/drivers/DM_nomi.h"
#include "manager/drivers/FormNomi.h"
#include "manager/drivers/Frequenze.h"
#include "manager/drivers/Testi.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QTableView>

namespace corvane::manager {

namespace {
// Only an explicit Yes gives true; any other result counts as a refusal, so callers may change
// data straight after it.
bool Chiedi(const QString &testo, MsgType tipo = MsgType::Question) {
    return ShowMessage({testo, QString(), tipo, MsgButtons::YesNo, mrNo}) == mrYes;
}

// Qt stacks override cursors, so each set needs exactly one restore. Doing it in the destructor
// keeps the pair matched when the block is left by an exception or a return.
struct Clessidra {
    Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Clessidra() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

// Tag 0 unites the selected drivers in one heat, any other tag divides them. The two constraints
// exclude each other, so one driver already holding the opposite kind stops the whole operation
// before anything is written.
void TFormNomi::Unisci1Click(int tag) {
    const QList<int> sel = Selezionati();
    if (sel.isEmpty()) return;
    const bool unisci = tag == 0;
    const int corrente = IdxCorrente();
    try {
        const QList<TDM_nomi::PilotaVincolo> piloti = dm_.LeggiVincoli(sel);
        if (piloti.isEmpty()) return;
        QString testo = QStringLiteral("\"%1\"  %2").arg(piloti.first().descriz, testi.Text(unisci ? "msgUnisci" : "msgDividi"));
        bool bloccato = false;
        for (const auto &p : piloti) {
            testo += QStringLiteral("\n%1 %2").arg(p.cognome, p.nome);
            // Looks at the opposite constraint: uniting is blocked by a divide group above 0,
            // dividing by a unite group. The list of names may stay incomplete after the break, as
            // the question is then not shown.
            if ((unisci ? p.dividi : p.unisci) > 0) {
                bloccato = true;
                break;
            }
        }
        if (bloccato) {
            ShowMessage({testi.Text(unisci ? "msgGiaDivisi" : "msgGiaUniti"), QString(), MsgType::Information, MsgButtons::Ok, mrOk});
        } else if (Chiedi(testo + QStringLiteral(" ?"))) {
            bool avanti = true;
            if (unisci) {  // every pair of first frequencies
                for (int i = 0; i < piloti.size() && avanti; ++i)
                    for (int j = i + 1; j < piloti.size() && avanti; ++j)
                        if (FreqVicine(piloti[i].freq1, piloti[j].freq1) && !FreqDigit(piloti[i].freq1)) {
                            avanti = Chiedi(testi.Text("msgFreqUguali"));
                            // Ends the outer loop too, so the operator is asked about close
                            // frequencies at most once, however many pairs match.
                            i = static_cast<int>(piloti.size());
                            break;
                        }
            }
            // The group comes from the values read above, and is written only when no question was
            // answered with No.
            if (avanti) dm_.ImpostaGruppo(sel, unisci, dm_.GruppoPer(piloti, unisci));
        }
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    // Reached after success, refusal and database error alike. The driver was noted at the start
    // because reading the list again loses the current row.
    Aggiorna(corrente);
}

// A single driver is released without a question, while a real selection has to be confirmed.
void TFormNomi::dasolo1Click() {
    const int corrente = IdxCorrente();
    try {
        // The highlighted row under the cursor alone is no selection.
        QList<int> sel = Selezionati();
        if (sel == QList<int>{corrente}) sel.clear();
        if (sel.isEmpty()) {
            if (corrente > 0) dm_.AnnullaVincoli({corrente});
        } else {
            // The current and the selected drivers, each named before anything changes: No leaves
            // every driver as he was.
            QList<int> tutti = sel;
            // With driver 7 current and 3 and 9 selected, the list becomes 7, 3, 9. The question
            // and the change both use this list, so the names shown belong to the drivers
            // affected.
            if (corrente > 0 && !tutti.contains(corrente)) tutti.prepend(corrente);
            QString testo = testi.Text("msgAnnullaVincoli");
            for (const auto &p : dm_.LeggiVincoli(tutti)) testo += QStringLiteral("\n%1 %2").arg(p.cognome, p.nome);
            if (Chiedi(testo + QStringLiteral(" ?"))) dm_.AnnullaVincoli(tutti);
        }
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    Aggiorna(corrente);
}

void TFormNomi::TuttiSoli1Click() {
    // Asked as a warning because it clears the constraints of the whole list, not just of the
    // selection.
    if (!Chiedi(testi.Text("msg5"), MsgType::Warning)) return;
    try {
        dm_.AnnullaTuttiVincoli();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    Aggiorna();
}

void TFormNomi::ACT_riordinaExecute() {
    try {
        // Checked before the question, so the operator is not asked to confirm a renumbering that
        // cannot start. A database error in the check itself also ends here, with nothing changed.
        if (!dm_.RiordinoPossibile()) {
            ShowMessage({testi.Text("noVuoto"), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
            return;
        }
    } catch (const db::DbError &e) {
        ShowMessage({testi.Text("errRiord") + QLatin1Char('\n') + e.message(), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
        return;
    }
    if (!Chiedi(testi.Text("confRiord"))) return;
    {
        Clessidra c;
        ACT_successivo->setEnabled(false);
        try {
            dm_.Riordina();
        } catch (const db::DbError &e) {
            ShowMessage({testi.Text("errRiord") + QLatin1Char('\n') + e.message(), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
        }
        // These opens run whether the renumbering succeeded or failed. They go in order, and the
        // first one that fails skips those after it without a message.
        try {
            dm_.Q_categoria.Open();
            dm_.TAB_nomi.Open();
            dm_.TAB_linkTransp.Open();
            dm_.Q_countryFlag.Open();
        } catch (const db::DbError &) {
        }
    }
    Aggiorna();
}

void TFormNomi::BBT_riordinaMouseUp(Qt::KeyboardModifiers shift) {
    // Shift is tested first, so it wins when Ctrl is held as well; with neither key the mode is
    // Iniziale.
    const TDM_nomi::Maiuscole modo = (shift & Qt::ShiftModifier)     ? TDM_nomi::Maiuscole::Tutte
                                     : (shift & Qt::ControlModifier) ? TDM_nomi::Maiuscole::Nessuna
                                                                     : TDM_nomi::Maiuscole::Iniziale;
    const int corrente = IdxCorrente();
    {
        Clessidra c;
        try {
            dm_.CambiaMaiuscole(modo);
        } catch (const db::DbError &) {
            ShowMessage({testi.Text("errRiord"), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
        }
    }
    Aggiorna(corrente);
}

void TFormNomi::ACT_assegnaExecute() {
    if (!Chiedi(testi.Text("msgTransp2"))) return;
    int n = 0;
    try {
        n = dm_.AssegnaTransp2();
    } catch (const db::DbError &) {
        ShowMessage({testi.Text("errTransp2"), QString(), MsgType::Error, MsgButtons::Ok, mrOk});
        Aggiorna();
        // Leaves before the count is reported, since n is still 0 here and would wrongly announce
        // that there was nothing to assign.
        return;
    }
    ShowInfo(n > 0 ? Formatta(testi.Text("newTransp2"), {QString::number(n)}) : testi.Text("noNewTransp2"));
    Aggiorna();
}

}  // namespace corvane::manager

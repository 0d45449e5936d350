#pragma once
// TFORM_logRX ("Log RX"): the narrow stay-on-top window that lists the last passings as the
// decoder reports them, shows the decoder's status and helps to place transponders that
// belong to nobody in the race. It is the race core's receive log.
#include "platform/db/Session.h"
#include "timing/race/RaceCore.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>
#include <functional>

namespace corvane {
class TDecoder;
}

namespace corvane::timing {

class TFORM_logRX : public QWidget, public IRaceLog {
public:
    explicit TFORM_logRX(QWidget *parent = nullptr);

    // --- IRaceLog ---
    void AggiungiRiga(const QString &riga, int pendenti) override;
    void MostraStato(const TDatiPassaggio *stato) override;
    void Pulisci();

    void FormShow();
    // The double click on a word of the list: the word between blanks at `posizione`.
    void Memo1DblClick(int posizione);
    // Looks a selected text up (algorithm of the double click).
    void Cerca(const QString &selezione);
    void PopupMenu1Popup();
    void Assegnatransp1Click();
    static QString ParolaA(const QString &riga, int colonna);

    // Collaborators of the race window.
    std::function<TDecoder *()> Decoder;
    std::function<void(QKeyEvent *)> TastoGara;  // every key goes to the race window
    std::function<bool(int slot, int32_t nuovo1, int32_t vecchioAltro, int32_t nuovoAltro, bool chiedi, int32_t nuovo2)>
        SalvaTransponder;
    std::function<void()> AssegnaPendenti, InviaTransponder;
    std::function<void(int32_t daAssegnare)> MostraTransponder;
    db::Session *sessione = nullptr;  // by default the program's database module

    // State of the last lookup.
    int32_t idCandidato = 0, vecchioT1 = -1, vecchioT2 = -1, vecchioAltro = -1, numeroCercato = 0;
    QString nomeCandidato;
    int32_t esito = 0;
    QString hint;  // text of the hint window

    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *Progress1 = nullptr;
    QLabel *LAB_noise = nullptr, *LAB_input = nullptr, *LAB_temp = nullptr, *LAB_port = nullptr;
    QLabel *LAB_input1 = nullptr, *LAB_temp1 = nullptr, *LAB_addr1 = nullptr, *LAB_sat1 = nullptr;
    QLabel *IMG_sat = nullptr, *IMG_alarm = nullptr, *StatusBar1 = nullptr;
    QLabel *ElMouseHint1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Assegnatransp1 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    db::Session *Sessione() const;
    void MostraHint(const QString &testo);
    bool posizioneLetta_ = false;
};

}  // namespace corvane::timing

#pragma once
// TForm_nTransponder ("Cambio transponder"): the modal window in which the operator checks
// and changes the transponders of the loaded heat's drivers, before or during a race.
#include "platform/db/Session.h"
#include "timing/race/RaceTypes.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <array>
#include <functional>

namespace corvane::timing {

class TForm_nTransponder : public QDialog {
public:
    explicit TForm_nTransponder(QWidget *parent = nullptr);

    // Validity by decoder type: of one number, and of a slot's nine numbers.
    static bool NumeroValido(int tipoDecoder, int64_t numero);
    static bool SlotValido(int tipoDecoder, const s_piloti &p);

    // Set before showing: a race or test is running; a number waiting to be placed.
    bool solaLettura = false;
    int32_t daAssegnare = 0;
    // Read back after: a slot's numbers changed while solaLettura was set.
    bool cambiato = false;
    bool daInviare = false;
    int32_t sceltaElenco = -1;
    bool conElenco = false;
    std::array<QString, 6> nomiSerie;

    // Collaborators: the race window assigns its waiting passings; the race stream sends
    // the assignments ("<DATI_TRANSPONDER>").
    std::function<void()> AssegnaPendenti, InviaTransponder;
    // Session; by default the program's database module.
    db::Session *sessione = nullptr;

    void FormShow();
    void MostraTransponder();
    // Stores a change of one slot's numbers (-1 = no change); false after an error.
    bool SalvaTransponder(int slot, int32_t nuovo1, int32_t vecchioAltro, int32_t nuovoAltro, bool chiedi,
                          int32_t nuovo2);
    void CaricaElenco(int idPilota, int32_t mantieni);
    // A cell of column 1 or 2 (row = slot) edited to `testo`.
    void CellaModificata(int riga, int colonna, const QString &testo);
    void ClickCella(int riga, int colonna);
    bool CellaRossa(int riga, int colonna) const;
    QString HintCella(int riga, int colonna) const;
    void BUT_ricaricaClick();
    void BUT_completaClick();
    bool FormCloseQuery();
    void FormHide();
    int Serie() const;  // checked series 1..6

    QTableWidget *STG_transp = nullptr;
    std::array<QRadioButton *, 6> RB_serie{};
    std::array<QLabel *, 6> LAB_serie{};
    QPushButton *BUT_ricarica = nullptr, *BUT_completa = nullptr, *BUT_chiudi = nullptr;
    // Pool transponders of the current list (numero, descriz), and whether a list is current.
    QList<QPair<int32_t, QString>> elenco;
    bool elencoAttivo = false;
    QStringList VociElenco() const { return voci_; }
    int IndiceMantenuto() const { return indiceMantenuto_; }

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void done(int r) override;

private:
    db::Session *Sessione() const;
    int Tipo() const;
    int32_t NumeroCella(int riga, int colonna) const;
    void Colora();
    QStringList voci_;
    int indiceMantenuto_ = -1;  // the list's item of the number to keep
    bool chiusuraOk_ = false;
};

}  // namespace corvane::timing

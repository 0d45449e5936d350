#pragma once
// TFormImpoNomi: the modal driver editor. Its boxes show the row of TDM_nomi::TAB_nomi
// and are written into it by OK (ControlloPilota), Cancel drops the row's changes.
#include "manager/drivers/ControlloPilota.h"
#include "manager/drivers/Nazioni.h"
#include "platform/Lang.h"

#include <QDialog>
#include <array>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace corvane::manager {

class TDM_nomi;

class TFormImpoNomi : public QDialog {
    Q_OBJECT
public:
    explicit TFormImpoNomi(TDM_nomi &dm, QWidget *parent = nullptr);
    ~TFormImpoNomi() override;

    // Set by the caller before showing: 2 edits idPilota, 3 enters a new driver.
    uint8_t modo = 0;
    // In: the driver to edit; after hiding: the drivers table's current row.
    int32_t idPilota = 0;

    int ultimaCat = 0;
    std::array<float, 4> freqIniz{};
    // Decimal separator of the boxes (the program's is ".").
    QChar separatore = QLatin1Char('.');

    LangTable testi;

    QLineEdit *EDI_cognome, *EDI_nome, *EDI_transp, *EDI_freq1, *EDI_freq2, *EDI_freq3, *EDI_tessera, *EDI_note,
        *EDI_email, *EDI_telefono1, *EDI_telefono2, *EDI_cap, *EDI_citta, *EDI_prov, *EDI_indirizzo;
    std::array<QLineEdit *, 6> EDI_altri{};
    QLabel *LAB_invNC, *IMG_naz;
    QComboBox *CBX_naz, *CBX_transp2, *CBX_cat, *CBX_macchina, *CBX_motore, *CBX_gomme, *CBX_miscela, *CBX_radio,
        *CBX_team;
    QSpinBox *SPE_numGara, *SPE_rank;
    QPushButton *BBT_ok, *BBT_cancel;
    QAction *liberi1, *tutti1;

    void FormCreate();
    void FormShow();
    void FormHide();
    void BBT_okClick();
    void BBT_cancelClick();
    void LAB_invNCDblClick();
    void CaricaTransp2(int idPilota, int numero, bool vediTutti);
    void CBX_transp2Change();
    void liberi1Click();
    void CaricaElenchi();
    void CaricaAltriTransp(int idPilota);
    // While the window is open: the database session is back after it was lost.
    void SessioneRipristinata();
    void EDI_freq1Change(QLineEdit *box, bool digitato);
    // Number of the item chosen in the second-transponder list (the list's text otherwise).
    QString TestoTransp2() const;
    // The code that OK stores for the nation box: the chosen item's, the nation the typed text
    // names, or the stored code when the box still shows it.
    QString NazioneScelta() const;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void CreaLayout();
    void CaricaNazioni();
    void CaricaCategorie();
    // The drivers table's row in insert (new driver) or edit state, the boxes filled for a
    // stored driver.
    void PreparaRiga();
    bool RigaPronta() const;
    void ScriviCampi(db::Table &t);
    void LeggiCampi();

    TDM_nomi &dm_;
    db::Query *queryTransp2_ = nullptr;
    QList<QLineEdit *> freq_;
    QList<QLineEdit *> transp_;
    QList<Nazione> nazioni_;  // the items of CBX_naz
    QString nazOriginale_;    // naz of the row as loaded
};

extern TFormImpoNomi *FormImpoNomi;

}  // namespace corvane::manager

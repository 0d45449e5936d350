#pragma once
// TFormImposta: the management program's settings dialog, page 2 of the form host. It shows
// and writes the race settings record, the durations grid, the printers, the points sets,
// the language and the database server address.
#include "manager/core/settings/DatiImposta.h"
#include "platform/Lang.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace corvane {
class MessageReceiver;
}

namespace corvane::manager {

class TFormGen;

class TFormImposta : public QWidget {
    Q_OBJECT
public:
    explicit TFormImposta(db::Session *session, QWidget *parent = nullptr);
    ~TFormImposta() override;

    // The printers installed on this computer (Qt's list and the mapped printers); tests
    // replace it.
    static std::function<QStringList()> &StampantiInstallate();

    LangTable testi;
    DatiImposta dati;

    QLabel *LAB_banner;
    QTabWidget *PGC_imposta;
    QWidget *PAG_1, *PAG_tempi, *PAG_stampanti, *PAG_classifiche, *PAG_punteggi;
    // Page "Generiche".
    QGroupBox *GBX_minimo, *LMDGroupBox1, *LMDGroupBox3, *GBX_durata, *GBX_durataGiri, *GBX_partenza, *GBX_starto,
        *LMDGroupBox8, *LMDGroupBox9, *LMDGroupBox4;
    QSlider *TRB_minimo;
    QLabel *LAB_minimo;
    QSpinBox *EDI_durataH, *EDI_durataM, *EDI_durataGiri, *EDI_tFlyingS, *EDI_bestCLaps, *EDI_buioDecoder;
    QLabel *LAB_durata;
    QRadioButton *RAB_normale, *RAB_efra;
    QRadioButton *RAB_startoNumero, *RAB_startoPreced, *RAB_starto2giri, *RadioButton1;
    QLineEdit *EDI_titolo, *EDI_titolo2;
    QCheckBox *CHB_primoMeglio, *CHB_tempiDiff, *CHB_classRealt, *CHB_motonautica, *CHB_noPrimo, *CHB_ordBL;
    QComboBox *CBX_lingua;
    QLineEdit *EDI_server;
    QPushButton *BBT_test;
    // Page "Classifiche".
    QSpinBox *EDI_finaleDiretta, *EDI_superpole, *EDI_daSuperpole, *EDI_concorrenti;
    // Grids.
    QTableWidget *STG_tempi, *STG_stampanti, *STG_tipiPunti, *STG_punti;
    QPushButton *BUT_punti, *Button2, *Button3;
    QMenu *PopupTipiPunti, *PopupPunti;
    QAction *ACT_addPunti, *ACT_savePunti, *ACT_delPunti;
    // Command panel.
    QWidget *PAN_comandi;
    QAction *ACT_ok;
    QToolButton *BBT_ok;
    QPushButton *BBT_annulla;
    // The clean-up commands and their labels.
    QAction *ACT_nuovaGara, *ACT_impostaTransp, *ACT_cancellaProve, *ACT_cancellaTransp2;
    QToolButton *LAB_nuovaGara, *LAB_impostaTransp, *LAB_delProve, *LAB_delTransp;
    // The main window, told to rebuild its lists after the clean-ups (WM_ORARI).
    MessageReceiver *principale = nullptr;
    // Shows the transponder series dialog modally.
    std::function<void()> mostraSerie;

    // Column indexes of the grids.
    enum { TEMPI_nome = 0, TEMPI_cat = 1, TEMPI_minimo = 2, TEMPI_primo = 3 };
    enum { STA_n = 0, STA_stampante = 1, STA_nome = 2, STA_uso = 3, STA_no = 4 };

    void FormCreate();
    void FormShow();
    void ACT_okExecute();
    // The parts of the OK: the values of the controls into the registry and s_impo (a
    // message when the server address changed); their store, one transaction that throws;
    // the dialog clean and shown again.
    void ValoriDialogo();
    void SalvaValori();
    void DopoSalvataggio();
    void BBT_annullaClick();
    // Flags the dialog as changed (ACT_ok and BBT_annulla enabled).
    void Modificato();
    void CaricaTempi();
    void CaricaStampanti();
    void CaricaTipiPunti();
    void CaricaPunti(int id);
    void SalvaPunti(int id);

    // Handlers of the interplay of controls.
    void EDI_durataMChange();
    void EDI_durataGiriChange();
    void CHB_tempiDiffClick();
    void CHB_ordBLClick();
    void EDI_bestCLapsChange();
    void CHB_motonauticaClick();
    void CBX_linguaChange(int indice);
    void EDI_serverChange();
    void BBT_testClick();

    // Clean-up commands.
    void ACT_nuovaGaraExecute();
    void ACT_cancellaProveExecute();
    void ACT_cancellaTransp2Execute();
    void ACT_impostaTranspExecute();

    // Durations grid: an edit has ended on (r, c).
    void STG_tempiEditCellDone(int r, int c);
    // Printers grid: Ctrl+Del on the selected row.
    void STG_stampantiCtrlDel();

    // Points page.
    void BUT_puntiClick();
    // The selection of the set list moves from `vecchia` to `nuova`; false when it stays.
    bool STG_tipiPuntiRowChanging(int vecchia, int nuova);
    void STG_tipiPuntiDblClickCell(int r);
    void STG_tipiPuntiEditCellDone(int r);
    void STG_puntiCellsChanged();
    void STG_puntiInserisci();
    void STG_puntiCancella();
    void STG_puntiAggiungi();
    void ACT_addPuntiExecute();
    void ACT_savePuntiExecute();
    void ACT_delPuntiExecute();
    // The set id of a row of the set list (0 when none).
    int IdTipo(int r) const;
    // Before the points grid is reloaded with unsaved edits: Yes saves them, No drops them.
    void ChiediPuntiModificati();

    int separatoreStampanti = 0;  // grid row of the "not found" row, 0 when none

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void Costruisci();
    QWidget *CostruisciGeneriche();
    QWidget *CostruisciTempi();
    QWidget *CostruisciStampanti();
    QWidget *CostruisciClassifiche();
    QWidget *CostruisciPunteggi();
    void Collega();
    void CostruisciComandi(QLayout *pannello);
    void Ritesta();
    void AbilitaGruppi();
    void ColoraTempi(int r, int c);
    void ColoraStampanti(int r);
    void ColoraPunti();
    void RinumeraPunti();
    void RigaPuntiVuota(int r);
    QStringList Tipi() const;  // LST_tempiDiff
    QList<RigaTempi> RigheTempi() const;
    QList<RigaStampante> RigheStampanti() const;

    std::unique_ptr<TFormGen> formGen_;  // only when the program has none
    bool carica_ = false;                // controls are being filled: no change flag
    int rigaTipi_ = -1;                  // selected row of the set list
};

extern TFormImposta *FormImposta;

}  // namespace corvane::manager

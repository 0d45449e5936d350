#pragma once
// TFormClassifica: the heats and practice ranking window (page 4 of the form host). It shows
// the stored ranking of the chosen key or computes it through TCalcoloClassifica, and
// answers WM_CLASSIFICA_RT with the real-time ranking.
#include "manager/rankings/CalcoloClassifica.h"
#include "platform/WinMsg.h"

#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QGroupBox;

namespace corvane::manager {

class TFormClassifica : public QWidget, public MessageReceiver {
    Q_OBJECT
public:
    explicit TFormClassifica(QWidget *parent = nullptr);
    ~TFormClassifica() override;

    // Race kind shown (set by the ranking choice before the window is shown): 0 heats, 2 practice.
    int finale = 0;

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    void MostraClassifica(bool ricalcola);
    void CaricaProve(int categoria);
    void PulisciGriglia();
    // Group sizes of the heat-group mode (empty outside it).
    std::vector<int> Gruppi() const;

    // Components.
    QLabel *LMDPanelFill1 = nullptr;
    QComboBox *DBL_cat = nullptr;
    QPushButton *LAB_dopo = nullptr;
    QComboBox *CBX_nProve = nullptr, *CBX_valide = nullptr, *CBX_classifica = nullptr, *CBX_giriCons = nullptr;
    QLabel *LAB_valide = nullptr, *LAB_giriCons = nullptr, *PAN_punteggio = nullptr;
    QPushButton *BUT_classifica = nullptr, *BUT_crea = nullptr;
    QGroupBox *ADP_lista = nullptr;
    QTreeWidget *TRV_batt = nullptr;
    QTableWidget *STG_class = nullptr;
    QWidget *PAN_comandi = nullptr;
    QMenu *LMDPopupMenu1 = nullptr;
    QAction *ACT_finali = nullptr, *ACT_batterie = nullptr, *ACT_stampa = nullptr, *ACT_penalty = nullptr,
            *ACT_correggi = nullptr, *ACT_tempi = nullptr, *ACT_superpole = nullptr, *ACT_esporta = nullptr,
            *ACT_pubblica = nullptr;

    bool SoloManche() const { return soloManche_; }
    bool ModoGruppi() const { return modoGruppi_; }
    // Handlers (public for the keyboard and tests).
    void LAB_dopoClick(bool utente);
    void CBX_classificaChange(bool utente);
    void CBX_nProveChange();
    void DBL_catCloseUp();
    void ACT_stampaExecute();
    void ACT_esportaExecute();
    void ACT_pubblicaExecute();
    void ACT_superpoleExecute();
    void ACT_finaliExecute();
    void ACT_batterieExecute();
    void ACT_penaltyExecute();
    void ACT_correggiExecute();
    void ACT_tempiExecute();
    // Heat groups of a practice ranking.
    void TrascinaA(int riga);
    void ClickRiga(int riga);
    void TastoGruppi(int tasto, bool ctrl);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void Costruisci();
    void Riempi();
    void LeggiImpostazioni();
    void ScriviIndice(const char *chiave, QComboBox *c);
    int Categoria() const;
    int ProveChiave() const { return soloManche_ ? -prove_ : prove_; }
    void Riga(int r, const QStringList &celle, bool corretto, int nomeid);
    void MostraPunti();
    void MostraGiriTempo();
    void MostraGiroMigliore();
    void MostraTempo();
    int PilotaSelezionato() const;
    void Correggi(bool penalita);
    void Colora();
    QAction *AzioneCrea() const;
    void LarghezzaGriglia();
    void LarghezzaProve();
    void MostraCrea();
    void ApplicaGruppi();
    void EsciGruppi();

    std::unique_ptr<TCalcoloClassifica> calc_;
    int categ_ = -1, tipo_ = 0, valide_ = 0, prove_ = 1, giriCons_ = 0;
    bool soloManche_ = false;
    bool modoGruppi_ = false, trascinaGruppi_ = false, colonnaGruppi_ = false;
    bool riempiendo_ = false;
    std::vector<int> flag_;
};

extern TFormClassifica *FormClassifica;

}  // namespace corvane::manager

#pragma once
// TFormBatterie: the heats editor, page 1 of the main window. Two trees: the present
// drivers by category, and the races by kind and category with their 20 places. Drops and
// commands write to the database at once through TDM_batt.
#include "manager/core/DatiMainBatt.h"
#include "manager/heats/DMBatt.h"
#include "platform/Lang.h"
#include "platform/NodoAlbero.h"
#include "platform/WinMsg.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::manager {

class TFormDatiBatt;

// Record of a node of the heats tree (kind, category, race and place nodes).
struct TDatiBatt {
    int cat = -1;
    QString descriz;
    QString catDescriz;
    int nFinale = 0;
    QString codFinale;
    int finale = 0;
    int num = -1;
    int idPilota = 0;
    float freq = 0;
};

// Record of a node of the drivers tree (category headers and drivers).
struct TDatiNomi {
    int idPilota = 0;
    int cat = 0;
    QString catDescriz;
};

class TFormBatterie : public QWidget, public MessageReceiver {
    Q_OBJECT
public:
    explicit TFormBatterie(TDM_batt &dm, QWidget *parent = nullptr);
    ~TFormBatterie() override;

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    // Where WM_ORARI goes (the main window) and WM_STAMPA (the printing window).
    MessageReceiver *principale = nullptr;
    std::function<MessageReceiver *()> stampe;
    // Operations of the automatic composition and of the finals, filled by their module;
    // false while none is set.
    std::function<bool(int cat, int dimensione, const QString &descriz)> creaBatterie, creaLibere;
    std::function<bool(int num)> completaFinale;
    // Opens the categories window modally.
    std::function<void()> apriCategorie;

    // Trees and node operations.
    void DisegnaBatterie();
    void DisegnaPiloti();
    void Aggiorna();
    QTreeWidgetItem *AggiungiBatteria(QTreeWidgetItem *nodoCat, const RigaBatt *riga, int finale);
    void AggiungiPosto(QTreeWidgetItem *nodoGara, int id, int posto, const RigaBatt *riga);
    int AssegnaPosto(QTreeWidgetItem *nodoPosto, int id);
    void RicaricaBatteria(QTreeWidgetItem *nodoGara, const DatiGara &gara);
    void ContaBatteria(QTreeWidgetItem *nodo);
    void ContaCategoria(QTreeWidgetItem *nodo);
    void ControllaFrequenze(QTreeWidgetItem *nodo);
    void SalvaBatteria(QTreeWidgetItem *nodo);
    void TogliDaLista(QTreeWidgetItem *nodoPilota, int finale);
    int RisolviFrequenze(QTreeWidgetItem *nodoGara, int num, int finale);

    // Drops (the target node under the pointer; Ctrl as held at the drop).
    bool TRV_battDragOver(QTreeWidgetItem *bersaglio, bool ctrl) const;
    void TRV_nomiEndDrag(QTreeWidgetItem *bersaglio);
    void TRV_battEndDrag(QTreeWidgetItem *bersaglio, bool ctrl);
    void TRV_nomiDblClick();
    void TRV_battChange();
    void TIM_scrollTimer();

    // Commands.
    void ACT_nuovaExecute();
    void ACT_modificaDatiExecute();
    void ACT_eliminaExecute();
    void ACT_eliminaPilotiExecute();
    void ACT_eliminaTutteExecute();
    void ACT_spostaExecute(bool su);
    void ACT_copiaExecute();
    void ACT_stampaExecute();
    void ACT_assentiExecute();
    void ACT_recuperaExecute();
    void ACT_autoExecute(bool libere);
    void ACT_risolviFreqExecute();
    void ACT_usaFreqExecute();
    void ACT_freq1Execute();
    void ACT_apriExecute(bool ancheGare);
    void ACT_chiudiExecute();

    // Node helpers, also for tests.
    static int Livello(const QTreeWidgetItem *nodo);
    static TDatiBatt *DatiBatt(QTreeWidgetItem *nodo);
    static TDatiNomi *DatiNomi(QTreeWidgetItem *nodo);
    static int Icona(const QTreeWidgetItem *nodo);
    Posti PostiGara(QTreeWidgetItem *nodoGara) const;
    QTreeWidgetItem *GaraDi(QTreeWidgetItem *nodo) const;  // race node of a race or place
    static DatiGara GaraDaRecord(const TDatiBatt &d);

    int ordine = 1;  // drivers order: 1 surname, 2 id
    TFormDatiBatt *formDati = nullptr;

    QWidget *PAN_comandi;
    QWidget *TLB_nomi, *TLB_batt;  // the drivers' and the heats' tool bars
    QLabel *LAB_nomi, *LAB_batt;
    QTreeWidget *TRV_nomi, *TRV_batt;
    QRadioButton *RAB_tutti, *RAB_noLibere, *RAB_noBatt;
    QMenu *POP_nomi, *POP_batt;
    QAction *Alfa2, *Num2;
    QAction *ACT_modificaDati, *ACT_nuova, *ACT_copia, *ACT_su, *ACT_giu, *ACT_elimina, *ACT_eliminaPiloti,
        *ACT_eliminaTutte, *ACT_stampa, *ACT_recupera, *ACT_autoBatt, *ACT_autoLibere, *ACT_assenti, *ACT_categorie,
        *ACT_risolviFreq, *ACT_usaFreq, *ACT_freq1, *ACT_apriBatt, *ACT_apriNomi, *ACT_chiudi;
    QTimer *TIM_scroll;

    LangTable &Testi() { return testi_; }

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void CreaAzioni();
    void CreaLayout();
    void Avvisa(int lParam, std::optional<TDatiMainBatt> gara = std::nullopt);
    void AvvisaGara(QTreeWidgetItem *nodoGara);
    void MessaggioGiaInserito();
    void ImpostaIcona(QTreeWidgetItem *nodo, int icona);
    void FrequenzePosto(QTreeWidgetItem *nodoPosto, const DatiPilota &d);
    void StileNodo(QTreeWidgetItem *nodo, int livello, int finale);
    QTreeWidgetItem *NodoCategoria(int finale, int cat) const;
    QTreeWidgetItem *NodoTipo(int finale) const;
    int TipoDelNodo(QTreeWidgetItem *nodoTipo) const;
    bool FiltroAttivo() const;
    bool MouseNomi(QEvent *e);
    bool MouseBatt(QEvent *e);
    void TrascinaSopra(const QPoint &globale, bool ctrl);
    void FineTrascina(const QPoint &globale, bool ctrl);
    QTreeWidgetItem *NodoSotto(const QPoint &globale) const;
    void FermaTrascinamento();
    // Every driver id to place is 0 or a present driver of Q_nomiAll; otherwise says so.
    bool PilotiNoti(std::initializer_list<int> ids);
    void TRV_nomiChange();
    QString Testo(const QString &chiave) const { return testi_.Text(chiave); }

    TDM_batt &dm_;
    LangTable testi_;
    // Drags.
    enum class Trascinamento { Nessuno, DaNomi, DaBatt };
    Trascinamento trascina_ = Trascinamento::Nessuno;
    NodoAlbero pilotaTrascinato_;  // driver node of the drivers tree
    NodoAlbero postoTrascinato_;   // place node of the heats tree
    bool armato_ = false;
    QPoint puntoPremuto_;
    QElapsedTimer ultimaPressione_;  // last press on the drivers tree
    bool cursoreImpostato_ = false;
};

extern TFormBatterie *FormBatterie;

}  // namespace corvane::manager

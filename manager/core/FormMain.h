#pragma once
// TFormMain: the management program's main window. Timetable tree, the two race lists, the
// form host in which the other work windows are shown one at a time as pages (registered in
// manager/core/Frame.h), the explorer bar of commands and the status bar with its progress bar.
#include "manager/core/DatiMainBatt.h"
#include "manager/core/Frame.h"
#include "platform/Lang.h"
#include "platform/WinMsg.h"

#include <QFrame>
#include <QHash>
#include <QStackedWidget>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace corvane::manager {

struct TNodoOrario;
struct TTestiOrari;

// A section of the explorer bar: a caption that collapses it and a body of command buttons
// or one linked panel.
class TSezioneExplorer : public QFrame {
    Q_OBJECT
public:
    TSezioneExplorer(const QString &nome, QWidget *parent);
    QToolButton *Titolo() const { return titolo_; }
    // Buttons for `azioni`, in place of the earlier ones.
    void ImpostaAzioni(const QList<QAction *> &azioni);
    QList<QAction *> Azioni() const { return azioni_; }
    void AggiungiAzione(QAction *a);
    // From now on its actions show as the command buttons of a page's command panel.
    void BottoniComando();
    // The container: `pannello` moves into the body (nullptr unlinks it).
    void LinkaPannello(QWidget *pannello);
    QWidget *Pannello() const { return pannello_; }
    void Collassa(bool chiusa);
    bool Collassata() const { return chiusa_; }
    QWidget *Corpo() const { return corpo_; }
    // The width its caption and its buttons need, and what the section adds around its body.
    int LarghezzaComandi() const;
    int Contorno() const;

private:
    QToolButton *titolo_;
    QWidget *corpo_;
    QVBoxLayout *corpoLayout_;
    QList<QAction *> azioni_;
    QList<QToolButton *> bottoni_;
    QWidget *comandi_ = nullptr;  // the panel of the command buttons, when it has one
    QPointer<QWidget> pannello_;
    bool chiusa_ = false;
};

// The form host: as small as the page it shows allows (hidden pages set no minimum), so that
// the splitter keeps the left column where it was put.
class THostForm : public QStackedWidget {
    Q_OBJECT
public:
    explicit THostForm(QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
};

// The explorer bar: sections stacked top-down; every section after the first is as high as the
// bar minus the first section minus 80 pixels.
class TExplorerBar : public QWidget {
    Q_OBJECT
public:
    explicit TExplorerBar(QWidget *parent);
    void Aggiungi(TSezioneExplorer *s);
    const QList<TSezioneExplorer *> &Sezioni() const { return sezioni_; }
    // Height that the sections after the first get.
    int AltezzaSezioni() const;
    void EPB_comandiResize();
    // One width on every page: 170 pixels, or what the widest command of the sections and of
    // `pannelli` (the pages' command panels) needs.
    void FissaLarghezza(const QList<QWidget *> &pannelli);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QVBoxLayout *layout_;
    QList<TSezioneExplorer *> sezioni_;
};

// Status bar: panels 0-2 text (100, 100, 150), panel 3 progress bar or text (150), panel 4 (50).
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent);
    std::array<QLabel *, 5> pannelli{};
    QProgressBar *barra = nullptr;
    // Panel 3 as progress bar (true) or as text.
    void StileProgresso(bool progresso);
    bool InProgresso() const;
};

// The program starter: the timing program in the program's folder, started detached in that
// folder, without a shell.
struct TStarter {
    QString comando;
    QString directory;
    // Starts `comando`; false when it cannot be started.
    bool Esegui() const;
    // File name of the command (the process to look for).
    QString NomeFile() const;
};

class TFormMain : public QMainWindow, public MessageReceiver {
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    // Status bar: panels 0-2 (and 3 as text) show `testo`.
    void ImpostaStato(int pannello, const QString &testo);
    QString Stato(int pannello) const;
    // Progress bar of panel 3: a non-zero `massimo` becomes the maximum; `posizione` -1 advances
    // by one, any other value sets it; the percentage shows while the position is above 0.
    void ImpostaProgresso(int posizione, int massimo);

    // Form host.
    // Shows a page (0-13); false when the switch was refused.
    bool MostraPagina(int pagina);
    // Adds the corrections window (prepared for `gara`) to the host and shows it.
    bool MostraCorrezioni(const TDatiMainBatt &gara);
    // Shows `pagina` after its preparation for `gara` (lap times: the driver); with `diNuovo`
    // a page already shown is shown anew (the empty page first).
    bool MostraPaginaPer(int pagina, const TDatiMainBatt &gara, bool diNuovo = true);
    QWidget *FormPagina(int pagina) const;
    QWidget *FormMostrata() const { return mostrata_; }
    int PaginaMostrata() const;
    // The change-request rule: false (and the "paramModif" warning) while the shown window holds
    // unsaved changes; otherwise the command panel goes back to it.
    bool LMDFormDisplay1ChangeRequest();
    void LMDFormDisplay1AfterChange();

    // MENU items other than "Gara": tag 0-3 a page, -1 the ranking choice, -2 the utilities.
    void LMDExplorerBar1Sections0Items0Click(int tag);
    // "Gara": starts the timing program.
    void AttivaGara();

    // End of a run (WM_AGGIORNA lParam 1).
    void FineGara(const TDatiMainBatt &gara);
    // WM_ORARI: 1 select a race and a driver, 2 rebuild, 3 refresh the drivers of a race, 4 a
    // finished run.
    void AggiornaGare(int tipo, const TDatiMainBatt *gara);
    // Timetable tree (FormMainOrari.cpp): the view of "Pianificato".
    void CaricaOrari();
    void CaricaOrari(bool pianificato);
    // A run of the race ended or went: when only stored runs changed since the tree was read,
    // the nodes of the races whose runs changed (and of that race) are read again in place
    // (the tree keeps its shape, selection and scroll); otherwise, or when a race's nodes
    // would change shape, the whole tree is built again.
    void AggiornaOrariGara(const TDatiMainBatt &gara);
    // Fills the empty tree `albero` with `nodi` as the timetable shows them (the planned view's
    // row colours with `pianificato`); returns the nodes of each race's runs, in tree order,
    // by race.
    static QHash<qint64, QList<QTreeWidgetItem *>> RiempiOrari(QTreeWidget *albero, const QList<TNodoOrario> &nodi,
                                                              bool pianificato);
    // The roots' texts of the tree in the active language.
    TTestiOrari TestiOrari() const;
    // Puts the texts, records and state images of `nodi` into `items`, pair by pair; false
    // (nothing changed) when they do not pair up, one for one and of the same kind.
    static bool AggiornaNodi(const QList<QTreeWidgetItem *> &items, const QList<TNodoOrario> &nodi);
    void OrariAddExecute();
    void OrariAddSerieExecute();
    void OrariSpostaExecute();
    void OrariDelExecute();
    void OrariDelCategExecute();
    void OrariDelTuttiExecute();
    void OrariStampaExecute();
    void OrariCaricaExecute();
    // Enabling of the tree's menu for the selected node.
    void LMDPopupMenu1Popup();
    // Tree nodes: record, level (0 roots and days), state image, the selection in order.
    static constexpr int RuoloRecord = Qt::UserRole;
    static constexpr int RuoloStato = Qt::UserRole + 1;
    static constexpr int RuoloSenzaOrario = Qt::UserRole + 2;  // a race of "NON Pianificato"
    static std::optional<TDatiMainBatt> RecordNodo(const QTreeWidgetItem *n);
    static int Livello(const QTreeWidgetItem *n);
    QList<QTreeWidgetItem *> NodiSelezionati() const;
    QTreeWidgetItem *NodoSelezionato() const;
    // The driver to select when the tree's selection fills the drivers list (its tag).
    int TRV_orariTag = 0;
    // The nodes of each race's runs, in tree order, by race: built with the tree, dropped
    // as soon as any node leaves it.
    QHash<qint64, QList<QTreeWidgetItem *>> nodiGara_;
    bool nodiGaraValidi_ = false;
    QString firmaOrari_;  // DM_main's fingerprint when the tree was last read
    static qint64 ChiaveGara(int num, int finale) { return (static_cast<qint64>(finale) << 32) ^ static_cast<quint32>(num); }

    // Race lists (FormMainListe.cpp).
    void CaricaPiloti(int num, int finale, int idPilota = 0);
    void CaricaProve(int num, int finale);
    static std::optional<TDatiMainBatt> RecordRiga(const QTreeWidgetItem *riga);
    void TRV_orariChange();
    void PGC_listeChange();
    void ListView1Change();
    void ListView2Change();
    void LMDPopupMenu3Popup();
    // Drivers list: graph of kind 1 (signals) or 2 (lap times), the lap times of the driver.
    void GraficoExecute(int tipo);
    void ACT_tempiPilotaExecute();
    // Runs list: print, corrections, delete, video.
    void StampaRisultatiExecute();
    void CorrezioneTempiExecute();
    void EliminaExecute();
    void ACT_videoExecute();
    // Utility section.
    void ACT_correzioneTempiExecute();
    void ACT_tempiPilotaGenExecute();
    void ACT_importaNomiExecute();
    void ACT_controlloFrequenzeExecute();
    void ACT_gestioneCircuitiExecute();
    void ACT_backupExecute();

    // Text of the main window's table.
    QString Testo(const QString &chiave) const { return testi_.Text(chiave); }

    // Layout.
    TExplorerBar *EPB_comandi = nullptr;
    TSezioneExplorer *Section1 = nullptr, *SEC_comandi = nullptr, *SEC_utility = nullptr, *SEC_personalizza = nullptr,
                     *SEC_tempi = nullptr;
    QAction *ITM_gara = nullptr, *ITM_piloti = nullptr, *ITM_batterie = nullptr, *ITM_classifica = nullptr,
            *ITM_stampe = nullptr, *ITM_configura = nullptr, *ITM_utility = nullptr;
    QAction *ACT_correzioneTempi = nullptr, *ACT_tempiPilotaGen = nullptr, *ACT_importaNomi = nullptr,
            *ACT_controlloFrequenze = nullptr, *ACT_gestioneCircuiti = nullptr, *ACT_backup = nullptr;
    QTreeWidget *TRV_orari = nullptr;
    QMenu *LMDPopupMenu1 = nullptr, *LMDPopupMenu2 = nullptr, *LMDPopupMenu3 = nullptr;
    // LMDPopupMenu1: MNU_carica (OrariCarica, hidden with its separator), MNU_pianificato, ...,
    // PMI_stampaComposizione (OrariStampa).
    QAction *OrariCarica = nullptr, *MNU_caricaSep = nullptr, *MNU_pianificato = nullptr, *OrariAdd = nullptr,
            *OrariAddSerie = nullptr, *OrariSposta = nullptr, *OrariDel = nullptr, *OrariDelCateg = nullptr,
            *OrariDelTutti = nullptr, *OrariStampa = nullptr, *ACT_aggiornaOrari = nullptr;
    // LMDPopupMenu2 and LMDPopupMenu3.
    QAction *MNU_segnali = nullptr, *MNU_tempiGiro = nullptr, *ACT_tempiPilota = nullptr;
    QAction *MNU_stampaRis = nullptr, *MNU_correzione = nullptr, *MNU_elimina = nullptr, *ACT_video = nullptr;
    QTabWidget *PGC_liste = nullptr;
    QTreeWidget *ListView1 = nullptr, *ListView2 = nullptr;
    QStackedWidget *LMDFormDisplay1 = nullptr;
    TStatusBar *StatusBar = nullptr;
    QSplitter *Split1 = nullptr;  // left column | form host
    QSplitter *Split2 = nullptr;  // timetable | race lists
    TStarter LMDStarter1;

    int minLarghezza = 0;
    int minAltezza = 0;
    int tipoGrafico = 1;

signals:
    // After each WM_ORARI handled, with its kind.
    void GareAggiornate(int tipo);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    void CreaLayout();
    void CreaSezioni();
    void CreaMenuOrari();
    void CreaListe();
    static void ColoraRighe(QTreeWidget *albero);
    void LimitaSelezione();
    QAction *Azione(const char *nome);
    void FormCreate();
    void FormShow();
    // The command column's one width, for the pages' panels in the language shown.
    void LarghezzaComandi();
    void AggiungiAlHost(QWidget *f);
    bool Mostra(QWidget *f);
    void TogliCorrezioni();
    void RestituisciPannello();
    bool ModificheNonSalvate(QWidget *f) const;
    const TPagina *Registrazione(QWidget *f) const;
    void AvvisoModifiche();
    void LeggiPosizione();
    void ScriviPosizione();

    LangTable testi_;
    std::array<QPointer<QWidget>, kPagineHost> pagine_{};
    QList<QWidget *> sostituti_;  // blank stand-ins the frame made
    QPointer<QWidget> correzioni_;
    QPointer<QWidget> mostrata_;
    QWidget *nessuna_ = nullptr;  // the host's empty state before the first page
    QList<int> split1_, split2_;  // splitter positions, applied once the host is visible
    bool primoShow_ = true;
    bool offreTasto_ = false;
    QList<QTreeWidgetItem *> ordineSelezione_;  // tree selection in the order it was made
    bool ricarica_ = false;
};

// The program's main window (set while it lives).
extern TFormMain *FormMain;

}  // namespace corvane::manager

#pragma once
// TFormStampe: the printing window of the management program. It runs every print through
// its report objects (one template each), answers the common variables of the templates,
// keeps the automatic printers list and the print logo, and prints the result of a run.
#include "manager/core/DatiMainBatt.h"
#include "manager/printing/DMStampe.h"
#include "platform/Lang.h"
#include "platform/NodoAlbero.h"
#include "platform/WinMsg.h"
#include "platform/report/Report.h"

#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::manager {

class TDataB;
class TformSceltaStampante;
class TFormStampantiAuto;

class TFormStampe : public QWidget, public MessageReceiver {
    Q_OBJECT
public:
    // Record of a node of the print tree.
    struct TdatiBatt {
        int batteria = -1;
        int prova = -1;
        int finale = 0;
        int categoria = -1;
        int tipo = 0;  // print kind 1..10 (the top node's number)
        bool secondoLoop = false;
    };

    // Options of one print.
    struct TPrintOptions {
        QString nomeReport;
        QString stampante;
        QString filePDF;
        QString pagine;
        bool anteprima = false;
        bool pdf = false;
        int copie = 0;
    };

    // A report object: its template file and the engine's report.
    struct TReportObj {
        QString nomeFile;   // "Rgara.fr3"
        QString percorso;   // full path, set by ImpostaLayout
        report::Report report;
        // Variables the print sets, with the value a template preview gets before any print.
        std::vector<std::pair<QString, QString>> variabili;
        // The last print of this template again, with other options (set by the print).
        std::function<void(const TPrintOptions &)> rifai;
        // Template text the designer previews in place of the file.
        QString testoProva;
    };

    TFormStampe(TDataB &dataB, TDM_stampe &dm, QWidget *parent = nullptr);  // FormCreate
    ~TFormStampe() override;                                                 // FormDestroy

    // ---- reports (templates, run, common variables)
    void ImpostaLayout();
    // Runs one print; a missing template shows noLayout and prints nothing. Errors of the
    // engine or the printer reach the caller (report::ReportError), a PDF file that cannot be
    // written as report::FileNotWritten.
    void EseguiReport(TReportObj &rep, const TPrintOptions &opzioni);
    // Called inside an exception handler: reports a failed print with its code; a missing
    // printer, a damaged template and a PDF file that cannot be written are said in the
    // operator's words.
    void ErroreStampa(int codice, const QString &contesto);
    static void PulisciNome(QString &testo, const QString &sostituto, bool spazi);
    // Common variables of every template.
    bool FRX_classGetValue(const QString &nome, QVariant &valore);
    // The nine template editors (tags 1..9); error 602 when the editor fails.
    void Action_ReportEditExecute(int tag);
    // The designer's preview: the template text on the data of the last print of `rep`.
    void AnteprimaDesigner(TReportObj &rep, const QString &xml, const QString &path);
    TReportObj *ReportDiTag(int tag);
    void ACT_logoExecute();
    // Templates compiled in, copied into `cartella` when missing there (never overwritten).
    static void InstallaTemplates(const QString &cartella);

    // ---- race result print
    void StampaGara(int batteria, int prova, TPrintOptions opzioni, int finale, bool giriChart, bool perPosizione,
                    bool secondoLoop, bool sommaTempi);

    // ---- print requests (WM_STAMPA: kinds 1..5, data a TDatiMainBatt or a QString)
    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }
    void RichiestaStampa(const WinMessage &m);
    // Ranking key of the last ranking request.
    QString classCategoria;
    int classIdCateg = 0;
    int classFinale = 0;
    int classProve = 0;  // run count
    bool classSoloProva = false;
    int classValide = 0;
    int classGiriCons = 0;
    int classTipoBatt = 0;
    int classTipoFin = 0;
    // Reads the items of a ranking request text (kind 4 or 5).
    void LeggiChiaveClassifica(const QString &testo, int tipo);
    // ---- heat composition ("RBatterie.fr3"): category and race -1 or 0 = all; errors: 603
    void StampaBatterie(int cat, int batteria, const TPrintOptions &opzioni, int finale);
    void PreparaPilotiBatteria();
    // Sort key of a race by its name: the last run of digits when something stands before
    // it and it reads above 0, else 9999.
    static int ChiaveOrdine(const QString &descriz);

    // ---- ranking prints ("RClassBat.fr3", "RClassFin.fr3"); errors reach the caller
    void StampaClassBatt(const TPrintOptions &opzioni);
    void StampaClassFin(const TPrintOptions &opzioni);
    // "dettaglio" of the current final ranking row.
    QString DettaglioClassFin();

    // ---- entry list ("RConcorrenti.fr3"): category -1 = all; errors: 603
    void StampaConcorrenti(int cat, const TPrintOptions &opzioni);
    // Two radio frequencies that clash (single precision; 0 and 99.999 are none).
    static bool FreqUguali(double a, double b);

    // ---- frequency list, transponders used more than once, timetable, lottery
    void StampaFrequenze(int cat, const TPrintOptions &opzioni);
    void StampaTranspUguali(const TPrintOptions &opzioni);
    // Asks the start time (calendar dialog) first; errors reach the caller.
    void StampaTimetable(int cat, const TPrintOptions &opzioni);
    void StampaLotteria(int cat, int batteria, const TPrintOptions &opzioni);
    // Start time of the timetable print: true with `quando` set when chosen.
    bool ECD_orario(TDateTime &quando);
    // `country.<colonna>` when the table has it, else NULL under that name.
    QString ColonnaPaese(const QString &colonna);

    // ---- print tree
    QTreeWidget *TRV_dati = nullptr;
    QPushButton *BUT_stampa = nullptr;
    void CaricaAlbero();
    void CaricaNodi(QTreeWidgetItem *nodo, bool aggiorna);
    void AbilitaOpzioni(QTreeWidgetItem *nodo);
    void StampaNodo(QTreeWidgetItem *nodo);
    void TRV_datiDblClick();
    void BUT_stampaClick() { StampaNodo(nodoCorrente_.Nodo()); }
    static bool Dati(const QTreeWidgetItem *nodo, TdatiBatt &dati);
    QTreeWidgetItem *NodoCorrente() const { return nodoCorrente_.Nodo(); }
    // Prints of the kinds 5..9 of the tree (category, race, options), set by their parts.
    std::function<void(const TdatiBatt &, const TPrintOptions &)> stampeNodo[11];
    // The PDF batch: every run with results into its own file.
    void StampePDF();

    // ---- printers, options, PDF directory
    // Fills the options (printer and copies of the first automatic printer, or the dialog's
    // choice); false when the print must not go on.
    bool ScegliStampante(bool dialogo, TPrintOptions &opzioni);
    void CaricaStampanti();
    void SalvaOrdineStampanti();
    void Aggiungi1Click();
    void TMI_rimuoviClick();
    void TMI_copieClick();
    void LST_stampantiKeyUp(int key);
    // Drop of item `da` on item `su` (-1: empty space below the items).
    void SpostaStampante(int da, int su);
    void PopupMenu1Popup();
    void CHB_autoTempiClick();
    void Action_autoPDFpathExecute();
    QString PercorsoPDF() const { return percorsoPDF_; }

    LangTable &Testi() { return testi_; }
    QString Testo(const QString &chiave) const { return testi_.Text(chiave); }

    // Report objects.
    TReportObj FRX_gara, FRX_classFin, FRX_classBat, FRX_batterie, FRX_frequenze, FRX_timetable, FRX_piloti,
        FRX_lotteria, FRX_transpEQ;

    // Automatic print group and printers list.
    QGroupBox *GRB_auto = nullptr;
    QCheckBox *CHB_autoEnabled = nullptr, *CHB_autoTempi = nullptr, *CHB_autoSomma = nullptr;
    QTreeWidget *LST_stampanti = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Aggiungi1 = nullptr, *TMI_rimuovi = nullptr, *TMI_copie = nullptr;
    // Option boxes read by the prints.
    QCheckBox *CHB_sorted = nullptr, *CHB_sorted2 = nullptr, *CHB_sorted3 = nullptr, *CHB_sortNaz = nullptr,
              *CHB_xNote = nullptr, *CHB_freq = nullptr, *CHB_noFreq = nullptr, *CHB_estesa = nullptr,
              *CHB_tempi = nullptr, *CHB_sommaTempi = nullptr, *CHB_giriCons = nullptr;
    // Actions of the main window's customisation section.
    QAction *Action_Gara = nullptr, *Action_classFinale = nullptr, *Action_classBatt = nullptr, *Action_Batterie = nullptr,
            *Action_Frequenze = nullptr, *Action_Timetable = nullptr, *Action_Concorrenti = nullptr,
            *ACT_lotteria = nullptr, *ACT_transpEQ = nullptr, *Action_autoPDFpath = nullptr, *ACT_logo = nullptr;
    QList<QAction *> AzioniPersonalizza() const;

    TformSceltaStampante *sceltaStampante = nullptr;
    TFormStampantiAuto *stampantiAuto = nullptr;

    // Print logo file ("" none) and the category text of the print being made.
    QString logo;
    QString categoria;
    int nprova = 0;
    // Lap chart and second-loop flags of the last race result print.
    bool flGiriChart = false;
    bool flSecondoLoop = false;

    TDataB &dataB() const { return dataB_; }
    TDM_stampe &dm() const { return dm_; }

protected:
    void showEvent(QShowEvent *e) override;  // FormShow
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void CreaControlli();
    void CollegaReport(TReportObj &rep, const QString &file);
    void LeggiImpostazioni();
    void SalvaImpostazioni();
    // Lap chart dataset "Ugiri".
    void PreparaUgiri();
    void PreparaClassifiche();
    void PreparaBatterie();
    void PreparaConcorrenti();
    void PreparaListe();
    bool UgiriValore(const QString &campo, QVariant &valore);
    int StampanteSelezionata() const;

    TDataB &dataB_;
    TDM_stampe &dm_;
    LangTable testi_;
    QString percorsoPDF_;

    report::DbReportDataSet dsGara_, dsGara2_, dsGiri_, dsBatt_;
    report::CallbackDataSet dsUgiri_;
    report::DbReportDataSet dsClassRighe_, dsClassProvaRighe_;
    report::CallbackDataSet dsClass_, dsClassProva_, dsClassDett_;
    bool tagliaProve_ = false;
    report::DbReportDataSet dsBattRighe_, dsPilotiRighe_, dsOrari_, dsTransp_;
    report::CallbackDataSet dsBatteria_, dsPilotiBatt_;
    int rigaPiloti_ = 1;
    int maxSlot_ = 0;
    int nPilotiGara_ = 10;
    report::DbReportDataSet dsPilotiRighe2_, dsFreqRighe_, dsTranspEQ_, dsOrariTTRighe_, dsLotteria_;
    report::CallbackDataSet dsFreq_, dsOrariTT_;
    report::CallbackDataSet dsPiloti_, dsTotali_, dsCatUguali_, dsUguali_, dsFlUguali_;
    struct RigaTotale {
        QString descriz, totale, limite;
    };
    std::vector<RigaTotale> totali_;
    size_t totale_ = 0;
    struct RigaUguale {
        QString idx, nome, cognome, freq1, separa;
    };
    std::vector<std::pair<QString, std::vector<RigaUguale>>> catUguali_;
    size_t catUguale_ = 0, uguale_ = 0;
    std::vector<std::pair<int, double>> presenti_;  // idx, freq1 of every present driver
    struct StatoUgiri {
        int giro = 1;
        int passo = 0;
        bool altroGiro = false;
        bool calcolaOrdine = false;
        double somma[20] = {};
        int posiz[20] = {};
    } ug_;
    bool secondaMeta_ = false;
    bool caricando_ = false;
    NodoAlbero nodoCorrente_;
    qint64 ultimaPressione_ = 0;  // ms of the last mouse press on the tree
    bool espansioneConsentita() const;
    void CreaAlbero();
    void SvuotaFigli(QTreeWidgetItem *nodo);
    QTreeWidgetItem *NuovoNodo(QTreeWidgetItem *padre, const QString &testo, const TdatiBatt &d);
};

extern TFormStampe *FormStampe;

}  // namespace corvane::manager

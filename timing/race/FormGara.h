#pragma once
// TFormGara: the timing program's main window, the live race table of 20 driver rows with
// its commands, timers and links. Race logic lives in RaceCore (passings, laps, orderings)
// and RaceControl (timers' jobs, sounds, countdown, keyboard, stop); what the cells show
// is computed by RaceScreen. This window gathers input, calls them and shows the results.
#include "platform/WinMsg.h"
#include "timing/decoders/Decoder.h"
#include "timing/race/RaceControl.h"
#include "timing/race/RaceCore.h"
#include "timing/race/RaceScreen.h"

#include <QAction>
#include <QDBusUnixFileDescriptor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <optional>
#include <functional>
#include <memory>

namespace corvane::timing {

class TFormStop;

// A free-practice lap as WM_GIRO_LIBERO (wParam 7) carries it in its data.
struct TDatiGiroLibero {
    TDateTime tUltimoGiro = 0;
    QString nome;
    int32_t giri = 0;
    uint32_t tickPassaggio = 0;
    bool segnoProve = false;
    TDateTime distPrec = 0;
    float valoreProve = 0;
};

// A progress fill with a two-colour gradient and a centred text (LMDFill).
class TFillBar : public QWidget {
public:
    explicit TFillBar(QWidget *parent = nullptr);
    void Imposta(int massimo, int posizione, const QColor &da, const QColor &a, const QString &testo,
                 const QColor &testoColore);
    int massimo = 100, posizione = 0;
    QColor da, a, testoColore;
    QString testo;
    int tag = 0;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A vertical bar filled from the bottom, with its percentage (AbVBar).
class TVBar : public QWidget {
public:
    explicit TVBar(QWidget *parent = nullptr);
    void Imposta(int massimo, int posizione);
    int massimo = 100, posizione = 0;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A small bar gauge with a text (ElGauge).
class TGauge : public QWidget {
public:
    explicit TGauge(QWidget *parent = nullptr);
    void Imposta(int valore, const QColor &colore, const QString &testo, bool pieno = false);
    int minimo = 0, massimo = 400, valore = 0;
    QColor colore;
    QString testo;
    bool pieno = false;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A label that reports clicks (pictures and texts that are commands).
class TClickLabel : public QLabel {
public:
    explicit TClickLabel(QWidget *parent = nullptr) : QLabel(parent) {}
    std::function<void()> onClick, onDblClick, onRightClick;
    int tag = 0;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
};

// Collaborators of the race window that live in other parts of the program. An empty
// function is a part that is not there; nothing is called then.
struct RaceWindowPeers {
    // race stream server (TDataNet)
    std::function<void(MessageReceiver *)> AttivaStream;  // ImpostaFinestra + Attiva(true)
    std::function<void()> InviaNuovoGiro, InviaNuovaGara, InviaDurataGara;
    std::function<void(TDateTime resta, TDateTime trascorso)> InviaStatoGara;
    std::function<void(int secondi, bool autoStart, bool attivo)> InviaCountDown;
    std::function<void(int batteria, int manche, int finale)> InviaBackup;
    std::function<void(const QString &testo)> InviaClassifica;
    std::function<QString()> ElencoClient;  // one line per client, "\r\n" after each
    std::function<bool()> ClientLoop2;
    // management link server (TNetManager)
    std::function<void(MessageReceiver *)> ImpostaFinestraManager;
    std::function<void(bool automatico, int batteria, int manche, int finale)> StampaGara;
    // race stream client of a second loop (TNetTime) and free-practice client (TNetFree)
    std::function<void(MessageReceiver *, const QString &)> ConnettiTime, ConnettiFree;
    std::function<void()> DisconnettiTime, InviaRisultato;
    std::function<QString()> IndirizzoServer, UltimoMessaggio;
    std::function<bool()> ConnessoTime, ConnessoFree;
    // readers of race-stream texts into the race record; the slot changed, -1 none, -2 several
    std::function<int(const QByteArray &)> LeggiNuovoGiro;
    std::function<void(const QByteArray &)> LeggiNuovaGara, LeggiStatoGara, LeggiDurataGara, LeggiTransponder,
        SalvaBackupRete;
    std::function<bool(const QByteArray &, s_gara &)> LeggiRisultatoRete;
    std::function<bool()> MasterInCorso;
    // discovery
    std::function<QString()> CercaIndirizzo;
    // windows
    std::function<bool()> MostraImposta;  // the settings dialog, modal; true on OK
    std::function<void()> MostraLog, ChiudiLog, PulisciLog;
    IRaceLog *log = nullptr;
    // track view: prepared in live mode when the window is shown, shown by "&Pista"
    std::function<void()> AzzeraPilotiPista, PreparaPista, MostraPista;
    std::function<bool()> PistaCaricata;
    std::function<void(int posizione, bool forza)> AggiornaPilota;
    std::function<void(int slot, int msGiro, bool box)> PosizionaPilota;
    std::function<void(int batteria, int manche, int finale)> PreparaVideo;
    std::function<void()> AvviaVideo, FermaVideo, MostraVideo, ImpostaVideo;
    std::function<bool(bool inGara)> MostraTransponder;  // modal; true when a number changed
    std::function<void()> AzzeraTranspCambiato;
    // heat choice (modal): leaves batteria, manche, finale in the race record
    std::function<void()> SceltaBatteria;
    // database engine: other programs are connected to the database this program serves
    std::function<bool()> AltreConnessioni;
    // start order of a run into ordPartenza and posiz; the shared start order when empty
    std::function<void(int batteria, int manche, int nFinale, int cat, int finale)> OrdinaPartenza;
    // second-loop follower, display program (no decoder, no servers; its own variants)
    bool loop2 = false;
    bool soloDisplay = false;
};

// Hints that hold texts from the network show them as plain text; the plain text is kept
// for the next addition.
QString HintTesto(const QWidget *w);
void ImpostaHintTesto(QWidget *w, const QString &testo);

class TFormGara : public QWidget, public MessageReceiver, public IRaceWindow, public IRaceStream {
public:
    explicit TFormGara(QWidget *parent = nullptr, RaceWindowPeers peers = {});
    ~TFormGara() override;

    // Replaces the collaborators (start-up wires them once they exist).
    void ImpostaPeers(RaceWindowPeers peers) { peers_ = std::move(peers); }
    RaceWindowPeers &Peers() { return peers_; }
    // Rows for the lap writes of the race core; the status line follows the journal of the
    // race rows when the race data module has one.
    void ImpostaRighe(IRaceRows *righe) {
        core_.ImpostaRighe(righe);
        CollegaGiornale();
    }
    // The status line of the race rows (LAB_statoDb): shown while rows wait for a database
    // that cannot be reached, and after a start that found rows left by the last session.
    void CollegaGiornale();
    void MostraStatoDb();

    // --- MessageReceiver ---
    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    // --- IRaceWindow (called by the race core) ---
    void FineGara() override;
    void MostraPosizioni() override { MostraPosizioni(false); }
    void MostraPosizione(int slot) override { MostraPosizione(slot, false, false); }
    void MostraGiro(int slot) override;
    void MostraErrore(const QString &testo, const QString &hint, int tag) override;
    void MostraCollegamento(bool collegato) override;
    void DisattivaDebug() override;
    QString Traduci(const QString &chiave, const QString &italiano) override;
    // --- IRaceStream ---
    void InviaNuovoGiro() override;

    // --- lifecycle (create is the constructor) ---
    virtual void FormShow();
    virtual bool FormCloseQuery();
    void FormClose();
    // Creates the decoder from the settings; false (and "DECODER ERROR!!!") when it fails,
    // in which case the keyboard driver stands in.
    bool CreaDecoder();
    // The program's decoder front (created and re-created by this window).
    TDecoder *Decoder() const;
    int DecoderCreati() const { return decoderCreati_; }

    // --- messages ---
    virtual void MsgRete(const WinMessage &m);
    void MsgDatiRete(const WinMessage &m);
    void MsgGiroFree(const WinMessage &m);

    // --- loading and ending a race ---
    void CaricaBatteria(int batteria, int manche, int finale);
    // Sets giriGara, tempoGara, tipoStart and tempoMinimo from the settings table.
    void ImpostaDurata(int nFinale, const QString &codFinale, int cat, int finale);
    void CaricaBandiera(int slot, const QString &naz);
    bool TranspNonValido(int slot) const;
    void ColoraPiloti();
    virtual void AzzeraGara();

    // --- displays ---
    void MostraTrascorso(TDateTime t);
    void MostraResta(int giri, int fatti, TDateTime resta);
    void AggiornaTempi();
    void Semaforo(int luce);
    int Luce() const { return luce_; }
    void MostraParametri();
    void AbilitaComandi(bool inCorso, bool test);
    void AggiornaStato();
    void MostraTitolo();
    void MostraPosizione(int slot, bool header, bool libere);
    void MostraPosizioni(bool header);
    void MostraGiri();
    void MostraTest();
    void ControllaLenti();
    void MostraBandiera(int slot, int riga);
    void CancellaBandiera(int riga);
    void ScurisciBandiera(int slot, int riga);

    // --- sounds ---
    void ChiamaOrdine() { suoni_.ChiamaOrdine(core_.Gara()); }
    void AvviaPlayDown();
    void SuonaInterno(int tipo) { suoni_.SuonaInterno(tipo); }
    void SuonaEvento(int tipo) { suoni_.SuonaEvento(tipo); }

    // --- race control ---
    void IMG_startClick();
    void IMG_stopClick(bool operatore = true);
    void ACT_verificaExecute();
    virtual void IMG_stopTestClick(bool operatore = true);
    void BTN_pausaClick(bool premuto);
    virtual void PFL_timDownClick();
    virtual void PFL_timDownDblClick(bool ctrl = false);
    void PFL_timDownMouseUp();
    void IMG_startRightClick();
    void TIM_visTimer();
    void TIM_suoniTimer();
    void TIM_statoTimer();
    virtual void TIM_downTimer();
    void TIM_countdownTimer();
    void TIM_playDownTimer();
    void TIM_autoStartTimer();
    void TIM_callStartingTimer();
    void TIM_backupTimer();
    // Keys: digits are passings, Space starts, Esc ends a test. True when consumed.
    bool FormKeyDown(int key, Qt::KeyboardModifiers mods);
    void AudioDialog(int scelta);  // 0 track open, 1 race over, 2 start order
    void DLG_audio(const QPoint &dove);  // the audio dialog's three choices

    // --- commands ---
    void ACT_batteriaExecute();
    virtual void ACT_impostaExecute();
    void ACT_connectExecute();
    void ACT_stampaExecute();
    void ACT_ripetiGaraExecute();
    void IMG_autoClick();
    void About1Click();

    // --- lap edits and race changes by hand ---
    void l12MouseDown(QLabel *etichetta);  // a row's name label pressed
    void POP_nomiPopup();
    void ACT_addLapExecute();  // "Correggi giri" for the driver of etichettaCliccata
    void ACT_recuperoGiriExecute();
    // Replays the decoder's stored passings (or a ".p3" file chosen then) from a passing number.
    virtual void RecuperaGara(uint32_t daPassaggio, int64_t tStart);
    void LAB_durataClick();
    void LAB_minimoClick();
    void LAB_partenzaClick();
    QLabel *etichettaCliccata = nullptr;
    QMenu *POP_nomi = nullptr;
    QAction *ACT_addLap = nullptr;

    // --- layout ---
    void FormResize();
    // The side panel follows the table area: at its right edge, as high as it.
    void ScrollBox1Resize();
    // The tools pop-up at the mouse; the commands pop-up under its button.
    void BUT_utilClick();
    void BUT_comandiClick();
    void POP_toolsPopup();  // enabling of the tools pop-up (and of the commands pop-up)
    // A minimum width no wider than the screen's available area.
    int LarghezzaMinima(int voluta) const;
    void LAB_tit1Click();
    void LAB_tit6Click();
    void LAB_tit8Click();
    void LAB_tit10Click();
    // Rich hint of a row control (name label, last-lap label, alarm picture); empty for others.
    QString HintRiga(const QObject *controllo) const;
    // The picture the hint of a driver's name shows when it lists no transponder: the car
    // picture of the slot; null for other controls.
    QImage FiguraHint(const QObject *controllo) const;
    // A hint text with its picture, as rich text (the text alone when there is none).
    static QString HintConFigura(const QString &testo, const QImage &figura);
    // The rows the table shows: the row count, fewer when the window has no room for them.
    int RigheVisibili() const { return righeMostrate_; }

    // Parts, for the start-up, the tests and the benchmark.
    RaceCore &Core() { return core_; }
    RaceControl &Control() { return control_; }
    RaceSounds &Suoni() { return suoni_; }
    TFormStop *FormStop() const { return formStop_; }
    ModiColonne modi;

    // One row of the race table.
    struct Riga {
        QFrame *shape = nullptr;
        QLabel *LAB_n = nullptr;       // row number
        QLabel *imgBest = nullptr;
        TFillBar *fill = nullptr;      // info bar
        QLabel *conto = nullptr;       // one-digit countdown
        QLabel *ImgAlarm = nullptr;
        QLabel *ImgNaz = nullptr;
        std::array<QLabel *, 8> l{};   // number, driver, laps, total, last lap, best, gap, nation
        TGauge *g1 = nullptr, *g2 = nullptr;
        QImage bandiera;               // picture shown in the row
    };
    std::array<Riga, kSlotPiloti> righe;

    // Controls read by tests.
    QLabel *LAB_trascorso = nullptr, *LAB_resta = nullptr;
    std::array<QLabel *, 2> IMG_semaforo{};
    QLabel *LAB_minimo = nullptr, *LAB_durata = nullptr, *LAB_partenza = nullptr;
    QLabel *LAB_batteria = nullptr, *LAB_prova = nullptr, *LAB_orario = nullptr, *LAB_oraDiff = nullptr;
    QLabel *LAB_bloccoDecoder = nullptr, *LAB_errore = nullptr, *LAB_giriSalvati = nullptr;
    QLabel *LAB_rete = nullptr, *LAB_titolo = nullptr;
    QLabel *LAB_statoDb = nullptr;  // the race rows' status line
    std::array<TClickLabel *, 10> LAB_tit{};  // LAB_tit1 .. LAB_tit10
    TClickLabel *IMG_start = nullptr, *IMG_startOff = nullptr, *IMG_stop = nullptr, *IMG_stopTest = nullptr;
    TClickLabel *IMG_auto = nullptr, *IMG_audio = nullptr, *IMG_rete = nullptr, *IMG_reteOff = nullptr;
    QLabel *IMG_loop2 = nullptr, *IMG_master = nullptr, *IMG_chTransp = nullptr, *IMG_loop2Warn = nullptr;
    QLabel *AbLED1 = nullptr;
    TFillBar *PFL_timDown = nullptr;
    TFillBar *APB_countdown = nullptr;
    TFillBar *PRB_gara = nullptr;
    QPushButton *BTN_pausa = nullptr, *BUT_void = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *tabella = nullptr;
    QTreeWidget *LSV_classifica = nullptr;
    QAction *ACT_batteria = nullptr, *ACT_imposta = nullptr, *ACT_stampa = nullptr, *ACT_log = nullptr,
            *ACT_close = nullptr, *ACT_video = nullptr, *ACT_verifica = nullptr, *ACT_correzioni = nullptr,
            *ACT_recuperoGiri = nullptr, *ACT_ripetiGara = nullptr, *ACT_connect = nullptr, *ACT_classRT = nullptr;
    QPushButton *pulsPista = nullptr;
    QPushButton *BUT_comandi = nullptr, *BUT_util = nullptr;
    QMenu *POP_comandi = nullptr, *POP_tools = nullptr;
    QFrame *imgPnlPerc = nullptr;
    TVBar *AbVBar1 = nullptr;
    QTimer *TIM_vis = nullptr, *TIM_suoni = nullptr, *TIM_stato = nullptr, *TIM_down = nullptr,
           *TIM_countdown = nullptr, *TIM_playDown = nullptr, *TIM_autoStart = nullptr,
           *TIM_callStarting = nullptr, *TIM_backup = nullptr;
    int tagPlayDown = 0, tagCallStarting = 0;

    // State of the layout.
    int righeVisibili = 20;
    int righeMostrate_ = 20;
    bool layoutFatto = false, primoLayout = true, mantieniRighe = false;
    bool masterInCorso = false;
    int slotLibero = 0;
    TDateTime ultimoTrascorso = 0;
    QString testoClassifica;
    // Fills the ranking list with the last real-time ranking, as many rows as it has room for.
    void MostraClassifica();
    QStringList righeStop() const;

protected:
    // The end of a race: newly stopped drivers onto the stop list; then, once every driver
    // has finished, the heat label's hint, the start light off and the race-over sound.
    void ElencaFermi();
    void MostraFine();

    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    void CreaControlli();
    void CreaRighe();
    void CreaTimer();
    void CountDownRete();
    void Inibisci(bool on);
    int SlotCliccato() const;  // slot of etichettaCliccata, -1 none

    RaceWindowPeers peers_;
    QByteArray classificaRicevuta_;  // the last real-time ranking as received
    RaceCore core_;
    RaceSounds suoni_;
    RaceControl control_;
    ControlloLenti lenti_;
    TFormStop *formStop_ = nullptr;
    int luce_ = -1;
    int decoderCreati_ = 0;
    int bestRossoRiga_ = -1;
    uint32_t inibizione_ = 0;
    QDBusUnixFileDescriptor bloccoSospensione_;
    // The run whose results the journal stored last (heat, run, final) and its lap count;
    // they may be stored while the end of the run is still being handled.
    std::optional<std::array<int, 4>> garaScritta_;
    bool chiusuraOk_ = false;
    QMargins cornice_;  // the window frame last seen, to keep the window on its screen
    bool mostrato_ = false;
    bool recuperoVisto_ = false;
    bool righeMostrateRifiutate_ = false;  // the error label shows refused rows
    QObject *legameGiornale_ = nullptr;  // holds the connections to the journal of the race rows  // the operator dismissed the notice of rows left by the last session
    // design geometry of the columns (left, width at the design width 851)
    std::array<QRect, 16> design_{};
};

}  // namespace corvane::timing

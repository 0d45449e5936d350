#pragma once
// TFORM_imposta: the timing program's settings dialog. Its creation loads the stored settings
// into the run-time records; OK takes the controls back and writes every value; Cancel
// writes nothing. Pages: General, Audio, Transponder (decoder and port, network decoders),
// Loop 2 and Video.
#include "platform/Audio.h"
#include "platform/Lang.h"
#include "platform/WinMsg.h"
#include "timing/decoders/Decoder.h"
#include "timing/frame/EditIP.h"
#include "timing/frame/TrovaDecoder.h"
#include "timing/race/DataB.h"

#include <QDialog>
#include <array>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace corvane::timing {

class TFORM_imposta : public QDialog, public MessageReceiver {
    Q_OBJECT
public:
    explicit TFORM_imposta(QWidget *parent = nullptr);
    ~TFORM_imposta() override;  // FormDestroy

    // MessageReceiver: WM_DECODER goes to MsgDecoder.
    intptr_t WndProc(const WinMessage &m) override;
    QObject *MessageContext() override { return this; }

    // Search for a timing program on the network (the discovery module); without one the
    // double-clicks on the Loop 2 addresses find nothing.
    void ImpostaCercaTime(CercaTime cerca) { cercaTime_ = std::move(cerca); }
    // Maker of the dialog's own search-only decoder front (nullptr restores the real one; a
    // maker that returns none leaves the dialog without network search).
    using CreaDecoderProprio = std::function<std::unique_ptr<TDecoder>(MessageReceiver *finestra)>;
    static void ImpostaCreaDecoderProprio(CreaDecoderProprio crea);

    // Whether the race window has a decoder front: for this dialog, or for every dialog of the
    // program (set by the race window's start-up; default: the program-wide DecoderGara()).
    void ImpostaDecoderGara(std::function<bool()> presente) { decoderGara_ = std::move(presente); }
    static void ImpostaDecoderGaraProgramma(std::function<bool()> presente);

    // Handlers.
    void FormCreate();
    void FormShow();
    void BBT_okClick();
    void CHB_suoniClick();
    void CHB_sndLapClick();
    void CHB_sndTimerCDClick();
    void CaricaAudio();
    void SpeedButton1Click(QObject *sender);
    void CHB_loop2Click();
    void EDI_ipTimeDblClick();
    void EDI_archiviDblClick();
    void CBX_linguaChange();
    void CBX_transponderChange();
    void RAB_comClick(QObject *sender);
    void TRV_commChange(QTreeWidgetItem *nodo);
    void BUT_trovaClick();
    void ACT_usaExecute();
    void TRV_trovaDblClick() { ACT_usaExecute(); }
    void POP_comandiPopup();
    void ACT_cambiaIPExecute();
    void MsgDecoder(const WinMessage &m);
    // Video page: it works on the video window's grabber, every change applied at once.
    void CaricaVideo();
    void AggiornaVideo();
    static void CaricaCombo(QComboBox *lista, const QStringList &righe, int posizione);
    void CBX_VsourceChange();
    void CBX_VdeviceChange();
    void CBX_VsizeChange();
    void CBX_VinputsChange();
    void CBX_AVstandardChange();
    void EDI_VaddressChange();
    void SPB_videoClick();
    void FormHide();
    void FormClose();

    // State read by tests and the caller.
    int TipoPortaScelto() const { return tipoPorta_; }
    int PortaScelta() const { return portaScelta_; }
    const QList<NodoTrova> &NodiTrova() const { return nodiTrova_; }
    const QList<TDatiComm> &NodiComm() const { return nodiComm_; }
    TDecoder *DecoderProprio() const { return decoder_.get(); }
    const QStringList &ElencoPorte() const { return elencoPorte_; }
    LangTable &Testi() { return testi_; }

    // Controls (named as the form's components).
    QTabWidget *PGC_impostazioni = nullptr;
    QWidget *TAB_generale = nullptr, *TAB_audio = nullptr, *TAB_transponder = nullptr, *TAB_loop2 = nullptr,
            *TAB_video = nullptr;
    // General
    QCheckBox *CHB_stop = nullptr, *CHB_autoStart = nullptr, *CHB_countdownStart = nullptr,
              *CHB_segnaleTransp = nullptr, *CHB_autoTestTimer = nullptr, *CHB_flagNaz = nullptr;
    QGroupBox *GBX_npos = nullptr;
    std::array<QRadioButton *, 9> R{};  // R1 .. R9, tags 1 .. 9
    QComboBox *CBX_lingua = nullptr;
    // Audio
    QCheckBox *CHB_suoni = nullptr, *CHB_sndResta = nullptr, *CHB_sndStartO = nullptr, *CHB_sndLap = nullptr,
              *CHB_sndTimerCD = nullptr, *CHB_snd10secCD = nullptr, *CHB_sndPistaAperta = nullptr,
              *CHB_sndFineGara = nullptr, *CHB_sndStop = nullptr;
    QRadioButton *RAB_sndlapSTD = nullptr, *RAB_sndlapDIFF = nullptr;
    QLabel *LAB_chiamata = nullptr, *LAB_audioPiloti = nullptr, *LAB_audioInterno = nullptr;
    QSpinBox *EDI_chiamata = nullptr;
    QComboBox *CBX_audioPiloti = nullptr, *CBX_audioInterno = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
    // Transponder
    QLabel *Label12 = nullptr;
    QComboBox *CBX_transponder = nullptr;
    QRadioButton *RAB_com = nullptr, *RAB_usb = nullptr, *RAB_tcp = nullptr;
    TEditIP *EDI_tcp = nullptr;
    QLabel *LAB_comm = nullptr, *LAB_trova = nullptr;
    QTreeWidget *TRV_comm = nullptr, *TRV_trova = nullptr;
    QMenu *POP_comandi = nullptr;
    QAction *ACT_usa = nullptr, *ACT_cambiaIP = nullptr;
    QPushButton *BUT_trova = nullptr;
    // Loop 2
    QCheckBox *CHB_loop2 = nullptr, *CHB_startNetL2 = nullptr, *CHB_noSalvaDB = nullptr;
    QLabel *LAB_archivi = nullptr, *LAB_ipTime = nullptr;
    QLineEdit *EDI_archivi = nullptr, *EDI_ipTime = nullptr;
    // Video
    QCheckBox *CHB_video = nullptr;
    QToolButton *SPB_video = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label8 = nullptr, *Label7 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr;
    QComboBox *CBX_Vsource = nullptr, *CBX_Vdevice = nullptr, *CBX_Vsize = nullptr, *CBX_Vinputs = nullptr,
              *CBX_AVstandard = nullptr;
    QLineEdit *EDI_Vaddress = nullptr, *EDI_Vuser = nullptr, *EDI_Vpassw = nullptr;
    // Buttons
    QPushButton *BBT_ok = nullptr, *BBT_annulla = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;  // FormHide
    void done(int r) override;               // FormClose after either result
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void CreaControlli();
    void CreaTesti();
    void CreaPaginaVideo(QVBoxLayout *pagina);
    void ScriviVideo();  // OK's video values; errors end it
    void CaricaPorte();
    void MostraTipiPorta(int tipo);
    void NascondiCampiPorta();
    void SelezionaPorta(int tipoPorta);
    void RiempiTrova();
    int NodoSelezionato() const;  // top-level index of the selected node in TRV_trova, -1 none
    bool ProgrammaDisplay() const;

    LangTable testi_;
    // Private state, in the form's order.
    QStringList elencoPorte_;
    int tipoPorta_ = 0;
    int portaScelta_ = 0;
    bool caricamento_ = false;
    bool caricaVideo_ = false;  // filling the video lists: their change handlers do nothing
    QString percorsoArchivi_;
    std::unique_ptr<TDecoder> decoder_;

    QList<TDatiComm> nodiComm_;
    QList<NodoTrova> nodiTrova_;
    QButtonGroup *gruppoPorta_ = nullptr;
    QButtonGroup *gruppoNpos_ = nullptr;
    std::unique_ptr<AudioPlayer> playerTest_;
    CercaTime cercaTime_;
    std::function<bool()> decoderGara_;
};

// The program's instance (set while one lives).
extern TFORM_imposta *FORM_imposta;

}  // namespace corvane::timing

#pragma once
// What the management program's forms hand to the main window's frame, and what they get from
// it. A form registers from its start-up factory (manager/core/Avvio.h):
//   - as a page of the form host (numbers 0-13 never shift; a page not registered is a blank
//     stand-in), or as the corrections window, which the host shows apart;
//   - with an unsaved-changes test (the host refuses to switch away while it holds), the
//     actions shown in SEC_personalizza / SEC_tempi while it is shown, and a preparation called
//     before a frame command shows it for a race, run or driver;
//   - its command panel needs no registration: a direct child named "PAN_comandi" is shown in
//     the section "Comandi" while the page is shown;
//   - as the receiver of the printing window (WM_STAMPA), the graphs (WM_GRAFICO), the video
//     player (WM_AGGIORNA) or the heats ranking (WM_CLASSIFICA_RT);
//   - with the services the frame calls: the link's Connetti, the printers list, the automatic
//     backup, the ranking choice dialog.
#include "manager/core/DatiMainBatt.h"
#include "platform/WinMsg.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <any>
#include <functional>

class QAction;

namespace corvane::manager {

// Pages of the form host.
enum PaginaHost : int {
    PAG_nomi = 0,           // FormNomi, drivers
    PAG_batterie = 1,       // FormBatterie, heats and finals
    PAG_imposta = 2,        // FormImposta, settings
    PAG_stampe = 3,         // FormStampe, prints
    PAG_classifica = 4,     // FormClassifica, heats and practice ranking
    PAG_classFin = 5,       // FormClassFin, final ranking
    PAG_ricFreq = 6,        // FormRicFreq, frequency search
    PAG_sinottico = 7,      // fSinottico, track designer
    PAG_grafico = 8,        // FormGrafico, graphs
    PAG_importaNomi = 9,    // FormImportaNomi, drivers import
    PAG_backup = 10,        // FormBackup, database tools
    PAG_video = 11,         // FormVideo, video player
    PAG_tempi = 12,         // FormTempi, lap times of a driver
    PAG_vuoto = 13,         // FormVuoto, the blank page
};
constexpr int kPagineHost = 14;

struct TPagina {
    QPointer<QWidget> form;
    // True while the form holds unsaved changes (settings: ACT_ok enabled; corrections:
    // BBT_ok enabled): the host then refuses every switch with the "paramModif" warning.
    std::function<bool()> modificheNonSalvate;
    // The warning shown then instead of "paramModif" (a page that tells why it stays).
    std::function<void()> avvisoModifiche;
    // Shown in the section "Personalizza" (prints) / the section "Comandi" of the lap times
    // while this page is shown.
    QList<QAction *> azioniPersonalizza;
    QList<QAction *> azioniTempi;
    // Called before a frame command shows the page for a race record: the corrections window
    // takes num / prova / finale (0 = no run), the lap times idPilota (0 = none).
    std::function<void(const TDatiMainBatt &)> prepara;
};

// Registers page `pagina` (0-12; 13 is the frame's own blank page); false outside 0-13.
// Call it from the form's start-up factory, before the main window is first shown.
bool RegistraPagina(int pagina, TPagina p);
// The corrections window: not a page; the host adds it when a command asks for it.
void RegistraCorrezioni(TPagina p);
// The registration of a page (nullptr when none); -1 for the corrections window.
const TPagina *PaginaRegistrata(int pagina);
// Forgets every registration (the start-up frees the forms; tests).
void AzzeraRegistrazioni();

// Receivers reached by global instance. Nothing is sent to one that is not registered.
enum class Destinatario {
    Stampe,        // printing window: WM_STAMPA (kind in lParam; data a TDatiMainBatt or a QString)
    Grafico,       // graphs window: WM_GRAFICO (1 signal, 2 lap times; data a TDatiMainBatt)
    Video,         // video player: WM_AGGIORNA (lParam 1 no file, 0 open it)
    ClassificaRT,  // heats ranking: WM_CLASSIFICA_RT (data the TDatiMainBatt of the finished run)
};
// `r` may be nullptr to withdraw; a receiver whose MessageContext() is destroyed is dropped.
void RegistraDestinatario(Destinatario d, MessageReceiver *r);
MessageReceiver *Ricevitore(Destinatario d);
// Sends synchronously when the receiver is registered; returns its result, 0 otherwise.
intptr_t InviaA(Destinatario d, uint32_t msg, intptr_t wParam, intptr_t lParam, std::any data = {});

// Services of other forms that the frame calls once they are set.
struct TServiziFrame {
    // TNetTime::Connetti(main window, timing program address, printing window).
    std::function<void(MessageReceiver *main, const QString &indirizzo, MessageReceiver *stampe)> Connetti;
    // TFormStampe::CaricaStampanti.
    std::function<void()> CaricaStampanti;
    // TFormBackup::BackupAutomatico for a finished run; throws on failure.
    std::function<void(const TDatiMainBatt &)> BackupAutomatico;
    // TFormBackup::AttendiBackup: at the main window's close, the automatic backups still
    // being written get a bounded time, the window painting and their progress shown.
    std::function<void()> AttendiBackup;
    // TNetTime::CaricaGara(num, prova, finale): the load request of the timetable.
    std::function<void(int num, int prova, int finale)> CaricaGara;
    // FormSceltaClass shown modally: 4 heats or practice ranking, 5 final ranking, -1 closed.
    std::function<int()> SceltaClassifica;
};
TServiziFrame &ServiziFrame();

}  // namespace corvane::manager

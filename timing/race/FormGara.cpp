// TFormGara: creation, showing and closing, message dispatch, commands.
#include "timing/race/FormGara.h"

#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "platform/PosizioneFinestra.h"
#include "platform/Registry.h"
#include "manager/core/db/Helper.h"
#include "timing/race/DecoderGara.h"
#include "timing/race/ImpostaDati.h"
#include "timing/race/DataB.h"
#include "timing/race/FormStop.h"
#include "timing/race/RaceTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>
#include <limits>

namespace corvane::timing {

namespace {

QString CaricaFmt(QString t, int n) {
    const qsizetype i = t.indexOf(QLatin1String("%d"));
    if (i >= 0) t.replace(i, 2, QString::number(n));
    return t;
}

}  // namespace

// Gives back the plain text stored by ImpostaHintTesto. The tooltip itself may hold its HTML form,
// so it is used only for widgets that never had a stored text.
QString HintTesto(const QWidget *w) {
    const QVariant v = w->property("hintTesto");
    return v.isValid() ? v.toString() : w->toolTip();
}

// Qt renders a tooltip that looks like markup as rich text, so such a text is converted first,
// keeping its spaces and line breaks. The plain text stays in a property because MsgRete reads it
// back to add lines.
void ImpostaHintTesto(QWidget *w, const QString &testo) {
    w->setProperty("hintTesto", testo);
    w->setToolTip(Qt::mightBeRichText(testo) ? Qt::convertFromPlainText(testo, Qt::WhiteSpacePre) : testo);
}

// Builds the whole window but does not touch the links: those wait for FormShow at the first show
// event. The core works on the program-wide race, parameters and clock, so this window and the
// other modules see the same state.
TFormGara::TFormGara(QWidget *parent, RaceWindowPeers peers)
    : QWidget(parent), peers_(std::move(peers)), core_(corvane::Gara(), corvane::Impo(), corvane::Clock()),
      suoni_(corvane::Impo(), corvane::Audio(), this), control_(core_, suoni_) {
    setObjectName(QStringLiteral("FormGara"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    core_.ImpostaFinestra(this);
    core_.ImpostaStream(this);
    core_.ImpostaLog(peers_.log);
    if (DataB && !DataB->dirProgramma.isEmpty()) suoni_.ImpostaCartella(DataB->dirProgramma);
    // Runs when the start sound has ended. The call is made once at once, and the timer is started
    // only if that first call left tagCallStarting at zero or above; a negative value means there
    // is nothing more to repeat.
    suoni_.onStartFinito = [this] {
        const s_impo &imp = core_.Impo();
        if (imp.suoni && imp.sndCallStart > 0 && core_.Gara().tipoStart != 0) {
            TIM_callStarting->setInterval(imp.sndCallStart);
            tagCallStarting = 1;
            TIM_callStartingTimer();
            if (tagCallStarting >= 0) TIM_callStarting->start();
        }
    };
    suoni_.onAuto30sFinito = [this] { ChiamaOrdine(); };

    // FormCreate
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CreaControlli();
    // A failure while building the rows is reported and construction goes on, so the wait cursor
    // is still taken back below.
    try {
        CreaRighe();
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("Error creating Form!\n") + QString::fromUtf8(e.what()));
    }
    CreaTimer();
    if (!peers_.soloDisplay) CreaDecoder();
    QApplication::restoreOverrideCursor();
    if (!peers_.loop2 && !peers_.soloDisplay) MostraErrore(TG(QStringLiteral("IDS_1")), QString(), 1);
    LAB_tit[0]->setText(QStringLiteral("Pos."));
    LAB_tit[1]->setText(QStringLiteral("N."));
    modi.modoDistacco = 0;
    LAB_tit[7]->setText(TG(QStringLiteral("distacco")));
    // the titles and the warning set here follow the language (the meeting's is set later)
    TestiGara().OnRetext(this, [this] {
        static const char *const distacco[3] = {"distacco", "relativo", "previsione"};
        // modoDistacco indexes this three-entry table directly, so it must stay between 0 and 2.
        LAB_tit[7]->setText(TG(QString::fromLatin1(distacco[modi.modoDistacco])));
        LAB_tit[5]->setText(TG(modi.colonnaGiro == 1 ? QStringLiteral("start") : QStringLiteral("lastCol")));
        // Only the warning tagged 1 is translated again, and only while it is shown; another
        // message in the same label keeps its text.
        if (LAB_errore->property("tag").toInt() == 1 && !LAB_errore->text().isEmpty())
            MostraErrore(TG(QStringLiteral("IDS_1")), LAB_errore->toolTip(), 1);
        if (righeMostrateRifiutate_) MostraStatoDb();  // the refused rows' line
        // the start kind and the best-lap title, also while a race runs
        const Parametri par = CalcolaParametri(core_.Gara(), core_.Impo());
        LAB_partenza->setText(par.partenza);
        LAB_partenza->setToolTip(par.partenzaHint);
        LAB_tit[6]->setText(par.titoloBest);
    });
    control_.secondiAlVia = 180;
    formStop_ = new TFormStop(this);
    // The stored row count is forced into 1 to kSlotPiloti, so a stored 0 gives one row and a
    // missing value gives 20 before the limit applies.
    righeVisibili = std::clamp(RegKey::Program().ReadInteger(QStringLiteral("rsRighe"), 20), 1, kSlotPiloti);
    primoLayout = true;
    // the first size, within the screen's available area
    resize(DimensioneNellArea(QSize(1280, 800), AreaDisponibile(this), Cornice(this)));
    FormResize();
    MostraTitolo();
}

// The decoder front is a program-wide static that can outlive this window. It is freed here only
// when its driver reports to this window; a front built for another window is left alone.
TFormGara::~TFormGara() {
    Inibisci(false);
    // no event arrives after this
    if (DecoderGara() && DecoderGara()->driver && DecoderGara()->driver->Finestra() == this) DecoderGara().reset();
}

// The result tells whether the configured decoder started, so it is false even when the fallback
// was built. Each call counts as an attempt in decoderCreati_.
bool TFormGara::CreaDecoder() {
    ++decoderCreati_;
    if (CreaDecoderGara(this)) return true;  // "DECODER ERROR!!!" on failure
    // the keyboard driver keeps the race clock, so the race can still be run from the keyboard
    const CredenzialiVendor c = CredenzialiVendor::Leggi(RegKey::Program());
    try {
        DecoderGara() = std::make_unique<TDecoder>(this, QString(), 0, 0, 1, QString(), c.utente, c.password);
    } catch (...) {
        // When the fallback fails too there is no front and Decoder() gives null, which is why its
        // users in this file test it first.
        DecoderGara().reset();
    }
    return false;
}

TDecoder *TFormGara::Decoder() const { return DecoderGara().get(); }

// Takes or releases two independent locks, one against suspend and one against the screen saver.
// Calling it twice with the same value is harmless, since each lock is taken only when not already
// held. A missing bus or service leaves that lock untaken without a message, and a later call with
// true tries again.
void TFormGara::Inibisci(bool on) {
    // refuses the system's suspend while the race window runs (logind's inhibitor lock,
    // held as long as its descriptor is open)
    if (on && !bloccoSospensione_.isValid()) {
        auto sys = QDBusConnection::systemBus();
        if (sys.isConnected()) {
            QDBusInterface login(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"), sys);
            if (login.isValid()) {
                QDBusReply<QDBusUnixFileDescriptor> r =
                    login.call(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), QStringLiteral("CorvaneTime"),
                               QStringLiteral("Race timing"), QStringLiteral("block"));
                // The descriptor must be kept in the member: if it lived only in the reply, it
                // would be closed at the end of this block and the lock would be gone at once.
                if (r.isValid()) bloccoSospensione_ = r.value();
            }
        }
    } else if (!on) {
        // Replacing the held descriptor with an empty one closes it, and that is what releases the
        // lock.
        bloccoSospensione_ = QDBusUnixFileDescriptor();
    }
    // keeps the screen awake (the desktop's screen saver service)
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface ss(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                      QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (!ss.isValid()) return;
    // The service answers with a cookie that UnInhibit must give back. Zero stands for "no lock
    // held", so it is set to zero again after the release.
    if (on && inibizione_ == 0) {
        QDBusReply<uint> r = ss.call(QStringLiteral("Inhibit"), QStringLiteral("CorvaneTime"), QStringLiteral("Race timing"));
        if (r.isValid()) inibizione_ = r.value();
    } else if (!on && inibizione_ != 0) {
        ss.call(QStringLiteral("UnInhibit"), inibizione_);
        inibizione_ = 0;
    }
}

bool TFormGara::event(QEvent *e) {
    if (e->type() == QEvent::WindowStateChange) mantieniRighe = true;
    const bool r = QWidget::event(e);
    // Only the first show runs FormShow, because it clears the race; hiding and showing the window
    // later must not do so. The flag is set before the call so that a show event arriving during
    // it cannot start it again.
    if (e->type() == QEvent::Show && !mostrato_) {
        mostrato_ = true;  // registers with the links only once everything exists
        FormShow();
    }
    // the window with its frame stays within the screen: when shown, and when the window
    // manager's frame becomes known
    if (e->type() == QEvent::Show || ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && isVisible())) {
        const QMargins c = Cornice(this);
        // Moves and resizes are ignored unless the frame margins changed, so the user's ordinary
        // dragging is not corrected at every step.
        if (e->type() == QEvent::Show || c != cornice_) {
            cornice_ = c;
            // The correction waits for the next turn of the event loop, because moving the window
            // from inside its own move event would nest events. The state is tested again then,
            // since the window may have been hidden or maximized meanwhile.
            QTimer::singleShot(0, this, [this] {
                if (isVisible() && !isMaximized() && !isFullScreen()) TieniNelloSchermo(this);
            });
        }
    }
    return r;
}

// ---------------------------------------------------------------- show and close

void TFormGara::FormShow() {
    QApplication::restoreOverrideCursor();
    const RegKey reg = RegKey::Program();
    // The stream belongs to the main timing program, so a second loop and a display skip it. The
    // functions in peers_ are optional and are tested before they are called.
    if (!peers_.loop2 && !peers_.soloDisplay) {
        if (peers_.AttivaStream) peers_.AttivaStream(this);
        IMG_rete->show();
        LAB_rete->setText(QStringLiteral("-"));
        LAB_rete->show();
        if (peers_.ImpostaFinestraManager) peers_.ImpostaFinestraManager(this);
    }
    const s_impo &imp = core_.Impo();
    LAB_titolo->setText(imp.titolo + QLatin1Char('\n') + imp.titolo2 + QStringLiteral("\n "));
    LAB_tit[5]->setText(TG(QStringLiteral("lastCol")));
    modi.colonnaGiro = 0;
    PFL_timDown->Imposta(control_.secondiPreset, 0, colori::marrone, colori::marrone, QStringLiteral("-"),
                         colori::bianco);
    control_.secondiPreset = reg.ReadInteger(QStringLiteral("timStart"), 180);
    s_gara &g = core_.Gara();
    g.giriGara = 0;
    g.tempoGara = imp.tempoGara;
    // Only the low byte of the setting is kept, because tipoStart is eight bits wide: 258 would
    // give 2.
    g.tipoStart = static_cast<uint8_t>(imp.start & 0xFF);
    g.recupero = false;
    AzzeraGara();
    if (peers_.AzzeraPilotiPista) peers_.AzzeraPilotiPista();
    IMG_chTransp->hide();
    IMG_stop->hide();
    ACT_correzioni->setEnabled(false);
    ACT_stampa->setEnabled(false);
    AggiornaStato();
    MostraTitolo();
    AbilitaComandi(false, false);
    // The connection is opened after the race has been cleared, so data arriving from the main
    // program cannot be wiped by AzzeraGara above.
    if (peers_.loop2 && peers_.ConnettiTime) peers_.ConnettiTime(this, LeggiAddrTime(reg));
    if (peers_.PreparaPista) peers_.PreparaPista();
    pulsPista->setEnabled(peers_.PistaCaricata && peers_.PistaCaricata());
    BUT_void->setFocus();
    if (peers_.ImpostaVideo) peers_.ImpostaVideo();
    masterInCorso = false;
    // FormClose stored whether the list was visible. The list is set to the opposite state first
    // because the action triggered next switches it over, which brings the stored state back.
    const bool classRT = reg.ReadBool(QStringLiteral("classRT"), false);
    LSV_classifica->setVisible(!classRT);
    ACT_classRT->trigger();
    Inibisci(true);
    MostraStatoDb();  // rows left by the last session: the status line, and the box of the refused ones
}

// A running race refuses to close without asking. Otherwise the user is asked once, and the
// default answer depends on the risk: yes in the plain case, no when other programs still use the
// database served here.
bool TFormGara::FormCloseQuery() {
    if (core_.Gara().inCorso) {
        ShowInfo(TG(QStringLiteral("chiudere")));
        return false;
    }
    // sessions of other programs on the database this program serves
    const bool altre = peers_.AltreConnessioni ? peers_.AltreConnessioni() : (DataB && DataB->ConnessioniServer() > 0);
    if (!altre) {
        MessageRequest r;
        r.caption = TG(QStringLiteral("conferma"));
        r.text = TG(QStringLiteral("exit"));
        r.type = MsgType::Question;
        r.buttons = MsgButtons::YesNo;
        r.defaultButton = mrYes;
        r.parent = this;
        return ShowMessage(r) == mrYes;
    }
    MessageRequest r;
    r.text = TG(QStringLiteral("IDS_234"));
    r.type = MsgType::Warning;
    r.buttons = MsgButtons::YesNo;
    r.defaultButton = mrNo;
    r.parent = this;
    return ShowMessage(r) == mrYes;
}

void TFormGara::FormClose() {
    RegKey::Program().WriteBool(QStringLiteral("classRT"), LSV_classifica->isVisible());
    // The search is recursive, so timers owned by child widgets stop too. The window is not
    // deleted on close, so a timer left running would keep firing on a closed window.
    for (QTimer *t : findChildren<QTimer *>()) t->stop();
    Inibisci(false);
}

// A refused close changes nothing: timers, locks and chiusuraOk_ are touched only after the user
// has agreed.
void TFormGara::closeEvent(QCloseEvent *e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    chiusuraOk_ = true;
    e->accept();
}

// ---------------------------------------------------------------- messages

intptr_t TFormGara::WndProc(const WinMessage &m) {
    switch (m.msg) {
    case WM_RETE_SERVER:
    case WM_RETE_CLIENT: MsgRete(m); break;
    case WM_TESTO_RETE: MsgDatiRete(m); break;
    case WM_GIRO_LIBERO: MsgGiroFree(m); break;
    case WM_DECODER: {
        // The decoder holds the passings of a race started without its time answer until the
        // answer comes: the first one brings the start reference for the decoder row.
        s_gara &g = core_.Gara();
        // This must come before core_.MsgDecoder, so that the passing is handled with the start
        // reference already in place. While the decoder still answers 0, the next passing asks
        // again.
        if (m.wParam == kDecPassaggio && g.inCorso && !g.recupero && g.tStartPass == 0 && Decoder())
            g.tStartPass = Decoder()->RiferimentoGara();
        core_.MsgDecoder(m);
        break;
    }
    default: break;
    }
    return 0;
}

// Shows the state of the network links. Server messages concern the clients connected to this
// program, client messages its own link to another one. Exceptions end here, so a failed update
// cannot leave the message handler.
void TFormGara::MsgRete(const WinMessage &m) {
    try {
        if (m.msg == WM_RETE_SERVER) {
            if (m.wParam == 1 || m.wParam == 2) {
                // A value of -1 carries no count: the label keeps its last number while the icons
                // and the client list are still refreshed.
                if (m.lParam != -1) LAB_rete->setText(QString::number(m.lParam));
                IMG_rete->show();
                IMG_reteOff->hide();
                QString elenco = peers_.ElencoClient ? peers_.ElencoClient() : QString();
                // The last line break is cut so that the hint does not end with an empty line. The
                // two-character form is tested first, because it also ends with a line feed and
                // would otherwise leave a carriage return behind.
                if (elenco.endsWith(QLatin1String("\r\n")))
                    elenco.chop(2);
                else if (elenco.endsWith(QLatin1Char('\n')))
                    elenco.chop(1);
                ImpostaHintTesto(LAB_rete, elenco);
                ImpostaHintTesto(IMG_rete, elenco);
                IMG_loop2->setVisible(peers_.ClientLoop2 && peers_.ClientLoop2());
            } else if (m.wParam == 4) {
                // Codes 4 and 5 work as a pair: 4 passes an empty text for the warning given at
                // creation, 5 passes that warning again.
                MostraErrore(QString(), QString(), 1);
            } else if (m.wParam == 5) {
                MostraErrore(TG(QStringLiteral("IDS_1")), QString(), 1);
            }
            return;
        }
        // WM_RETE_CLIENT
        if (m.wParam == 1) {
            if (peers_.loop2) {
                IMG_master->show();
                ImpostaHintTesto(IMG_master, QStringLiteral("IP CorvaneTime: ") +
                                            (peers_.IndirizzoServer ? peers_.IndirizzoServer() : QString()));
            }
        } else if (m.wParam == 2) {
            IMG_master->hide();
            if (!peers_.loop2) {
                IMG_reteOff->show();
                IMG_rete->hide();
            }
        } else if (m.wParam == 3) {
            // Code 0 turns the lamp green and 103 red. Any other code keeps the colour, but its
            // message is still added to the hint below.
            if (m.lParam == 0) {
                AbLED1->setStyleSheet(QStringLiteral("background:#00FF00; border-radius:6px;"));
                AbLED1->setProperty("acceso", true);
            } else if (m.lParam == 103) {
                AbLED1->setStyleSheet(QStringLiteral("background:#FF0000; border-radius:6px;"));
                AbLED1->setProperty("acceso", true);
            }
            const QString ultimo = peers_.UltimoMessaggio ? peers_.UltimoMessaggio() : QString();
            // The new line is added to the stored plain text, not to the tooltip, which may
            // already be HTML.
            ImpostaHintTesto(AbLED1, HintTesto(AbLED1) + QLatin1Char('\n') + ultimo);
            if (peers_.loop2) ImpostaHintTesto(IMG_master, HintTesto(IMG_master) + QLatin1Char('\n') + ultimo);
        }
    } catch (...) {
    }
}

// Handles one text from the network, with its kind in lParam. Most kinds are meant for only one
// side, so peers_.loop2 decides whether a text is used or dropped.
void TFormGara::MsgDatiRete(const WinMessage &m) {
    try {
        QByteArray testo;
        // The text may arrive as bytes or as a string, which is turned into Latin-1 bytes. Any
        // other content leaves it empty, and the kind is still handled.
        if (const auto *b = std::any_cast<QByteArray>(&m.data))
            testo = *b;
        else if (const auto *s = std::any_cast<QString>(&m.data))
            testo = s->toLatin1();
        s_gara &g = core_.Gara();
        switch (m.lParam) {
        case 1:  // <NUOVO_GIRO>
            if (peers_.loop2 || !peers_.LeggiNuovoGiro) break;
            {
                const int slot = peers_.LeggiNuovoGiro(testo);
                // A valid slot redraws one row, -2 redraws them all, and other values redraw
                // nothing. FineGara is called in each case, also during a test, because the lap
                // just read may be the one that ends the race.
                if (!g.inTest) {
                    if (slot >= 0 && slot < kSlotPiloti)
                        MostraPosizione(slot, false, false);
                    else if (slot == -2)
                        MostraPosizioni(false);
                }
                FineGara();
            }
            break;
        case 2: {  // <NUOVA_GARA>
            // This is a function and not a stored value because it is asked again after
            // LeggiNuovaGara, when the answer may have changed.
            auto master = [this] { return peers_.MasterInCorso && peers_.MasterInCorso(); };
            // A second loop does not accept a new race while one is running, here or on the
            // master, since the text would replace data in use.
            if (peers_.loop2 && (g.inCorso || master())) break;
            if (peers_.LeggiNuovaGara) peers_.LeggiNuovaGara(testo);
            if (peers_.loop2) {
                // the text just applied may have started the master's race
                if (ACT_batteria->isEnabled() && !master()) CaricaBatteria(g.batteria, g.manche, g.finale);
            } else {
                MostraPosizioni(true);
            }
            break;
        }
        case 3:
            if (peers_.LeggiStatoGara) peers_.LeggiStatoGara(testo);
            break;
        case 4: {  // <MSG_ERROR>
            QByteArray resto = testo;
            // Keeps what lies between the two tags; 11 is the length of "<MSG_ERROR>". When a tag
            // is missing, the text is left uncut on that side.
            const int a = resto.indexOf("<MSG_ERROR>");
            if (a >= 0) resto = resto.mid(a + 11);
            const int z = resto.indexOf("<END_MSG_ERROR>");
            if (z >= 0) resto = resto.left(z);
            QString nome;
            QStringList valori;
            QByteArray nomeB;
            QList<QByteArray> valoriB;
            while (EstraiTag(resto, nomeB, valoriB)) {
                if (nomeB != "RO") continue;
                int codice = 0;  // a code that is no whole number in range is refused
                if (!IntegerFrom(TestoInFloat(QString::fromLatin1(valoriB.value(0))), codice)) continue;
                // The link is closed before the message box, which waits for the user and would
                // otherwise leave it open all that time.
                if (codice == 102 && peers_.DisconnettiTime) peers_.DisconnettiTime();
                ShowError(QStringLiteral("Network error (%1)!\n%2").arg(codice).arg(QString::fromLatin1(valoriB.value(1))));
            }
            (void)nome;
            (void)valori;
            break;
        }
        case 5:  // <CARICA_GARA>: no action
            break;
        case 6:  // <CLASSIFICA_REALTIME>
            // The list is kept in two forms: decoded text to pass on, and the raw bytes that
            // MostraClassifica parses, now and whenever it has to fill the list again.
            testoClassifica = FromAnsi(testo);
            classificaRicevuta_ = testo;
            if (peers_.InviaClassifica) peers_.InviaClassifica(testoClassifica);
            MostraClassifica();
            break;
        case 7:
            if (peers_.loop2 && peers_.SalvaBackupRete) peers_.SalvaBackupRete(testo);
            break;
        case 8: {  // <NET_RACE_RESULT>
            if (peers_.loop2 || g.inCorso || !peers_.LeggiRisultatoRete) break;
            // The second loop's result is read into a race of its own, so the finished race here
            // stays untouched whatever the text contains.
            auto r = std::make_unique<s_gara>();
            if (!peers_.LeggiRisultatoRete(testo, *r)) break;
            if (r->batteria != g.batteria || r->manche != g.manche || r->finale != g.finale) break;
            for (int i = 0; i < kSlotPiloti; ++i) {
                const s_piloti &p = g.piloti[i];
                // Slots are compared only when both sides have the same competitor in the same
                // slot. With 25 laps here and 24 there, the warning appears and one sound plays;
                // the first difference ends the search.
                if (!p.Usato() || r->piloti[i].nomeid != p.nomeid) continue;
                if (p.GiriTotali() != r->piloti[i].giri) {
                    IMG_loop2Warn->show();
                    SuonaInterno(2);
                    break;
                }
            }
            break;
        }
        case 9:
            if (peers_.LeggiDurataGara) peers_.LeggiDurataGara(testo);
            break;
        case 10:
            if (peers_.loop2) {
                if (peers_.LeggiTransponder) peers_.LeggiTransponder(testo);
                // Runs after the transponders have been read, so that pending passings can be
                // matched with the new assignments.
                core_.AssegnaPendenti();
            }
            break;
        default: break;
        }
    } catch (...) {
    }
}

// Uses the slots as a ring of the latest free-practice laps. Nothing is done while connected to a
// timing program, whose data would share the same slots.
void TFormGara::MsgGiroFree(const WinMessage &m) {
    try {
        if (peers_.ConnessoTime && peers_.ConnessoTime()) return;
        if (m.wParam != 7) return;
        // a free-practice lap never overwrites the slots of a loaded or running race
        if (core_.Gara().battCaricata || core_.Gara().inCorso) return;
        const auto *d = std::any_cast<TDatiGiroLibero>(&m.data);
        if (!d) return;
        s_gara &g = core_.Gara();
        s_piloti &p = g.piloti[slotLibero];
        p.nomeid = 1;
        p.tUltimoGiro = d->tUltimoGiro;
        p.nome = d->nome;
        p.giri = d->giri;
        p.tickPassaggio = d->tickPassaggio;
        p.segnoProve = d->segnoProve;
        p.distPrec = d->distPrec;
        p.valoreProve = d->valoreProve;
        p.posiz = 1;
        int pos = 2;
        // The new lap has position 1 and the others follow from newest to oldest. With 4 slots and
        // slotLibero 1, slots 0, 3 and 2 get positions 2, 3 and 4.
        for (int k = 1; k < kSlotPiloti; ++k) {
            // Adding kSlotPiloti keeps the left side from going negative, since the remainder of a
            // negative number in C++ is negative and would index before the array.
            const int s = (slotLibero - k + kSlotPiloti) % kSlotPiloti;
            g.piloti[s].posiz = pos++;
        }
        // The next slot holds the oldest lap, so it is the one overwritten next.
        slotLibero = (slotLibero + 1) % kSlotPiloti;
        // All rows are drawn again because one new lap shifts the position of every other.
        for (int i = 0; i < kSlotPiloti; ++i) MostraPosizione(i, false, true);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- IRaceWindow

void TFormGara::MostraCollegamento(bool collegato) {
    auto colora = [](QLabel *l, const QColor &c) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c);
        l->setPalette(pal);
        l->setProperty("colore", c);
    };
    if (!collegato) {
        colora(LAB_trascorso, colori::rosso);
        colora(LAB_resta, colori::rosso);
        LAB_trascorso->setToolTip(TG(QStringLiteral("IDS_27")));
        LAB_resta->setToolTip(TG(QStringLiteral("IDS_27")));
        return;
    }
    // Both labels are coloured together, so testing one is enough. When they are already yellow
    // there is nothing to do, which keeps repeated calls cheap.
    if (LAB_trascorso->property("colore").value<QColor>() == colori::giallo) return;
    colora(LAB_trascorso, colori::giallo);
    colora(LAB_resta, colori::giallo);
    LAB_trascorso->setToolTip(TG(QStringLiteral("IDS_29")));
    LAB_resta->setToolTip(TG(QStringLiteral("IDS_30")));
}

void TFormGara::DisattivaDebug() {
    if (Decoder()) Decoder()->ImpostaDebug(false);
}

// A key that the race texts do not contain falls back to the text given by the caller, so a
// missing translation never shows as a bare key.
QString TFormGara::Traduci(const QString &chiave, const QString &italiano) {
    return TestiGara().Contains(chiave) ? TG(chiave) : italiano;
}

void TFormGara::InviaNuovoGiro() {
    if (peers_.InviaNuovoGiro) peers_.InviaNuovoGiro();
}

// ---------------------------------------------------------------- commands

void TFormGara::ACT_batteriaExecute() {
    const bool vis = TIM_vis->isActive();
    TIM_vis->stop();
    s_gara &g = core_.Gara();
    // SceltaBatteria writes its choice straight into the race, with -1 in batteria for none, so
    // the old values must be saved before the call.
    const int batteria = g.batteria, manche = g.manche, finale = g.finale;
    if (peers_.SceltaBatteria) peers_.SceltaBatteria();
    if (g.batteria == -1) {
        // nothing chosen: the loaded heat and the screen stay as they were
        g.batteria = batteria;
        g.manche = manche;
        g.finale = finale;
        if (vis) TIM_vis->start();
        BUT_void->setFocus();
        return;
    }
    CaricaBatteria(g.batteria, g.manche, g.finale);
    if (peers_.PreparaVideo) peers_.PreparaVideo(g.batteria, g.manche, g.finale);
    BUT_void->setFocus();
}

void TFormGara::MostraClassifica() {
    // the rows the list shows at its present height; a hidden list holds every entry and is
    // filled again when shown
    LSV_classifica->clear();
    // The height left under the header is divided by the height of a row. With a height of 245, a
    // header of 25 and a font height of 18, that is 220 / 22, or 10 rows; at least one is always
    // allowed.
    const int visibili =
        LSV_classifica->isHidden()
            ? std::numeric_limits<int>::max()
            : std::max(1, (LSV_classifica->height() - LSV_classifica->header()->sizeHint().height()) /
                              std::max(1, LSV_classifica->fontMetrics().height() + 4));
    for (const QByteArray &riga : classificaRicevuta_.split('\n')) {
        if (LSV_classifica->topLevelItemCount() >= visibili) break;
        QByteArray r = riga.trimmed();
        QByteArray nomeB;
        QList<QByteArray> v;
        while (EstraiTag(r, nomeB, v)) {
            if (nomeB != "pos") continue;
            // One line can hold several entries, so the limit is tested for each entry as well as
            // for each line.
            if (LSV_classifica->topLevelItemCount() >= visibili) break;
            int posizione = 0;  // an entry whose position is out of range is left out
            if (!IntegerFrom(TestoInFloat(FromAnsi(v.value(0))), posizione)) continue;
            auto *it = new QTreeWidgetItem(LSV_classifica);
            it->setText(0, QString::number(posizione));
            QString nome = FromAnsi(v.value(2));
            const QString first = FromAnsi(v.value(3));
            // The first name is shortened to its initial: "ABC" and "Def" give "ABC D.".
            if (!first.isEmpty()) nome += QLatin1Char(' ') + first.left(1) + QLatin1Char('.');
            it->setText(1, nome);
            it->setText(2, FromAnsi(v.value(4)));
        }
    }
}

void TFormGara::ACT_impostaExecute() {
    const RegKey reg = RegKey::Program();
    const QString porta = reg.ReadString(QStringLiteral("port1"));
    // The defaults before and after the dialog differ on purpose: when the value is missing both
    // times, -1 and -2 are unequal and the decoder is created again.
    const int tipo = reg.ReadInteger(QStringLiteral("tipoTransponder"), -1);
    if (peers_.MostraImposta && peers_.MostraImposta()) {
        const int nuovoTipo = reg.ReadInteger(QStringLiteral("tipoTransponder"), -2);
        if (nuovoTipo != tipo || reg.ReadString(QStringLiteral("port1")) != porta) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Freed here and not left to CreaDecoderGara, so that no old driver is alive when the
            // log is closed.
            DecoderGara().reset();
            if (peers_.ChiudiLog) peers_.ChiudiLog();
            CreaDecoder();
            QApplication::restoreOverrideCursor();
        }
        if (peers_.loop2 && peers_.ConnettiTime) peers_.ConnettiTime(this, LeggiAddrTime(reg));
    }
    // Also runs after a cancelled dialog. Type 0 is the one CreaDecoder uses for the keyboard
    // driver, and no decoder log is kept open for it.
    if (core_.Impo().tipoTransponder == 0 && peers_.ChiudiLog) peers_.ChiudiLog();
    AggiornaStato();
}

void TFormGara::ACT_connectExecute() {
    // The lamp and the cursor are restored after the catch block, so an error while connecting
    // cannot leave the window waiting.
    AbLED1->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const RegKey reg = RegKey::Program();
        QString ind = reg.ReadString(QStringLiteral("addrTime"));
        if (InputQuery(QStringLiteral("CorvaneTIME Address"), TG(QStringLiteral("AddrTime")), ind, this)) {
            // An empty address asks for a network search. If that finds nothing the user is
            // warned, and the empty address is still stored and passed on.
            if (ind.isEmpty() && peers_.CercaIndirizzo) ind = peers_.CercaIndirizzo();
            if (ind.isEmpty()) ShowWarning(TG(QStringLiteral("IDS_241")));
            reg.WriteString(QStringLiteral("addrTime"), ind);
            if (peers_.ConnettiTime) peers_.ConnettiTime(this, ind);
            if (peers_.ConnettiFree) peers_.ConnettiFree(this, ind);
        }
    } catch (...) {
    }
    QApplication::restoreOverrideCursor();
    AbLED1->setEnabled(true);
}

void TFormGara::ACT_stampaExecute() {
    const s_gara &g = core_.Gara();
    if (peers_.StampaGara) peers_.StampaGara(false, g.batteria, g.manche, g.finale);
}

void TFormGara::ACT_ripetiGaraExecute() {
    s_gara &g = core_.Gara();
    // The heat is copied first so that the video is prepared for the same one, whatever
    // CaricaBatteria does to the race fields.
    const int b = g.batteria, m = g.manche, f = g.finale;
    CaricaBatteria(b, m, f);
    if (peers_.PreparaVideo) peers_.PreparaVideo(b, m, f);
    BUT_void->setFocus();
}

void TFormGara::IMG_autoClick() {
    // The icon reacts only while one of the start or stop icons is visible.
    if (!IMG_start->isVisible() && !IMG_stop->isVisible() && !IMG_stopTest->isVisible()) return;
    if (!peers_.MostraTransponder) return;
    const s_gara &g = core_.Gara();
    const bool cambiato = peers_.MostraTransponder(g.inCorso || g.inTest);
    IMG_chTransp->setVisible(cambiato);
    ColoraPiloti();
}

void TFormGara::About1Click() {
    TAboutBox box(this);
    box.exec();
}

}  // namespace corvane::timing

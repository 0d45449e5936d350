// TFormMain: window messages, end of a run, keys offered to the hosted window, the starter.
#include "manager/core/db/DataB.h"
#include "manager/core/FormMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>

namespace corvane::manager {

namespace {

const TDatiMainBatt *Record(const WinMessage &m) { return std::any_cast<TDatiMainBatt>(&m.data); }

}  // namespace

intptr_t TFormMain::WndProc(const WinMessage &m) {
    switch (m.msg) {
    case WM_USER:
        // lParam 1 link connected, 2 link closed: the main window shows no link state.
        return 0;
    case WM_AGGIORNA:
        if (m.lParam == 1) {
            if (const TDatiMainBatt *r = Record(m)) FineGara(*r);
        }
        return 0;
    case WM_ORARI:
        AggiornaGare(static_cast<int>(m.lParam), Record(m));
        return 0;
    default:
        return 0;
    }
}

void TFormMain::FineGara(const TDatiMainBatt &gara) {
    try {
        if (ServiziFrame().BackupAutomatico) ServiziFrame().BackupAutomatico(gara);
        SendMessage(this, WM_ORARI, 0, 4, gara);
        if (s_impo.classRealt) InviaA(Destinatario::ClassificaRT, WM_CLASSIFICA_RT, 0, 0, gara);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- keys

bool TFormMain::event(QEvent *e) {
    // Keys that reach the main window are offered to the hosted window first.
    // (Keys typed inside it have passed through it already.)
    QWidget *fuoco = QApplication::focusWidget();
    if (e->type() == QEvent::KeyPress && !offreTasto_ && mostrata_ && mostrata_->isVisible() &&
        !(fuoco && (fuoco == mostrata_ || mostrata_->isAncestorOf(fuoco)))) {
        auto *k = static_cast<QKeyEvent *>(e);
        QKeyEvent copia(QEvent::KeyPress, k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count());
        copia.setAccepted(false);
        offreTasto_ = true;
        QCoreApplication::sendEvent(mostrata_, &copia);
        offreTasto_ = false;
        if (copia.isAccepted()) return true;
    }
    return QMainWindow::event(e);
}

// ---------------------------------------------------------------- starter

QString TStarter::NomeFile() const { return QFileInfo(comando).fileName(); }

bool TStarter::Esegui() const {
    if (comando.isEmpty()) return false;
    return QProcess::startDetached(comando, {}, directory);
}


}  // namespace corvane::manager

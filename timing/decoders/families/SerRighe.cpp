#include "timing/decoders/families/SerRighe.h"

#include "platform/Clock.h"

namespace corvane {

TThSerRighe::TThSerRighe(int tipo, int numeroPorta, int modo, const Forma &forma)
    : TThSeriale(tipo, numeroPorta, forma.baud, 'N', 8, forma.codiceStop, modo), forma_(forma), righe_(forma.inizi) {}

TThSerRighe::~TThSerRighe() { Ferma(); }

void TThSerRighe::Execute() {
    if (!Porta()) return;
    QObject::connect(Porta(), &QSerialPort::readyRead, Porta(), [this]() {
        righe_.Aggiungi(LeggiPorta(), [this](const QByteArray &r) {
            // Published before the line is handed on: a line read in the same chunk after a
            // dropped one must not be seen before the drop is counted.
            scartate_ = righe_.Scartate();
            vivo = true;
            ultimaRiga_ = Clock().TickMs();
            Riga(r);
        });
        scartate_ = righe_.Scartate();
    });
    ultimaRiga_ = Clock().TickMs();
    CicloEventi(forma_.sonnoMs, [this]() { Giro(); });
}

void TThSerRighe::Giro() {
    if (forma_.watchdogMs != 0 && vivo.load() && TickDiff(Clock().TickMs(), ultimaRiga_) > forma_.watchdogMs) {
        InviaStato(modo, false, -1, -1, -1, false, -1);
        vivo = false;
    }
    DoveriCiclo(forma_.orologio);
}

void TThSerRighe::ImpostaRts(bool alto) {
    if (!PortaAperta()) return;
    {
        QMutexLocker l(&rtsLock_);
        rts_ << alto;
    }
    Esegui([this, alto]() {
        dcb.rts = alto;
        if (Porta()) Porta()->setRequestToSend(alto);  // refused by devices without modem lines
    });
}

QList<bool> TThSerRighe::RichiesteRts() const {
    QMutexLocker l(&rtsLock_);
    return rts_;
}

QString TThSerRighe::DescrizionePorta() { return TThSeriale::DescrizionePorta(); }

QString TThSerRighe::PortaPunto() const {
    const int n = numeroPorta.load();
    return n != 0 ? QStringLiteral("Com. %1").arg(n) : QString();
}

}  // namespace corvane

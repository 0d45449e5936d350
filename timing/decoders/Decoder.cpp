#include "timing/decoders/Decoder.h"

#include "timing/decoders/SerAMBrc.h"
#include "timing/decoders/SerAMBrc3.h"
#include "timing/decoders/SerMyWer.h"
#include "timing/decoders/SerSemplici.h"
#include "timing/decoders/SerX2.h"
#include "timing/decoders/SerdHXtra.h"
#include "timing/decoders/Tastiera.h"

// A family joins the table with its include, a define below and its line in CreaDriver.
#define CORVANE_HA_COMPNT 1
#define CORVANE_HA_AMB20 1
#define CORVANE_HA_AMBRC 1
#define CORVANE_HA_AMBRC3 1
#define CORVANE_HA_TRANX 1
#define CORVANE_HA_X2 1
#define CORVANE_HA_DHXTRA 1
#define CORVANE_HA_MYWER 1

#include <memory>

namespace corvane {

TDecoder::FormaDriver TDecoder::Forma(const QString &testoPorta, int numeroPorta, int tipo) {
    switch (tipo) {
    case 1: case 2: case 5: case 7: case 8:
        return FormaDriver::Seriale;
    case 3:
        return testoPorta.toLower() == QLatin1String("usb") ? FormaDriver::Usb : FormaDriver::Seriale;
    case 4:
        if (!testoPorta.isEmpty() && numeroPorta == 0) return FormaDriver::Rete;
        if (testoPorta.isEmpty() && numeroPorta == -1) return FormaDriver::SoloRicerca;
        return FormaDriver::Seriale;
    case 6:
        return FormaDriver::Libreria;
    default:
        return FormaDriver::Tastiera;
    }
}

bool TDecoder::TipoDisponibile(int tipo) {
    switch (tipo) {
#ifndef CORVANE_HA_COMPNT
    case 1:
#endif
#ifndef CORVANE_HA_AMB20
    case 2:
#endif
#ifndef CORVANE_HA_AMBRC
    case 3:
#endif
#ifndef CORVANE_HA_AMBRC3
    case 4:
#endif
#ifndef CORVANE_HA_TRANX
    case 5:
#endif
#ifndef CORVANE_HA_X2
    case 6:
#endif
#ifndef CORVANE_HA_DHXTRA
    case 7:
#endif
#ifndef CORVANE_HA_MYWER
    case 8:
#endif
        return false;
    default:
        return true;
    }
}

TThSeriale *TDecoder::CreaDriver(const QString &testoPorta, int numeroPorta, int tipo, int modo,
                                 const QString &nomeDecoder, const QString &utente, const QString &password) {
    const FormaDriver forma = Forma(testoPorta, numeroPorta, tipo);
    if (forma == FormaDriver::Seriale && numeroPorta == 0) throw ErroreDecoder(QStringLiteral("Invalid port number (0)!"));
    (void)nomeDecoder; (void)utente; (void)password; (void)modo;
    switch (tipo) {
    case 1:
#ifdef CORVANE_HA_COMPNT
        return new TThSerCompNT(tipo, numeroPorta, modo);
#endif
        break;
    case 2:
#ifdef CORVANE_HA_AMB20
        return new TThSerAMB20(tipo, numeroPorta, modo);
#endif
        break;
    case 3:
#ifdef CORVANE_HA_AMBRC
        if (forma == FormaDriver::Usb) return new TThSerAMBrc(FormaUsb{}, tipo, numeroPorta, modo);
        return new TThSerAMBrc(tipo, numeroPorta, modo);
#endif
        break;
    case 4:
#ifdef CORVANE_HA_AMBRC3
        if (forma == FormaDriver::Rete) return new TThSerAMBrc3(tipo, testoPorta, modo);
        if (forma == FormaDriver::SoloRicerca) return new TThSerAMBrc3(tipo, QString(), modo);
        return new TThSerAMBrc3(tipo, numeroPorta, modo);
#endif
        break;
    case 5:
#ifdef CORVANE_HA_TRANX
        return new TThSerTranX(tipo, numeroPorta, modo);
#endif
        break;
    case 6:
#ifdef CORVANE_HA_X2
        return new TThSerX2(tipo, testoPorta, modo, nomeDecoder, utente, password);
#endif
        break;
    case 7:
#ifdef CORVANE_HA_DHXTRA
        return new TThSerdHXtra(tipo, numeroPorta, modo);
#endif
        break;
    case 8:
#ifdef CORVANE_HA_MYWER
        return new TThSerMyWer(tipo, numeroPorta, modo);
#endif
        break;
    default:
        return new TThTastiera(tipo);
    }
    throw ErroreDecoder(QStringLiteral("Decoder type %1 not available!").arg(tipo));
}

TDecoder::TDecoder(MessageReceiver *finestra, const QString &testoPorta, int numeroPorta, int tipo, int modo,
                   const QString &nomeDecoder, const QString &utente, const QString &password) {
    this->tipo = tipo;
    this->modo = modo;
    std::unique_ptr<TThSeriale> d(CreaDriver(testoPorta, numeroPorta, tipo, modo, nomeDecoder, utente, password));
    d->ImpostaFinestra(finestra);
    driver = d.release();
    driver->Apri();
}

TDecoder::~TDecoder() {
    delete driver;
    driver = nullptr;
}

void TDecoder::ImpostaDebug(bool valore) { driver->debug = valore; }
bool TDecoder::Attivo() const { return driver->attivo.load(); }

void TDecoder::SegnaPassaggio(int32_t transponder) { driver->SegnaPassaggio(transponder); }
int64_t TDecoder::AvviaGara() { return driver->AvviaGara(); }
int64_t TDecoder::RiferimentoGara() { return driver->RiferimentoGara(); }
void TDecoder::FermaGara() { driver->FermaGara(); }
void TDecoder::InviaComando(const QByteArray &comando) { driver->InviaComando(comando); }
void TDecoder::RecuperaPassaggi(int32_t da, int32_t a, bool aDato, int64_t riferimento, QIODevice *stream) {
    driver->RecuperaPassaggi(da, a, aDato, riferimento, stream);
}
QString TDecoder::DescrizionePorta() { return driver->DescrizionePorta(); }
QString TDecoder::NomeDecoder() { return driver->NomeDecoder(); }
QString TDecoder::InfoDecoder() { return driver->InfoDecoder(); }
void TDecoder::CercaDecoder() { driver->CercaDecoder(); }
void TDecoder::CambiaIndirizzo(const std::array<uint8_t, 3> &mac, const std::array<uint8_t, 4> &ip,
                               const std::array<uint8_t, 4> &maschera) {
    driver->CambiaIndirizzo(mac, ip, maschera);
}
void TDecoder::ScriviImpostazioni(int32_t modoImp, int32_t valore) { driver->ScriviImpostazioni(modoImp, valore); }
void TDecoder::LeggiImpostazioni(int32_t &modoImp, int32_t &valore) { driver->LeggiImpostazioni(modoImp, valore); }
void TDecoder::LeggiStato(int32_t &v1, int32_t &v2, int32_t &temperatura, float &tensione, int32_t &v5) {
    driver->LeggiStato(v1, v2, temperatura, tensione, v5);
}

}  // namespace corvane

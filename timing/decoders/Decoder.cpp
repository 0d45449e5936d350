/*
 * Picks the driver that suits a decoder type and port, creates it and passes operations on to it.
 * Types 1 to 8 come from a creation function registered at run time, so this code needs no link to
 * the family drivers; other types get the keyboard driver. Registration has to come before a
 * family decoder is constructed, otherwise construction throws. After construction the front owns
 * the driver, and its calls go straight through that pointer.
 */
#include "timing/decoders/Decoder.h"

#include "timing/decoders/Tastiera.h"

#include <memory>

namespace corvane {

// Type 4 reads the port number as a selector: text with port 0 means network, no text with -1
// means search only, and anything else is serial, so text with port 3 still opens serial port 3.
// For type 3 the text "USB" in any case wins over the number.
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

namespace {

struct TabellaFamiglie {
    TDecoder::CreaFamiglia crea = nullptr;
    bool (*disponibile)(int) = nullptr;
};

// A function-local static is built on first use, so registration works even from another file's
// static initialiser.
TabellaFamiglie &Famiglie() {
    static TabellaFamiglie tabella;
    return tabella;
}

bool TipoFamiglia(int tipo) { return tipo >= 1 && tipo <= 8; }

}  // namespace

// Replaces both pointers together: a second call discards the earlier families instead of adding
// to them. Nothing here locks the table.
void TDecoder::RegistraFamiglie(CreaFamiglia crea, bool (*disponibile)(int tipo)) {
    Famiglie() = {crea, disponibile};
}

bool TDecoder::TipoDisponibile(int tipo) {
    if (!TipoFamiglia(tipo)) return true;
    return Famiglie().disponibile && Famiglie().disponibile(tipo);
}

// The caller owns the returned driver.
TThSeriale *TDecoder::CreaDriver(const QString &testoPorta, int numeroPorta, int tipo, int modo,
                                 const QString &nomeDecoder, const QString &utente, const QString &password) {
    const FormaDriver forma = Forma(testoPorta, numeroPorta, tipo);
    // Checked before the type's availability, so type 1 with port 0 reports the port even when no
    // families are registered. USB, network, library and keyboard forms accept port 0.
    if (forma == FormaDriver::Seriale && numeroPorta == 0) throw ErroreDecoder(QStringLiteral("Invalid port number (0)!"));
    if (!TipoFamiglia(tipo)) return new TThTastiera(tipo);
    if (Famiglie().crea && TipoDisponibile(tipo))
        if (TThSeriale *d = Famiglie().crea(forma, testoPorta, numeroPorta, tipo, modo, nomeDecoder, utente, password))
            return d;
    // Reached when no creation function is registered, when the type is declared unavailable, or
    // when the function returns nullptr.
    throw ErroreDecoder(QStringLiteral("Decoder type %1 not available!").arg(tipo));
}

TDecoder::TDecoder(MessageReceiver *finestra, const QString &testoPorta, int numeroPorta, int tipo, int modo,
                   const QString &nomeDecoder, const QString &utente, const QString &password) {
    this->tipo = tipo;
    this->modo = modo;
    std::unique_ptr<TThSeriale> d(CreaDriver(testoPorta, numeroPorta, tipo, modo, nomeDecoder, utente, password));
    // The receiver is set before Apri, so the driver already has its destination when it opens.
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

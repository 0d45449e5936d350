#pragma once
// Decoder front: the one object through which the timing program talks to its decoder. It
// creates the driver thread of the decoder type, hands it the receiver of the events and
// forwards every operation to it.
//
// Decoder types and the driver each one gets (the families live in timing/decoders/families;
// a program that reads decoders joins them to the front's table once at start-up with
// RegistraFamiglie() of timing/decoders/families/Famiglie.h):
//   1 TThSerCompNT  "SerCompNT.h"  (tipo, numeroPorta, modo)
//   2 TThSerAMB20   "SerAMB20.h"   (tipo, numeroPorta, modo)
//   3 TThSerAMBrc   "SerAMBrc.h"   (tipo, numeroPorta, modo); with the port text "usb" (any case)
//                                  (FormaUsb{}, tipo, numeroPorta, modo)
//   4 TThSerAMBrc3  "SerAMBrc3.h"  (tipo, numeroPorta, modo); with a port text and port 0 the
//                                  network form (tipo, indirizzo, modo); with an empty port text
//                                  and port -1 the search-only form (tipo, QString(), modo)
//   5 TThSerTranX   "SerTranX.h"   (tipo, numeroPorta, modo)
//   6 TThSerX2      "SerX2.h"      (tipo, indirizzo, modo, nomeDecoder, utente, password)
//   7 TThSerdHXtra  "SerdHXtra.h"  (tipo, numeroPorta, modo)
//   8 TThSerMyWer   "SerMyWer.h"   (tipo, numeroPorta, modo)
//   other           TThTastiera    (keyboard)
// A family not joined to the table makes the constructor fail with
// "Decoder type %d not available!".
#include "timing/decoders/PorteCom.h"
#include "timing/decoders/Seriale.h"

namespace corvane {

class TDecoder : public TThSeriale {
public:
    // Throws ErroreDecoder ("Invalid port number (0)!", a family's own failure, an unavailable type).
    TDecoder(MessageReceiver *finestra, const QString &testoPorta, int numeroPorta, int tipo, int modo,
             const QString &nomeDecoder, const QString &utente, const QString &password);
    // Frees the driver: its thread stops and no event arrives after this returns.
    ~TDecoder() override;

    void ImpostaDebug(bool valore);
    bool Attivo() const;

    void SegnaPassaggio(int32_t transponder) override;
    void Apri() override {}
    int64_t AvviaGara() override;
    int64_t RiferimentoGara() override;
    void FermaGara() override;
    void InviaComando(const QByteArray &comando) override;
    void RecuperaPassaggi(int32_t da, int32_t a, bool aDato, int64_t riferimento, QIODevice *stream) override;
    QString DescrizionePorta() override;
    QString NomeDecoder() override;
    QString InfoDecoder() override;
    void CercaDecoder() override;
    void CambiaIndirizzo(const std::array<uint8_t, 3> &mac, const std::array<uint8_t, 4> &ip,
                         const std::array<uint8_t, 4> &maschera) override;
    void ScriviImpostazioni(int32_t modoImp, int32_t valore) override;
    void LeggiImpostazioni(int32_t &modoImp, int32_t &valore) override;
    void LeggiStato(int32_t &v1, int32_t &v2, int32_t &temperatura, float &tensione, int32_t &v5) override;

    TThSeriale *driver = nullptr;

    // How a type reaches its decoder with the given port text and number.
    enum class FormaDriver { Tastiera, Seriale, Usb, Rete, SoloRicerca, Libreria };
    static FormaDriver Forma(const QString &testoPorta, int numeroPorta, int tipo);
    // Whether the family of a type is joined to the table (the keyboard always is).
    static bool TipoDisponibile(int tipo);

    // Creates the driver of a family type 1-8 (not opened, no receiver set); nullptr when the
    // type is not one of the families it knows.
    using CreaFamiglia = TThSeriale *(*)(FormaDriver forma, const QString &testoPorta, int numeroPorta, int tipo,
                                         int modo, const QString &nomeDecoder, const QString &utente,
                                         const QString &password);
    // Joins the families to the table; `disponibile` tells which types it creates.
    static void RegistraFamiglie(CreaFamiglia crea, bool (*disponibile)(int tipo));

    // Creates the driver of a type as the table above says (no receiver set, not opened).
    static TThSeriale *CreaDriver(const QString &testoPorta, int numeroPorta, int tipo, int modo,
                                  const QString &nomeDecoder, const QString &utente, const QString &password);
};

}  // namespace corvane

#pragma once
// Decoder type 3: text records with a CRC on a serial port or on the decoder's USB byte device.
//
// Record from the decoder: byte 1, the type, one separator, fields each ended by a tab, then
// "x", the CRC in upper-case hexadecimal and CR LF. Commands go out as "?;<id>;0;<command>;"
// framed the same way. Passing times are the decoder's clock minus the clock it answered at the
// race start ("$" message 10).
#include "timing/decoders/Seriale.h"

#include <QByteArrayList>

namespace corvane {

class RaccoltaRighe;

class TThSerAMBrc : public TThSeriale {
public:
    static constexpr uint32_t kWatchdogMs = 7000;

    // Serial form: 9600 baud, 8 data bits, no parity, two stop bits.
    TThSerAMBrc(int tipo, int numeroPorta, int modo);
    // USB form: the byte device mapped to interface index `indice` (PorteCom.h).
    TThSerAMBrc(FormaUsb, int tipo, int indice, int modo);
    ~TThSerAMBrc() override;

    void Execute() override;
    void Apri() override;
    int64_t AvviaGara() override;
    void FermaGara() override;
    void InviaComando(const QByteArray &comando) override;
    QString DescrizionePorta() override;

    // "?;<id>;0;<command>;" framed as a record.
    static QByteArray Comando(int id, const QByteArray &comando);

    // State for the front and tests.
    bool Usb() const { return usb_; }
    bool Aperto() const { return usb_ ? fd_ >= 0 : PortaAperta(); }
    bool Pronto() const { return pronto_.load(); }
    int IdDecoder() const { return id_.load(); }
    int64_t Riferimento() const { return riferimento_.load(); }
    // Stop-bit code the port runs with: 2 until the decoder acknowledged, then 15 (set as two
    // where one and a half cannot be set).
    int CodiceStop() const { return codiceStop_.load(); }

private:
    void Invia(const QByteArray &comando);
    void Giro();
    void LeggiUsb();
    void Record(const QByteArray &r);

    const bool usb_;
    int fd_ = -1;        // USB device; set before the thread starts, closed by the destructor
    bool perso_ = false;  // the USB device went away (decoder thread)
    std::unique_ptr<RaccoltaRighe> righe_;
    uint32_t ultimoRecord_ = 0;
    std::atomic<bool> pronto_{false};
    std::atomic<int> id_{0};
    std::atomic<int64_t> riferimento_{-1};
    std::atomic<int> codiceStop_{2};
};

}  // namespace corvane

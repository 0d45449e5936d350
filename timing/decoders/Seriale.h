#pragma once
// Decoder thread base: the serial port, the CRC-16, the receiver of the decoder events and the
// operations that the decoder front forwards. Every decoder family derives from TThSeriale.
//
// Events reach the receiver as WM_DECODER (1579) by a synchronous SendMessage: the decoder thread
// waits until the receiver has handled the event. wParam is the kind, the record travels by value
// in WinMessage::data (lParam is 0):
//   kind 0 passing, 1 status, 2 clock: TDatiPassaggio
//   kind 3 raw record dump:            TDatiDecoderDBG
//   kind 4 decoders found:             QStringList
#include "platform/WinMsg.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QThread>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>

class QIODevice;

namespace corvane {

// Event kinds of WM_DECODER.
enum : int {
    kDecPassaggio = 0,
    kDecStato = 1,
    kDecOrologio = 2,
    kDecDebug = 3,
    kDecLista = 4,
};

// Kinds 0 to 2; each kind fills the fields named for it.
struct TDatiPassaggio {
    int32_t modo = 0;      // not 0: numero is a transponder; 0: numero is a driver slot (keyboard)
    int32_t numero = 0;
    uint16_t ore = 0;      // may exceed 23
    uint16_t minuti = 0;
    uint16_t secondi = 0;
    uint16_t millesimi = 0;
    int32_t nPassaggio = -1;
    int32_t hits = -1;
    int32_t forza = -1;
    int32_t rumore = -1;
    int32_t satelliti = -1;
    float tensioneDecoder = -1;
    float tensioneTransp = -1;
    float temperaturaDecoder = -1;
    float temperaturaTransp = -1;
    bool bitStato = false;
    bool decoderVivo = false;
    bool gps = false;
    int32_t flags = 0;
    int32_t extra = 0;
    bool fineRecupero = false;
};

// Kind 3.
struct TDatiDecoderDBG {
    static constexpr int kMaxDati = 2000;
    int32_t modo = 0;
    int32_t tipoRecord = 0;
    int32_t lunghezza = 0;           // full byte count of the record
    QByteArray testo;                // decoded fields
    std::array<uint8_t, kMaxDati> dati{};  // first 2000 bytes of the record
};

// Failure of a decoder's construction ("Invalid port number (0)!", ...).
class ErroreDecoder : public std::runtime_error {
public:
    explicit ErroreDecoder(const QString &testo) : std::runtime_error(testo.toStdString()), testo_(testo) {}
    const QString &testo() const { return testo_; }

private:
    QString testo_;
};

// Tag of the constructors of families reached through a USB device instead of a serial port.
struct FormaUsb {};

// Serial settings as handed to the port.
struct TDcb {
    int32_t baudRate = 9600;
    int bitDati = 8;  // 4 cannot be set on this platform
    QSerialPort::Parity parita = QSerialPort::NoParity;
    QSerialPort::StopBits bitStop = QSerialPort::OneStop;
    QSerialPort::FlowControl flusso = QSerialPort::NoFlowControl;
    bool dtr = false;
    bool rts = false;
};

class InoltroEventi;

class TThSeriale : public QThread {
public:
    // Opens the serial port `numeroPorta` (0 opens nothing). Derived constructors call Avvia()
    // when they are complete.
    TThSeriale(int tipo, int numeroPorta, int baud, char parita, int bitDati, int codiceStop, int modo);
    TThSeriale(int tipo, int numeroPorta, int baud, char parita, int bitDati, int codiceStop);
    // Opens nothing and is never started (the decoder front).
    TThSeriale();
    // Stops the thread promptly (also while it is delivering an event), waits for it and closes
    // the port. No event reaches the receiver after it returns.
    ~TThSeriale() override;

    TThSeriale(const TThSeriale &) = delete;
    TThSeriale &operator=(const TThSeriale &) = delete;

    // Thread body of the family.
    virtual void Execute() {}

    virtual void SegnaPassaggio(int32_t transponder);
    virtual void Apri() {}
    virtual int64_t AvviaGara() { return 0; }
    // Decoder time of the race start that the passings are measured against, also when it
    // arrived after AvviaGara returned; 0 while it is not known.
    virtual int64_t RiferimentoGara() { return 0; }
    virtual void FermaGara() {}
    virtual void InviaComando(const QByteArray &comando) { (void)comando; }
    virtual void RecuperaPassaggi(int32_t da, int32_t a, bool aDato, int64_t riferimento, QIODevice *stream) {
        (void)da; (void)a; (void)aDato; (void)riferimento; (void)stream;
    }
    virtual QString DescrizionePorta();
    virtual QString NomeDecoder();
    virtual QString InfoDecoder();
    virtual void CercaDecoder() {}
    // MAC tail least significant byte first; address and mask last octet first.
    virtual void CambiaIndirizzo(const std::array<uint8_t, 3> &mac, const std::array<uint8_t, 4> &ip,
                                 const std::array<uint8_t, 4> &maschera) {
        (void)mac; (void)ip; (void)maschera;
    }
    virtual void ScriviImpostazioni(int32_t modoImp, int32_t valore) { (void)modoImp; (void)valore; }
    virtual void LeggiImpostazioni(int32_t &modoImp, int32_t &valore) { (void)modoImp; (void)valore; }
    virtual void LeggiStato(int32_t &v1, int32_t &v2, int32_t &temperatura, float &tensione, int32_t &v5) {
        (void)v1; (void)v2; (void)temperatura; (void)tensione; (void)v5;
    }

    // Receiver of the events (nullptr: events are dropped). Set by the front before Apri.
    void ImpostaFinestra(MessageReceiver *finestra);
    MessageReceiver *Finestra() const;

    // CRC-16, polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR.
    static uint16_t CrcTesto(const char *testo);  // up to the first zero byte
    static uint16_t CrcDati(const uint8_t *dati, qsizetype conta);
    static uint16_t CrcDati(const QByteArray &dati) {
        return CrcDati(reinterpret_cast<const uint8_t *>(dati.constData()), dati.size());
    }
    static const std::array<uint16_t, 256> &TabellaCrc();

    // Port settings for the given values: baud 110..256000 as listed, else 9600; data bits 4 to 7,
    // else 8; parity "E"/"O" (any case), else none; stop code 2 two, 15 one and a half (set as
    // two here), else one; no flow control, DTR and RTS off.
    static TDcb ImpostazioniPorta(int baud, char parita, int bitDati, int codiceStop);

    // Event senders; each does nothing without a receiver.
    void InviaPassaggio(int32_t modo, int32_t numero, uint16_t ore, uint16_t minuti, uint16_t secondi,
                        uint16_t millesimi, int32_t nPassaggio, int32_t hits, int32_t forza, bool bitStato,
                        int32_t flags, float tensioneTransp, float temperaturaTransp, int32_t extra,
                        bool fineRecupero);
    void InviaStato(int32_t modo, bool decoderVivo, int32_t rumore, float temperaturaDecoder, float tensioneDecoder,
                    bool gps, int32_t satelliti);
    void InviaOrologio(int32_t modo, uint16_t ore, uint16_t minuti, uint16_t secondi, uint16_t millesimi);
    void InviaDebug(int32_t modo, int32_t tipoRecord, const QByteArray &testo, const QByteArray &dati,
                    int32_t lunghezza);
    void InviaLista(const QStringList &lista);

    // State read by the front and by tests.
    int UltimoErrore() const { return ultimoErrore.load(); }
    int NumeroPorta() const { return numeroPorta.load(); }
    int Tipo() const { return tipo; }
    int Modo() const { return modo; }
    bool PortaAperta() const { return portaAperta_.load(); }
    const TDcb &Dcb() const { return dcb; }

    // Fields shared between the main thread and the decoder thread.
    std::atomic<int> ultimoErrore{0};  // 0 good; -2 invalid handle; -3 not a serial device; -5 CRC; -8 port state
    std::atomic<int> numeroPorta{0};
    std::atomic<bool> vivo{false};
    std::atomic<bool> inGara{false};
    std::atomic<bool> attivo{false};
    std::atomic<int32_t> pendente{0};
    std::atomic<bool> debug{false};

protected:
    // Starts the thread at high priority; derived constructors call it last.
    void Avvia();
    // Stops the thread and waits for it. Every family's destructor calls it first, so that the
    // thread never runs into a half-destroyed object; safe to call more than once.
    void Ferma();
    // True once the thread is asked to stop.
    bool Fermato() const { return fermare_.load() || isInterruptionRequested(); }

    // Runs the thread's event loop until it is stopped, calling `giro` every `intervalloMs`
    // and the commands handed over with Esegui as they come.
    void CicloEventi(int intervalloMs, const std::function<void()> &giro);
    // Hands work to the decoder thread (runs in order on its loop; dropped once it stopped).
    void Esegui(std::function<void()> lavoro);
    // Waits on the calling thread until `pronto` holds or `timeoutMs` passed, checking every
    // `passoMs`. Events of this decoder for a receiver on the calling thread are delivered
    // meanwhile, so the decoder thread is never held by the wait.
    bool Attendi(const std::function<bool()> &pronto, int timeoutMs, int passoMs);

    // The open port (decoder thread once started). nullptr when none.
    QSerialPort *Porta() const { return porta; }
    // Bytes waiting on the port (decoder thread).
    QByteArray LeggiPorta();
    // Writes to the port from the decoder thread.
    bool ScriviPorta(const QByteArray &dati);
    // Hands bytes to the decoder thread for writing; false when no port is open.
    bool ScriviPortaDaQualsiasi(const QByteArray &dati);
    // Writes from any thread and waits until the bytes left for the device, at most `timeoutMs`
    // (used where a command must be out before the thread stops).
    bool ScriviPortaEAttendi(const QByteArray &dati, int timeoutMs = 500);
    // Events sent while this is set are not waited for (they are still delivered). Families whose
    // events are sent from another driver's thread set it while that thread is being stopped.
    void SenzaAttesa(bool si) { senzaAttesa_ = si || fermare_.load(); }

    // Loop duties: the clock event once per new second while a race runs and the pending passing
    // (without `orologio` only the pending passing).
    void DoveriCiclo(bool orologio = true);
    // The clock event alone.
    void DoveriOrologio();
    // PC stamp of the race start and the last second sent, for AvviaGara.
    void SegnaInizioGara();
    uint32_t TempoGaraMs() const;

    void ApriPorta(int tipo, int numeroPorta, int baud, char parita, int bitDati, int codiceStop, int modo);

    void run() final;

    TDcb dcb;
    QSerialPort *porta = nullptr;
    int tipo = 0;
    int modo = 0;
    QByteArray nome, info;  // guarded by testiLock
    mutable QMutex testiLock;
    std::atomic<uint32_t> timbroGara{0};
    std::atomic<int> ultimoSecondo{-1};

private:
    intptr_t Invia(intptr_t tipoEvento, std::any dati);
    void SvuotaComandi();

    std::atomic<bool> fermare_{false};
    std::atomic<bool> senzaAttesa_{false};
    std::atomic<bool> portaAperta_{false};
    std::atomic<InoltroEventi *> inoltro_{nullptr};
    QList<InoltroEventi *> inoltri_;  // every relay made, freed with the thread

    QMutex comandiLock_;
    std::deque<std::function<void()>> comandi_;
    QObject *contesto_ = nullptr;  // decoder thread's loop object, under comandiLock_
};

}  // namespace corvane

#pragma once
// Binary decoder records: framing, escaping, CRC and fields.
//
// Frame: 0x8E, version (2), length (2 bytes, sent 0), CRC (2 bytes LE, computed over the whole
// unescaped frame with these two bytes 0), flags (2 bytes; bit 0 of the first: 4-byte field
// lengths), record type (2 bytes LE), fields (code, length of 1 or 4 bytes LE, value), 0x8F.
// Between the first and the last byte, 0x8D, 0x8E and 0x8F travel as 0x8D followed by the byte
// + 0x20.
#include <QByteArray>
#include <QList>
#include <array>
#include <cstdint>
#include <functional>

namespace corvane::p3 {

constexpr uint8_t kInizio = 0x8E;
constexpr uint8_t kFine = 0x8F;
constexpr uint8_t kEscape = 0x8D;
constexpr qsizetype kMaxRecord = 2000;

// Record types.
enum : uint16_t {
    kRiavvio = 0,
    kPassaggio = 1,
    kStato = 2,
    kIdentificazione = 3,
    kRecupero = 4,
    kRete = 22,
    kTempo = 36,
    kImpostazioni = 74,
    kErrore = 65535,
};

struct Campo {
    uint8_t codice = 0;
    QByteArray valore;
};

struct Record {
    uint16_t tipo = 0;
    bool campi4 = false;  // 4-byte field lengths
    QList<Campo> campi;

    const Campo *Trova(uint8_t codice) const;
    bool Ha(uint8_t codice) const { return Trova(codice) != nullptr; }
    // Little-endian unsigned value of the field (its first 8 bytes); `def` when absent.
    uint64_t Numero(uint8_t codice, uint64_t def = 0) const;
    QByteArray Testo(uint8_t codice) const;
};

// Little-endian unsigned value of up to 8 bytes.
uint64_t NumeroLE(const QByteArray &valore);
// `n` bytes of `v`, little-endian.
QByteArray ByteLE(uint64_t v, int n);

// Record body: the type, then each field with a 1-byte (or 4-byte) length.
QByteArray Corpo(uint16_t tipo, const QList<Campo> &campi, bool campi4 = false);
// Full frame of a body, escaped. `flags` goes to bytes 6 and 7.
QByteArray Incornicia(const QByteArray &corpo, uint16_t flags = 0);
// Escapes everything between the first and the last byte of an unescaped frame.
QByteArray Escapa(const QByteArray &grezzo);
// Undoes the escaping; false when an escape byte has no byte behind it.
bool Ripristina(const QByteArray &frame, QByteArray &grezzo);

enum class Esito { Ok, Malformato, Crc };
// Decodes an escaped frame. `grezzo` receives the unescaped frame with its CRC bytes 0.
Esito Decodifica(const QByteArray &frame, Record &record, QByteArray *grezzo = nullptr);
// Reads the fields of an unescaped frame (CRC not checked).
bool LeggiCampi(const QByteArray &grezzo, Record &record);

// Dump text: "<%d = %s,\"%s\">" per field (code, value as a signed integer, value bytes).
QByteArray TestoDump(const Record &record);

// Splits a byte stream into frames: 0x8E starts a frame (dropping what came before), 0x8F ends
// it; a frame that grows beyond kMaxRecord bytes without its end is dropped.
class Separatore {
public:
    template <typename F>
    void Aggiungi(const char *dati, qsizetype n, F &&suRecord) {
        for (qsizetype i = 0; i < n; ++i) {
            const auto b = static_cast<uint8_t>(dati[i]);
            if (b == kInizio) {
                buffer_.clear();
                buffer_.append(static_cast<char>(b));
            } else if (buffer_.isEmpty()) {
                continue;
            } else if (buffer_.size() >= kMaxRecord) {
                buffer_.clear();
                ++scartati_;
            } else {
                buffer_.append(static_cast<char>(b));
                if (b == kFine) {
                    suRecord(static_cast<const QByteArray &>(buffer_));
                    buffer_.clear();
                }
            }
        }
    }
    void Aggiungi(const QByteArray &dati, const std::function<void(const QByteArray &)> &suRecord) {
        Aggiungi(dati.constData(), dati.size(), suRecord);
    }
    void Svuota() { buffer_.clear(); }
    int Scartati() const { return scartati_; }

private:
    QByteArray buffer_;
    int scartati_ = 0;
};

// Records of a recorded file: 0x8E starts a record, 0x8F ends it; a record longer than 2000
// bytes keeps its first 1999 bytes and its last byte.
QList<QByteArray> RecordDaFile(const QByteArray &file);

// Requests (bodies).
QByteArray RichiestaTempo();
QByteArray RichiestaIdentificazione();
QByteArray RichiestaImpostazioni();
QByteArray RichiestaRecupero(int32_t da, int32_t a, bool aDato);
QByteArray RicercaIdentificazione();
QByteArray RicercaImpostazioni();
QByteArray RicercaRete();
// MAC tail least significant byte first; address and mask last octet first.
QByteArray CambioIndirizzo(const std::array<uint8_t, 3> &mac, const std::array<uint8_t, 4> &ip,
                           const std::array<uint8_t, 4> &maschera);
QByteArray Riavvio(const std::array<uint8_t, 3> &mac);

}  // namespace corvane::p3

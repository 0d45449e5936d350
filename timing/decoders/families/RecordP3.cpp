/*
 * Builds and reads the decoder's binary records in layers. Outgoing, a request function lists its
 * fields, Corpo turns them into bytes, and Incornicia adds header, CRC and end byte before Escapa
 * runs last. Incoming, Decodifica goes the other way: Ripristina, CRC check, then LeggiCampi into
 * a Record. RecordDaFile cuts a recorded file into frames that are still escaped, ready for
 * Decodifica.
 */
#include "timing/decoders/families/RecordP3.h"

#include "timing/decoders/Seriale.h"

namespace corvane::p3 {

const Campo *Record::Trova(uint8_t codice) const {
    // With a repeated code the first field wins. The pointer leads into `campi`, so it holds only
    // until that list changes.
    for (const Campo &c : campi)
        if (c.codice == codice) return &c;
    return nullptr;
}

uint64_t Record::Numero(uint8_t codice, uint64_t def) const {
    const Campo *c = Trova(codice);
    // A field that is present but empty gives 0, not `def`.
    return c ? NumeroLE(c->valore) : def;
}

QByteArray Record::Testo(uint8_t codice) const {
    const Campo *c = Trova(codice);
    return c ? c->valore : QByteArray();
}

uint64_t NumeroLE(const QByteArray &valore) {
    uint64_t v = 0;
    const qsizetype n = std::min<qsizetype>(valore.size(), 8);
    // Starts at the most significant byte, so the bytes 34 12 (hex) give 0x1234. Bytes past the
    // eighth are ignored.
    for (qsizetype i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(valore[i]);
    return v;
}

QByteArray ByteLE(uint64_t v, int n) {
    QByteArray out(n, '\0');
    // `n` must not exceed 8, as a shift by 64 bits or more is undefined.
    for (int i = 0; i < n; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The frame flags must agree with `campi4`: a body with 4-byte lengths needs bit 0 set in the
// flags given to Incornicia, because LeggiCampi picks the length width from that bit. With 1-byte
// lengths a value may hold at most 255 bytes, since only the low byte of its size is written.
QByteArray Corpo(uint16_t tipo, const QList<Campo> &campi, bool campi4) {
    QByteArray out = ByteLE(tipo, 2);
    for (const Campo &c : campi) {
        out.append(static_cast<char>(c.codice));
        out.append(ByteLE(static_cast<uint64_t>(c.valore.size()), campi4 ? 4 : 1));
        out.append(c.valore);
    }
    return out;
}

QByteArray Escapa(const QByteArray &grezzo) {
    // Below two bytes there is no separate first and last byte, so nothing lies between them to
    // escape.
    if (grezzo.size() < 2) return grezzo;
    QByteArray out;
    out.reserve(grezzo.size() + 8);
    out.append(grezzo[0]);
    for (qsizetype i = 1; i < grezzo.size() - 1; ++i) {
        const auto b = static_cast<uint8_t>(grezzo[i]);
        if (b == kEscape || b == kInizio || b == kFine) {
            out.append(static_cast<char>(kEscape));
            // For example, 0x8E inside the frame leaves as 0x8D 0xAE, so a bare 0x8E or 0x8F can
            // only mark a frame's start or end.
            out.append(static_cast<char>(b + 0x20));
        } else {
            out.append(static_cast<char>(b));
        }
    }
    out.append(grezzo[grezzo.size() - 1]);
    return out;
}

QByteArray Incornicia(const QByteArray &corpo, uint16_t flags) {
    QByteArray f;
    f.reserve(corpo.size() + 8);
    f.append(static_cast<char>(kInizio));
    f.append(static_cast<char>(2));
    f.append(2, '\0');  // length
    f.append(2, '\0');  // CRC
    f.append(ByteLE(flags, 2));
    f.append(corpo);
    f.append(static_cast<char>(kFine));
    // The CRC is taken while its own two bytes are still 0 and before escaping; Decodifica
    // restores that same state before it compares.
    const uint16_t crc = TThSeriale::CrcDati(f);
    f[4] = static_cast<char>(crc & 0xFF);
    f[5] = static_cast<char>(crc >> 8);
    return Escapa(f);
}

bool Ripristina(const QByteArray &frame, QByteArray &grezzo) {
    grezzo.clear();
    if (frame.size() < 2) {
        grezzo = frame;
        return true;
    }
    grezzo.reserve(frame.size());
    grezzo.append(frame[0]);
    const qsizetype ultimo = frame.size() - 1;
    for (qsizetype i = 1; i < ultimo; ++i) {
        const auto b = static_cast<uint8_t>(frame[i]);
        if (b == kEscape) {
            // An escape right before the last byte has no data byte to act on: the closing byte is
            // not part of the data.
            if (i + 1 >= ultimo) return false;
            grezzo.append(static_cast<char>(static_cast<uint8_t>(frame[++i]) - 0x20));
        } else {
            grezzo.append(static_cast<char>(b));
        }
    }
    grezzo.append(frame[ultimo]);
    return true;
}

bool LeggiCampi(const QByteArray &g, Record &r) {
    r = Record{};
    // Ten header bytes and the end byte make 11, so a record without fields is still accepted. On
    // a later failure `r` keeps the fields read up to then.
    if (g.size() < 11) return false;
    const auto *d = reinterpret_cast<const uint8_t *>(g.constData());
    r.campi4 = (d[6] & 1) != 0;
    r.tipo = static_cast<uint16_t>(d[8] | (d[9] << 8));
    const qsizetype fine = g.size() - 1;
    const int larghezza = r.campi4 ? 4 : 1;
    qsizetype i = 10;
    while (i < fine) {
        // The code and the whole length must fit before the end byte, or the reads below would run
        // past the fields.
        if (i + 1 + larghezza > fine) return false;
        Campo c;
        c.codice = d[i++];
        uint64_t n = 0;
        for (int k = larghezza - 1; k >= 0; --k) n = (n << 8) | d[i + k];
        i += larghezza;
        // Compares with the bytes that remain instead of adding to `i`, so a huge 4-byte length
        // cannot push the position out of range.
        if (n > static_cast<uint64_t>(fine - i)) return false;
        c.valore = g.mid(i, static_cast<qsizetype>(n));
        i += static_cast<qsizetype>(n);
        r.campi << c;
    }
    return true;
}

Esito Decodifica(const QByteArray &frame, Record &record, QByteArray *grezzo) {
    QByteArray g;
    // The size is tested twice because unescaping shortens the frame: 11 bytes with one escape
    // pair leave only 10, too few for LeggiCampi. The first test also protects the access to the
    // first and last byte.
    if (frame.size() < 11 || static_cast<uint8_t>(frame[0]) != kInizio ||
        static_cast<uint8_t>(frame[frame.size() - 1]) != kFine || !Ripristina(frame, g) || g.size() < 11)
        return Esito::Malformato;
    // The received CRC must be read before its bytes are cleared for the calculation.
    const uint16_t ricevuto = static_cast<uint16_t>(static_cast<uint8_t>(g[4]) | (static_cast<uint8_t>(g[5]) << 8));
    g[4] = 0;
    g[5] = 0;
    if (TThSeriale::CrcDati(g) != ricevuto) return Esito::Crc;
    if (!LeggiCampi(g, record)) return Esito::Malformato;
    if (grezzo) *grezzo = g;
    return Esito::Ok;
}

QByteArray TestoDump(const Record &r) {
    QByteArray out;
    for (const Campo &c : r.campi) {
        out += '<';
        out += QByteArray::number(c.codice);
        out += " = ";
        // Only a full 8-byte value can come out negative: eight bytes FF print as -1, four bytes
        // FF as 4294967295.
        out += QByteArray::number(static_cast<qint64>(NumeroLE(c.valore)));
        out += ",\"";
        out += c.valore;
        out += "\">";
    }
    return out;
}

// A start byte inside an unfinished record discards what was collected, and a record still open at
// the end of the file is left out.
QList<QByteArray> RecordDaFile(const QByteArray &file) {
    QList<QByteArray> out;
    QByteArray buffer;
    bool dentro = false;
    for (const char ch : file) {
        const auto b = static_cast<uint8_t>(ch);
        if (b == kInizio) {
            buffer.clear();
            buffer.append(ch);
            dentro = true;
        } else if (dentro) {
            if (b == kFine) {
                buffer.append(ch);
                out << buffer;
                buffer.clear();
                dentro = false;
            } else if (buffer.size() < kMaxRecord - 1) {
                // Keeps one place free for the end byte, so an overlong record is cut but still
                // closed, where Separatore would drop it.
                buffer.append(ch);
            }
        }
    }
    return out;
}

namespace {
QList<Campo> Vuoti(std::initializer_list<uint8_t> codici) {
    QList<Campo> out;
    for (uint8_t c : codici) out << Campo{c, {}};
    return out;
}

QByteArray ByteArray(const uint8_t *b, int n, bool zeroFinale) {
    QByteArray out(reinterpret_cast<const char *>(b), n);
    // Widens a three-byte MAC tail to the four bytes that field 129 carries.
    if (zeroFinale) out.append('\0');
    return out;
}
}  // namespace

// The body is 24 00 04 00 01 00 in hex: type 36, then codes 4 and 1, each with length 0.
QByteArray RichiestaTempo() { return Corpo(kTempo, Vuoti({4, 1})); }
QByteArray RichiestaIdentificazione() { return Corpo(kIdentificazione, Vuoti({1, 2, 3, 4})); }
QByteArray RichiestaImpostazioni() { return Corpo(kImpostazioni, Vuoti({1, 2, 4, 7})); }

QByteArray RichiestaRecupero(int32_t da, int32_t a, bool aDato) {
    QList<Campo> campi{{1, ByteLE(static_cast<uint32_t>(da), 4)}};
    // Without an end the field is left out altogether, which differs from sending it as 0. A
    // negative number keeps its bit pattern, so -1 travels as four bytes FF.
    if (aDato) campi << Campo{2, ByteLE(static_cast<uint32_t>(a), 4)};
    return Corpo(kRecupero, campi);
}

QByteArray RicercaIdentificazione() { return Corpo(kIdentificazione, Vuoti({1, 2, 3, 4, 12})); }
QByteArray RicercaImpostazioni() { return Corpo(kImpostazioni, Vuoti({1, 2})); }
QByteArray RicercaRete() { return Corpo(kRete, Vuoti({2, 3, 4, 5, 6, 7, 8, 9, 10, 11})); }

QByteArray CambioIndirizzo(const std::array<uint8_t, 3> &mac, const std::array<uint8_t, 4> &ip,
                           const std::array<uint8_t, 4> &maschera) {
    return Corpo(kRete, {{2, ByteArray(ip.data(), 4, false)},
                         {3, ByteArray(maschera.data(), 4, false)},
                         {4, QByteArray(4, '\0')},
                         {5, QByteArray(4, '\0')},
                         {129, ByteArray(mac.data(), 3, true)}});
}

QByteArray Riavvio(const std::array<uint8_t, 3> &mac) {
    return Corpo(kRiavvio, {{129, ByteArray(mac.data(), 3, true)}});
}

}  // namespace corvane::p3

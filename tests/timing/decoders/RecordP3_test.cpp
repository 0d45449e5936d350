/*
 * Checks the P3 record code from both sides: Corpo builds a body from fields, Incornicia adds the
 * header and escapes the result, and Decodifica turns a frame back into a Record read by field
 * number. A frame starts with 8e and ends with 8f; escaping keeps these bytes out of its inside,
 * which lets Separatore and RecordDaFile cut records out of a stream or a file. Ripristina gives
 * the frame without escapes, so the tests can reach header bytes by offset.
 */
#include "timing/decoders/families/RecordP3.h"
#include "timing/decoders/Seriale.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::p3;

namespace {

QByteArray Hex(const char *h) { return QByteArray::fromHex(h); }

}  // namespace

// The time request shows the layout: 8e, a header up to offset 7 with the checksum at offsets 4
// and 5, the body 24 00 04 00 01 00 and the closing 8f. A field is its number, its length and its
// bytes, lowest first: 01 04 78000000 asks for recovery from 120. CambioIndirizzo sends address
// bytes in the order given, so {10, 1, 168, 192} becomes 0a01a8c0.
TEST(RecordP3Test, RequestsAreByteExact) {
    struct Caso {
        const char *nome;
        QByteArray corpo;
        const char *atteso;
    } casi[] = {
        {"time", RichiestaTempo(), "8e020000643400002400040001008f"},
        {"identification", RichiestaIdentificazione(), "8e020000a12e0000030001000200030004008f"},
        {"settings", RichiestaImpostazioni(), "8e020000570600004a0001000200040007008f"},
        {"recovery from 120", RichiestaRecupero(120, 0, false), "8e0200005244000004000104780000008f"},
        {"recovery 120 to 130", RichiestaRecupero(120, 130, true),
         "8e020000eea1000004000104780000000204820000008f"},
        {"search 3", RicercaIdentificazione(), "8e02000046210000030001000200030004000c008f"},
        {"search 74", RicercaImpostazioni(), "8e020000833900004a00010002008f"},
        {"search 22", RicercaRete(), "8e0200000be900001600020003000400050006000700080009000a000b008f"},
        {"change of address", CambioIndirizzo({0x56, 0x34, 0x12}, {10, 1, 168, 192}, {0, 255, 255, 255}),
         "8e02000019fc0000160002040a01a8c0030400ffffff0404000000000504000000008104563412008f"},
        {"restart", Riavvio({0x56, 0x34, 0x12}), "8e020000a1c1000000008104563412008f"},
    };
    for (const Caso &c : casi) EXPECT_EQ(Incornicia(c.corpo).toHex(), QByteArray(c.atteso)) << c.nome;
}

TEST(RecordP3Test, EscapesPayloadBytesAndComputesTheCrcBeforeEscaping) {
    const QByteArray corpo = Corpo(kPassaggio, {{3, QByteArray("\x8e\x8d\x8f\x01", 4)}});
    const QByteArray frame = Incornicia(corpo);
    // An escaped byte becomes 8d followed by the byte plus 0x20, so 8e gives 8d ae; 01 needs no
    // escape.
    EXPECT_TRUE(frame.contains(QByteArray("\x8d\xae\x8d\xad\x8d\xaf\x01", 7)));
    EXPECT_EQ(frame.count(char(0x8e)), 1);
    EXPECT_EQ(frame.count(char(0x8f)), 1);
    QByteArray grezzo;
    ASSERT_TRUE(Ripristina(frame, grezzo));
    const uint16_t crc = static_cast<uint16_t>(static_cast<uint8_t>(grezzo[4]) | (static_cast<uint8_t>(grezzo[5]) << 8));
    // The checksum covers the record without escapes, with its own two bytes set to zero.
    grezzo[4] = grezzo[5] = 0;
    EXPECT_EQ(TThSeriale::CrcDati(grezzo), crc);
    Record r;
    ASSERT_EQ(Decodifica(frame, r), Esito::Ok);
    EXPECT_EQ(r.tipo, kPassaggio);
    EXPECT_EQ(r.Testo(3), QByteArray("\x8e\x8d\x8f\x01", 4));
    EXPECT_EQ(r.Numero(3), 0x018F8D8Eu);
}

TEST(RecordP3Test, EscapedCrcBytesDecode) {
    // Find a body whose CRC holds a byte that must be escaped.
    bool trovato = false;
    for (uint32_t v = 0; v < 5000 && !trovato; ++v) {
        const QByteArray f = Incornicia(Corpo(kPassaggio, {{1, ByteLE(v, 4)}}));
        QByteArray g;
        ASSERT_TRUE(Ripristina(f, g));
        const auto lo = static_cast<uint8_t>(g[4]), hi = static_cast<uint8_t>(g[5]);
        // Only 8d, 8e and 8f are escaped, so a body is passed over when neither checksum byte is
        // one of them.
        if (lo < 0x8d || lo > 0x8f) {
            if (hi < 0x8d || hi > 0x8f) continue;
        }
        trovato = true;
        EXPECT_TRUE(static_cast<uint8_t>(f[4]) == 0x8d || static_cast<uint8_t>(f[5]) == 0x8d);
        EXPECT_GT(f.size(), g.size());
        Record r;
        ASSERT_EQ(Decodifica(f, r), Esito::Ok) << v;
        EXPECT_EQ(r.Numero(1), v);
    }
    EXPECT_TRUE(trovato);
}

TEST(RecordP3Test, FourByteFieldLengths) {
    const QByteArray f = Incornicia(Corpo(kPassaggio, {{3, ByteLE(4321, 4)}, {10, QByteArray("AB-12")}}, true), 1);
    QByteArray g;
    ASSERT_TRUE(Ripristina(f, g));
    // The first field starts at offset 10, after 8 header bytes and 2 for the type: number 03,
    // then the length 4 written in four bytes.
    EXPECT_EQ(g.mid(10, 5).toHex(), QByteArray("0304000000"));
    Record r;
    ASSERT_EQ(Decodifica(f, r), Esito::Ok);
    EXPECT_TRUE(r.campi4);
    EXPECT_EQ(r.Numero(3), 4321u);
    EXPECT_EQ(r.Testo(10), QByteArray("AB-12"));
}

TEST(RecordP3Test, BadRecordsAreRefused) {
    const QByteArray buono = Incornicia(Corpo(kStato, {{1, ByteLE(20, 1)}}));
    Record r;
    QByteArray crc = buono;
    crc[10] = static_cast<char>(crc[10] ^ 0x01);
    EXPECT_EQ(Decodifica(crc, r), Esito::Crc);

    struct {
        const char *nome;
        QByteArray frame;
    } malformati[] = {
        {"too short", Hex("8e0200008f")},
        {"no start", buono.mid(1)},
        {"no end", buono.left(buono.size() - 1)},
        {"escape at the end", buono.left(buono.size() - 1) + Hex("8d8f")},
        {"field beyond the end", Incornicia(Hex("02000105aa"))},
        {"field length cut", Incornicia(Hex("020001"))},
    };
    // The last two cases are framed with a valid checksum, so their refusal has to come from
    // reading the fields: in one, field 1 claims 5 bytes and a single one follows.
    for (const auto &m : malformati) EXPECT_NE(Decodifica(m.frame, r), Esito::Ok) << m.nome;
}

TEST(RecordP3Test, NumbersAreLittleEndianUnsigned) {
    EXPECT_EQ(NumeroLE(Hex("01")), 1u);
    EXPECT_EQ(NumeroLE(Hex("3412")), 0x1234u);
    EXPECT_EQ(NumeroLE(Hex("ffffffff")), 0xFFFFFFFFu);
    EXPECT_EQ(NumeroLE(Hex("0102030405060708")), 0x0807060504030201u);
    EXPECT_EQ(NumeroLE(Hex("010203040506070809")), 0x0807060504030201u);  // first 8 bytes
    EXPECT_EQ(NumeroLE(QByteArray()), 0u);
    Record r;
    // A field the record lacks gives the default passed in.
    EXPECT_EQ(r.Numero(5, 77), 77u);
}

TEST(RecordP3Test, DumpText) {
    Record r;
    ASSERT_EQ(Decodifica(Incornicia(Corpo(kTempo, {{1, ByteLE(5, 2)}, {2, QByteArray("ab")}})), r), Esito::Ok);
    // A field prints as its number, its value and its raw bytes: "ab" is 61 62, lowest first
    // 0x6261, or 25185.
    EXPECT_EQ(TestoDump(r), QByteArray("<1 = 5,\"") + QByteArray("\x05\x00", 2) + "\"><2 = 25185,\"ab\">");
    Record n;
    ASSERT_EQ(Decodifica(Incornicia(Corpo(kTempo, {{1, Hex("ffffffffffffffff")}})), n), Esito::Ok);
    // The dump shows the value as signed, unlike Numero.
    EXPECT_TRUE(TestoDump(n).startsWith("<1 = -1,"));
}

TEST(RecordP3Test, SeparatorDropsGarbageAndKeepsTheNextRecord) {
    const QByteArray a = Incornicia(Corpo(kStato, {{1, ByteLE(1, 1)}}));
    const QByteArray b = Incornicia(Corpo(kStato, {{1, ByteLE(2, 1)}}));
    // a.left(6) is a record cut short: the 8e that opens b makes the separator drop it and start
    // afresh. The 2500 bytes after b stand outside a record and vanish, as does the 8f behind
    // them.
    QByteArray flusso = Hex("0102038f") + a + Hex("7777") + a.left(6) + b + QByteArray(2500, 'x') + Hex("8f") + b;
    Separatore s;
    QList<QByteArray> fuori;
    // Fed in small pieces, as a socket delivers them.
    for (qsizetype i = 0; i < flusso.size(); i += 7)
        s.Aggiungi(flusso.mid(i, 7), [&](const QByteArray &f) { fuori << f; });
    ASSERT_EQ(fuori.size(), 3);
    EXPECT_EQ(fuori[0], a);
    EXPECT_EQ(fuori[1], b);
    EXPECT_EQ(fuori[2], b);
    EXPECT_GE(s.Scartati(), 0);
}

TEST(RecordP3Test, RecordsOfAFile) {
    const QByteArray a = Incornicia(Corpo(kStato, {{1, ByteLE(1, 1)}}));
    QByteArray lungo = Hex("8e") + QByteArray(2500, 'y') + Hex("8f");
    const QList<QByteArray> r = RecordDaFile(Hex("00ff") + a + Hex("11") + lungo + a.left(4));
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0], a);
    ASSERT_EQ(r[1].size(), 2000);
    // A record over 2000 bytes comes back cut to its first 1999 bytes and a closing 8f. The
    // unfinished one at the end of the file is not returned.
    EXPECT_EQ(r[1].left(1999), lungo.left(1999));
    EXPECT_EQ(static_cast<uint8_t>(r[1][1999]), 0x8f);
}

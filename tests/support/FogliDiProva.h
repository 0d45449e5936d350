/*
 * Builds spreadsheet files in memory and returns their bytes as a QByteArray, with nothing written
 * to disk. On the binary side the little-endian helpers feed both the records and the container:
 * the cell methods of LibroXls only return record bytes, the caller appends them to the `celle` of
 * a sheet, and File() then joins everything through Flusso() and wraps it with Ole(). On the
 * archive side Xlsx(), XlsxParti() and Ods() put the given XML into fixed surroundings and hand
 * the members to Zip(), which returns an empty array on failure. Cell coordinates, XML and
 * declared sizes are taken as given, so a test can also describe inconsistent files.
 */
#pragma once
// Small spreadsheet files made byte for byte by the tests: ".xls" workbooks (BIFF8 or BIFF5
// records in an OLE container, with the values stored with formulas that writing libraries
// leave out) and ".xlsx" / ".ods" archives of hand-written XML.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstring>
#include <zip.h>

namespace corvane::test {

// Low byte first whatever the host's byte order: 0x0809 becomes the bytes 09 08.
inline QByteArray Le16(quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); }
inline QByteArray Le32(quint32 v) { return Le16(quint16(v & 0xFFFF)) + Le16(quint16(v >> 16)); }
// Copies the bits of the double through memcpy, which avoids aliasing trouble, then writes the
// lower 32-bit half before the upper one.
inline QByteArray Le64(double d) {
    quint64 b;
    std::memcpy(&b, &d, sizeof b);
    return Le32(quint32(b)) + Le32(quint32(b >> 32));
}

// An OLE container (512-byte sectors) holding one stream; a stream under 4096 bytes goes into
// the mini stream, as the format wants.
inline QByteArray Ole(const QByteArray &flusso, const QString &nome = QStringLiteral("Workbook")) {
    // Special values of the allocation table: end of a chain, free sector, and sector occupied by
    // the table itself.
    constexpr quint32 kFine = 0xFFFFFFFE, kLibero = 0xFFFFFFFF, kFat = 0xFFFFFFFD;
    QList<quint32> fat;
    QByteArray settori;
    // Appends `dati` as consecutive sectors, padded with zeros to a multiple of 512, and links
    // them in `fat`; returns the first sector's number. `fat` and `settori` must grow together,
    // because fat.size() serves as the number of the next sector. 1000 bytes starting at sector 3
    // take sectors 3 and 4, with links 4 and end of chain. Empty data takes no sector and gives
    // the end mark.
    auto catena = [&](const QByteArray &dati) -> quint32 {
        const int n = static_cast<int>((dati.size() + 511) / 512);
        if (n == 0) return kFine;
        const quint32 inizio = quint32(fat.size());
        for (int i = 0; i < n; ++i) fat << (i < n - 1 ? inizio + quint32(i) + 1 : kFine);
        QByteArray d = dati;
        d.append(QByteArray(n * 512 - d.size(), '\0'));
        settori += d;
        return inizio;
    };
    // One directory entry of exactly 128 bytes: the name field takes 64, so `n` can have at most
    // 31 characters plus the terminator. The stored name length is in bytes and counts the
    // terminator: "Workbook" gives 18. Both sibling links are free; `figlio` is the index of a
    // directory entry, not a sector.
    auto voce = [](const QString &n, quint8 tipo, quint32 figlio, quint32 inizio, quint32 dimensione) {
        QByteArray e;
        for (QChar c : n) e += Le16(c.unicode());
        e += Le16(0);
        const quint16 lunghezza = quint16(e.size());
        e.append(QByteArray(64 - e.size(), '\0'));
        e += Le16(lunghezza);
        e += char(tipo);
        e += char(1);
        e += Le32(kLibero) + Le32(kLibero) + Le32(figlio);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        e += Le32(inizio) + Le32(dimensione) + Le32(0);
        return e;
    };
    QByteArray radice, flussoVoce;
    quint32 miniFat = kFine, nMiniFat = 0;
    // Below 4096 bytes the stream is cut into 64-byte units with a table of their own. At most 64
    // units are needed, so that table takes 256 bytes at most and its padding always completes a
    // single sector.
    if (flusso.size() < 4096) {
        const int n = static_cast<int>((flusso.size() + 63) / 64);
        QByteArray mini = flusso;
        mini.append(QByteArray(n * 64 - mini.size(), '\0'));
        QByteArray mf;
        for (int i = 0; i < n; ++i) mf += Le32(i < n - 1 ? quint32(i + 1) : kFine);
        mf.append(QByteArray(512 - mf.size() % 512, '\xFF'));
        const quint32 m = catena(mini);
        miniFat = catena(mf);
        nMiniFat = quint32(mf.size() / 512);
        // The root entry holds the start and size of the mini stream, while the stream's own entry
        // starts at mini unit 0. Child 1 is the stream, the second entry of the directory.
        radice = voce(QStringLiteral("Root Entry"), 5, 1, m, quint32(mini.size()));
        flussoVoce = voce(nome, 2, kLibero, 0, quint32(flusso.size()));
    } else {
        radice = voce(QStringLiteral("Root Entry"), 5, 1, kFine, 0);
        flussoVoce = voce(nome, 2, kLibero, catena(flusso), quint32(flusso.size()));
    }
    // Unused entry: zeros, except for the sibling and child links at bytes 68 to 79, which must
    // read as free because 0 would point at the root. Two of these fill the directory up to one
    // 512-byte sector.
    QByteArray vuota(128, '\0');
    vuota.replace(68, 12, QByteArray(12, '\xFF'));
    const quint32 dir = catena(radice + flussoVoce + vuota + vuota);
    // the allocation table covers its own sectors too
    int nFat = 1;
    while ((fat.size() + nFat) > nFat * 128) ++nFat;
    // The table's sectors come last, so their numbers are known only now. They are marked in `fat`
    // and appended directly: passing through catena() would add chain links for them. With 127
    // sectors before it one table sector is enough (128 entries); with 128 it takes two.
    const quint32 primoFat = quint32(fat.size());
    for (int i = 0; i < nFat; ++i) fat << kFat;
    QByteArray fatDati;
    for (quint32 v : fat) fatDati += Le32(v);
    fatDati.append(QByteArray(nFat * 512 - fatDati.size(), '\xFF'));
    settori += fatDati;
    QByteArray h("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    h.append(QByteArray(16, '\0'));
    // The 9 and the 6 are powers of two: 512-byte sectors and 64-byte mini units. They must agree
    // with the sizes used above.
    h += Le16(0x3E) + Le16(3) + Le16(0xFFFE) + Le16(9) + Le16(6);
    h.append(QByteArray(6, '\0'));
    h += Le32(0) + Le32(quint32(nFat)) + Le32(dir) + Le32(0) + Le32(4096) + Le32(miniFat) + Le32(nMiniFat) + Le32(kFine) + Le32(0);
    // The header lists up to 109 table sectors and completes its 512 bytes here. No further list
    // is written, so the whole content has to fit in 109 * 128 sectors, about 7 MB.
    for (int i = 0; i < 109; ++i) h += Le32(i < nFat ? primoFat + quint32(i) : kLibero);
    return h + settori;
}

// An ".xlsx" saved with a password: an OLE container of the encrypted package
// ("EncryptedPackage") and of the description of its encryption ("EncryptionInfo", empty here).
inline QByteArray XlsxCifrato() {
    // 8192 bytes stay above the mini stream limit, so the package takes ordinary sectors 0 to 15
    // and the directory is sector 16.
    QByteArray f = Ole(QByteArray(8192, '\x5A'), QStringLiteral("EncryptedPackage"));
    // Reads back the first directory sector from offset 0x30 of the header, low byte first.
    const quint32 dir = quint32(quint8(f[0x30])) | quint32(quint8(f[0x31])) << 8 | quint32(quint8(f[0x32])) << 16 |
                        quint32(quint8(f[0x33])) << 24;
    // Sector k starts at (k + 1) * 512 because the header comes before sector 0. Here 17 * 512 +
    // 256 = 8960, just after the root and package entries.
    const qsizetype voce = (qsizetype(dir) + 1) * 512 + 2 * 128;  // the directory's first free entry
    QByteArray nome;
    for (QChar c : QStringLiteral("EncryptionInfo")) nome += Le16(c.unicode());
    nome += Le16(0);
    f.replace(voce, nome.size(), nome);
    // Name length in bytes (30 with the terminator), then type 2 for a stream and the node colour.
    // Each replacement has the length of what it covers, so nothing after it moves.
    f.replace(voce + 64, 4, Le16(quint16(nome.size())) + char(2) + char(1));
    // No sectors: the start is the end-of-chain mark, and the size after it is already zero.
    f.replace(voce + 116, 4, Le32(0xFFFFFFFE));
    return f;
}

// A workbook written record by record.
class LibroXls {
public:
    explicit LibroXls(int versione = 8) : b8_(versione == 8) {}

    // Record header of type and data length, then the data. The length has 16 bits, and long data
    // is not split into CONTINUE records here.
    static QByteArray Rec(quint16 tipo, const QByteArray &d) { return Le16(tipo) + Le16(quint16(d.size())) + d; }
    // A text with a 16-bit count: BIFF8 as 16-bit characters, BIFF5 in the code page
    // (Windows-1252, or the bytes given by `ansi`).
    QByteArray Testo(const QString &t, bool contaCorta = false) const {
        // The count is in characters, taken before encoding. With `contaCorta` it is a single
        // byte, so the text can have at most 255.
        QByteArray d = contaCorta ? QByteArray(1, char(t.size())) : Le16(quint16(t.size()));
        if (b8_) {
            // Flags byte 1: the characters that follow are 16-bit.
            d += char(1);
            for (QChar c : t) d += Le16(c.unicode());
        } else {
            // Without `ansi` the text goes through Latin-1, so a character above U+00FF needs that
            // function.
            d += ansi ? ansi(t) : t.toLatin1();
        }
        return d;
    }
    // Encoder used for BIFF5 texts only; null selects Latin-1.
    QByteArray (*ansi)(const QString &) = nullptr;
    int codepage = 0;  // 0: 1200 in BIFF8, 1252 in BIFF5

    // Adds just the FILEPASS record to the globals; the records after it are written unchanged.
    bool filePass = false;
    bool data1904 = false;
    QList<QPair<int, QString>> formati;  // id, code
    QList<int> xf;                       // format of the cell styles 16, 17, ...
    // Shared strings, written in BIFF8 only; Sst() cells refer to them by their index here.
    QStringList sst;

    // Cell records of one sheet.
    struct Foglio {
        QString nome;
        // Finished records, joined in the order in which they are to appear in the sheet.
        QByteArray celle;
        int righe = 1, colonne = 1;  // as the DIMENSIONS record says
        quint8 stato = 0, tipo = 0;  // BOUNDSHEET: 0 visible, 1 hidden; 0 worksheet, 1 macro sheet, 2 chart
    };
    QList<Foglio> fogli;
    // The reference points into `fogli`, and another call may move the elements: fill this sheet
    // before adding the next one, or reach it again through `fogli`.
    Foglio &Nuovo(const QString &nome) {
        fogli << Foglio{nome, {}, 1, 1, 0, 0};
        return fogli.last();
    }

    // Start shared by the cell records: row and column from zero, then the style index. The usual
    // 15 is the one plain cell style that Flusso() writes; the entries of `xf` follow from 16.
    static QByteArray Rcx(int r, int c, int x) { return Le16(quint16(r)) + Le16(quint16(c)) + Le16(quint16(x)); }
    QByteArray Numero(int r, int c, double v, int x = 15) const { return Rec(0x0203, Rcx(r, c, x) + Le64(v)); }
    // The integer sits in the upper 30 bits, with bit 1 marking it as an integer: 5 is stored as 5
    // * 4 + 2 = 22. Values must fit in 30 signed bits, since the top two are shifted out.
    QByteArray Rk(int r, int c, qint32 intero, int x = 15) const { return Rec(0x027E, Rcx(r, c, x) + Le32(quint32(intero) << 2 | 2)); }
    QByteArray Etichetta(int r, int c, const QString &t) const { return Rec(0x0204, Rcx(r, c, 15) + Testo(t)); }
    // `k` is not checked against `sst`, so a test can also point past its end.
    QByteArray Sst(int r, int c, quint32 k) const { return Rec(0x00FD, Rcx(r, c, 15) + Le32(k)); }
    // The last byte tells whether `v` is a boolean or an error code.
    QByteArray BoolErr(int r, int c, quint8 v, bool errore) const {
        return Rec(0x0205, Rcx(r, c, 15) + char(v) + char(errore ? 1 : 0));
    }
    QByteArray Vuota(int r, int c, int x = 15) const { return Rec(0x0201, Rcx(r, c, x)); }
    // FORMULA "=1" with a stored value of 8 bytes.
    QByteArray Formula(int r, int c, const QByteArray &valore, int x = 15) const {
        // The explicit length is needed because the token bytes contain a zero. They push the
        // integer 1.
        const QByteArray rgce("\x1E\x01\x00", 3);
        return Rec(0x0006, Rcx(r, c, x) + valore + Le16(0) + Le32(0) + Le16(quint16(rgce.size())) + rgce);
    }
    static QByteArray ValNumero(double v) { return Le64(v); }
    // 0 text (in the STRING record after), 1 boolean, 2 error, 3 empty text
    static QByteArray ValSpeciale(quint8 tipo, quint8 v = 0) {
        // The two closing 0xFF bytes tell readers that these 8 bytes are no double; the type is in
        // byte 0 and the boolean or error code in byte 2.
        return QByteArray(1, char(tipo)) + char(0) + char(v) + char(0) + char(0) + char(0) + char(0xFF) + char(0xFF);
    }
    // Goes straight after a Formula() whose value is ValSpeciale(0).
    QByteArray Stringa(const QString &t) const { return Rec(0x0207, Testo(t)); }
    // BIFF8 STRING whose characters go on in a CONTINUE record: the first `n` as 8-bit, the rest
    // 16-bit after the CONTINUE's flags byte.
    QByteArray StringaSpezzata(const QString &t, int n) const {
        // The count covers the whole text, not just this part. "città" with n = 4 gives count 5,
        // flags 0 and four bytes here, then flags 1 and two bytes in the CONTINUE. The first `n`
        // characters must exist in Latin-1.
        QByteArray a = Le16(quint16(t.size())) + char(0) + t.left(n).toLatin1();
        QByteArray b(1, char(1));
        for (QChar c : t.mid(n)) b += Le16(c.unicode());
        return Rec(0x0207, a) + Rec(0x003C, b);
    }

    // Writes the workbook globals first and then each sheet, going back to fill in the sheet
    // offsets once they are known.
    QByteArray Flusso() const {
        // Opening record of the globals or of a sheet, with `dt` as the kind of what follows;
        // BIFF8 has 8 more bytes than BIFF5.
        auto bof = [&](quint16 dt) {
            return b8_ ? Rec(0x0809, Le16(0x0600) + Le16(dt) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(0x0206))
                       : Rec(0x0809, Le16(0x0500) + Le16(dt) + Le16(0x0DBB) + Le16(0x07CC));
        };
        QByteArray g = bof(5);
        if (filePass) g += Rec(0x002F, Le16(0) + Le16(0) + Le16(0));  // XOR obfuscation
        g += Rec(0x0042, Le16(quint16(codepage ? codepage : b8_ ? 1200 : 1252)));
        g += Rec(0x0022, Le16(data1904 ? 1 : 0));
        for (int i = 0; i < 4; ++i)
            g += Rec(0x0031, Le16(200) + Le16(0) + Le16(0x7FFF) + Le16(400) + Le16(0) + char(0) + char(0) + char(0) + char(0) +
                                 Testo(QStringLiteral("Arial"), true));
        // The format code has a 16-bit count in BIFF8 and an 8-bit one in BIFF5.
        for (const auto &f : formati) g += Rec(0x041E, Le16(quint16(f.first)) + Testo(f.second, !b8_));
        // Style record, filled with zeros up to the length of the version: 20 bytes in BIFF8, 16
        // in BIFF5. It uses font 0.
        auto xfRec = [&](int formato, bool stile) {
            QByteArray d = Le16(0) + Le16(quint16(formato)) + Le16(stile ? 0xFFF5 : 0x0001);
            d.append(QByteArray((b8_ ? 20 : 16) - d.size(), '\0'));
            return Rec(0x00E0, d);
        };
        // Indexes 0 to 14 are named-style records and 15 is the default cell style. This count
        // must stay at 16 for the indexes of `xf` to hold.
        for (int i = 0; i < 16; ++i) g += xfRec(0, i < 15);
        for (int f : xf) g += xfRec(f, false);
        QList<qsizetype> posizioni;
        for (const Foglio &f : fogli) {
            // Position of the offset field, after the 4-byte record header; it must be taken
            // before the record is appended.
            posizioni << g.size() + 4;
            g += Rec(0x0085, Le32(0) + char(f.stato) + char(f.tipo) + Testo(f.nome, true));
        }
        if (b8_ && !sst.isEmpty()) {
            // The total number of uses and the number of distinct strings are both given as the
            // list's size; cells are not counted.
            QByteArray d = Le32(quint32(sst.size())) + Le32(quint32(sst.size()));
            for (const QString &s : sst) d += Testo(s);
            g += Rec(0x00FC, d);
        }
        g += Rec(0x000A, {});
        for (int i = 0; i < fogli.size(); ++i) {
            // The sheet's opening record is about to go at the end of `g`, so the current size is
            // its offset. Replacing 4 bytes with 4 leaves the offsets already stored valid.
            g.replace(posizioni[i], 4, Le32(quint32(g.size())));
            const Foglio &f = fogli[i];
            g += bof(f.tipo == 2 ? 0x20 : f.tipo == 1 ? 0x40 : 0x10);
            // Used area as first row, row after the last, first column and column after the last.
            // Rows are 32-bit in BIFF8 and 16-bit in BIFF5.
            g += b8_ ? Rec(0x0200, Le32(0) + Le32(quint32(f.righe)) + Le16(0) + Le16(quint16(f.colonne)) + Le16(0))
                     : Rec(0x0200, Le16(0) + Le16(quint16(f.righe)) + Le16(0) + Le16(quint16(f.colonne)) + Le16(0));
            g += f.celle;
            g += Rec(0x000A, {});
        }
        return g;
    }
    // Readers find the workbook by its stream name, which differs between the two versions.
    QByteArray File() const { return Ole(Flusso(), b8_ ? QStringLiteral("Workbook") : QStringLiteral("Book")); }

private:
    bool b8_;
};

// A zip archive of the given members, made in memory with libzip; deflated, or stored as they
// are without `comprimi`.
inline QByteArray Zip(const QList<QPair<QString, QByteArray>> &membri, bool comprimi = true) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &err);
    QByteArray out;
    if (!src) return out;
    // The archive releases one reference when it closes; this second one keeps the buffer alive so
    // that the result can be read from it afterwards.
    zip_source_keep(src);
    zip_t *z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (z) {
        bool ok = true;
        for (const auto &m : membri) {
            // libzip does not copy the data (last argument 0) and reads it only in zip_close(), so
            // `membri` must stay unchanged until then. A repeated name replaces the earlier
            // member.
            zip_source_t *s = zip_source_buffer(z, m.second.constData(), static_cast<zip_uint64_t>(m.second.size()), 0);
            const zip_int64_t i = s ? zip_file_add(z, m.first.toUtf8().constData(), s, ZIP_FL_OVERWRITE) : -1;
            if (i < 0) {
                // Once added, the source belongs to the archive; it is freed here only when adding
                // it failed.
                if (s) zip_source_free(s);
                ok = false;
            } else if (!comprimi && zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0) < 0) {
                ok = false;
            }
        }
        // The archive is written at this point. After a failed member or a failed close it is
        // still open and has to be discarded.
        if (ok && zip_close(z) == 0) {
            zip_stat_t st;
            if (zip_source_stat(src, &st) == 0 && zip_source_open(src) == 0) {
                out.resize(static_cast<qsizetype>(st.size));
                // A short read gives an empty result rather than a truncated archive.
                if (zip_source_read(src, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) out.clear();
                zip_source_close(src);
            }
        } else {
            zip_discard(z);
        }
    }
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

// An ".xlsx" of one sheet "Iscritti" from the XML of its <sheetData>, with optional styles.
inline QByteArray Xlsx(const QByteArray &sheetData, const QByteArray &styles = {}, bool data1904 = false) {
    // `sheetData` and `styles` go in as they are, without their enclosing element and without
    // escaping, so they must be well-formed XML.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    QList<QPair<QString, QByteArray>> m{
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "</Types>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\"?><workbook " + ns +
             " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
             (data1904 ? "<workbookPr date1904=\"1\"/>" : "") +
             "<sheets><sheet name=\"Iscritti\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"}};
    if (!styles.isEmpty()) m << qMakePair(QStringLiteral("xl/styles.xml"), "<?xml version=\"1.0\"?><styleSheet " + ns + ">" + styles + "</styleSheet>");
    return Zip(m);
}

// A part of an ".xlsx" workbook: a sheet (with a name) or another part of the workbook
// (shared strings, styles), its relationship's type (after the common prefix, unless it is
// a whole URI), its target relative to "xl/" (or absolute) and its XML; a root element
// without a namespace gets SpreadsheetML's.
struct ParteXlsx {
    QString nome, tipo, target;
    QByteArray xml;
};

inline QByteArray XlsxParti(const QList<ParteXlsx> &parti, const QByteArray &workbookPr = {}) {
    const QByteArray ns = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    QByteArray fogli, rels;
    QList<QPair<QString, QByteArray>> membri;
    for (int i = 0; i < parti.size(); ++i) {
        const ParteXlsx &p = parti[i];
        // Identifiers follow the position in `parti`, counting every part: a sheet listed second
        // gets rId2 and sheetId 2 even when the first part is no sheet.
        const QByteArray id = "rId" + QByteArray::number(i + 1);
        const QString tipo = p.tipo.contains(QStringLiteral("://"))
                                 ? p.tipo
                                 : QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/") + p.tipo;
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + tipo.toUtf8() + "\" Target=\"" + p.target.toUtf8() + "\"/>";
        if (!p.nome.isEmpty())
            fogli += "<sheet name=\"" + p.nome.toUtf8() + "\" sheetId=\"" + QByteArray::number(i + 1) + "\" r:id=\"" + id + "\"/>";
        // Member names in the archive have no leading slash and no "." or "..", while the
        // relationship keeps the target as given. "../custom/a.xml" becomes "xl/../custom/a.xml"
        // and then "custom/a.xml".
        QString membro = p.target.startsWith(QLatin1Char('/')) ? p.target.mid(1) : QStringLiteral("xl/") + p.target;
        QStringList pezzi;
        for (const QString &x : membro.split(QLatin1Char('/'))) {
            if (x == QLatin1String("..")) {
                if (!pezzi.isEmpty()) pezzi.removeLast();
            } else if (x != QLatin1String(".")) {
                pezzi << x;
            }
        }
        QByteArray xml = p.xml;
        // The first '>' must close the root's start tag, so the part comes without an XML
        // declaration, which is added below. In "<sst/>" the namespace goes before the slash. Any
        // "xmlns" in the part, even one with a prefix, leaves it untouched.
        const qsizetype fine = xml.indexOf('>');
        if (!xml.contains("xmlns") && fine > 0) xml.insert(xml[fine - 1] == '/' ? fine - 1 : fine, ns);
        membri << qMakePair(pezzi.join(QLatin1Char('/')), "<?xml version=\"1.0\"?>" + xml);
    }
    // These two members wait until the loop has collected all relationships and sheets.
    membri.prepend(qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"),
                             "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                 rels + "</Relationships>"));
    membri.prepend(qMakePair(QStringLiteral("xl/workbook.xml"),
                             "<?xml version=\"1.0\"?><workbook" + ns +
                                 " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + workbookPr +
                                 "<sheets>" + fogli + "</sheets></workbook>"));
    return Zip(membri);
}

// An ".ods" of one table from the XML of its rows.
inline QByteArray Ods(const QByteArray &righe) {
    // The rows can use the prefixes office, table and text, the ones declared on the root element.
    return Zip({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                {QStringLiteral("content.xml"),
                 "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
                 "<table:table table:name=\"Iscritti\">" + righe + "</table:table></office:spreadsheet></office:body></office:document-content>"}});
}

}  // namespace corvane::test

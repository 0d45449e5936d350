// Spreadsheet readers on damaged numbers: row numbers out of range are refused for what
// they are.
#include "platform/fogli/Fogli.h"

#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

using namespace corvane;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so the test asserts
// that the fixture is not empty before building on it.
QByteArray Leggi(const QString &percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixture workbook with one member replaced, built in memory with libzip.
QByteArray ConMembro(const QByteArray &zipDati, const char *nome, const QByteArray &contenuto) {
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the buffer with the caller: libzip reads from zipDati without copying or
    // freeing it, so it has to outlive src.
    zip_source_t *src = zip_source_buffer_create(zipDati.constData(), static_cast<zip_uint64_t>(zipDati.size()), 0, &err);
    if (!src) return {};
    // zip_open_from_source takes over one reference and zip_close gives it up. The extra one kept
    // here lets the rewritten archive be read from src afterwards.
    zip_source_keep(src);
    zip_t *z = zip_open_from_source(src, 0, &err);
    QByteArray out;
    if (z) {
        zip_source_t *m = zip_source_buffer(z, contenuto.constData(), static_cast<zip_uint64_t>(contenuto.size()), 0);
        // The order matters: the member is added first, and zip_close then writes the new archive
        // into src. ZIP_FL_OVERWRITE replaces a member of the same name, where the call would
        // otherwise fail.
        if (m && zip_file_add(z, nome, m, ZIP_FL_OVERWRITE) >= 0 && zip_close(z) == 0) {
            zip_stat_t st;
            if (zip_source_stat(src, &st) == 0 && zip_source_open(src) == 0) {
                out.resize(static_cast<qsizetype>(st.size));
                const zip_int64_t n = zip_source_read(src, out.data(), st.size);
                // A short read clears the result, so a truncated archive reaches the test as an
                // empty array and stops at its assertion.
                if (n != static_cast<zip_int64_t>(st.size)) out.clear();
                zip_source_close(src);
            }
        } else {
            if (m) zip_source_free(m);
            zip_discard(z);
        }
    }
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

QByteArray XmlFoglio(const QByteArray &righe) {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + righe +
           "</sheetData></worksheet>";
}

}  // namespace

TEST(Fogli, XlsxRowNumbersOutOfRangeAreRefusedForWhatTheyAre) {
    const QByteArray base = Leggi(QStringLiteral(CORVANE_SOURCE_DIR "/tests/manager/drivers/fixtures/importa.xlsx"));
    ASSERT_FALSE(base.isEmpty());
    // Each pair holds the r attribute of the row and a piece of text the error must contain. The
    // first three must be quoted back as they are; 2147483647 is a valid positive int and must
    // fail on the limit instead.
    const std::pair<const char *, const char *> rifiutati[] = {
        {"-2147483648", "row number -2147483648"},
        {"0", "row number 0"},
        {"-1", "row number -1"},
        {"2147483647", "more than"},
    };
    for (const auto &r : rifiutati) {
        const QByteArray d = ConMembro(base, "xl/worksheets/sheet1.xml",
                                       XmlFoglio(QByteArray("<row r=\"") + r.first +
                                              "\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"));
        ASSERT_FALSE(d.isEmpty());
        Cartella c;
        ErroreFoglio err;
        EXPECT_FALSE(LeggiXlsx(d, c, err, {})) << r.first;
        EXPECT_TRUE(err.testo.contains(QString::fromLatin1(r.second))) << r.first << ": " << err.testo.toStdString();
    }
    // a row number that is no number counts on from the previous row
    const QByteArray d = ConMembro(base, "xl/worksheets/sheet1.xml",
                                   XmlFoglio("<row r=\"2\"><c t=\"inlineStr\"><is><t>a</t></is></c></row>"
                                          "<row r=\"99999999999\"><c t=\"inlineStr\"><is><t>b</t></is></c></row>"));
    Cartella c;
    ErroreFoglio err;
    ASSERT_TRUE(LeggiXlsx(d, c, err, {})) << err.testo.toStdString();
    ASSERT_GE(c.fogli.size(), 1);
    // Row 2 lands at index 1 with an empty row before it. 99999999999 does not fit in 32 bits, so
    // the row takes the next number, 3, at index 2: three rows in all.
    ASSERT_EQ(c.fogli[0].righe.size(), 3);
    EXPECT_EQ(c.fogli[0].righe[1], QStringList{QStringLiteral("a")});
    EXPECT_EQ(c.fogli[0].righe[2], QStringList{QStringLiteral("b")});
}

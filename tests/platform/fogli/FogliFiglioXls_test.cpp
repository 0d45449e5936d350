// The ".xls" reader's child process: freexl only for a container that our own reading has
// read whole, and its reply read as untrusted bytes.
#include "platform/fogli/Fogli.h"
#include "tests/support/FogliDiProva.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

QString Fixture(const char *nome) { return QStringLiteral(CORVANE_SOURCE_DIR "/tests/platform/fogli/fixtures/") + QLatin1String(nome); }

}  // namespace

// A container whose directory cannot be read (from an outside fuzzing run; freexl 1.0.6
// underflows a stack buffer while opening it) is refused as damaged by our own reading of
// the container: freexl never opens it, so the child neither stops nor reports.
TEST(FogliXlsFiglio, ContainerThatCannotBeReadIsRefusedWithoutFreexl) {
    const QString file = Fixture("xls-broken-directory.xls");
    Cartella c;
    ErroreFoglio err;
    EXPECT_FALSE(LeggiCartella(file, c, err));
    EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << err.testo.toStdString();
    // our reading's reason, not that of a child that stopped
    EXPECT_TRUE(err.testo.startsWith(QStringLiteral("damaged Excel file: "))) << err.testo.toStdString();
    EXPECT_TRUE(c.fogli.isEmpty());
}

namespace {

QByteArray Be32(quint32 v) {
    const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// A QDataStream text: its byte count, then UTF-16 big-endian.
QByteArray Testo(const QString &t) {
    QByteArray d = Be32(quint32(t.size() * 2));
    for (QChar c : t) d += char(c.unicode() >> 8), d += char(c.unicode() & 0xFF);
    return d;
}

Cartella Esempio() {
    Cartella c;
    c.fogli << Foglio{QStringLiteral("Iscritti"), {{"Cognome", "Nome"}, {}, {"Rossi", "", QStringLiteral("Nicolò")}}}
            << Foglio{QStringLiteral("Altro"), {{"niente"}}};
    return c;
}

}  // namespace

// The parent reads the child's reply as untrusted bytes: a sound reply gives its sheets; a
// reply cut anywhere, one with bytes past its end, and one whose sizes pass the limits
// refuse the file as damaged, with no sheet.
TEST(FogliXlsFiglio, CutAndOversizedRepliesRefuseTheFileAsDamaged) {
    LimitiFogli lim;
    lim.righe = 3;
    lim.colonne = 3;
    lim.caratteriCella = 20;
    lim.byteMembro = 1024;
    const Cartella esempio = Esempio();
    const QByteArray sana = RispostaXls(true, {}, esempio);
    {
        Cartella c;
        ErroreFoglio err;
        ASSERT_TRUE(LeggiRispostaXls(sana, c, err, lim)) << err.testo.toStdString();
        ASSERT_EQ(c.Nomi(), esempio.Nomi());
        for (int s = 0; s < c.fogli.size(); ++s) EXPECT_EQ(c.fogli[s].righe, esempio.fogli[s].righe) << s;
        ErroreFoglio protetto;
        protetto.Imposta(MotivoFoglio::Protetto, QStringLiteral("protected file"));
        EXPECT_FALSE(LeggiRispostaXls(RispostaXls(false, protetto, {}), c, err, lim));
        EXPECT_EQ(err.motivo, MotivoFoglio::Protetto);
        EXPECT_EQ(err.testo, QStringLiteral("protected file"));
    }
    QList<std::pair<QString, QByteArray>> casi;
    for (qsizetype n = 0; n < sana.size(); ++n) casi << std::pair{QStringLiteral("cut at byte %1").arg(n), sana.left(n)};
    casi << std::pair{QStringLiteral("a byte past the end"), sana + '\0'};
    auto con = [&](const Foglio &f) {
        Cartella c;
        c.fogli << f;
        return RispostaXls(true, {}, c);
    };
    casi << std::pair{QStringLiteral("more rows than the limit"), con(Foglio{"Iscritti", {{"a"}, {"b"}, {"c"}, {"d"}}})}
         << std::pair{QStringLiteral("more columns than the limit"), con(Foglio{"Iscritti", {{"a", "b", "c", "d"}}})}
         << std::pair{QStringLiteral("a cell past the length limit"), con(Foglio{"Iscritti", {{"123456789012345678901"}}})}
         << std::pair{QStringLiteral("a sheet name past the length limit"), con(Foglio{"123456789012345678901", {{"a"}}})};
    ErroreFoglio lungo;
    lungo.Imposta(MotivoFoglio::Danneggiato, QString(21, 'x'));
    casi << std::pair{QStringLiteral("a reason past the length limit"), RispostaXls(false, lungo, {})};
    // counts that no reply within the limits holds, with nothing after them
    const QByteArray testa = QByteArray(1, '\1') + Be32(0) + Be32(0xFFFFFFFF);
    casi << std::pair{QStringLiteral("two thousand million sheets"), testa + Be32(0x7FFFFFFF)}
         << std::pair{QStringLiteral("four thousand million rows"), testa + Be32(1) + Testo("Iscritti") + Be32(0xFFFFFFF0)}
         << std::pair{QStringLiteral("four thousand million cells"), testa + Be32(1) + Testo("Iscritti") + Be32(1) + Be32(0xFFFFFFF0)}
         << std::pair{QStringLiteral("a cell of two thousand million characters"),
                      testa + Be32(1) + Testo("Iscritti") + Be32(1) + Be32(1) + Be32(0xFFFFFFF0)}
         << std::pair{QStringLiteral("an odd byte count"), testa + Be32(1) + Testo("Iscritti") + Be32(1) + Be32(1) + Be32(3) + "abc"}
         << std::pair{QStringLiteral("a reason that is no reason"), QByteArray(1, '\0') + Be32(77) + Testo("x") + Be32(0)}
         << std::pair{QStringLiteral("a failure with sheets"), QByteArray(1, '\0') + Be32(3) + Testo("x") + Be32(1) + Testo("a") + Be32(0)}
         << std::pair{QStringLiteral("an outcome that is no boolean"), QByteArray(1, '\2') + Be32(0) + Be32(0xFFFFFFFF) + Be32(0)};
    // within every other limit, more bytes than a reply may hold
    Foglio grande{"Iscritti", {}};
    for (int r = 0; r < 3; ++r) grande.righe << QStringList{QString(10, 'a'), QString(10, 'b'), QString(10, 'c')};
    Cartella molti;
    for (int s = 0; s < 20; ++s) molti.fogli << grande;
    casi << std::pair{QStringLiteral("more bytes than a reply holds"), RispostaXls(true, {}, molti)};
    for (const auto &[nome, risposta] : casi) {
        Cartella c;
        c.fogli << Foglio{QStringLiteral("prima"), {}};
        ErroreFoglio err;
        EXPECT_FALSE(LeggiRispostaXls(risposta, c, err, lim)) << nome.toStdString();
        EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << nome.toStdString() << ": " << err.testo.toStdString();
        EXPECT_TRUE(c.fogli.isEmpty()) << nome.toStdString();
    }
    // through the pipe: a child whose reply passes the bound is ended, and nothing is read
    LibroXls l;
    LibroXls::Foglio &f = l.Nuovo(QStringLiteral("Iscritti"));
    for (int r = 0; r < 2000; ++r)
        for (int k = 0; k < 10; ++k) f.celle += l.Etichetta(r, k, QStringLiteral("cella%1").arg(k));
    Cartella c;
    ErroreFoglio err;
    ASSERT_TRUE(LeggiCartellaDati(l.File(), c, err)) << err.testo.toStdString();
    ASSERT_EQ(c.fogli.value(0).righe.size(), 2000);
    lim = LimitiFogli();
    lim.byteMembro = 1024;
    EXPECT_FALSE(LeggiCartellaDati(l.File(), c, err, lim));
    EXPECT_EQ(err.motivo, MotivoFoglio::Danneggiato) << err.testo.toStdString();
    EXPECT_TRUE(c.fogli.isEmpty());
}

/*
 * Pins down the text helpers: race times to text, text to numbers, the parser of "<name=values>"
 * items with its escaping writer, and the splitting of addresses. Suites derived from LocaleTest
 * run under the C locale and again under an Italian one, because a decimal comma must not leak
 * into times or numbers. The parser takes one item at a time off the front of its text and leaves
 * the rest there, so its tests check the return value together with what remains.
 */
#include "manager/core/db/Helper.h"

#include "platform/Ansi.h"
#include "platform/DateTime.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// A TDateTime counts days, so 43200 s gives 0.5.
TDateTime Sec(double s) { return s / 86400.0; }

QByteArray Bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int c : list) b.append(static_cast<char>(c));
    return b;
}

// Runs every test of a suite once under the C locale and once under an Italian one
// (QLocale default and, when the system has it, the C library's numeric locale).
class LocaleTest : public testing::TestWithParam<bool> {
protected:
    // saved_ is filled before the default changes, as TearDown puts it back. A failed ASSERT here
    // skips the test body, yet TearDown still runs.
    void SetUp() override {
        saved_ = QLocale();
        if (GetParam()) {
            QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
            const char *ok = std::setlocale(LC_ALL, "it_IT.UTF-8");
            // setlocale returns null and changes nothing when a locale is missing. If both names
            // fail, the C library keeps its locale and only the Qt half of the test is Italian.
            if (!ok) std::setlocale(LC_ALL, "it_IT");
            ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
        } else {
            QLocale::setDefault(QLocale::c());
        }
    }
    void TearDown() override {
        QLocale::setDefault(saved_);
        std::setlocale(LC_ALL, "C");
    }
    QLocale saved_;
};

std::string LocaleName(const testing::TestParamInfo<bool> &info) { return info.param ? "Italian" : "C"; }

// ---------------------------------------------------------------------------------------
// Race-time texts

class HelperTimeTest : public LocaleTest {};

// Leading parts that are zero are left out: 3725.007 s is 1 h, 2 min and 5.007 s and gives
// "1:02:05.007", while half a second gives "00.500". With forza the minutes are written even when
// zero, so 5 s gives "0:05.000". Days are counted into the hours: a day and an hour give
// "25:00:00.000".
TEST_P(HelperTimeTest, FormattaTempoMsExamples) {
    struct Case {
        bool forza;
        TDateTime t;
        const char *want;
    } cases[] = {
        {false, Sec(0.5), "00.500"},
        {false, Sec(75.25), "1:15.250"},
        {false, Sec(3725.007), "1:02:05.007"},
        {false, 1.0 + 1.0 / 24.0, "25:00:00.000"},
        {true, Sec(5), "0:05.000"},
        {false, Sec(5), "05.000"},
        {false, Sec(60), "1:00.000"},
        {false, Sec(3600), "1:00:00.000"},
        {false, 0.0, "00.000"},
        {true, 0.0, "0:00.000"},
        {false, Sec(59.9996), "1:00.000"},      // rounds into the next minute
        {false, Sec(600.001), "10:00.001"},
        {false, 2.0, "48:00:00.000"},           // whole days only
        {false, Sec(-0.5), "00.500"},           // magnitude
        {false, Sec(36000 + 59 * 60 + 59.999), "10:59:59.999"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FormattaTempoMs(c.forza, c.t), QString::fromLatin1(c.want)) << c.want;
        EXPECT_EQ(FormattaTempo(c.forza, false, c.t), QString::fromLatin1(c.want)) << c.want;
    }
}

// Hundredths are cut off, not rounded: 75.259 s gives "1:15.25", where rounding would give
// "1:15.26". A time such as 61.99 s has no exact binary form as a fraction of a day, so cutting
// the raw value could print one hundredth too little; the expected ".99" rules that out.
TEST_P(HelperTimeTest, FormattaTempoHundredthsTruncates) {
    EXPECT_EQ(FormattaTempo(false, true, Sec(75.256)), QStringLiteral("1:15.25"));
    EXPECT_EQ(FormattaTempo(false, true, Sec(75.259)), QStringLiteral("1:15.25"));
    EXPECT_EQ(FormattaTempo(false, true, Sec(0.5)), QStringLiteral("00.50"));
    EXPECT_EQ(FormattaTempo(true, true, Sec(3.009)), QStringLiteral("0:03.00"));
    EXPECT_EQ(FormattaTempo(false, true, 1.0 + Sec(61.99)), QStringLiteral("24:01:01.99"));
}

TEST_P(HelperTimeTest, LapAsDifferenceOfPassingsPrintsItsThousandths) {
    // passing times whose difference is not exactly representable
    for (int k = 0; k < 2000; ++k) {
        const int64_t startMs = 36000000 + 7919LL * k;
        const int64_t lapMs = 14000 + 37 * k;
        const TDateTime t1 = FromMs(startMs);
        const TDateTime t2 = FromMs(startMs + lapMs);
        const QString want = QStringLiteral("%1.%2")
                                 .arg(lapMs / 1000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(lapMs % 1000, 3, 10, QLatin1Char('0'));
        const QString got = FormattaTempoMs(false, t2 - t1);
        // want holds no minutes, so from k = 1244 on, when a lap reaches a minute, only the
        // thousandths are compared: 60028 ms prints "1:00.028" and must end in ".028".
        if (lapMs < 60000) ASSERT_EQ(got, want) << k;
        else ASSERT_TRUE(got.endsWith(want.mid(2))) << k;
    }
}

// 1e300 is finite, but its milliseconds fit no 64-bit integer, so a check for NaN and infinity
// alone would not cover it. Such values print as zero time.
TEST_P(HelperTimeTest, NonFiniteValuesDoNotCrash) {
    EXPECT_EQ(FormattaTempoMs(false, std::numeric_limits<double>::quiet_NaN()), QStringLiteral("00.000"));
    EXPECT_EQ(FormattaTempoMs(false, std::numeric_limits<double>::infinity()), QStringLiteral("00.000"));
    EXPECT_EQ(FormattaTempoMs(false, 1e300), QStringLiteral("00.000"));
}

INSTANTIATE_TEST_SUITE_P(Locales, HelperTimeTest, testing::Values(false, true), LocaleName);

// ---------------------------------------------------------------------------------------
// Number texts

class HelperNumberTest : public LocaleTest {};

// The whole text has to be a number, apart from spaces around it: "12abc" and "1.2.3" give 0 and
// not the 12 or 1.2 at their start. The words "nan" and "inf" give 0 as well, so they cannot bring
// a non-finite value into a calculation.
TEST_P(HelperNumberTest, TestoInFloatReadsDotDecimals) {
    struct Case {
        const char *text;
        double want;
    } cases[] = {
        {"1.5", 1.5},
        {"0.0010416667", 0.0010416667},
        {"-3.25", -3.25},
        {"12", 12.0},
        {" 2.75 ", 2.75},
        {"1e3", 1000.0},
        {"", 0.0},
        {"abc", 0.0},
        {"1.2.3", 0.0},
        {"nan", 0.0},
        {"inf", 0.0},
        {"12abc", 0.0},
    };
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(TestoInFloat(QString::fromLatin1(c.text)), c.want) << c.text;
    // a "," is the locale's own separator: a decimal comma in Italian, never a group separator
    EXPECT_DOUBLE_EQ(TestoInFloat(QStringLiteral("1,000")), GetParam() ? 1.0 : 0.0);
}

TEST_P(HelperNumberTest, TestoInFloatReadsStreamNumbersExactly) {
    const double v = 1234.0 / 86400.0;
    const QString text = QString::asprintf("%.10lf", v);
    EXPECT_TRUE(text.contains(QLatin1Char('.')));
    EXPECT_NEAR(TestoInFloat(text), v, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Locales, HelperNumberTest, testing::Values(false, true), LocaleName);

// ---------------------------------------------------------------------------------------
// Item parser

struct Parsed {
    bool ok;
    QString name;
    QStringList values;
    QByteArray rest;
};

// Takes text by value, because EstraiTag cuts the item out of it; rest is what it left. name and
// values start empty, so whatever they hold afterwards was written by the parser.
Parsed Parse(QByteArray text, TagSyntax syntax = TagSyntax::Timing) {
    Parsed p;
    p.ok = EstraiTag(text, p.name, p.values, syntax);
    p.rest = text;
    return p;
}

class HelperTagTest : public LocaleTest {};

// The Timing rules by example. ";" separates values only when the item holds no comma, so
// "N3;P1;G12" gives three values and "a;b,c" two. An empty value is kept in front but dropped at
// the end: ",1" gives two values, "1," one. Text after "=" that both begins and ends with a quote
// is one value, commas included. An item without "=" returns false but is removed all the same.
TEST_P(HelperTagTest, EstraiTagExamples) {
    struct Case {
        QByteArray text;
        bool ok;
        const char *name;
        QStringList values;
        QByteArray rest;
    } cases[] = {
        {"<laps= 12>", true, "laps", {"12"}, ""},
        {"<RO=0,\"OK\">", true, "RO", {"0", "OK"}, ""},
        {"<a=1,\"x,y\",2>", true, "a", {"1", "x,y", "2"}, ""},
        {"<a=1,>", true, "a", {"1"}, ""},
        {"<a=,1>", true, "a", {"", "1"}, ""},
        {"<a=>", true, "a", {}, ""},
        {"<driver1= N3;P1;G12>", true, "driver1", {"N3", "P1", "G12"}, ""},
        {"<x=a;b,c>", true, "x", {"a;b", "c"}, ""},
        {"<\"x\",\"y\">", false, "", {}, ""},
        {"<w=\"x\",\"y\">", true, "w", {"x\",\"y"}, ""},
        {"<trascorso= 0.0010416667><laps= 3>", true, "trascorso", {"0.0010416667"}, "<laps= 3>"},
        {"<noequal><a=1>", false, "", {}, "<a=1>"},
        {"  < key  =  v1 , v2  > tail", true, "key", {"v1", "v2"}, " tail"},
        {"<a=\"b\" , c>", true, "a", {"b", "c"}, ""},
        {"<a=\"b\" x>", true, "a", {"b"}, ""},                 // no separator: rest dropped
        {"<a=\"b\" x,y>", true, "a", {"b", "y"}, ""},
        {"<a=\"unterminated,z>", true, "a", {"\"unterminated", "z"}, ""},
        {"<a=\"\">", true, "a", {""}, ""},
        {"<a=\">", true, "a", {""}, ""},                       // a single quote is begin and end
        {"<pos=1,2,\"Rossi\",\"M\",\"1:00.000\">", true, "pos", {"1", "2", "Rossi", "M", "1:00.000"}, ""},
        {"<a=x;\"y;z\";w>", true, "a", {"x", "y;z", "", "w"}, ""},
    };
    for (const auto &c : cases) {
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text.constData();
        EXPECT_EQ(p.name, QString::fromLatin1(c.name)) << c.text.constData();
        EXPECT_EQ(p.values, c.values) << c.text.constData();
        EXPECT_EQ(p.rest, c.rest) << c.text.constData();
    }
}

// The same parser under the Manager rules, which differ: "<a=>" gives one empty value and not
// none, ";" is an ordinary character, and two quoted texts with a comma between them give two
// values.
TEST_P(HelperTagTest, EstraiTagManagerBuild) {
    struct Case {
        QByteArray text;
        bool ok;
        QStringList values;
        QByteArray rest;
    } cases[] = {
        {"<a=>", true, {""}, ""},
        {"<laps= 12>", true, {"12"}, ""},
        {"<RO=0,\"OK\">", true, {"0", "OK"}, ""},
        {"<driver1= N3;P1;G12>", true, {"N3;P1;G12"}, ""},
        {"<w=\"x\",\"y\">", true, {"x", "y"}, ""},         // no whole-quoted value
        {"<d=\"A\x1b>B\">", true, {"\"A"}, "B\">"},   // no escape byte: ends at the first ">"
        {">x<a=1>", false, {}, "x<a=1>"},                  // a leading ">" ends it too
    };
    for (const auto &c : cases) {
        const Parsed p = Parse(c.text, TagSyntax::Manager);
        EXPECT_EQ(p.ok, c.ok) << c.text.constData();
        EXPECT_EQ(p.values, c.values) << c.text.constData();
        EXPECT_EQ(p.rest, c.rest) << c.text.constData();
    }
}

// The escaped ">" must not end the item, so the search for the end has to follow the escapes too.
// Decoded, 27 and ">" give ">", while 27 and 4 give 3.
TEST_P(HelperTagTest, EscapedItemKeepsItsBytes) {
    // "<dati=", quote, A, 27, >, 27, 4, B, quote, ">"
    QByteArray text = QByteArray("<dati=\"A") + Bytes({27, '>', 27, 4}) + "B\"><next=1>";
    QByteArray name;
    QList<QByteArray> values;
    ASSERT_TRUE(EstraiTag(text, name, values));
    EXPECT_EQ(name, QByteArray("dati"));
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0], QByteArray("A") + Bytes({'>', 3}) + "B");
    EXPECT_EQ(text, QByteArray("<next=1>"));
}

// Bytes are read from left to right in pairs led by 27: the 27 goes and the next byte stays as it
// is, except that 4 becomes 3. A pair is used up whole, so 27, 27 gives one 27 that leads nothing
// further.
TEST_P(HelperTagTest, EscapeRules) {
    struct Case {
        QByteArray inner;
        QByteArray want;
    } cases[] = {
        {Bytes({27, 27}), Bytes({27})},
        {Bytes({27, '<'}), "<"},
        {Bytes({27, '"'}), "\""},
        {Bytes({27, '\''}), "'"},
        {Bytes({27, 'x'}), "x"},       // escape before another byte is dropped
        {Bytes({'a', 27}), Bytes({'a', 27})},  // a final 27 stays
        {Bytes({27, 4, 27, 4}), Bytes({3, 3})},
    };
    for (const auto &c : cases) EXPECT_EQ(DecodificaQuotato(c.inner), c.want);
}

// On empty text name and values keep what the last call put there, so a caller has to look at the
// return value and not at them.
TEST_P(HelperTagTest, EmptyTextChangesNothing) {
    QByteArray text;
    QString name = QStringLiteral("old");
    QStringList values{QStringLiteral("keep")};
    EXPECT_FALSE(EstraiTag(text, name, values));
    EXPECT_EQ(name, QStringLiteral("old"));
    EXPECT_EQ(values, QStringList{QStringLiteral("keep")});
    // the management program's build clears the list first
    EXPECT_FALSE(EstraiTag(text, name, values, TagSyntax::Manager));
    EXPECT_TRUE(values.isEmpty());
}

TEST_P(HelperTagTest, NoItemLeavesTextUnchanged) {
    // None of these holds a complete item; in the last one the ">" is escaped. False with the text
    // unchanged tells a caller that nothing more can be taken, while false with a shorter text
    // means that an item was dropped and reading can go on.
    for (const QByteArray t : {QByteArray("no brackets"), QByteArray("<a=1"), QByteArray("a=1>"),
                               QByteArray(">") , QByteArray("<a=\x1b>")}) {
        QByteArray text = t;
        QStringList values{QStringLiteral("x")};
        QString name;
        EXPECT_FALSE(EstraiTag(text, name, values)) << t.constData();
        EXPECT_EQ(text, t) << t.constData();
    }
}

TEST_P(HelperTagTest, MisplacedBracketsStayInsideTheText) {
    // end before start: the inner text is empty and the item is dropped
    Parsed p = Parse("x>y<a=1>");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.name, QString());
    EXPECT_EQ(p.rest, QByteArray("y<a=1>"));
    p = Parse(p.rest);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.values, QStringList{"1"});

    p = Parse(">x<a=1>");   // a first-byte ">" does not end the item
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.name, QStringLiteral("a"));
}

TEST_P(HelperTagTest, StreamBlockReadsItemByItem) {
    QByteArray text = "<tempoGara= 0.0034722222><giriGara= 0><descGara= \"[Cat] Heat, one\">"
                      "<driver1= N5,D\"Rossi, Mario\",S1,F27.145,Z\"ITA\">";
    QString name;
    QStringList values;
    QStringList names;
    while (EstraiTag(text, name, values)) names << name;
    // The loop ends on the empty text, and that last call leaves values alone, so they still hold
    // the fields of driver1 below.
    EXPECT_EQ(names, (QStringList{"tempoGara", "giriGara", "descGara", "driver1"}));
    // quotes inside a value are not at its start: the name is split at its comma
    EXPECT_EQ(values, (QStringList{"N5", "D\"Rossi", "Mario\"", "S1", "F27.145", "Z\"ITA\""}));
}

// The euro sign has no place in Latin-1, so a conversion through it would lose the sign;
// Windows-1252 holds it as byte 0x80.
TEST_P(HelperTagTest, TextOverloadKeepsAnsiCharacters) {
    QString text = QString::fromUtf8("<nome=\"Müller €\"><b=2>");
    QString name;
    QStringList values;
    ASSERT_TRUE(EstraiTag(text, name, values));
    EXPECT_EQ(values, QStringList{QString::fromUtf8("Müller €")});
    EXPECT_EQ(text, QStringLiteral("<b=2>"));
}

INSTANTIATE_TEST_SUITE_P(Locales, HelperTagTest, testing::Values(false, true), LocaleName);

// ---------------------------------------------------------------------------------------
// Escaping writer

TEST(HelperQuoted, EveryByteValueRoundTrips) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    // each byte alone, all bytes in a row, and the row twice reversed
    std::vector<QByteArray> inputs;
    for (int i = 0; i < 256; ++i) inputs.push_back(all.mid(i, 1));
    inputs.push_back(all);
    QByteArray rev;
    for (int i = 255; i >= 0; --i) rev.append(static_cast<char>(i));
    inputs.push_back(rev + all + rev);
    // Unescaped, a lone 27 would stand before the closing quote and act on it as an escape.
    inputs.push_back(Bytes({27}));
    inputs.push_back(Bytes({27, 27, 27}));
    inputs.push_back(QByteArray());

    for (const QByteArray &in : inputs) {
        const QByteArray quoted = ValoreQuotato(in);
        // Byte 3 is written as 27, 4, so the output holds no raw 3.
        ASSERT_FALSE(quoted.contains(char(3)));
        ASSERT_TRUE(quoted.startsWith('"') && quoted.endsWith('"'));
        QByteArray text = "<dati= " + quoted + "><END_DB_BACKUP>";
        // The text before the quoted value has 7 characters and the ">" after it one: empty input
        // gives just the two quotes and puts the marker at 7 + 2 + 1 = 10.
        ASSERT_EQ(text.indexOf("<END_DB_BACKUP>"), 7 + quoted.size() + 1);
        QByteArray name;
        QList<QByteArray> values;
        ASSERT_TRUE(EstraiTag(text, name, values));
        ASSERT_EQ(values.size(), 1);
        ASSERT_EQ(values[0], in) << in.toHex().constData();
        ASSERT_EQ(text, QByteArray("<END_DB_BACKUP>"));
        // through the text overload too: Windows-1252 keeps every byte
        QString t = QStringLiteral("<dati= ") + corvane::FromAnsi(quoted) + QStringLiteral(">");
        QString n;
        QStringList v;
        ASSERT_TRUE(EstraiTag(t, n, v));
        ASSERT_EQ(corvane::ToAnsi(v.value(0)), in);
    }
}

TEST(HelperQuoted, RandomBinaryRoundTrips) {
    // The fixed seed makes a failure repeat with the same standard library.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> len(0, 3000);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int k = 0; k < 300; ++k) {
        QByteArray in;
        const int n = len(rng);
        for (int i = 0; i < n; ++i) in.append(static_cast<char>(byte(rng)));
        QByteArray text = "<dati= " + ValoreQuotato(in) + ">";
        QByteArray name;
        QList<QByteArray> values;
        ASSERT_TRUE(EstraiTag(text, name, values));
        ASSERT_EQ(values.value(0), in);
        ASSERT_TRUE(text.isEmpty());
    }
}

// ---------------------------------------------------------------------------------------
// Fuzz: random byte texts never make the parser read outside its text or loop forever.

TEST(HelperFuzz, RandomTextsStayInBounds) {
    std::mt19937 rng(0xC0FFEE);
    const char alphabet[] = {'<', '>', '=', ',', ';', '"', 27, 4, 3, ' ', '\t', 0, 'a', 'b', '1', '\xff', '\x80'};
    std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> coin(0, 3);
    std::uniform_int_distribution<int> len(0, 48);
    for (int k = 0; k < 200000; ++k) {
        // exact-size buffer: ASan flags any read past its end
        const int n = len(rng);
        std::vector<char> raw(n);
        // About one byte in four is drawn from all 256 values, the others from the alphabet, so
        // that brackets, quotes and escapes meet often enough to form items.
        for (char &c : raw) c = coin(rng) == 0 ? static_cast<char>(any(rng)) : alphabet[pick(rng)];
        const TagSyntax syntax = (k & 1) ? TagSyntax::Manager : TagSyntax::Timing;
        QByteArray text(raw.data(), n);
        const QByteArray original = text;
        QByteArray name;
        QList<QByteArray> values;
        int calls = 0;
        for (;;) {
            const QByteArray before = text;
            const bool ok = EstraiTag(text, name, values, syntax);
            // Each call but the last removes at least one byte, so n bytes allow at most n + 1
            // calls; an empty text takes exactly one.
            ASSERT_LE(++calls, n + 1) << original.toHex().constData();
            ASSERT_TRUE(before.endsWith(text));
            if (ok) {
                // Decoding may drop bytes but adds none, so name and values together cannot be
                // longer than the text they came from.
                qsizetype total = name.size();
                for (const QByteArray &v : values) total += v.size();
                ASSERT_LE(total, before.size());
                ASSERT_LT(text.size(), before.size());
                continue;
            }
            // a false return removed the item, or left the text as it was
            if (text == before) break;
            ASSERT_TRUE(name.isEmpty());
        }
    }
}

// ---------------------------------------------------------------------------------------
// Address splitting

TEST(HelperAddress, DividiIndirizzoExamples) {
    // The text after the first ":" is the port, and 0 when it is no number, as "80:90" is not;
    // without a ":" the port passed in stays. An address goes to ip when it has four parts and the
    // first three are plain numbers: "192.168.1.x" is an ip, while "a.2.3.4" and "1..3.4" are
    // hosts.
    struct Case {
        const char *addr;
        int portIn;
        const char *host;
        const char *ip;
        int port;
    } cases[] = {
        {"192.168.1.20:12005", 7, "", "192.168.1.20", 12005},
        {"server:abc", 7, "server", "", 0},
        {"server", 7, "server", "", 7},
        {"1.2.3", 7, "1.2.3", "", 7},
        {"192.168.1", 7, "192.168.1", "", 7},
        {"192.168.1.x", 7, "", "192.168.1.x", 7},
        {"1.2.3.4.5", 7, "1.2.3.4.5", "", 7},
        {"a.2.3.4", 7, "a.2.3.4", "", 7},
        {"1..3.4", 7, "1..3.4", "", 7},
        {"1.-1.3.4", 7, "1.-1.3.4", "", 7},
        {"pc.local:", 7, "pc.local", "", 0},
        {"10.0.0.1:80:90", 7, "", "10.0.0.1", 0},
        {"", 7, "", "", 7},
    };
    for (const auto &c : cases) {
        // Both start as "old" to show that the one not found is emptied and does not keep its
        // former text.
        QString host = QStringLiteral("old"), ip = QStringLiteral("old");
        int port = c.portIn;
        DividiIndirizzo(QString::fromLatin1(c.addr), host, ip, port);
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.addr;
        EXPECT_EQ(ip, QString::fromLatin1(c.ip)) << c.addr;
        EXPECT_EQ(port, c.port) << c.addr;
    }
}

}  // namespace

// Frequency texts and the case folding shared by the drivers windows and the import.
#include "manager/drivers/Frequenze.h"
#include "platform/TextFold.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::manager;

// A separator already in the text stays while at most three digits follow it, so "40.67" is left
// alone. With four digits after it the grouping is done again: "4.0675" counts as 40675 and
// becomes "40.675".
TEST(Frequenze, TypedDigitsGetTheSeparatorBeforeTheLastThree) {
    struct Caso {
        const char *prima;
        QChar sep;
        const char *dopo;
    } casi[] = {{"4", '.', "4"},          {"406", '.', "406"},       {"4067", '.', "4.067"},   {"4.0675", '.', "40.675"},
                {"40.6", '.', "40.6"},    {"40.67", '.', "40.67"},   {"40.675", '.', "40.675"}, {"4067", ',', "4,067"},
                {"4,0675", ',', "40,675"}, {"40,6", ',', "40,6"}, {"27095", '.', "27.095"}, {"", '.', ""}};
    for (const Caso &c : casi) EXPECT_EQ(RegolaTestoFreq(c.prima, c.sep), QString(c.dopo)) << c.prima;
}

// Each result is fed back with the next digit, as in an edit field: the fifth digit arrives on
// "4.067", giving "4.0675", and the separator has to move to make "40.675".
TEST(Frequenze, TypingFiveDigitsOneByOne) {
    for (QChar sep : {QChar('.'), QChar(',')}) {
        QString t;
        QStringList visti;
        for (QChar c : QString("40675")) {
            t = RegolaTestoFreq(t + c, sep);
            visti << t;
        }
        EXPECT_EQ(visti, (QStringList{"4", "40", "406", QString("4") + sep + "067", QString("40") + sep + "675"}));
    }
}

// 99.997 is still listed as a number while 99.999 and above give DIGIT. Zero, a negative value and
// an unreadable text all give an empty text.
TEST(Frequenze, ListTexts) {
    EXPECT_EQ(TestoFreqElenco(99.999), "DIGIT");
    EXPECT_EQ(TestoFreqElenco(99.9995), "DIGIT");
    EXPECT_EQ(TestoFreqElenco(100.0), "DIGIT");
    EXPECT_EQ(TestoFreqElenco(99.997), "99.997");
    EXPECT_EQ(TestoFreqElenco(0), "");
    EXPECT_EQ(TestoFreqElenco(27.1), "27.100");
    EXPECT_EQ(TestoFreqElenco(27.1, ','), "27,100");
    EXPECT_EQ(TestoFreqEditor(0), "");
    EXPECT_EQ(TestoFreqEditor(-1), "");
    EXPECT_EQ(TestoFreqEditor(40.68, ','), "40,680");
    EXPECT_EQ(TestoFreqDaRiga(" "), "");
    EXPECT_EQ(TestoFreqDaRiga("abc"), "");
    EXPECT_EQ(TestoFreqDaRiga("0"), "");
    EXPECT_EQ(TestoFreqDaRiga("40,68", ','), "40,680");
}

TEST(Frequenze, ReadingAndComparing) {
    double v = 0;
    EXPECT_TRUE(LeggiFreq("40,675", ',', v));
    EXPECT_DOUBLE_EQ(v, 40.675);
    // The separator passed in is the one accepted: a dot fails where a comma is expected.
    EXPECT_FALSE(LeggiFreq("40.675", ',', v));
    EXPECT_FALSE(LeggiFreq("4a", '.', v));
    EXPECT_FALSE(LeggiFreq("", '.', v));
    EXPECT_TRUE(FreqVicine(27.095, 27.0951));
    EXPECT_FALSE(FreqVicine(27.095, 27.097));
    // These differ by 0.001 and still count as equal; both are listed as DIGIT.
    EXPECT_TRUE(FreqUguali(99.999, 100.0));
    EXPECT_DOUBLE_EQ(ArrotondaFreq(27.0949993), 27.095);
}

// Outer spaces are ignored, but a prefix has to match from the start.
TEST(TextFold, AccentedLettersFoldAlike) {
    EXPECT_TRUE(SameTextFolded("Nicolò", "NICOLÒ"));
    EXPECT_TRUE(SameTextFolded(" Rossi ", "rossi"));
    EXPECT_FALSE(SameTextFolded("Rossi", "Rossini"));
    EXPECT_TRUE(StartsWithFolded("ÉLODIE", "él"));
    EXPECT_FALSE(StartsWithFolded("Ferro", "ro"));
}

// The rest of the text goes to lower case, hence "De santis".
TEST(TextFold, CapitalInitialOnlyOnTheFirstCharacter) {
    EXPECT_EQ(CapitalizeFirst("rossi"), "Rossi");
    EXPECT_EQ(CapitalizeFirst("DE SANTIS"), "De santis");
    EXPECT_EQ(CapitalizeFirst("élodie"), "Élodie");
    EXPECT_EQ(CapitalizeFirst(""), "");
}

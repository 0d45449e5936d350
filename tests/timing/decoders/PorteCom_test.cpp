/*
 * Checks the table that ties serial port numbers to device paths, in both directions, and the list
 * of ports built from it. PtyPair supplies a device to map, so the tests need no serial hardware.
 * The table outlives a single test, so a mapped number has to be released, by mapping it to an
 * empty path or by PtyPair's destructor.
 */
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/PorteCom.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

// The device numbers start anew at 1, 101, 201 and 301: 112 - 101 = 11 gives /dev/ttyUSB11. A
// number with no device gives an empty path, and a path with no number gives 0.
TEST(PorteComTest, DefaultMapping) {
    struct Caso {
        int numero;
        const char *percorso;
    } casi[] = {{1, "/dev/ttyS0"},      {4, "/dev/ttyS3"},      {100, "/dev/ttyS99"}, {101, "/dev/ttyUSB0"},
                {112, "/dev/ttyUSB11"}, {201, "/dev/ttyACM0"},  {301, "/dev/ttyAMA0"}};
    for (const Caso &c : casi) {
        EXPECT_EQ(PercorsoPorta(c.numero), QString::fromLatin1(c.percorso));
        EXPECT_EQ(NumeroDaPercorso(QString::fromLatin1(c.percorso)), c.numero) << c.percorso;
    }
    for (int n : {0, -1, 401}) EXPECT_TRUE(PercorsoPorta(n).isEmpty()) << n;
    for (const char *p : {"/dev/pts/3", "/dev/ttyX0", "/dev/ttyUSB", "ttyS0"})
        EXPECT_EQ(NumeroDaPercorso(QString::fromLatin1(p)), 0) << p;
}

TEST(PorteComTest, SettingMapsANumberToAnyPath) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    pty.MapTo(12);
    EXPECT_EQ(PercorsoPorta(12), pty.slavePath());
    EXPECT_EQ(NumeroDaPercorso(pty.slavePath()), 12);
    // The number's default device is no longer reached through it.
    EXPECT_EQ(NumeroDaPercorso(QStringLiteral("/dev/ttyS11")), 0);

    QStringList lista;
    ElencaPorteCom(lista);
    // a pseudo-terminal has no description: the name tells the number and the device
    EXPECT_TRUE(lista.contains(QStringLiteral("12;COM12 (%1)").arg(pty.slavePath()))) << lista.join('|').toStdString();

    MappaPorta(12, QString());
    EXPECT_EQ(PercorsoPorta(12), QStringLiteral("/dev/ttyS11"));
    lista.clear();
    ElencaPorteCom(lista);
    EXPECT_FALSE(lista.contains(QStringLiteral("12;COM12 (%1)").arg(pty.slavePath())));
}

TEST(PorteComTest, MappedPathThatDoesNotExistIsNotListed) {
    MappaPorta(33, QStringLiteral("/dev/corvane-missing"));
    QStringList lista;
    ElencaPorteCom(lista);
    // Released before the checks, so that their outcome cannot leave number 33 mapped.
    MappaPorta(33, QString());
    for (const QString &l : lista) EXPECT_FALSE(l.startsWith(QLatin1String("33;")));
}

TEST(PorteComTest, EveryListedLineIsNumberSemicolonName) {
    PtyPair pty;
    pty.MapTo(40);
    QStringList lista;
    ElencaPorteCom(lista);
    ASSERT_FALSE(lista.isEmpty());
    for (const QString &l : lista) {
        const int sep = l.indexOf(QLatin1Char(';'));
        // Refuses a line without ";", where indexOf gives -1, and one with nothing before it.
        ASSERT_GT(sep, 0) << l.toStdString();
        bool ok = false;
        const int n = l.left(sep).toInt(&ok);
        EXPECT_TRUE(ok && n > 0) << l.toStdString();
        EXPECT_FALSE(PercorsoPorta(n).isEmpty());
    }
}

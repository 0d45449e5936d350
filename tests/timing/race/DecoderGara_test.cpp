/*
 * Checks how the race decoder is created from the registry when it depends on an external plug-in
 * library. Each test writes the plug-in path, the transponder type and the address, then calls
 * CreaDecoderGara, which reports failures through message boxes and on success leaves the decoder
 * in the global DecoderGara(). One test covers libraries that cannot be used; the other connects
 * to a simulator run as a separate process. The registry and the global decoder outlive a test, so
 * values and objects have to be cleared by hand.
 */
#include "platform/Registry.h"
#include "platform/WinMsg.h"
#include "tests/support/testenv.h"
#include "timing/race/DecoderGara.h"

#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QObject>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// The race window's stand-in: the front fails before any event could reach it.
class Ricevitore : public QObject, public MessageReceiver {
public:
    intptr_t WndProc(const WinMessage &) override { return 0; }
    QObject *MessageContext() override { return this; }
};

}  // namespace

TEST(SerX2Libreria, MissingOrIncompletePluginFailsTheTypeWithItsName) {
    messages().clear();
    // zlib serves as a library that loads correctly but has none of the plug-in's calls. Loading
    // it first makes fileName() return the resolved file name to put in the registry.
    QLibrary z(QStringLiteral("z"));
    ASSERT_TRUE(z.load());
    struct Caso {
        QString percorso;
        QString testo;
    } casi[] = {{tempDir() + "/no-such-plugin.so", "not available"}, {z.fileName(), "lacks the call mdp_sdk_alloc"}};
    for (const Caso &c : casi) {
        messages().clear();
        RegKey::Common().WriteString(QStringLiteral("libreriaX2"), c.percorso);
        RegKey::Program().WriteString(QStringLiteral("tipoTransponder"), QStringLiteral("6"));
        RegKey::Program().WriteString(QStringLiteral("port1"), QStringLiteral("127.0.0.1"));
        Ricevitore rec;
        const std::string caso = c.percorso.toStdString();
        EXPECT_FALSE(timing::CreaDecoderGara(&rec)) << caso;
        // The order matters: first the box with the path and the precise cause, then the general
        // one. The global decoder must stay null after both.
        ASSERT_EQ(messages().texts().size(), 2) << caso;
        EXPECT_TRUE(messages().texts()[0].contains(c.percorso)) << messages().texts()[0].toStdString();
        EXPECT_TRUE(messages().texts()[0].contains(c.testo)) << messages().texts()[0].toStdString();
        EXPECT_EQ(messages().texts()[1], QStringLiteral("DECODER ERROR!!!"));
        EXPECT_EQ(timing::DecoderGara(), nullptr);
    }
    RegKey::Common().DeleteValue(QStringLiteral("libreriaX2"));
    RegKey::Program().DeleteValue(QStringLiteral("tipoTransponder"));
    RegKey::Program().DeleteValue(QStringLiteral("port1"));
}

// The README's recipe for the decoder-library simulator, as it stands: the simulator started
// with its defaults, the plug-in and the printed address set, nothing else: the race window's
// decoder logs in with the program's default vendor user and password.
TEST(SerX2Libreria, TheSimulatorRecipeWorksWithTheDefaultCredentials) {
    const QString programma = binPath(QStringLiteral("sim_x2"));
    const QString plugin = binPath(QStringLiteral("libx2sim.so"));
    if (!QFileInfo::exists(programma) || !QFileInfo::exists(plugin)) GTEST_SKIP() << "sim_x2 not built";
    QProcess sim;
    // Port 0 leaves the choice to the system, so the real address is known only from the line the
    // simulator prints.
    sim.start(programma, {QStringLiteral("--port"), QStringLiteral("0")});
    QByteArray uscita;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Output can arrive in pieces, so it is collected until a full line is there; matching
            // earlier could cut the address short.
            uscita += sim.readAllStandardOutput();
            return uscita.contains("\n");
        },
        20000));
    const auto m = QRegularExpression(QStringLiteral("simulated on (\\S+)")).match(QString::fromLatin1(uscita));
    ASSERT_TRUE(m.hasMatch()) << uscita.constData();
    messages().clear();
    RegKey::Common().WriteString(QStringLiteral("libreriaX2"), plugin);
    RegKey::Program().WriteString(QStringLiteral("tipoTransponder"), QStringLiteral("6"));
    RegKey::Program().WriteString(QStringLiteral("port1"), m.captured(1));
    // Stored credentials would take the place of the defaults, which are what this test is about.
    RegKey::Program().DeleteValue(QStringLiteral("utenteX2"));
    RegKey::Program().DeleteValue(QStringLiteral("passwordX2"));
    Ricevitore rec;
    ASSERT_TRUE(timing::CreaDecoderGara(&rec)) << messages().texts().join('|').toStdString();
    // Creation returns before the decoder is active. qWaitFor keeps the event loop running, so the
    // connection can complete while the test waits.
    EXPECT_TRUE(QTest::qWaitFor([] { return timing::DecoderGara() && timing::DecoderGara()->Attivo(); }, 15000));
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('|').toStdString();
    // The decoder was given a pointer to rec, a local object, so it must go before the test
    // returns. Releasing it before the simulator is killed also means it does not see the
    // connection drop.
    timing::DecoderGara().reset();
    RegKey::Common().DeleteValue(QStringLiteral("libreriaX2"));
    sim.kill();
    sim.waitForFinished(5000);
}

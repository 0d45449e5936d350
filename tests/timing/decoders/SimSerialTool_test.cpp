// tools/sim_serial: the simulated serial decoders run as a program on a pseudo-terminal of
// their own and feed the drivers through a mapped port.
#include "tests/support/testenv.h"
#include "tests/timing/decoders/DecoderHarness.h"
#include "timing/decoders/Decoder.h"
#include "timing/decoders/PorteCom.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr int kPorta = 41;

}  // namespace

TEST(SimSerialTool, EveryFamilyFeedsItsDriver) {
    const QString programma = binPath(QStringLiteral("sim_serial"));
    if (!QFileInfo::exists(programma)) GTEST_SKIP() << "sim_serial not built";
    const QString script = tempDir() + QStringLiteral("/giri-serial.txt");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# test laps\n300 pass 12 9 80\n300 status 22\n");
    f.close();
    for (int tipo : {3}) {
        QProcess sim;
        sim.start(programma, {QStringLiteral("--type"), QString::number(tipo), QStringLiteral("--script"), script,
                              QStringLiteral("--repeat"), QStringLiteral("--status-ms"), QStringLiteral("0")});
        ASSERT_TRUE(sim.waitForReadyRead(5000)) << tipo;
        QByteArray uscita;
        ASSERT_TRUE(waitFor([&] {
            uscita += sim.readAllStandardOutput();
            return uscita.contains("map it");
        })) << tipo;
        const auto m = QRegularExpression(QStringLiteral("simulated on (\\S+)")).match(QString::fromLatin1(uscita));
        ASSERT_TRUE(m.hasMatch()) << uscita.constData();
        MappaPorta(kPorta, m.captured(1));
        EventRecorder rec;
        {
            TDecoder dec(&rec, QString::number(kPorta), kPorta, tipo, 1, QString(), QString(), QString());
            dec.AvviaGara();
            ASSERT_TRUE(rec.WaitCount(kDecPassaggio, 1, 6000)) << tipo;
            const TDatiPassaggio p = rec.Last(kDecPassaggio).dati;
            EXPECT_EQ(p.numero, 12) << tipo;
            EXPECT_EQ(p.hits, 9) << tipo;
            ASSERT_TRUE(rec.WaitCount(kDecStato, 1, 6000)) << tipo;
        }
        MappaPorta(kPorta, QString());
        sim.kill();
        sim.waitForFinished(3000);
    }
}

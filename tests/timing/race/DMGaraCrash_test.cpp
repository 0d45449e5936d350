// A timing program killed in the middle of a race loses no lap it had recorded: what its
// journal still held is delivered at its next start.
#include "tests/timing/race/DataBFixture.h"

#include <QProcess>
#include <QSet>

#include <csignal>

namespace corvane::test {
namespace {

// The child opens the database as the program does; its probe of the database server's
// fixed port stays inside the test's own network namespace.
class DMGaraCrashNetns : public DatabaseTest {};

TEST_F(DMGaraCrashNetns, KilledWriterLosesNoReportedLap) {
    const QString tool = binPath(QStringLiteral("lap_writer"));
    ASSERT_TRUE(QFile::exists(tool)) << tool.toStdString();
    for (int giro = 0; giro < 3; ++giro) {
        SCOPED_TRACE(giro);
        CancellaDatabase();
        for (const char *x : {"", "-wal", "-shm"}) QFile::remove(CartellaDati() + QStringLiteral("giornaleGara.db") + QLatin1String(x));
        CreaSchema();

        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(tool, {QStringLiteral("20")});
        ASSERT_TRUE(p.waitForStarted(10000));

        // read the reported laps until a varying number came in, then kill without warning
        const int soglia = 50 + giro * 150;
        QByteArray uscita;
        ASSERT_TRUE(waitFor(
            [&] {
                uscita += p.readAllStandardOutput();
                return uscita.count('\n') >= soglia || p.state() == QProcess::NotRunning;
            },
            30000));
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        uscita += p.readAllStandardOutput();

        QSet<QPair<int, int>> riportati;
        for (const QByteArray &riga : uscita.split('\n')) {
            const QList<QByteArray> parti = riga.split(' ');
            if (parti.size() == 3 && parti[0] == "giro") {
                riportati.insert({parti[1].toInt(), parti[2].toInt()});
            } else {
                EXPECT_TRUE(riga.isEmpty()) << riga.toStdString();  // each line is written whole
            }
        }
        ASSERT_GE(riportati.size(), soglia);

        // the next start delivers what the journal still held, then ends
        QProcess dopo;
        dopo.start(tool, {QStringLiteral("20"), QStringLiteral("0")});
        ASSERT_TRUE(dopo.waitForFinished(30000));
        EXPECT_EQ(dopo.exitCode(), 0) << dopo.readAllStandardError().toStdString();

        QSet<QPair<int, int>> registrati;
        const db::Result r = Esegui(QStringLiteral("SELECT idxPilota, nGiro FROM giri WHERE batteria = 1 AND prova = 1"));
        for (const QVariantList &row : r.rows) registrati.insert({row.value(0).toInt(), row.value(1).toInt()});
        // the entries delivered but not yet removed from the journal when it was killed are
        // delivered again at the next start: each lap is still stored once
        EXPECT_EQ(static_cast<int>(r.rows.size()), registrati.size());
        for (const auto &g : riportati) EXPECT_TRUE(registrati.contains(g)) << g.first << " lap " << g.second;
        // nothing beyond what the writer had handled, at most the passing it was in
        EXPECT_LE(registrati.size(), riportati.size() + 1);
        EXPECT_EQ(Conta(QStringLiteral("decoder")), 1);
    }
}

}  // namespace
}  // namespace corvane::test

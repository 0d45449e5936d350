/*
 * Exercises the platform layer piece by piece: time values and their texts, the replaceable clock,
 * Windows-1252 conversion, the settings store, folders, message framing and the single-instance
 * lock. Time values count days, with the time of day as the fraction, so a date and a time are
 * joined by adding them. Some tests touch state that outlives them, such as the current profile,
 * stored settings and the global clock. The clock test puts the default clock back before its own
 * one is destroyed.
 */
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Framing.h"
#include "platform/Instance.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/support/testenv.h"

#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace corvane;

TEST(DateTime, SplitRoundsToNearestMillisecond) {
    // A lap as the difference of two passing times must print its true thousandths.
    const TDateTime a = EncodeTime(0, 1, 2, 345);
    const TDateTime b = EncodeTime(0, 2, 35, 679);
    // 2:35.679 less 1:02.345 is 93.334 s, so 1 minute, 33 seconds and 334 ms. Neither time is
    // exact as a double, and cutting instead of rounding could print 333.
    const TimeParts p = DecodeTime(b - a);
    EXPECT_EQ(p.hours, 0);
    EXPECT_EQ(p.minutes, 1);
    EXPECT_EQ(p.seconds, 33);
    EXPECT_EQ(p.ms, 334);
    struct Case { double v; int64_t h; int m, s, ms; };
    // Rounding comes before the split, so it carries upwards: 0.9999999999 is about 0.009 ms short
    // of a day and gives 24 hours, and 999.6 ms gives 1 second and 0 ms, not 1000 ms.
    for (const Case c : {Case{0.0, 0, 0, 0, 0}, Case{1.0, 24, 0, 0, 0}, Case{1.5, 36, 0, 0, 0},
                         Case{0.9999999999, 24, 0, 0, 0}, Case{1.0 / 86400000.0 * 999.6, 0, 0, 1, 0}}) {
        const TimeParts q = DecodeTime(c.v);
        EXPECT_EQ(q.hours, c.h) << c.v;
        EXPECT_EQ(q.minutes, c.m) << c.v;
        EXPECT_EQ(q.seconds, c.s) << c.v;
        EXPECT_EQ(q.ms, c.ms) << c.v;
    }
}

TEST(DateTime, WallClockRoundTripAndFormats) {
    const QDateTime dt(QDate(2026, 5, 17), QTime(14, 3, 9, 250));
    const TDateTime v = FromQDateTime(dt);
    EXPECT_EQ(ToQDateTime(v), dt);
    EXPECT_EQ(FormatDate(v), QStringLiteral("17/05/2026"));
    EXPECT_EQ(FormatTime(v), QStringLiteral("14:03:09"));
    TDateTime d = 0, t = 0;
    ASSERT_TRUE(ParseDate(QStringLiteral("17/05/2026"), d));
    ASSERT_TRUE(ParseTime(QStringLiteral("14:03:09"), t));
    EXPECT_EQ(FormatDateTime(d + t), QStringLiteral("17/05/2026 14:03:09"));
    // Right in form, but February has no 31st, so the text is refused.
    EXPECT_FALSE(ParseDate(QStringLiteral("31/02/2026"), d));
    // Day zero is 30 December 1899, so noon of that day is half a day.
    EXPECT_DOUBLE_EQ(FromQDateTime(QDateTime(QDate(1899, 12, 30), QTime(12, 0))), 0.5);
}

TEST(Clock, TestClockWrapsAndDiffsUnsigned) {
    // The counter starts 0x100 ticks before it wraps. Advancing by 0x200 leaves it at 0x100, and
    // the unsigned difference still gives 0x200.
    TestClock c(0xFFFFFF00u);
    SetClock(&c);
    const uint32_t start = Clock().TickMs();
    c.Advance(0x200);
    EXPECT_EQ(TickDiff(Clock().TickMs(), start), 0x200u);
    // The global clock must stop pointing at the local object before that goes out of scope.
    SetClock(nullptr);
    EXPECT_NE(&Clock(), static_cast<IClock *>(&c));
}

TEST(Ansi, Windows1252RoundTrip) {
    QByteArray all;
    // All 256 bytes are tried, including the five that Windows-1252 leaves undefined, such as
    // 0x81; these too must come back unchanged.
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
    EXPECT_EQ(FromAnsi(QByteArray("\x80\xe8")), QString::fromUtf8("€è"));
    // The dash has a place in the code page, at 0x96; the snowman has none and becomes a question
    // mark.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("Perù – ok ☃")), QByteArray("Per\xf9 \x96 ok ?"));
}

TEST(Registry, StringsBooleansIntegersAndDefaults) {
    SetCurrentProfile(ProgramProfile::Time());
    RegKey prog = RegKey::Program();
    RegKey common = RegKey::Common();
    EXPECT_EQ(common.ReadString(QStringLiteral("serverDati"), QStringLiteral("def")), QStringLiteral("def"));
    common.WriteString(QStringLiteral("serverDati"), QStringLiteral("10.0.0.5"));
    prog.WriteBool(QStringLiteral("loop2"), true);
    prog.WriteString(QStringLiteral("flag"), QStringLiteral("7"));
    prog.WriteString(QStringLiteral("bad"), QStringLiteral("x"));
    EXPECT_EQ(common.ReadString(QStringLiteral("serverDati")), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(prog.ReadString(QStringLiteral("loop2")), QStringLiteral("1"));
    EXPECT_TRUE(prog.ReadBool(QStringLiteral("loop2")));
    // Text that is a nonzero number reads as true; text that is no number, as below, gives the
    // caller's default for both booleans and integers.
    EXPECT_TRUE(prog.ReadBool(QStringLiteral("flag")));
    EXPECT_TRUE(prog.ReadBool(QStringLiteral("bad"), true));
    EXPECT_EQ(prog.ReadInteger(QStringLiteral("bad"), 12), 12);
    EXPECT_EQ(prog.ReadInteger(QStringLiteral("missing"), 3), 3);
    // program keys are separate
    EXPECT_FALSE(RegKey::Sub(QStringLiteral("Manager")).ValueExists(QStringLiteral("loop2")));
    // The settings file lies in the test's temporary folder, so these writes do not reach the
    // user's own settings.
    EXPECT_TRUE(QFileInfo(RegistryFilePath()).filePath().startsWith(test::tempDir()));
    prog.DeleteValue(QStringLiteral("loop2"));
    EXPECT_FALSE(prog.ReadBool(QStringLiteral("loop2")));
}

TEST(Paths, FoldersFollowTheUserLocations) {
    EXPECT_EQ(CommonDataDir(), test::tempDir() + QStringLiteral("/data/Ostrabel/Corvane5/"));
    EXPECT_EQ(DocumentsDir(), test::tempDir() + QStringLiteral("/home/Documents/Ostrabel/Corvane5/"));
    const QString priv = PrivateTempDir();
    EXPECT_TRUE(QFileInfo(priv).isDir());
    EXPECT_EQ(QFileInfo(priv).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST(Framing, SplitsOnByte3AndDropsOverlongMessages) {
    Byte3Framer f(8);
    // With no byte 3 yet, nothing comes out; the bytes are kept and joined with the next feed,
    // giving the 6-byte message checked below.
    EXPECT_TRUE(f.Feed(QByteArray("<A>")).isEmpty());
    auto out = f.Feed(QByteArray("<B>\x03<C>\x03<D", 11));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], QByteArray("<A><B>"));
    EXPECT_EQ(out[1], QByteArray("<C>"));
    // The 12 digits alone pass the limit of 8, so the message they belong to is dropped up to its
    // byte 3 and counted once. The framer then recovers, and the message after it comes out whole.
    out = f.Feed(QByteArray("123456789012\x03ok\x03", 16));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], QByteArray("ok"));
    EXPECT_EQ(f.Overflows(), 1);
    EXPECT_EQ(Byte3Framer::Frame("x"), QByteArray("x\x03"));
}

TEST(Instance, SingleInstanceAndProcessCheck) {
    EXPECT_TRUE(AcquireSingleInstance(QStringLiteral("CorvaneTestProg")));
    EXPECT_TRUE(AcquireSingleInstance(QStringLiteral("CorvaneTestProg")));  // same process
    // Another holder of the same lock file is refused while the first holds it.
    QLockFile second(PrivateTempDir() + QStringLiteral("CorvaneTestProg.lock"));
    // A wait of 0 makes the attempt fail at once instead of blocking until the holder lets go.
    EXPECT_FALSE(second.tryLock(0));
    ReleaseSingleInstance(QStringLiteral("CorvaneTestProg"));
    EXPECT_TRUE(second.tryLock(0));
    second.unlock();

    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    // Polled, since the process may not show under its name at once. The match ignores letter case
    // and the .exe ending.
    EXPECT_TRUE(test::waitFor([] { return ProcessRunning(QStringLiteral("SLEEP.exe")); }));
    sleeper.kill();
    sleeper.waitForFinished();
    EXPECT_FALSE(ProcessRunning(QStringLiteral("no-such-program-here")));
}

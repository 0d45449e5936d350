// Checked conversions of outside numbers, and time arithmetic on values at and past the
// ends of the date range.
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Registry.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <limits>

using namespace corvane;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// The fraction is cut towards zero before the range is judged: 2147483647.9 still gives
// 2147483647, while 2147483648.0 is refused. The lowest int is spelled -2147483647 - 1 because
// 2147483648 does not fit an int literal.
TEST(Numbers, WholeNumbersAreTakenOnlyWhenTheyFit) {
    struct Case {
        double v;
        bool ok;
        int out;
    };
    for (const Case c : {Case{0.0, true, 0}, Case{-0.5, true, 0}, Case{7.9, true, 7}, Case{-7.9, true, -7},
                         Case{2147483647.0, true, 2147483647}, Case{2147483647.9, true, 2147483647},
                         Case{-2147483648.0, true, -2147483647 - 1}, Case{-2147483648.9, true, -2147483647 - 1},
                         Case{2147483648.0, false, 0}, Case{-2147483649.0, false, 0}, Case{1e10, false, 0},
                         Case{-1e300, false, 0}, Case{kInf, false, 0}, Case{-kInf, false, 0}, Case{kNaN, false, 0}}) {
        // 12345 is no expected result, so a refused conversion that still wrote to its output
        // would show.
        int out = 12345;
        EXPECT_EQ(IntegerFrom(c.v, out), c.ok) << c.v;
        EXPECT_EQ(out, c.ok ? c.out : 12345) << c.v;
    }
    int64_t big = 0;
    // -2^63 is the lowest int64_t and a double holds it exactly. 2^63 is one past the highest, so
    // a range check must exclude it; the highest itself has no exact double.
    EXPECT_TRUE(IntegerFrom(-9223372036854775808.0, big));
    EXPECT_EQ(big, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(IntegerFrom(9223372036854775808.0, big));
    uint32_t u = 0;
    EXPECT_TRUE(IntegerFrom(4294967295.0, u));
    EXPECT_FALSE(IntegerFrom(4294967296.0, u));
    // A negative number is refused for an unsigned target, not wrapped round to 4294967295.
    EXPECT_FALSE(IntegerFrom(-1.0, u));
    // The clamping form has no way to report failure: it gives the nearest limit for values out of
    // range, and 0 for NaN, which has no nearest limit.
    EXPECT_EQ(IntegerClamped<int>(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(IntegerClamped<int>(-kInf), std::numeric_limits<int>::min());
    EXPECT_EQ(IntegerClamped<int>(kNaN), 0);
    float f = 0;
    // 1e300 is finite as a double but far above the largest float, about 3.4e38, so it must not
    // turn into infinity.
    EXPECT_FALSE(FloatFrom(1e300, f));
    EXPECT_FALSE(FloatFrom(kNaN, f));
    EXPECT_TRUE(FloatFrom(-3.5, f));
    EXPECT_EQ(f, -3.5f);
}

TEST(Numbers, NumberTextsReadWithAPointAndNeverAsInfinityOrNaN) {
    const std::pair<const char *, double> good[] = {{"1.5", 1.5}, {" -2 ", -2.0}, {"1e3", 1000.0}, {"0.0000000001", 1e-10}};
    for (const auto &g : good) {
        double v = 0;
        EXPECT_TRUE(ParseFinite(QByteArrayView(g.first), v)) << g.first;
        EXPECT_EQ(v, g.second) << g.first;
        // Cleared so that the QString overload has to write the value itself and cannot pass on
        // what the byte overload left.
        v = 0;
        EXPECT_TRUE(ParseFinite(QString::fromLatin1(g.first), v)) << g.first;
        EXPECT_EQ(v, g.second) << g.first;
    }
    // 1e999 is well formed but overflows a double, so it is refused like the spelled infinities. A
    // refused text leaves the 42 in place.
    for (const char *bad : {"inf", "-inf", "INF", "nan", "NaN", "infinity", "1e999", "-1e999", "1,5", "", " ", "12abc", "0x10"}) {
        double v = 42;
        EXPECT_FALSE(ParseFinite(QByteArrayView(bad), v)) << bad;
        EXPECT_FALSE(ParseFinite(QString::fromLatin1(bad), v)) << bad;
        EXPECT_EQ(v, 42) << bad;
    }
    // The range is half open: kMinDateTime belongs to it, kEndDateTime does not.
    EXPECT_TRUE(IsTimeValue(0.5));
    EXPECT_TRUE(IsTimeValue(kMinDateTime));
    EXPECT_FALSE(IsTimeValue(kEndDateTime));
    EXPECT_FALSE(IsTimeValue(-1e10));
    EXPECT_FALSE(IsTimeValue(kInf));
    EXPECT_FALSE(IsTimeValue(kNaN));
}

TEST(Numbers, SettingsThatAreNoFiniteNumberGiveTheDefault) {
    const RegKey k = RegKey::Sub(QStringLiteral("NumbersTest"));
    for (const char *bad : {"inf", "nan", "1e999"}) {
        k.WriteString(QStringLiteral("v"), QString::fromLatin1(bad));
        // The value exists but does not read as a finite number, so the caller gets its own
        // default, as for a missing value.
        EXPECT_EQ(k.ReadFloat(QStringLiteral("v"), 2.5), 2.5) << bad;
    }
    k.WriteString(QStringLiteral("v"), QStringLiteral("0.25"));
    EXPECT_EQ(k.ReadFloat(QStringLiteral("v"), 2.5), 0.25);
}

TEST(DateTime, ExtremeValuesSplitAndPrintWithinTheDateRange) {
    // what a hostile text can hand the race window or a template
    const double extremes[] = {kInf, -kInf, kNaN, 1e300, -1e300, -9.999999999999999e30, 9.2e15, -9.2e15,
                               kEndDateTime, kMinDateTime - 1};
    for (const double v : extremes) {
        int64_t days = 0;
        // Starting at -1 makes a part that is left unwritten fail the range checks below.
        int h = -1, m = -1, s = -1, ms = -1;
        DecodeDayTime(v, days, h, m, s, ms);
        EXPECT_GE(days, static_cast<int64_t>(kMinDateTime)) << v;
        EXPECT_LT(days, static_cast<int64_t>(kEndDateTime)) << v;
        EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000) << v;
        const TimeParts p = DecodeTime(v);
        // Hours have no upper limit here because DecodeTime counts whole days into them, unlike
        // DecodeDayTime, which returns the days apart.
        EXPECT_TRUE(p.hours >= 0 && p.minutes < 60 && p.seconds < 60 && p.ms < 1000) << v;
        EXPECT_TRUE(ToQDateTime(v).isValid()) << v;
        EXPECT_FALSE(FormatDateTime(v).isEmpty()) << v;
    }
    EXPECT_EQ(ToMs(kNaN), 0);
    // Infinity is brought to the last millisecond before the end of the range, hence the last day
    // of 9999 below; minus infinity lands on the first day of year 100.
    EXPECT_EQ(ToMs(kInf), ToMs(kEndDateTime - 1.0 / kMsPerDay));
    EXPECT_EQ(ToQDateTime(kInf).date(), QDate(9999, 12, 31));
    EXPECT_EQ(ToQDateTime(-kInf).date(), QDate(100, 1, 1));
    // ordinary values keep their exact milliseconds
    EXPECT_EQ(ToMs(EncodeTime(1, 2, 3, 4)), 3723004);
    EXPECT_EQ(ToMs(-EncodeTime(0, 0, 1, 500)), -1500);
    // 59 minutes, 59 seconds and 999 ms are 3599999 ms, added to two million whole hours.
    EXPECT_EQ(ToMs(EncodeTime(2000000, 59, 59, 999)), 2000000LL * 3600000 + 3599999);
    // hours past any date stay defined
    EXPECT_TRUE(std::isfinite(EncodeTime(std::numeric_limits<int64_t>::max(), 59, 59, 999)));
    EXPECT_TRUE(std::isfinite(EncodeTime(std::numeric_limits<int64_t>::min(), -59, -59, -999)));
}

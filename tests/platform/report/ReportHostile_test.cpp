// Report templates and expressions from a hostile or damaged file: nesting limits and
// checked whole-number arithmetic. Each case is refused with the template's error.
#include "platform/report/Report.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QDeadlineTimer>
#include <QThread>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::report;

namespace {

// Wraps template elements in a complete report: root element, one A4 page with margins of 10, then
// the body as given. The body is pasted in unescaped, so callers must pass well-formed XML.
QString Tpl(const QString &body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report format=\"corvane-report\" version=\"1\">"
                          "<page paper=\"A4\" margins=\"10\"/>") +
           body + QStringLiteral("</report>");
}

// Builds one band with a single text that prints the expression through square brackets. The
// expression is escaped because it goes into XML; characters such as < or & would otherwise break
// the template itself instead of reaching the expression parser.
QString TextBand(const QString &expr) {
    return QStringLiteral("<band height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">[") + expr.toHtmlEscaped() +
           QStringLiteral("]</text></band>");
}

QString Repeat(const QString &s, int n) { return s.repeated(n); }

// Brackets(2) gives ((1)), so the value stays 1 at whatever depth and only the nesting grows.
QString Brackets(int n) { return Repeat(QStringLiteral("("), n) + QLatin1Char('1') + Repeat(QStringLiteral(")"), n); }

// The count is of terms, not operators: Chain("+", 3) gives 1+1+1. A sum therefore evaluates to
// the number of terms, while a product stays 1.
QString Chain(const QString &op, int terms) {
    QStringList t;
    for (int i = 0; i < terms; ++i) t << QStringLiteral("1");
    return t.join(op);
}

QString Calls(int n) { return Repeat(QStringLiteral("Trim("), n) + QStringLiteral("'x'") + Repeat(QStringLiteral(")"), n); }

// Every band reads the same dataset "d", and the inner elements land only in the innermost band.
// DataBands(2, X) is data, data, X and the two closing tags.
QString DataBands(int n, const QString &inner = QString()) {
    return Repeat(QStringLiteral("<data dataset=\"d\" height=\"1\">"), n) + inner + Repeat(QStringLiteral("</data>"), n);
}

// One row per dataset start.
class OneRow : public ReportDataSet {
public:
    // One First and one Next make exactly one pass. Nested bands can share the object: an inner
    // band clears the flag for its own row and leaves it set, and the outer band's Next then sets
    // it again, so each level still prints once.
    void First() override { eof_ = false; }
    void Next() override { eof_ = true; }
    bool Eof() override { return eof_; }
    // "n" is the only known field and holds 5. False means the field is unknown, and v is then
    // left untouched.
    bool Value(const QString &f, QVariant &v) override {
        if (f != QLatin1String("n")) return false;
        v = 5;
        return true;
    }

private:
    bool eof_ = false;
};

// Evaluates expressions without a report behind them: names and fields are refused and only the
// built-in functions answer. Everything unknown ends as a ReportError, so a test needs to catch
// just one exception type.
class NoNames : public ExprContext {
public:
    QVariant Name(const QString &) override { throw ReportError(QStringLiteral("unknown name")); }
    QVariant Field(const QString &, const QString &) override { throw ReportError(QStringLiteral("unknown field")); }
    QVariant Call(const QString &f, const QVariantList &a) override {
        QVariant v;
        if (!BuiltinFunction(f, a, v)) throw ReportError(QStringLiteral("unknown function"));
        return v;
    }
};

// Runs `body` on a thread with a small stack, as a report run on a secondary thread would.
// Sanitizer builds pad every frame several times over, so they get more room.
void OnSmallStack(const std::function<void()> &body) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr uint kStack = 4 * 1024 * 1024;
#else
    constexpr uint kStack = 512 * 1024;
#endif
    // The body must catch its own exceptions, since one that leaves a thread's function ends the
    // whole process. That is why callers that load or prepare a report catch ReportError inside
    // the lambda and carry the text out.
    std::unique_ptr<QThread> t(QThread::create(body));
    // The size counts only if it is set before start; a running thread keeps the stack it was
    // created with.
    t->setStackSize(kStack);
    t->start();
    // A failed ASSERT here returns from this helper only. The test is marked failed, but its
    // remaining lines still run.
    ASSERT_TRUE(t->wait(QDeadlineTimer(60000)));
}

}  // namespace

TEST(ReportHostile, DeeplyNestedTemplatesAreRefusedWithTheTemplatesError) {
    // The checks below compare English wording, so the language is fixed while this object lives.
    const test::InLanguage inglese(kEnglish);
    // Most cases are far beyond the limit, enough to exhaust a stack if they were followed
    // recursively. The last two sit at its edge: 201 data bands are refused where 200 are accepted
    // further down, and 200 brackets are refused where 199 are accepted.
    const std::pair<const char *, QString> cases[] = {
        {"8,000 nested brackets", TextBand(Brackets(8000))},
        {"40,000 signs", TextBand(Repeat(QStringLiteral("-"), 40000) + QLatin1Char('1'))},
        {"60,000 not", TextBand(Repeat(QStringLiteral("not "), 60000) + QLatin1Char('1'))},
        {"8,000 nested calls", TextBand(Calls(8000))},
        {"20,000 terms of a sum", TextBand(Chain(QStringLiteral("+"), 20000))},
        {"20,000 terms of an and", TextBand(Chain(QStringLiteral(" and "), 20000))},
        {"a deep band visibility", QStringLiteral("<band height=\"5\" visible=\"") + Brackets(8000) + QStringLiteral("\"/>")},
        {"a deep variable", QStringLiteral("<variable name=\"v\" value=\"") + Brackets(8000) + QStringLiteral("\"/>")},
        {"40,000 nested data bands", DataBands(40000)},
        {"201 nested data bands", DataBands(201)},
        {"200 nested brackets", TextBand(Brackets(200))},
    };
    for (const auto &c : cases) {
        Report r;
        try {
            // The template comes from the string; the path is a label, and it has to come back at
            // the head of the error message.
            r.LoadFromText(Tpl(c.second), QStringLiteral("/doc/Rgara.fr3"));
            ADD_FAILURE() << "accepted: " << c.first;
        } catch (const ReportError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("/doc/Rgara.fr3: line"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("nested more than 200 levels deep")))
                << c.first << ": " << e.message().toStdString();
        }
        // A refused template must not leave a half-built report that counts as loaded.
        EXPECT_FALSE(r.Loaded()) << c.first;
    }
}

TEST(ReportHostile, TheDeepTemplateFromTheDocumentsFolderIsRefused) {
    const test::InLanguage inglese(kEnglish);
    // 16 KB: 8,000 nested brackets, as a template file
    const QString path = test::tempDir() + QStringLiteral("/Rgara.fr3");
    {
        // The block closes the file, so its bytes are on disk before LoadFromFile opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Tpl(TextBand(Brackets(8000))).toUtf8());
    }
    Report r;
    try {
        r.LoadFromFile(path);
        FAIL() << "deep template accepted";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("nested more than 200 levels deep"))) << e.message().toStdString();
    }
}

TEST(ReportHostile, TheDeepestAcceptedTemplateRunsOnASmallStack) {
    // every limit reached at once: 200 nested data bands, each printing 199 brackets, a
    // 200-term sum, 199 signs and 199 "not"
    const QString texts = QStringLiteral("<text x=\"0\" y=\"0\" w=\"90\" h=\"1\">[%1]|[%2]|[%3]|[%4]</text>")
                              .arg(Brackets(199), Chain(QStringLiteral("+"), 200),
                                   Repeat(QStringLiteral("-"), 198) + QStringLiteral("n"),
                                   Repeat(QStringLiteral("not "), 199) + QLatin1Char('1'));
    // Each of the 200 bands prints one row, so the text appears once. Its parts give 1 for the
    // brackets, 200 for the sum, 5 for the field n because 198 signs cancel in pairs, and 0 for
    // the 1 because 199 "not" is an odd number.
    QString body = DataBands(200, texts);
    QStringList got;
    QString error;
    OnSmallStack([&] {
        try {
            OneRow rows;
            Report r;
            r.LoadFromText(Tpl(body), QStringLiteral("deep.fr3"));
            r.SetDataSet(QStringLiteral("d"), &rows);
            const PreparedReport p = r.Prepare();
            for (const auto &page : p.pages)
                for (const auto &it : page.items) got << it.text;
        } catch (const ReportError &e) {
            error = e.message();
        }
    });
    EXPECT_EQ(error, QString());
    ASSERT_EQ(got.size(), 1);  // the innermost band holds the text
    EXPECT_EQ(got.front(), QStringLiteral("1|200|5|0"));
}

TEST(ReportHostile, DeepExpressionsParseOnASmallStackUpToTheLimit) {
    OnSmallStack([] {
        NoNames ctx;
        EXPECT_EQ(ToText(Expr::Parse(Brackets(199)).Evaluate(ctx)), QStringLiteral("1"));
        EXPECT_EQ(ToText(Expr::Parse(Calls(199)).Evaluate(ctx)), QStringLiteral("x"));
        // Both sides of the limit are checked: 199 levels evaluate and 200 throw. The throw comes
        // from Parse alone, before any evaluation. For chains the count is of terms, so 200 pass
        // and 201 do not.
        EXPECT_THROW(Expr::Parse(Brackets(200)), ReportError);
        EXPECT_THROW(Expr::Parse(Calls(200)), ReportError);
        EXPECT_THROW(Expr::Parse(Chain(QStringLiteral("*"), 201)), ReportError);
        EXPECT_EQ(ToText(Expr::Parse(Chain(QStringLiteral("*"), 200)).Evaluate(ctx)), QStringLiteral("1"));
    });
}

TEST(ReportHostile, VariablesThatNestDeepExpressionsAreStoppedInTime) {
    const test::InLanguage inglese(kEnglish);
    // ten variables, each 199 levels deep and using the next one at its bottom
    QString vars;
    // v0 is 198 signs followed by v1, and so on down to v9, which ends in 1. Each variable alone
    // is within the limit; together they come to nearly 2,000 levels, so checking each expression
    // by itself would not stop them.
    for (int i = 0; i < 10; ++i) {
        const QString next = i < 9 ? QStringLiteral("v%1").arg(i + 1) : QStringLiteral("1");
        vars += QStringLiteral("<variable name=\"v%1\" value=\"%2%3\"/>").arg(i).arg(Repeat(QStringLiteral("-"), 198), next);
    }
    QString error;
    OnSmallStack([&] {
        try {
            Report r;
            r.LoadFromText(Tpl(vars + TextBand(QStringLiteral("v0"))), QStringLiteral("vars.fr3"));
            r.Prepare();
        } catch (const ReportError &e) {
            error = e.message();
        }
    });
    // The message names the text's expression, [v0], where the evaluation began, and not the
    // variable in which the limit was reached.
    EXPECT_TRUE(error.startsWith(QStringLiteral("vars.fr3: [v0]:"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("levels deep"))) << error.toStdString();
}

TEST(ReportHostile, WholeNumberResultsOutOfRangeAreExpressionErrors) {
    NoNames ctx;
    // The long run of nines is about 1e20, beyond the 64-bit range of roughly 9.2e18, and 1 div
    // 1e-21 reaches 1e21 through its quotient. 7 mod 0.5 must fail like 7 mod 0, as the whole part
    // of the divisor is 0.
    const char *errors[] = {
        "1e300",  // no number: "e300" is a name
        "99999999999999999999 div 1",
        "1 div 0.000000000000000000001",
        "7 mod 0.5",
        "7 mod 0",
        "0.5 mod 0.25",
        "IntToStr(99999999999999999999)",
        "IntToStr(-99999999999999999999)",
        "Round(99999999999999999999)",
        "Trunc(-99999999999999999999)",
        "Copy('x', 99999999999999999999, 1)",
        "Copy('x', 1, -99999999999999999999)",
        "IntToStr(1 / 0.0000000000000000000000000000000000000001)",
        "'inf' * 1",
        "-'nan'",
    };
    for (const char *e : errors) {
        try {
            const QVariant v = Expr::Parse(QString::fromLatin1(e)).Evaluate(ctx);
            ADD_FAILURE() << e << " gave " << ToText(v).toStdString();
        } catch (const ReportError &err) {
            EXPECT_FALSE(err.message().isEmpty()) << e;
        }
    }
    // Values near the limits that must still work. Copy starts at the first character when the
    // start is below 1 and takes the rest when the count is negative. 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, so it prints as ...992. Round takes halves away from zero,
    // and mod keeps the sign of its left side.
    const std::pair<const char *, const char *> fine[] = {
        {"Copy('xyz', -2147483648, 2)", "xy"},
        {"Copy('xyz', 2, 2147483648)", "yz"},
        {"Copy('xyz', 2, -1)", "yz"},
        {"Copy('xyz', 9, 1)", ""},
        {"IntToStr(9007199254740993)", "9007199254740992"},
        {"IntToStr(-2147483649)", "-2147483649"},
        {"-9000000000000000000 div 1", "-9000000000000000000"},
        {"-7 mod 4", "-3"},
        {"7.9 mod 4.2", "3"},
        {"Round(-2.5)", "-3"},
        {"Trunc(-2.5)", "-2"},
        {"100000000000000000000 mod 7", "2"},
        {"IntToStr('inf')", "0"},  // a text that is no number counts 0
        {"'nan' + 1", "nan1"},
    };
    for (const auto &f : fine) {
        const Expr x = Expr::Parse(QString::fromLatin1(f.first));
        EXPECT_EQ(ToText(x.Evaluate(ctx)), QString::fromLatin1(f.second)) << f.first;
    }
}

TEST(ReportHostile, TemplateNumbersMustBeFiniteLengths) {
    // Each value is one that a floating-point parser may accept although no page could use it.
    // They cover a band height, a position and a font size.
    const char *bad[] = {
        "<band height=\"inf\"/>",
        "<band height=\"nan\"/>",
        "<band height=\"1e300\"/>",
        "<band height=\"5\"><text x=\"-1e300\" y=\"0\" w=\"9\" h=\"5\">a</text></band>",
        "<band height=\"5\"><text x=\"0\" y=\"0\" w=\"9\" h=\"5\" size=\"inf\">a</text></band>",
    };
    for (const char *b : bad) {
        Report r;
        EXPECT_THROW(r.LoadFromText(Tpl(QString::fromLatin1(b)), QStringLiteral("n.fr3")), ReportError) << b;
    }
    for (const char *page : {"<page paper=\"infxinf\"/>", "<page paper=\"210x1e300\"/>", "<page margins=\"nan\"/>",
                             "<page margins=\"1 2 3 inf\"/>"}) {
        Report r;
        // Written out instead of using Tpl, which already brings a page element of its own.
        const QString xml = QStringLiteral("<report format=\"corvane-report\">") + QString::fromLatin1(page) +
                            QStringLiteral("</report>");
        EXPECT_THROW(r.LoadFromText(xml, QStringLiteral("n.fr3")), ReportError) << page;
    }
    Report ok;
    // The other side of the rule: a large but finite height of 99999, far taller than the paper,
    // still loads, as do a paper given as width x height and four separate margins.
    ok.LoadFromText(QStringLiteral("<report format=\"corvane-report\"><page paper=\"210x297\" margins=\"10 5 10 5\"/>"
                                   "<band height=\"99999\"/></report>"),
                    QStringLiteral("n.fr3"));
    EXPECT_TRUE(ok.Loaded());
}

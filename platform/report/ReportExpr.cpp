/*
 * Turns the text of an expression into a tree of nodes and computes its value against a context
 * that supplies names, fields and functions. Expr::Parse cuts the text into tokens and a
 * recursive-descent parser builds the tree; Expr::Evaluate walks it without changing it, so one
 * parsed expression can be evaluated many times. Values travel as QVariant, and the conversions
 * near the end decide what counts as number, truth value or text, for operators and built-in
 * functions alike. Failures leave as ReportError with a text from the message table. Nesting is
 * bounded while parsing and, by a counter per thread, while evaluating.
 */
#include "platform/report/ReportExpr.h"

#include "platform/Lang.h"
#include "platform/Numbers.h"

#include <QtMath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane::report {

QString ReportText(const char *key) {
    // Built on the first call, which C++ lets a single thread do while others wait, and not
    // deleted, so messages stay available until the process ends.
    static LangTable *testi = [] {
        auto *t = new LangTable(QStringLiteral("ReportMessages"));
        t->AddFile(QStringLiteral(":/lang/ReportMessages.lang"));
        return t;
    }();
    return testi->Text(QLatin1String(key));
}

namespace {

// Out of line: the parser's and the evaluator's recursion keep small frames.
[[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void Fail(const char *key) { throw ReportError(ReportText(key)); }
[[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void Fail(const char *key, const QString &arg) {
    throw ReportError(ReportText(key).arg(arg));
}
// Both values go into one arg() call, which fills the placeholders in a single pass: a "%1" inside
// the first value is not taken for a placeholder of the second.
[[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void Fail(const char *key, const QString &a, const QString &b) {
    throw ReportError(ReportText(key).arg(a, b));
}

// The words and, or, not, mod, div, true and false arrive as Ident; the parser tells them from
// names by their position.
enum class Tok { End, Number, Text, Ident, Op };

struct Token {
    Tok kind = Tok::End;
    // For Text the content without its quotes, for Number the digits as written, which Primary
    // needs to tell 3 from 3.0.
    QString text;
    double number = 0;
};

// Splits the text from left to right and closes the list with an End token. The parser reads the
// current token without a bounds check, so that last token is what stops it.
std::vector<Token> Tokenize(const QString &s) {
    std::vector<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c.isDigit()) {
            // Takes digits and dots greedily and leaves the judgement to the conversion: "1.2.3"
            // becomes one token and fails. Signs and exponents are not part of a number here, so
            // "1e5" gives the number 1 and the name e5.
            int j = i;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.'))) ++j;
            bool ok = false;
            Token t{Tok::Number, s.mid(i, j - i), 0};
            t.number = t.text.toDouble(&ok);
            if (!ok) Fail("numeroErrato", t.text);
            out.push_back(t);
            i = j;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString text;
            int j = i + 1;
            for (;;) {
                if (j >= n) Fail("testoAperto");
                if (s[j] == c) {
                    // A doubled quote stands for one quote character: 'it''s' gives it's. The
                    // other kind of quote needs no doubling, as only the opening character is
                    // looked for.
                    if (j + 1 < n && s[j + 1] == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            out.push_back({Tok::Text, text, 0});
            i = j + 1;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_'))) ++j;
            out.push_back({Tok::Ident, s.mid(i, j - i), 0});
            i = j;
            continue;
        }
        // Tried before the single characters, or "<=" would be cut into "<" and "=". At the last
        // character mid() returns just that one and nothing matches.
        const QString two = s.mid(i, 2);
        if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=")) {
            out.push_back({Tok::Op, two, 0});
            i += 2;
            continue;
        }
        if (QStringLiteral("+-*/=<>(),.").contains(c)) {
            out.push_back({Tok::Op, QString(c), 0});
            ++i;
            continue;
        }
        Fail("carattereInatteso", QString(c));
    }
    out.push_back({Tok::End, QString(), 0});
    return out;
}

}  // namespace

// One node of the parsed tree; kind tells which fields count. Const uses value, Name uses name,
// Field uses name and field, and the others keep their operator or function in name and their
// operands in args: one for Unary, two for Binary with the left one first, any number for Call.
struct ExprNode {
    enum Kind { Const, Name, Field, Call, Unary, Binary } kind = Const;
    int height = 1;  // levels of the tree below and including this node
    QVariant value;
    QString name;   // name, dataset, function or operator
    QString field;  // field of a dataset
    std::vector<std::unique_ptr<ExprNode>> args;
};

namespace {

using NodeP = std::unique_ptr<ExprNode>;

// Parsing, evaluating and freeing an expression each recurse once per level of nesting
// (brackets, operators, signs, "not", calls): the limit keeps that far inside a thread's
// stack, and far above any expression a template needs.
constexpr int kMaxNesting = 200;

[[noreturn]] void TooDeep() {
    Fail("espressioneProfonda", QString::number(kMaxNesting));
}

// Adds `child` under `parent`, refusing a tree taller than the limit.
void Attach(ExprNode &parent, NodeP child) {
    // Catches what the parser's depth counter does not see: "1+1+1..." is parsed in a loop, yet
    // each operator puts the tree so far under a new node. 200 operands make a tree of height 200
    // and pass; one more is refused. Evaluating and freeing recurse over this height.
    if (child->height + 1 > kMaxNesting) TooDeep();
    parent.height = std::max(parent.height, child->height + 1);
    parent.args.push_back(std::move(child));
}

// Recursive descent with one method per precedence, from loosest to tightest: or, and, not,
// comparison, + and -, then * / mod div, then signs. Each method leaves the position on the first
// token it does not use.
class Parser {
public:
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

    NodeP ParseAll() {
        NodeP n = Or();
        // Tokens left over mean the text is not one expression, as in "1 2".
        if (t_[p_].kind != Tok::End) Fail("inatteso", t_[p_].text);
        return n;
    }

private:
    // One level of the parser's own recursion.
    class Level {
    public:
        explicit Level(int &depth) : depth_(depth) {
            // Counts recursion that may leave no node in the tree, such as brackets and a leading
            // plus, which Attach cannot measure. When this throws the destructor does not run and
            // the count stays raised, which does not matter because the parser is discarded with
            // it.
            if (++depth_ > kMaxNesting) TooDeep();
        }
        ~Level() { --depth_; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;

    private:
        int &depth_;
    };

    bool IsKeyword(const char *kw) const {
        // Quoted text has the kind Text, so "and" in quotes is not taken for the operator.
        return t_[p_].kind == Tok::Ident && t_[p_].text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool IsOp(const char *op) const { return t_[p_].kind == Tok::Op && t_[p_].text == QLatin1String(op); }
    void Expect(const char *op) {
        if (!IsOp(op)) Fail("atteso", QLatin1String(op));
        ++p_;
    }
    static NodeP Bin(const QString &op, NodeP a, NodeP b) {
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Binary;
        n->name = op;
        Attach(*n, std::move(a));
        Attach(*n, std::move(b));
        return n;
    }

    NodeP Or() {
        // Brackets and call arguments come back to this method, so each of them costs a level. The
        // outermost expression takes the first one, which leaves room for 199 nested brackets.
        const Level level(depth_);
        NodeP a = And();
        while (IsKeyword("or")) {
            ++p_;
            a = Bin(QStringLiteral("or"), std::move(a), And());
        }
        return a;
    }
    NodeP And() {
        NodeP a = Not();
        while (IsKeyword("and")) {
            ++p_;
            a = Bin(QStringLiteral("and"), std::move(a), Not());
        }
        return a;
    }
    NodeP Not() {
        if (IsKeyword("not")) {
            const Level level(depth_);
            ++p_;
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Unary;
            n->name = QStringLiteral("not");
            // The operand is another Not or a whole comparison: "not a = b" negates the result of
            // a = b.
            Attach(*n, Not());
            return n;
        }
        return Compare();
    }
    NodeP Compare() {
        NodeP a = Add();
        // At most one comparison is taken: in "a = b = c" the second "=" is left over and ParseAll
        // refuses it. Brackets allow it, as in "(a = b) = c".
        for (const char *op : {"=", "<>", "<=", ">=", "<", ">"}) {
            if (IsOp(op)) {
                ++p_;
                return Bin(QLatin1String(op), std::move(a), Add());
            }
        }
        return a;
    }
    NodeP Add() {
        NodeP a = Mul();
        while (IsOp("+") || IsOp("-")) {
            const QString op = t_[p_++].text;
            // The tree so far becomes the left operand, which groups from the left: 10 - 3 - 2 is
            // (10 - 3) - 2 = 5.
            a = Bin(op, std::move(a), Mul());
        }
        return a;
    }
    NodeP Mul() {
        NodeP a = Unary();
        while (IsOp("*") || IsOp("/") || IsKeyword("mod") || IsKeyword("div")) {
            // Lower case because Eval compares operator names exactly; "MOD" is stored as "mod".
            const QString op = t_[p_++].text.toLower();
            a = Bin(op, std::move(a), Unary());
        }
        return a;
    }
    NodeP Unary() {
        if (IsOp("-")) {
            const Level level(depth_);
            ++p_;
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Unary;
            n->name = QStringLiteral("-");
            Attach(*n, Unary());
            return n;
        }
        if (IsOp("+")) {
            const Level level(depth_);
            ++p_;
            // A plus sign adds no node and no number check: a text after it stays a text.
            return Unary();
        }
        return Primary();
    }
    NodeP Primary() {
        // The reference stays valid while the position moves on, since the token list does not
        // change during parsing.
        const Token &t = t_[p_];
        auto n = std::make_unique<ExprNode>();
        switch (t.kind) {
        case Tok::Number:
            ++p_;
            n->kind = ExprNode::Const;
            // A whole literal without a dot becomes an integer, other literals stay doubles: 3 is
            // an integer, 3.0 is not. The bound lies below 2^53, up to which a double holds whole
            // numbers exactly.
            if (t.number == std::floor(t.number) && std::fabs(t.number) < 9e15 && !t.text.contains(QLatin1Char('.')))
                n->value = static_cast<qlonglong>(t.number);
            else
                n->value = t.number;
            return n;
        case Tok::Text:
            ++p_;
            n->kind = ExprNode::Const;
            n->value = t.text;
            return n;
        case Tok::Ident: {
            ++p_;
            const QString name = t.text;
            // Tested before the bracket and the dot, so true and false cannot name a function or a
            // dataset.
            if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                n->kind = ExprNode::Const;
                n->value = name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                return n;
            }
            if (IsOp("(")) {
                ++p_;
                n->kind = ExprNode::Call;
                n->name = name;
                if (!IsOp(")")) {
                    for (;;) {
                        // Each argument is a full expression. After a comma another one must
                        // follow, so "f(1,)" fails at the bracket while "f()" is a call without
                        // arguments.
                        Attach(*n, Or());
                        if (IsOp(",")) {
                            ++p_;
                            continue;
                        }
                        break;
                    }
                }
                Expect(")");
                return n;
            }
            if (IsOp(".")) {
                ++p_;
                const Token &f = t_[p_];
                // The field may be quoted, which allows names with spaces, as in Data."First
                // name". A keyword is also accepted here, because the token after the dot is not
                // tested for one.
                if (f.kind != Tok::Text && f.kind != Tok::Ident) Fail("nomeCampoAtteso");
                ++p_;
                n->kind = ExprNode::Field;
                n->name = name;
                n->field = f.text;
                return n;
            }
            n->kind = ExprNode::Name;
            n->name = name;
            return n;
        }
        case Tok::Op:
            if (t.text == QLatin1String("(")) {
                ++p_;
                NodeP inner = Or();
                Expect(")");
                return inner;
            }
            // Does not return, so control does not fall into the End case. An operator without a
            // left operand or a stray ")" ends here; "1 +" reaches the failure after the switch.
            Fail("inatteso", t.text);
        case Tok::End:
            break;
        }
        Fail("fineInattesa");
    }

    std::vector<Token> t_;
    // Moves past a token after it has been recognised, and End is not among those, so the index
    // stays within the list.
    size_t p_ = 0;
    int depth_ = 0;
};

bool IsIntegral(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    // Bool counts as a number, so true + 1 gives 2.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

QVariant NumberResult(double d) {
    // Arithmetic runs in doubles and whole results go back to integers: 2.5 * 2 gives the integer
    // 5. Infinity, NaN and large values fail the test and stay doubles, so the cast cannot
    // overflow.
    if (d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<qlonglong>(d);
    return d;
}

// A whole-number result; out of range (or not a number) it is an error, like a division by 0.
qlonglong WholeResult(double d, const QString &what) {
    qlonglong out = 0;
    if (!IntegerFrom(d, out)) Fail("fuoriIntervallo", what);
    return out;
}

// Compares by value when both sides read as numbers, otherwise as texts: "10" is above "9", but
// below "9a". Null is no number and has an empty text, so it equals "" and differs from 0. Callers
// may use just the sign of the result.
int CompareValues(const QVariant &a, const QVariant &b) {
    if (IsNumber(a) && IsNumber(b)) {
        const double x = ToNumber(a), y = ToNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(ToText(a), ToText(b), Qt::CaseSensitive);
}

// Levels of evaluation running on this thread: variables evaluate other variables, each
// within its own limit, so the whole chain is held here as well.
thread_local int tEvalDepth = 0;
// 800 levels, room for four trees of full height evaluated one inside another.
constexpr int kMaxEvalDepth = 4 * kMaxNesting;

class EvalLevel {
public:
    EvalLevel() {
        if (++tEvalDepth > kMaxEvalDepth) {
            // The destructor does not run when the constructor throws. Without this step the count
            // would stay raised for the life of the thread and lower the limit for later
            // evaluations.
            --tEvalDepth;
            Fail("espressioniProfonde", QString::number(kMaxEvalDepth));
        }
    }
    ~EvalLevel() { --tEvalDepth; }
    EvalLevel(const EvalLevel &) = delete;
    EvalLevel &operator=(const EvalLevel &) = delete;
};

QVariant Eval(const ExprNode &n, ExprContext &ctx) {
    // Taken before anything else and given back on every way out, exceptions included.
    const EvalLevel level;
    switch (n.kind) {
    case ExprNode::Const:
        return n.value;
    case ExprNode::Name:
        return ctx.Name(n.name);
    case ExprNode::Field:
        return ctx.Field(n.name, n.field);
    case ExprNode::Unary: {
        const QVariant v = Eval(*n.args[0], ctx);
        if (n.name == QLatin1String("not")) return !ToBool(v);
        // A text that reads as a number may be negated: -"5" gives -5.
        if (!IsNumber(v)) Fail("numeroDopoMeno");
        return NumberResult(-ToNumber(v));
    }
    case ExprNode::Call: {
        // Handled before the arguments are evaluated, because just the chosen branch may run:
        // IIF(n = 0, 0, x / n) does not divide when n is 0.
        if (n.name.compare(QLatin1String("IIF"), Qt::CaseInsensitive) == 0) {
            if (n.args.size() != 3) Fail("argomenti", QStringLiteral("IIF"), QStringLiteral("3"));
            return ToBool(Eval(*n.args[0], ctx)) ? Eval(*n.args[1], ctx) : Eval(*n.args[2], ctx);
        }
        QVariantList args;
        for (const auto &a : n.args) args << Eval(*a, ctx);
        // The other function names all go to the context, with their arguments evaluated from left
        // to right.
        return ctx.Call(n.name, args);
    }
    case ExprNode::Binary:
        break;
    }
    const QString &op = n.name;
    // Must come before both operands are evaluated below: the right side is skipped when the left
    // one settles the result, so it can rely on what the left side tested.
    if (op == QLatin1String("and")) return ToBool(Eval(*n.args[0], ctx)) && ToBool(Eval(*n.args[1], ctx));
    if (op == QLatin1String("or")) return ToBool(Eval(*n.args[0], ctx)) || ToBool(Eval(*n.args[1], ctx));
    const QVariant a = Eval(*n.args[0], ctx);
    const QVariant b = Eval(*n.args[1], ctx);
    if (op == QLatin1String("=")) return CompareValues(a, b) == 0;
    if (op == QLatin1String("<>")) return CompareValues(a, b) != 0;
    if (op == QLatin1String("<")) return CompareValues(a, b) < 0;
    if (op == QLatin1String(">")) return CompareValues(a, b) > 0;
    if (op == QLatin1String("<=")) return CompareValues(a, b) <= 0;
    if (op == QLatin1String(">=")) return CompareValues(a, b) >= 0;
    if (op == QLatin1String("+")) {
        // A text on either side joins, even if it reads as a number: "1" + 2 gives "12". A null
        // beside a number joins too, as an empty text. The other arithmetic operators convert
        // instead: "6" * "7" gives 42.
        const bool textual = a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString;
        if (textual || !IsNumber(a) || !IsNumber(b)) return ToText(a) + ToText(b);
        return NumberResult(ToNumber(a) + ToNumber(b));
    }
    if (!IsNumber(a) || !IsNumber(b)) Fail("numeriAttorno", op);
    const double x = ToNumber(a), y = ToNumber(b);
    if (op == QLatin1String("-")) return NumberResult(x - y);
    if (op == QLatin1String("*")) return NumberResult(x * y);
    // Guards all three operators below it.
    if (y == 0) Fail("divisioneZero");
    if (op == QLatin1String("/")) return x / y;
    if (op == QLatin1String("div")) return WholeResult(x / y, op);
    if (op == QLatin1String("mod")) {
        // Both operands lose their decimals first, so a divisor of 0.5 passes the test above and
        // becomes 0 here. 7.9 mod 3.2 is 7 mod 3 = 1, and the sign follows the left operand: -7
        // mod 3 gives -1.
        if (std::trunc(y) == 0) Fail("divisioneZero");
        return WholeResult(std::fmod(std::trunc(x), std::trunc(y)), op);
    }
    Fail("operatoreIgnoto", op);
}

// Reads from the pattern how many 0 and # follow the first dot, and nothing before it: "0.00"
// turns 3.14159 into 3.14, and a pattern without a dot gives no decimals.
QString FormatFloat(const QString &fmt, double v) {
    const int dot = fmt.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (dot >= 0) {
        for (int i = dot + 1; i < fmt.size() && (fmt[i] == QLatin1Char('0') || fmt[i] == QLatin1Char('#')); ++i) ++decimals;
    }
    QString s = QString::number(v, 'f', decimals);
    // The first character after the dot decides whether trailing zeros go: with "0.##" 2.5 is
    // first 2.50, then 2.5, and 2 ends as 2. The dot stops the loop, so the zeros of a whole part
    // such as 10 stay.
    if (dot >= 0 && fmt.mid(dot + 1).startsWith(QLatin1Char('#'))) {
        while (s.contains(QLatin1Char('.')) && s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
}

}  // namespace

// Defined here, where ExprNode is complete: the header just declares it, and unique_ptr needs the
// full type to delete the tree.
Expr::Expr() = default;
Expr::~Expr() = default;
Expr::Expr(Expr &&) noexcept = default;
Expr &Expr::operator=(Expr &&) noexcept = default;

Expr Expr::Parse(const QString &text) {
    Expr e;
    e.text_ = text;
    // Blank text gets a message of its own instead of the parser's unexpected end. An expression
    // that Parse returns therefore has a tree.
    if (text.trimmed().isEmpty()) Fail("espressioneVuota");
    e.root_ = Parser(Tokenize(text)).ParseAll();
    return e;
}

QVariant Expr::Evaluate(ExprContext &ctx) const {
    // A default-constructed or moved-from expression gives an invalid value, which the conversions
    // read as 0, false or an empty text.
    if (!root_) return QVariant();
    return Eval(*root_, ctx);
}

bool IsNumber(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return false;
    if (IsIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return true;
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        return ParseFinite(v.toString(), d);  // "inf" and "nan" are texts
    }
    return false;
}

// Can be called without asking IsNumber first. The operators do ask and fail on other texts, while
// the built-in functions come straight here, so Round("abc") gives 0.
double ToNumber(const QVariant &v) {
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        return ParseFinite(v.toString(), d) ? d : 0.0;
    }
    return v.toDouble();
}

bool ToBool(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty() || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        bool ok = false;
        const double d = s.toDouble(&ok);
        // Text that is no number counts as true, so "no" is true while "0.0" is false.
        return ok ? d != 0 : true;
    }
    if (IsNumber(v)) return ToNumber(v) != 0;
    // Other types, such as byte arrays, are true when they hold any bytes.
    return !v.toByteArray().isEmpty();
}

QString ToText(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // Printed as an integer, since the general format below switches to an exponent for values
        // such as 5e15.
        if (d == std::floor(d) && std::fabs(d) < 9e15) return QString::number(static_cast<qlonglong>(d));
        // 15 significant digits hide the rounding noise of binary fractions: 0.1 + 0.2 gives 0.3.
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

QString QuoteText(const QString &text) {
    QString s = text;
    // Tokenize reverses this: say "hi" becomes "say ""hi""" and is read back unchanged.
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Matches names without regard to case and leaves r untouched when it returns false. A known name
// with the wrong number of arguments throws instead.
bool BuiltinFunction(const QString &name, const QVariantList &a, QVariant &r) {
    const QString f = name.toLower();
    // Has to run before a branch indexes the arguments, since it is their bounds check.
    auto need = [&](int n) {
        if (a.size() != n) throw ReportError(ReportText("argomenti").arg(name).arg(n));
    };
    if (f == QLatin1String("trim")) {
        need(1);
        r = ToText(a[0]).trimmed();
    } else if (f == QLatin1String("uppercase")) {
        need(1);
        r = ToText(a[0]).toUpper();
    } else if (f == QLatin1String("lowercase")) {
        need(1);
        r = ToText(a[0]).toLower();
    } else if (f == QLatin1String("length")) {
        need(1);
        r = static_cast<qlonglong>(ToText(a[0]).size());
    } else if (f == QLatin1String("copy")) {
        need(3);
        // positions before the first count as the first; a negative count takes the rest
        const QString text = ToText(a[0]);
        const qlonglong from = std::max<qlonglong>(1, WholeResult(ToNumber(a[1]), name));
        const qlonglong count = WholeResult(ToNumber(a[2]), name);
        // Positions count from 1: Copy("report", 3, 2) gives "po". A start past the end gives an
        // empty text, and a count beyond the length is cut to the length.
        r = from > text.size() ? QString() : text.mid(from - 1, count < 0 ? -1 : std::min<qlonglong>(count, text.size()));
    } else if (f == QLatin1String("pos")) {
        need(2);
        // The text looked for comes first: Pos("b", "abc") gives 2. Not found is -1 + 1 = 0.
        r = static_cast<qlonglong>(ToText(a[1]).indexOf(ToText(a[0])) + 1);
    } else if (f == QLatin1String("inttostr")) {
        need(1);
        r = QString::number(WholeResult(ToNumber(a[0]), name));
    } else if (f == QLatin1String("floattostr") || f == QLatin1String("str")) {
        need(1);
        // A text goes through its number, so "2.50" comes out as 2.5 and "abc" as 0.
        r = ToText(a[0].typeId() == QMetaType::QString ? QVariant(ToNumber(a[0])) : a[0]);
    } else if (f == QLatin1String("formatfloat")) {
        need(2);
        r = FormatFloat(ToText(a[0]), ToNumber(a[1]));
    } else if (f == QLatin1String("round")) {
        need(1);
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        r = WholeResult(std::round(ToNumber(a[0])), name);
    } else if (f == QLatin1String("trunc")) {
        need(1);
        r = WholeResult(ToNumber(a[0]), name);
    } else if (f == QLatin1String("abs")) {
        need(1);
        r = NumberResult(std::fabs(ToNumber(a[0])));
    } else if (f == QLatin1String("isempty")) {
        need(1);
        // Blanks count as empty and so does null, but the number 0 has the text "0" and does not.
        r = ToText(a[0]).trimmed().isEmpty();
    } else {
        return false;
    }
    return true;
}

}  // namespace corvane::report

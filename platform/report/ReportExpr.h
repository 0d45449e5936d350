#pragma once
// Expressions of the report templates: numbers, quoted texts, names, dataset fields,
// operators and function calls, parsed once and evaluated against a context.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <stdexcept>

namespace corvane::report {

// Failure while loading, preparing or printing a report; the message names the template
// and, for expressions, the expression.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A template that does not load or whose content fails while the report is prepared: the
// template's name and what is wrong there, in the active language.
class TemplateError : public ReportError {
public:
    TemplateError(const QString &source, const QString &reason)
        : ReportError(source.isEmpty() ? reason : source + QStringLiteral(": ") + reason), source_(source), reason_(reason) {}
    const QString &source() const { return source_; }
    const QString &reason() const { return reason_; }

private:
    QString source_, reason_;
};

// A message of the engine and its outputs in the active language (ReportMessages.lang).
QString ReportText(const char *key);

// What an expression reads while it is evaluated. Each call throws ReportError (with a
// short reason) when the name cannot be resolved.
class ExprContext {
public:
    virtual ~ExprContext() = default;
    virtual QVariant Name(const QString &name) = 0;
    virtual QVariant Field(const QString &dataset, const QString &field) = 0;
    virtual QVariant Call(const QString &function, const QVariantList &args) = 0;
};

struct ExprNode;

class Expr {
public:
    Expr();
    ~Expr();
    Expr(Expr &&) noexcept;
    Expr &operator=(Expr &&) noexcept;

    // Throws ReportError("<reason>") on a syntax error.
    static Expr Parse(const QString &text);
    QVariant Evaluate(ExprContext &ctx) const;
    const QString &Text() const { return text_; }
    bool IsEmpty() const { return !root_; }

private:
    QString text_;
    std::unique_ptr<ExprNode> root_;
};

// Value conversions shared by the evaluator and the engine.
bool IsNumber(const QVariant &v);       // number, or text that reads as a number
double ToNumber(const QVariant &v);     // 0 when not a number
bool ToBool(const QVariant &v);         // "", "0", "false", 0 and null are false
QString ToText(const QVariant &v);      // whole numbers without decimals
// Text quoted as an expression: "text" with inner double quotes doubled.
QString QuoteText(const QString &text);

// The built-in functions (IIF is handled by the evaluator); false when `name` is none of them.
bool BuiltinFunction(const QString &name, const QVariantList &args, QVariant &result);

}  // namespace corvane::report

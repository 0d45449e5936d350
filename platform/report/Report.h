#pragma once
// Band report engine: templates (platform/report/FORMAT.md), datasets, variables and the
// preparation of a report into pages. Drawing and output are in ReportPages.h and
// ReportOutput.h. Nothing here needs Qt Widgets.
#include "platform/report/ReportExpr.h"
#include "platform/report/ReportPages.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace corvane::db {
class DataSet;
}

namespace corvane::report {

// A dataset as a report reads it: a band calls First each time it starts.
class ReportDataSet {
public:
    virtual ~ReportDataSet() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() = 0;
    // false when the dataset has no such field.
    virtual bool Value(const QString &field, QVariant &value) = 0;
    // The fields a template can ask for, where the dataset knows them (for the designer).
    virtual QStringList FieldNames() { return {}; }
};

// Over a db dataset (not owned). A column name that repeats gets "_1", "_2", ...
class DbReportDataSet : public ReportDataSet {
public:
    explicit DbReportDataSet(db::DataSet *dataset) : ds_(dataset) {}
    void First() override;
    void Next() override;
    bool Eof() override;
    bool Value(const QString &field, QVariant &value) override;
    // The names under which the columns are published. A query that is not open is run once
    // with its parameters not set yet as null, for its columns only.
    QStringList FieldNames() override;

private:
    void Names();
    db::DataSet *ds_;
    QStringList cols_;  // source columns the names were made for
    QHash<QString, int> index_;  // lower-case published name -> column
    QStringList names_;
};

// Over callbacks.
class CallbackDataSet : public ReportDataSet {
public:
    std::function<void()> first, next;
    std::function<bool()> eof;
    std::function<bool(const QString &field, QVariant &value)> value;
    std::function<QStringList()> fields;
    void First() override {
        if (first) first();
    }
    void Next() override {
        if (next) next();
    }
    bool Eof() override { return eof ? eof() : true; }
    bool Value(const QString &field, QVariant &v) override { return value ? value(field, v) : false; }
    QStringList FieldNames() override { return fields ? fields() : QStringList(); }
};

struct TemplateDef;

class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Loads a template; a file that is missing, unreadable or not in the format is
    // refused with ReportError naming the file. The print's variables are kept.
    void LoadFromFile(const QString &path);
    void LoadFromText(const QString &xml, const QString &sourceName);
    bool Loaded() const { return tpl_ != nullptr; }
    const QString &SourceName() const { return source_; }
    // Checks a template text; empty when it loads, else the error.
    static QString Check(const QString &xml, const QString &sourceName);

    // Variables of the print: expression texts, read before the template's own.
    void SetVariable(const QString &name, const QString &expression);
    void SetTextVariable(const QString &name, const QString &text) { SetVariable(name, QuoteText(text)); }
    QString Variable(const QString &name) const;  // expression text, empty when unset
    const std::vector<std::pair<QString, QString>> &Variables() const { return vars_; }
    void ClearVariables() { vars_.clear(); }

    // Datasets by name (not owned, without regard to case).
    void SetDataSet(const QString &name, ReportDataSet *dataset);
    void ClearDataSets() {
        datasets_.clear();
        dsNames_.clear();
    }
    // Names of the datasets as they were set, and a dataset by name (nullptr when none).
    QStringList DataSetNames() const;
    ReportDataSet *DataSet(const QString &name) const;

    // Names nothing else answers: true with a value when known.
    using ValueHandler = std::function<bool(const QString &name, QVariant &value)>;
    void SetValueHandler(ValueHandler handler) { handler_ = std::move(handler); }
    using Function = std::function<QVariant(const QVariantList &args)>;
    void RegisterFunction(const QString &name, Function f) { functions_[name.toLower()] = std::move(f); }

    // Report (document) name.
    QString name;

    // Runs the template over the datasets into pages, on the template's paper or on `page`.
    // Throws ReportError.
    PreparedReport Prepare(const PageSetup *page = nullptr);

private:
    friend class Preparer;
    std::unique_ptr<TemplateDef> tpl_;
    QString source_;
    std::vector<std::pair<QString, QString>> vars_;
    std::map<QString, ReportDataSet *> datasets_;  // lower-case name
    std::map<QString, QString> dsNames_;           // lower-case name -> name as set
    ValueHandler handler_;
    std::map<QString, Function> functions_;
};

}  // namespace corvane::report

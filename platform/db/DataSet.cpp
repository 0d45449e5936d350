/*
 * Keeps the rows of a statement in memory with a cursor over them, and lets Field objects read and
 * write the current row by column index. Query fills the rows from its own SQL; Table selects them
 * together with their rowids, which it later uses to update, delete and read back single rows.
 * Open leads from Inactive to Browse, Edit and Append lead on to the Edit and Insert states, and
 * Post or Cancel lead back. In a Table, `rowids_` and `data_.rows` run in parallel and must be
 * changed together. Every dataset is also entered in a set guarded by a mutex, through which
 * CloseDataSets finds the open ones of a session.
 */
#include "platform/db/DataSet.h"

#include "platform/Numbers.h"

#include <QMutex>
#include <QSet>

namespace corvane::db {

namespace {
// Every live dataset, so that the open ones of a session can be closed together.
QMutex g_dataSetsLock;
// Hold g_dataSetsLock while using the set; the function does not take it itself.
QSet<DataSet *> &LiveDataSets() {
    static QSet<DataSet *> s;
    return s;
}
void Enlist(DataSet *d) {
    QMutexLocker lock(&g_dataSetsLock);
    LiveDataSets().insert(d);
}
}  // namespace

// ---------------------------------------------------------------- Field

QString Field::Name() const { return owner_->data_.columns.value(index_); }

// Nothing is cached: a Field kept while the cursor moves reads the new current row. It points at
// its dataset, which must therefore outlive it.
QVariant Field::Value() const { return owner_->CurrentValue(index_); }

bool Field::IsNull() const {
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

QString Field::AsString() const { return IsNull() ? QString() : Value().toString(); }

// A stored number that does not fit reads 0, as a text that is no number does.
int Field::AsInteger() const {
    const qint64 n = AsLargeInt();
    // 3000000000 gives 0, not a wrapped negative number.
    return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : 0;
}

qint64 Field::AsLargeInt() const {
    const QVariant v = Value();
    if (IsNull()) return 0;
    if (v.typeId() == QMetaType::Double) {
        qint64 n = 0;
        // Reals go through IntegerFrom, and its refusal reads as 0.
        return IntegerFrom(v.toDouble(), n) ? n : 0;
    }
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

double Field::AsFloat() const {
    if (IsNull()) return 0.0;
    bool ok = false;
    const double d = Value().toDouble(&ok);
    return ok ? d : 0.0;
}

bool Field::AsBoolean() const {
    const QVariant v = Value();
    if (IsNull()) return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Text counts as true when it is "true" in any case or a whole number other than 0: " 2 "
        // is true, "yes" is false because toLongLong gives 0 for it.
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.toLongLong() != 0;
    }
    return v.toDouble() != 0.0;
}

QByteArray Field::AsBytes() const {
    const QVariant v = Value();
    if (IsNull()) return QByteArray();
    // Text is given as its UTF-8 bytes.
    if (v.typeId() == QMetaType::QString) return v.toString().toUtf8();
    return v.toByteArray();
}

// Whether writing is allowed is the owner's decision: DataSet refuses it, Table accepts it in the
// Edit and Insert states.
void Field::SetValue(const QVariant &value) { owner_->SetCurrentValue(index_, value); }

// ---------------------------------------------------------------- DataSet

DataSet::DataSet(Session *session) : session_(session) { Enlist(this); }

// The set holds addresses, so a copy must enter itself; without that CloseDataSets would miss it.
// It shares the session but has its own cursor.
DataSet::DataSet(const DataSet &o) : session_(o.session_), data_(o.data_), cur_(o.cur_), state_(o.state_) {
    Enlist(this);
}

// Both objects were entered when constructed, so assignment leaves the set alone.
DataSet &DataSet::operator=(const DataSet &o) {
    session_ = o.session_;
    data_ = o.data_;
    cur_ = o.cur_;
    state_ = o.state_;
    return *this;
}

// Removal keeps CloseDataSets from meeting a dangling pointer in the set.
DataSet::~DataSet() {
    QMutexLocker lock(&g_dataSetsLock);
    LiveDataSets().remove(this);
}

// Collects under the lock and closes after releasing it, so Close runs without the mutex held.
// Returns how many datasets were open.
int CloseDataSets(Session *session) {
    QList<DataSet *> open;
    {
        QMutexLocker lock(&g_dataSetsLock);
        for (DataSet *d : LiveDataSets())
            if (d->session() == session && d->Active()) open.append(d);
    }
    for (DataSet *d : open) d->Close();
    return static_cast<int>(open.size());
}

// Drops the rows and columns but keeps the session, so the dataset can be opened again.
void DataSet::Close() {
    data_ = Result();
    cur_ = 0;
    state_ = State::Inactive;
}

void DataSet::CheckActive() const {
    if (state_ == State::Inactive) throw DbError(QStringLiteral("Dataset is not open"));
}

void DataSet::First() { cur_ = 0; }
// The cursor runs from 0 to RecordCount(), the last value meaning past the end: with 3 rows Next
// stops at 3, where no row is current and values read as null.
void DataSet::Next() {
    if (cur_ < RecordCount()) ++cur_;
}
void DataSet::Prior() {
    if (cur_ > 0) --cur_;
}
// With no rows the cursor stays at 0, which is also the past-the-end position then.
void DataSet::Last() { cur_ = RecordCount() > 0 ? RecordCount() - 1 : 0; }
void DataSet::MoveTo(int row) { cur_ = qBound(0, row, RecordCount()); }

// Throws for an unknown name, whereas Value(name) below gives an invalid QVariant; use that one
// where a column may be absent.
Field DataSet::FieldByName(const QString &name) {
    const int i = FieldIndex(name);
    if (i < 0) throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, i);
}

QVariant DataSet::Value(const QString &name) const {
    const int i = FieldIndex(name);
    return i < 0 ? QVariant() : CurrentValue(i);
}

// Past the end, or for a column the row does not have, the result is an invalid QVariant, which
// Field treats as null.
QVariant DataSet::CurrentValue(int col) const {
    if (cur_ < 0 || cur_ >= RecordCount()) return QVariant();
    return data_.rows[static_cast<size_t>(cur_)].value(col);
}

void DataSet::SetCurrentValue(int, const QVariant &) { throw DbError(QStringLiteral("Dataset is read-only")); }

// ---------------------------------------------------------------- Query

void Query::Clear() {
    sql_.clear();
    params_.Clear();
}

void Query::SetSql(const QString &text) { sql_ = QStringList{text}; }

void Query::Open() {
    if (!session_) throw DbError(QStringLiteral("Query has no session"));
    // Closing first means a failing Execute leaves the query inactive instead of showing the rows
    // of an earlier run.
    Close();
    data_ = session_->Execute(Sql(), params_);
    rowsAffected_ = data_.rowsAffected;
    cur_ = 0;
    state_ = State::Browse;
}

// Also closes the dataset; only the number of affected rows is kept and any rows returned are
// dropped.
void Query::ExecSQL() {
    if (!session_) throw DbError(QStringLiteral("Query has no session"));
    Close();
    rowsAffected_ = session_->Execute(Sql(), params_).rowsAffected;
}

// ---------------------------------------------------------------- Table

namespace {
// `a` is the row's value and `b` the key sought. Null equals only null. When either side is text
// both are compared as text, so the number 5 matches "5"; with `partial` and `caseInsensitive`
// "Rossi" matches "ros". Other numbers are compared as doubles, so 1 matches 1.0, and `partial`
// has no effect on them.
bool SameValue(const QVariant &a, const QVariant &b, bool caseInsensitive, bool partial) {
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn) return an && bn;
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    if (aText || bText) {
        const QString sa = a.toString(), sb = b.toString();
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return partial ? sa.startsWith(sb, cs) : sa.compare(sb, cs) == 0;
    }
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray) return a.toByteArray() == b.toByteArray();
    return a.toDouble() == b.toDouble();
}
}  // namespace

void Table::Open() {
    if (!session_) throw DbError(QStringLiteral("Table has no session"));
    if (table_.isEmpty()) throw DbError(QStringLiteral("Table has no name"));
    DataSet::Close();
    rowids_.clear();
    // The rowid is asked for by name because * does not add it by itself. It comes first, so it
    // can be taken off the front of each row.
    QString sql = QStringLiteral("SELECT rowid AS \"$rowid\", * FROM %1").arg(QuoteId(table_));
    // Filter and order are SQL text inserted as they stand; values for the filter's parameters
    // travel in filterParams_.
    if (!filter_.isEmpty()) sql += QStringLiteral(" WHERE ") + filter_;
    if (!orderBy_.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy_;
    Result r = session_->Execute(sql, filterParams_);
    // The leading rowid leaves the column names, the declared types and, below, every row, so that
    // one index means the same column in all three.
    r.columns.removeFirst();
    if (!r.declaredTypes.isEmpty()) r.declaredTypes.removeFirst();
    rowids_.reserve(r.rows.size());
    for (auto &row : r.rows) {
        rowids_.push_back(row.takeFirst().toLongLong());
    }
    data_ = std::move(r);
    cur_ = 0;
    state_ = State::Browse;
}

void Table::Close() {
    DataSet::Close();
    rowids_.clear();
    buffer_.clear();
    modified_.clear();
}

// Reloads from the database and returns to the same row by its rowid, since its position may have
// changed. A pending edit or new row is dropped, not posted.
void Table::Refresh() {
    CheckActive();
    if (state_ != State::Browse) Cancel();
    const qint64 keep = (cur_ >= 0 && cur_ < RecordCount()) ? rowids_[static_cast<size_t>(cur_)] : -1;
    const int oldPos = cur_;
    Open();
    for (size_t i = 0; i < rowids_.size(); ++i)
        if (rowids_[i] == keep) {
            cur_ = static_cast<int>(i);
            return;
        }
    // The row is gone or none was current: keep the old position within the rows left. Position 9
    // with 5 rows now loaded becomes 4.
    cur_ = qBound(0, oldPos, qMax(0, RecordCount() - 1));
}

// Asks the schema, so the table need not be open. Views do not count, and case is ignored as
// SQLite does for table names.
bool Table::Exists() {
    if (!session_) return false;
    const Result r = session_->Execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :Pname COLLATE NOCASE"),
                                       {{QStringLiteral("Pname"), table_}});
    return !r.IsEmpty();
}

// Searches the loaded rows from the first one, wherever the cursor is, and sends no SQL. The
// cursor moves only on a match. A field with no matching entry in `values` is compared with null.
bool Table::Locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive, bool partialKey) {
    CheckActive();
    std::vector<int> cols;
    for (const QString &f : fields) {
        const int c = FieldIndex(f);
        if (c < 0) throw DbError(QStringLiteral("Field '%1' not found").arg(f));
        cols.push_back(c);
    }
    for (int r = 0; r < RecordCount(); ++r) {
        const QVariantList &row = data_.rows[static_cast<size_t>(r)];
        bool all = true;
        for (size_t k = 0; k < cols.size() && all; ++k)
            all = SameValue(row.value(cols[k]), values.value(static_cast<int>(k)), caseInsensitive, partialKey);
        if (all) {
            cur_ = r;
            return true;
        }
    }
    return false;
}

void Table::Edit() {
    CheckActive();
    // An edit or insert already under way goes on with its pending values.
    if (state_ != State::Browse) return;
    if (Eof()) throw DbError(QStringLiteral("No current row to edit"));
    buffer_ = data_.rows[static_cast<size_t>(cur_)];
    // One flag per column; Post writes only the columns flagged by SetCurrentValue.
    modified_.assign(static_cast<size_t>(FieldCount()), false);
    state_ = State::Edit;
}

void Table::Append() {
    CheckActive();
    // A pending row is written first, so an error from that Post surfaces here and no new row is
    // added.
    if (state_ != State::Browse) Post();
    buffer_ = QVariantList();
    for (int i = 0; i < FieldCount(); ++i) buffer_ << QVariant();
    modified_.assign(static_cast<size_t>(FieldCount()), false);
    data_.rows.push_back(buffer_);
    // Placeholder until Post learns the real rowid; it keeps the two lists the same length.
    rowids_.push_back(-1);
    cur_ = RecordCount() - 1;
    state_ = State::Insert;
}

void Table::SetCurrentValue(int col, const QVariant &value) {
    if (state_ != State::Edit && state_ != State::Insert) throw DbError(QStringLiteral("Dataset is not in edit mode"));
    // Written twice on purpose: Post takes the values from buffer_, while Field reads them from
    // data_.rows and so shows the change at once.
    buffer_[col] = value;
    modified_[static_cast<size_t>(col)] = true;
    data_.rows[static_cast<size_t>(cur_)][col] = value;
}

QVariantList Table::ReadRow(qint64 rowid) {
    const Result r = session_->Execute(QStringLiteral("SELECT * FROM %1 WHERE rowid = :Prowid").arg(QuoteId(table_)),
                                       {{QStringLiteral("Prowid"), rowid}});
    // When no row has this rowid, the values in the buffer stand in for it.
    if (r.IsEmpty()) return buffer_;
    return r.rows[0];
}

// Writes the pending row. If the statement throws, state, buffer and flags stay as they were, so
// the caller can correct the values and post again or cancel.
void Table::Post() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    QStringList cols;
    Params p;
    for (int i = 0; i < FieldCount(); ++i) {
        // Untouched columns are left out: an insert lets the table's defaults fill them, an update
        // does not overwrite them with values loaded earlier. Parameters are named by column
        // index, so changes in columns 1 and 3 give P1 and P3.
        if (!modified_[static_cast<size_t>(i)]) continue;
        cols << data_.columns[i];
        p.Set(QStringLiteral("P%1").arg(i), buffer_[i]);
    }
    qint64 rowid = rowids_[static_cast<size_t>(cur_)];
    if (state_ == State::Insert) {
        QStringList names, vals;
        for (int i = 0; i < FieldCount(); ++i) {
            if (!modified_[static_cast<size_t>(i)]) continue;
            names << QuoteId(data_.columns[i]);
            vals << QStringLiteral(":P%1").arg(i);
        }
        // SQL does not allow an empty column list, so a new row with nothing set needs the DEFAULT
        // VALUES form.
        const QString sql = names.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteId(table_))
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(QuoteId(table_), names.join(QStringLiteral(", ")), vals.join(QStringLiteral(", ")));
        session_->Execute(sql, p);
        // Has to follow the INSERT directly, before another insert on the session changes the id.
        rowid = session_->LastInsertId();
    } else if (!cols.isEmpty()) {
        QStringList sets;
        for (int i = 0; i < FieldCount(); ++i)
            if (modified_[static_cast<size_t>(i)]) sets << QStringLiteral("%1 = :P%2").arg(QuoteId(data_.columns[i])).arg(i);
        p.Set(QStringLiteral("Prowid"), rowid);
        session_->Execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = :Prowid").arg(QuoteId(table_), sets.join(QStringLiteral(", "))), p);
    }
    rowids_[static_cast<size_t>(cur_)] = rowid;
    // Reads the row back so that defaults, triggers and column type conversions show as stored.
    data_.rows[static_cast<size_t>(cur_)] = ReadRow(rowid);
    buffer_.clear();
    modified_.clear();
    state_ = State::Browse;
}

void Table::Cancel() {
    if (state_ == State::Insert) {
        // The new row exists only in memory, so removing it from both lists is enough.
        data_.rows.erase(data_.rows.begin() + cur_);
        rowids_.erase(rowids_.begin() + cur_);
        if (cur_ > 0 && cur_ >= RecordCount()) cur_ = RecordCount() - 1;
    } else if (state_ == State::Edit) {
        // SetCurrentValue has already changed the loaded row, so the original values must come
        // from the database.
        data_.rows[static_cast<size_t>(cur_)] = ReadRow(rowids_[static_cast<size_t>(cur_)]);
    }
    buffer_.clear();
    modified_.clear();
    if (state_ != State::Inactive) state_ = State::Browse;
}

void Table::Delete() {
    CheckActive();
    // A row not yet posted has nothing to delete in the database.
    if (state_ == State::Insert) {
        Cancel();
        return;
    }
    if (state_ == State::Edit) Cancel();
    if (Eof()) throw DbError(QStringLiteral("No current row to delete"));
    session_->Execute(QStringLiteral("DELETE FROM %1 WHERE rowid = :Prowid").arg(QuoteId(table_)),
                      {{QStringLiteral("Prowid"), rowids_[static_cast<size_t>(cur_)]}});
    // Reached only when the DELETE did not throw, so a failed one leaves the row in view.
    data_.rows.erase(data_.rows.begin() + cur_);
    rowids_.erase(rowids_.begin() + cur_);
    // The cursor now stands on the row that followed; after deleting the last of 3 rows it steps
    // back from 2 to 1.
    if (cur_ >= RecordCount() && cur_ > 0) cur_ = RecordCount() - 1;
}

// Deletes all rows of the table, not just those the filter loaded, and works on a closed table
// too.
void Table::EmptyTable() {
    if (!session_) throw DbError(QStringLiteral("Table has no session"));
    if (state_ == State::Edit || state_ == State::Insert) Cancel();
    session_->Execute(QStringLiteral("DELETE FROM %1").arg(QuoteId(table_)));
    if (Active()) {
        data_.rows.clear();
        rowids_.clear();
        cur_ = 0;
    }
}

}  // namespace corvane::db

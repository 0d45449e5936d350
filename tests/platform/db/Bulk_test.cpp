// Bulk inserts: the local path (one prepared statement) and the path of any other session
// (JSON array parameter), with every value kind, order and chunking.
#include "platform/db/Bulk.h"
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

using namespace corvane::db;

namespace {

// Any session that is not a LocalSession takes the JSON path.
class Forwarding : public Session {
public:
    explicit Forwarding(Session &s) : s_(s) {}
    QString Name() const override { return s_.Name(); }
    bool IsOpen() const override { return s_.IsOpen(); }
    // Only Execute is counted; Begin, Commit and Rollback pass through uncounted, so the count
    // stands for SQL statements alone.
    Result Execute(const QString &sql, const Params &p) override {
        ++statements;
        return s_.Execute(sql, p);
    }
    int64_t LastInsertId() override { return s_.LastInsertId(); }
    void Begin() override { s_.Begin(); }
    void Commit() override { s_.Commit(); }
    void Rollback() override { s_.Rollback(); }
    bool InTransaction() const override { return s_.InTransaction(); }
    int statements = 0;

private:
    // Not owned: the wrapped session must outlive this object. Both work on the same connection,
    // so rows written through one can be checked through the other.
    Session &s_;
};

class BulkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString dir = corvane::test::tempDir() + "/db_bulk/";
        QDir().mkpath(dir);
        // A file left by the previous test would make the CREATE TABLE below fail.
        QFile::remove(dir + "b.db");
        s.Open(dir + "b.db");
        s.Execute("CREATE TABLE t (i INTEGER, r REAL, x TEXT, n INTEGER)");
    }
    LocalSession s;
};

TEST_F(BulkTest, BothPathsStoreTheSameRows) {
    std::vector<QVariantList> rows;
    // Quote, backslash, line feed and tab need escaping in JSON, and the last two characters take
    // more than one byte in UTF-8.
    const QString odd = QString::fromUtf8("a\"b\\c\nd\te\u00e8\u20ac");
    // The reals have no short decimal form and are compared exactly below, so a path that writes
    // them as text must keep full precision. Even rows hold true in the last column, odd rows
    // null.
    for (int k = 0; k < 9001; ++k)
        rows.push_back({k, k / 86400000.0 + 0.1, k % 3 == 0 ? odd : QStringLiteral("n%1").arg(k), k % 2 ? QVariant() : QVariant(true)});
    Forwarding f(s);
    for (Session *target : std::initializer_list<Session *>{&s, &f}) {
        s.Execute("DELETE FROM t");
        InsertRows(*target, "t", {"i", "r", "x", "n"}, rows);
        const Result r = s.Execute("SELECT i, r, x, n FROM t ORDER BY rowid");
        ASSERT_EQ(r.rows.size(), rows.size());
        // A step of 997 is odd and leaves 1 when divided by 3, so the ten sampled rows alternate
        // between null and true and go through both kinds of text.
        for (size_t k = 0; k < rows.size(); k += 997) {
            EXPECT_EQ(r.rows[k][0].toInt(), static_cast<int>(k));
            EXPECT_EQ(r.rows[k][1].toDouble(), rows[k][1].toDouble());
            EXPECT_EQ(r.rows[k][2].toString(), rows[k][2].toString());
            EXPECT_EQ(r.rows[k][3].isNull(), rows[k][3].isNull());
        }
    }
    // The count covers the second pass alone, as the first goes straight to the local session.
    // With chunks of equal size, three statements for 9001 rows mean between 3001 and 4500 rows in
    // each.
    EXPECT_EQ(f.statements, 3);  // one statement per chunk of rows
}

TEST_F(BulkTest, FailureLeavesNothing) {
    // The trigger fails the sixth row. On the path that inserts row by row, rows 0 to 4 are
    // already in by then and have to be taken out again.
    s.Execute("CREATE TRIGGER no5 BEFORE INSERT ON t WHEN NEW.i = 5 BEGIN SELECT RAISE(ABORT, 'five'); END");
    std::vector<QVariantList> rows;
    for (int k = 0; k < 10; ++k) rows.push_back({k, 0.0, QString(), QVariant()});
    Forwarding f(s);
    for (Session *target : std::initializer_list<Session *>{&s, &f}) {
        EXPECT_THROW(InsertRows(*target, "t", {"i", "r", "x", "n"}, rows), DbError);
        EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM t").rows[0][0].toInt(), 0);
        // InsertRows must also close the transaction it worked in, or the session would stay
        // inside it after the exception.
        EXPECT_FALSE(s.InTransaction());
    }
    // One value for two columns. The value is 1, so the trigger stays quiet and the error can only
    // come from the count.
    EXPECT_THROW(InsertRows(s, "t", {"i", "r"}, {{1}}), DbError);
}

// Rows bound straight from the caller's structs take the same path and store the same values.
TEST_F(BulkTest, RowsFromStructsOnBothPaths) {
    // An empty optional is stored as null, which lets plain structs carry nullable columns.
    struct Riga {
        int i;
        std::optional<double> r;
        QString x;
        std::optional<int> n;
    };
    std::vector<Riga> righe;
    for (int k = 0; k < 4500; ++k)
        righe.push_back({k, k % 5 ? std::optional<double>(k / 7.0) : std::nullopt, QStringLiteral("r%1").arg(k),
                         k % 3 ? std::optional<int>(-k) : std::nullopt});
    // Called with the row's index; it must bind one value per column, in the order of the column
    // list. It reads righe by reference, so the vector has to stay unchanged while InsertRows
    // runs.
    const RowFiller fill = [&](RowBinder &b, size_t k) {
        const Riga &r = righe[k];
        b.Int(r.i);
        b.Real(r.r);
        b.Text(r.x);
        b.Int(r.n);
    };
    Forwarding f(s);
    for (Session *target : std::initializer_list<Session *>{&s, &f}) {
        s.Execute("DELETE FROM t");
        InsertRows(*target, "t", {"i", "r", "x", "n"}, righe.size(), fill);
        const Result r = s.Execute("SELECT i, r, x, n FROM t ORDER BY rowid");
        ASSERT_EQ(r.rows.size(), righe.size());
        // The step of 449 is a multiple of neither 3 nor 5, so the samples include set and empty
        // values in both optional columns.
        for (size_t k = 0; k < righe.size(); k += 449) {
            EXPECT_EQ(r.rows[k][0].toInt(), righe[k].i);
            EXPECT_EQ(r.rows[k][1].isNull(), !righe[k].r);
            if (righe[k].r) EXPECT_EQ(r.rows[k][1].toDouble(), *righe[k].r);
            EXPECT_EQ(r.rows[k][2].toString(), righe[k].x);
            EXPECT_EQ(r.rows[k][3].isNull(), !righe[k].n);
            if (righe[k].n) EXPECT_EQ(r.rows[k][3].toInt(), *righe[k].n);
        }
    }
    // a row with a value too few or too many stores nothing
    for (Session *target : std::initializer_list<Session *>{&s, &f}) {
        s.Execute("DELETE FROM t");
        for (const int valori : {3, 5}) {
            EXPECT_THROW(InsertRows(*target, "t", {"i", "r", "x", "n"}, 3,
                                    [&](RowBinder &b, size_t k) {
                                        // Rows 0 and 1 are complete and only the last one is
                                        // wrong, so the error comes after good rows have been
                                        // handed over, and those must not stay either.
                                        for (int v = 0; v < (k == 2 ? valori : 4); ++v) b.Int(v);
                                    }),
                         DbError)
                << valori;
            EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM t").rows[0][0].toInt(), 0);
            EXPECT_FALSE(s.InTransaction());
        }
    }
}

// A scan reads each value with one call, as SQLite converts it, and tells a null apart.
TEST_F(BulkTest, ScanReadsValuesAsSqliteConvertsThem) {
    // The values show the conversions: 2.75 read as an integer gives 2 and -2.75 gives -2, cut
    // toward zero. A null reads as 0 or 0.0, so only IsNull tells it from a real zero.
    s.Execute("INSERT INTO t (i, r, x, n) VALUES (7, 2.75, '12', NULL), (-3, -2.75, 'abc', 5)");
    Forwarding f(s);
    for (Session *target : std::initializer_list<Session *>{&s, &f}) {
        std::vector<std::tuple<qint64, qint64, double, qint64, bool, double>> letti;
        ScanRows(*target, "SELECT i, r, x, n FROM t WHERE i <> :Pno ORDER BY rowid", {{"Pno", 0}}, [&](const RowView &r) {
            // A failed ASSERT in the handler leaves just the handler, not the test; the size check
            // after the scan is what stops the test then.
            ASSERT_EQ(r.Count(), 4);
            letti.emplace_back(r.Int(0), r.Int(1), r.Real(1), r.Int(3), r.IsNull(3), r.Real(3));
        });
        ASSERT_EQ(letti.size(), 2u);
        EXPECT_EQ(letti[0], std::make_tuple(qint64(7), qint64(2), 2.75, qint64(0), true, 0.0));
        EXPECT_EQ(letti[1], std::make_tuple(qint64(-3), qint64(-2), -2.75, qint64(5), false, 5.0));
    }
    std::vector<QVariant> testi;
    // Value keeps the type of the column: '12' arrives as text and is not turned into a number.
    ScanRows(s, "SELECT x FROM t ORDER BY rowid", {}, [&](const RowView &r) { testi.push_back(r.Value(0)); });
    EXPECT_EQ(testi, (std::vector<QVariant>{QVariant(QStringLiteral("12")), QVariant(QStringLiteral("abc"))}));
    // A text with two statements is refused, so the second cannot be dropped unnoticed. The next
    // line does the same for a parameter without a value, which SQLite itself would take as null.
    EXPECT_THROW(ScanRows(s, "SELECT 1; SELECT 2", {}, [](const RowView &) {}), DbError);
    EXPECT_THROW(ScanRows(s, "SELECT :Pmissing", {}, [](const RowView &) {}), DbError);
}

// A text scanned or inserted again is not prepared again; the same text scanned inside its
// own handler gets a statement of its own.
TEST_F(BulkTest, StatementsArePreparedOnceAndScansNest) {
    // Walks the connection's own list of prepared statements that are not yet finalized, so
    // statements kept for reuse are counted as well.
    auto statements = [&] {
        int n = 0;
        for (sqlite3_stmt *st = sqlite3_next_stmt(s.Handle(), nullptr); st; st = sqlite3_next_stmt(s.Handle(), st)) ++n;
        return n;
    };
    InsertRows(s, "t", {"i"}, 3, [](RowBinder &b, size_t k) { b.Int(static_cast<qint64>(k)); });
    const QString sql = "SELECT i FROM t WHERE i >= :Pda ORDER BY i";
    ScanRows(s, sql, {{"Pda", 0}}, [](const RowView &) {});
    // Taken after one insert and one scan, so the statements kept for both texts are already in
    // the count.
    const int prima = statements();
    std::vector<std::pair<qint64, qint64>> coppie;
    ScanRows(s, sql, {{"Pda", 1}}, [&](const RowView &esterna) {
        const qint64 a = esterna.Int(0);
        // The outer scan sees 1 and 2, the inner one just 2, which gives the pairs (1, 2) and (2,
        // 2). Sharing one statement would rebind and reset the outer scan in the middle of its
        // rows.
        ScanRows(s, sql, {{"Pda", 2}}, [&](const RowView &interna) { coppie.emplace_back(a, interna.Int(0)); });
    });
    EXPECT_EQ(coppie, (std::vector<std::pair<qint64, qint64>>{{1, 2}, {2, 2}}));
    InsertRows(s, "t", {"i"}, 2, [](RowBinder &b, size_t k) { b.Int(static_cast<qint64>(k)); });
    // Equal counts show two things: the repeated insert used its old statement, and the extra one
    // made for the inner scan is gone again.
    EXPECT_EQ(statements(), prima);
    EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM t").rows[0][0].toInt(), 5);
}

// A session is used from one thread at a time: its connection has no mutex of its own.
TEST_F(BulkTest, LocalConnectionTakesNoMutex) { EXPECT_EQ(sqlite3_db_mutex(s.Handle()), nullptr); }

}  // namespace

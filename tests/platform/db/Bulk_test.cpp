// Bulk inserts: the local path (one prepared statement) and the path of any other session
// (JSON array parameter), with every value kind, order and chunking.
#include "platform/db/Bulk.h"
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corvane::db;

namespace {

// Any session that is not a LocalSession takes the JSON path.
class Forwarding : public Session {
public:
    explicit Forwarding(Session &s) : s_(s) {}
    QString Name() const override { return s_.Name(); }
    bool IsOpen() const override { return s_.IsOpen(); }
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
    Session &s_;
};

class BulkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString dir = corvane::test::tempDir() + "/db_bulk/";
        QDir().mkpath(dir);
        QFile::remove(dir + "b.db");
        s.Open(dir + "b.db");
        s.Execute("CREATE TABLE t (i INTEGER, r REAL, x TEXT, n INTEGER)");
    }
    LocalSession s;
};

TEST_F(BulkTest, BothPathsStoreTheSameRows) {
    std::vector<QVariantList> rows;
    const QString odd = QString::fromUtf8("a\"b\\c\nd\te\u00e8\u20ac");
    for (int k = 0; k < 9001; ++k)
        rows.push_back({k, k / 86400000.0 + 0.1, k % 3 == 0 ? odd : QStringLiteral("n%1").arg(k), k % 2 ? QVariant() : QVariant(true)});
    Forwarding f(s);
    for (Session *target : std::initializer_list<Session *>{&s, &f}) {
        s.Execute("DELETE FROM t");
        InsertRows(*target, "t", {"i", "r", "x", "n"}, rows);
        const Result r = s.Execute("SELECT i, r, x, n FROM t ORDER BY rowid");
        ASSERT_EQ(r.rows.size(), rows.size());
        for (size_t k = 0; k < rows.size(); k += 997) {
            EXPECT_EQ(r.rows[k][0].toInt(), static_cast<int>(k));
            EXPECT_EQ(r.rows[k][1].toDouble(), rows[k][1].toDouble());
            EXPECT_EQ(r.rows[k][2].toString(), rows[k][2].toString());
            EXPECT_EQ(r.rows[k][3].isNull(), rows[k][3].isNull());
        }
    }
    EXPECT_EQ(f.statements, 3);  // one statement per chunk of rows
}

TEST_F(BulkTest, FailureLeavesNothing) {
    s.Execute("CREATE TRIGGER no5 BEFORE INSERT ON t WHEN NEW.i = 5 BEGIN SELECT RAISE(ABORT, 'five'); END");
    std::vector<QVariantList> rows;
    for (int k = 0; k < 10; ++k) rows.push_back({k, 0.0, QString(), QVariant()});
    Forwarding f(s);
    for (Session *target : std::initializer_list<Session *>{&s, &f}) {
        EXPECT_THROW(InsertRows(*target, "t", {"i", "r", "x", "n"}, rows), DbError);
        EXPECT_EQ(s.Execute("SELECT COUNT(*) FROM t").rows[0][0].toInt(), 0);
        EXPECT_FALSE(s.InTransaction());
    }
    EXPECT_THROW(InsertRows(s, "t", {"i", "r"}, {{1}}), DbError);
}

}  // namespace

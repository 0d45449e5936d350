/*
 * Gives the driver tests a drivers module linked to an open session, and tears it down before the
 * database it points to. The row helpers write plain SQL through that same session, bypassing the
 * module, so tests can set up states without relying on the code they check. Digita sends key
 * events to a widget, and SessioneGuasta wraps a session to make chosen statements fail. A test
 * hands the wrapper to dm->Collega and must link the module back to S() before the wrapper is
 * destroyed if the module is to be used again.
 */
#pragma once
// The database module and the drivers data module on a fresh race database, with helpers
// that write drivers, categories and heats directly.
#include "manager/drivers/DM_nomi.h"
#include "platform/Dialogs.h"
#include "tests/manager/core/DbFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QVariantMap>
#include <memory>

namespace corvane::test {

// Types `testo` into `w` key by key, as the keyboard would.
inline void Digita(QWidget *w, const QString &testo) {
    for (QChar c : testo) {
        // The key code is 0 and only the text is set, so this suits characters but not keys such
        // as Return. sendEvent returns after the widget has handled the event, so its text can be
        // read at once.
        QKeyEvent p(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &p);
        QKeyEvent r(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &r);
    }
}

class DriversFixture : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        // A failed assertion here leaves dm null and skips the test body; TearDown still runs, and
        // resetting a null pointer is harmless.
        ASSERT_TRUE(Start());
        dm = std::make_unique<manager::TDM_nomi>();
        dm->Collega(&S());
        test::answerDialogsFromLog();
    }
    void TearDown() override {
        test::answerDialogsFromLog();
        dm.reset();
        DbFixture::TearDown();
    }

    int Categoria(const QString &descriz, int limite = 0) {
        // COALESCE turns the NULL of an empty table into 0, so the first category gets 1 and the
        // next 2.
        const int ord = Count("SELECT COALESCE(MAX(ordProg), 0) FROM cat") + 1;
        S().Execute("INSERT INTO cat (descriz, ordProg, limite) VALUES (:d, :o, :l)", {{"d", descriz}, {"o", ord}, {"l", limite}});
        return static_cast<int>(S().LastInsertId());
    }
    // A driver with the given columns; returns his idx.
    int Pilota(const QString &cognome, const QString &nome, int cat, const QVariantMap &altri = {}) {
        QStringList cols{"cognome", "nome", "cat"}, vals{":Pcognome", ":Pnome", ":Pcat"};
        db::Params p{{"Pcognome", cognome}, {"Pnome", nome}, {"Pcat", cat}};
        for (auto it = altri.begin(); it != altri.end(); ++it) {
            cols << it.key();
            // For {"pres", true} this adds column pres, placeholder :Ppres and parameter Ppres.
            // Keys go into the SQL as they are, so they must be columns of nomi other than the
            // three above.
            vals << ":P" + it.key();
            p.Set("P" + it.key(), it.value());
        }
        S().Execute(QStringLiteral("INSERT INTO nomi (%1) VALUES (%2)").arg(cols.join(", "), vals.join(", ")), p);
        return static_cast<int>(S().LastInsertId());
    }
    void Batteria(int num, int finale, int cat, const QString &descriz, QList<int> piloti, int nFinale = 0) {
        S().Execute("INSERT INTO batt (num, finale, cat, descriz, nFinale) VALUES (:n, :f, :c, :d, :nf)",
                    {{"n", num}, {"f", finale}, {"c", cat}, {"d", descriz}, {"nf", nFinale}});
        // Places start at 1 in list order; a driver listed twice takes two places.
        for (int k = 0; k < piloti.size(); ++k)
            S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:b, :f, :p, :i)",
                        {{"b", num}, {"f", finale}, {"p", k + 1}, {"i", piloti[k]}});
    }
    QVariant Col(int idx, const QString &col) {
        return S().Execute(QStringLiteral("SELECT %1 FROM nomi WHERE idx = :i").arg(col), {{"i", idx}}).Value(col);
    }

    std::unique_ptr<manager::TDM_nomi> dm;
};

// A session that fails every statement containing `guasto` (or every one once `tutto` is set).
class SessioneGuasta : public db::Session {
public:
    explicit SessioneGuasta(db::Session &s) : s_(s) {}
    QString guasto;
    QString Name() const override { return s_.Name(); }
    bool IsOpen() const override { return s_.IsOpen(); }
    db::Result Execute(const QString &sql, const db::Params &p = {}) override {
        // The empty check matters because every string contains the empty one. The match is
        // case-sensitive, and the throw comes before the real session sees the statement.
        if (!guasto.isEmpty() && sql.contains(guasto)) throw db::DbError(QStringLiteral("disk I/O error"), sql);
        return s_.Execute(sql, p);
    }
    int64_t LastInsertId() override { return s_.LastInsertId(); }
    // Transactions are passed on, so a rollback after a forced failure undoes real writes.
    void Begin() override { s_.Begin(); }
    void Commit() override { s_.Commit(); }
    void Rollback() override { s_.Rollback(); }
    bool InTransaction() const override { return s_.InTransaction(); }

private:
    db::Session &s_;
};

}  // namespace corvane::test

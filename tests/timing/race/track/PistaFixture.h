/*
 * Gives each track test a fresh database file in its own folder, and stands in for the services
 * the track code asks for. SetUp opens the session, hands it to dataB and creates the tables, and
 * S() then leads to that session. NuovaPista fills the tables directly with SQL, so a test can
 * prepare rows without using the code it checks. Servizi binds the same session and the impo table
 * into the callbacks, and SessioneGuasta can be put in front of the session to make chosen
 * statements fail.
 */
#pragma once
// A race database with the schema for the track tests, and a settings store in memory.
#include "manager/core/db/DataB.h"
#include "platform/db/LocalSession.h"
#include "tests/support/testenv.h"
#include "timing/race/track/Sinottico.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace corvane::test {

// Stands in for a database session that fails every statement from a chosen one on.
class SessioneGuasta : public db::Session {
public:
    // Only a reference is kept, so the real session has to outlive this object.
    explicit SessioneGuasta(db::Session &vera) : vera_(vera) {}
    QString guastaSu;  // text that makes a statement fail; empty: none
    QString Name() const override { return vera_.Name(); }
    bool IsOpen() const override { return true; }
    db::Result Execute(const QString &sql, const db::Params &p = {}) override {
        // Only statements that contain the text fail; the others still reach the real session. The
        // match is on a part of the text, so "INSERT INTO piste" also stops inserts into pisteXY.
        if (!guastaSu.isEmpty() && sql.contains(guastaSu, Qt::CaseInsensitive))
            throw db::DbError(QStringLiteral("disk I/O error"), sql);
        return vera_.Execute(sql, p);
    }
    int64_t LastInsertId() override { return vera_.LastInsertId(); }
    // Transactions act on the real session, so a rollback after a simulated failure really undoes
    // the earlier statements.
    void Begin() override { vera_.Begin(); }
    void Commit() override { vera_.Commit(); }
    void Rollback() override { vera_.Rollback(); }
    bool InTransaction() const override { return vera_.InTransaction(); }

private:
    db::Session &vera_;
};

class PistaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        messages().clear();
        const QString nome = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        cartella = tempDir() + QStringLiteral("/piste_") + nome;
        // Rows left by an earlier run would spoil the counts, so the folder is emptied first. Its
        // name comes from the test name alone, so two suites must not use the same test name.
        QDir(cartella).removeRecursively();
        QDir().mkpath(cartella);
        auto s = std::make_unique<db::LocalSession>();
        s->Open(cartella + QStringLiteral("/Corvane5.db"));
        dataB.ImpostaSessione(std::move(s));
        dataB.CreaTabelle();
    }
    void TearDown() override { messages().clear(); }

    db::Session &S() { return dataB.DBDatabase1(); }
    // The query has to return at least one row, since the first one is read without a check.
    int Conta(const QString &sql) { return S().Execute(sql).rows[0].value(0).toInt(); }

    static QByteArray Jpeg(int w = 64, int h = 40) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        return b;
    }
    // A stored track with scales and rows; returns its idx.
    int NuovaPista(const QString &nome, int scala = 0, const std::vector<QPoint> &punti = {},
                   const std::vector<QPoint> &box = {}) {
        // A scale of 0 is stored as NULL, and any other value goes into all four scale columns.
        S().Execute(QStringLiteral("INSERT INTO piste (Nome, BMP, ScaleX, ScaleY, ScaleXBox, ScaleYBox) "
                                   "VALUES (:n, :b, :s, :s, :s, :s)"),
                    {{"n", nome}, {"b", Jpeg()}, {"s", scala == 0 ? QVariant() : QVariant(scala)}});
        // The idx is read before the point and box rows go in, because those are inserts too.
        const int idx = static_cast<int>(S().LastInsertId());
        for (size_t i = 0; i < punti.size(); ++i)
            S().Execute(QStringLiteral("INSERT INTO pisteXY VALUES (:i, :k, :x, :y)"),
                        {{"i", idx}, {"k", int(i)}, {"x", punti[i].x()}, {"y", punti[i].y()}});
        for (size_t i = 0; i < box.size(); ++i)
            S().Execute(QStringLiteral("INSERT INTO pisteBox VALUES (:i, :k, :x, :y)"),
                        {{"i", idx}, {"k", int(i)}, {"x", box[i].x()}, {"y", box[i].y()}});
        return idx;
    }

    timing::ServiziPista Servizi(bool gestione) {
        timing::ServiziPista s;
        s.sessione = [this] { return &S(); };
        s.LeggiImpo = [this](const QString &c, const QString &d) { return impo.value(c, d); };
        // Without gestione ScriviImpo stays empty. The callbacks hold this fixture, so it must
        // outlive the windows that use them.
        if (gestione) s.ScriviImpo = [this](const QString &c, const QString &v) { impo.insert(c, v); };
        s.gestione = gestione;
        return s;
    }

    QString cartella;
    manager::TDataB dataB;
    QHash<QString, QString> impo;
};

}  // namespace corvane::test

// Every statement the programs run on the rows of one run, one race or one driver reaches
// them through an index that leads to them, on a national championship's meeting with its
// statistics and on a database that has none. The statements are the ones the real parts
// run (printing a run, lap times of a driver, loading a heat, the race rows and their
// journal, the start order), caught as SQLite starts them.
#include "manager/core/DMMain.h"
#include "manager/core/db/DataB.h"
#include "manager/printing/DMStampe.h"
#include "manager/printing/FormStampe.h"
#include "manager/printing/Modale.h"
#include "manager/rankings/TempiGiri.h"
#include "manager/rankings/forms/FormTempi.h"
#include "platform/db/LocalSession.h"
#include "platform/db/Schema.h"
#include "platform/report/ReportOutput.h"
#include "tests/manager/core/DbFixture.h"
#include "tests/support/Riunione.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"

#include <QRegularExpression>
#include <QTableWidget>
#include <QSet>
#include <mutex>
#include <sqlite3.h>

using namespace corvane;

namespace {

const QStringList kTabelle = {QStringLiteral("giri"),  QStringLiteral("giri2"),   QStringLiteral("gara"),
                              QStringLiteral("gara2"), QStringLiteral("decoder"), QStringLiteral("decoder2")};

// A statement that picks the rows of one run, race or driver of the tables above: a column of
// a run's key or a driver compared with a parameter.
bool PerCorsaOPilota(const QString &sql) {
    static const QRegularExpression tab(QStringLiteral("\\b(FROM|JOIN|UPDATE|INTO)\\s+(giri2?|gara2?|decoder2?)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cond(QStringLiteral("\\b(batteria|idxPilota|nomeid)\\s*=\\s*:"),
                                         QRegularExpression::CaseInsensitiveOption);
    return tab.match(sql).hasMatch() && cond.match(sql).hasMatch() && !sql.startsWith(QLatin1String("EXPLAIN"));
}

// Names under which the statement reads the tables (the table or its alias).
QSet<QString> NomiTabelle(const QString &sql) {
    static const QRegularExpression r(
        QStringLiteral("\\b(?:FROM|JOIN|UPDATE|INTO)\\s+(giri2?|gara2?|decoder2?)\\b(?:\\s+(?:AS\\s+)?(?!ON\\b|WHERE\\b|LEFT\\b|JOIN\\b|"
                       "INNER\\b|SET\\b|GROUP\\b|ORDER\\b|VALUES\\b|SELECT\\b|USING\\b)([A-Za-z_]\\w*))?"),
        QRegularExpression::CaseInsensitiveOption);
    QSet<QString> n;
    for (auto it = r.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        n << m.captured(1).toLower();
        if (!m.captured(2).isEmpty()) n << m.captured(2).toLower();
    }
    return n;
}

// The plan lines that read one of the tables without an index leading to one run, race or
// driver; empty when every read of them has one.
QStringList LettureSenzaIndice(db::Session &s, const QString &sql) {
    static const QRegularExpression riga(QStringLiteral("^(SCAN|SEARCH) (\\S+)"));
    static const QRegularExpression guida(QStringLiteral("\\((batteria|idxPilota|nomeid)=\\?"));
    const QSet<QString> nomi = NomiTabelle(sql);
    QStringList male;
    // the plan does not depend on the values: the parameters stay unbound
    sqlite3 *h = dynamic_cast<db::LocalSession &>(s).Handle();
    sqlite3_stmt *st = nullptr;
    const QByteArray testo = (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8();
    if (sqlite3_prepare_v2(h, testo.constData(), -1, &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("not prepared: ") + QString::fromUtf8(sqlite3_errmsg(h))};
    QStringList dettagli;
    while (sqlite3_step(st) == SQLITE_ROW) dettagli << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    for (const QString &d : dettagli) {
        const auto m = riga.match(d);
        if (!m.hasMatch() || !nomi.contains(m.captured(2).toLower())) continue;
        if (m.captured(1) == QLatin1String("SEARCH") && guida.match(d).hasMatch()) continue;
        male << d;
    }
    return male;
}

class PianiQuery : public test::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        const QString home = dataHome + QStringLiteral("/home");
        QDir().mkpath(home);
        qputenv("HOME", home.toLocal8Bit());
        db::LocalSession::OsservaIstruzioni([this](const QString &sql) {
            std::lock_guard<std::mutex> l(mutex_);
            istruzioni_ << sql.trimmed();
        });
        ASSERT_TRUE(Start());
        test::ScriviRiunione(S(), test::Riunione::Grande());
    }
    void TearDown() override {
        db::LocalSession::OsservaIstruzioni({});
        report::SetPreviewHandler(nullptr);
        manager::SetGestoreModale(nullptr);
        DbFixture::TearDown();
    }

    // The real parts' work on single runs and drivers of the meeting.
    void Lavora() {
        // printing one run of each loop, with the lap chart
        manager::TDM_stampe dm(*dataB);
        manager::TFormStampe form(*dataB, dm);
        manager::TFormStampe::TPrintOptions o;
        o.pdf = true;
        o.filePDF = dataHome + QStringLiteral("/r.pdf");
        form.StampaGara(3, 2, o, 1, true, true, false, false);
        form.StampaGara(2, 1, o, 0, true, false, true, true);
        // lap times of one driver
        manager::TFormTempi tempi;
        tempi.idNome = 517;
        tempi.CaricaPilota();
        EXPECT_GT(tempi.STG_tempi->columnCount(), 5);
        manager::MiglioriGiri(S(), 517, true);
        // the timetable's nodes of a race whose run has ended, in both views
        manager::TDM_main orari(&S());
        EXPECT_EQ(orari.NodiGara(false, 40, 0).size(), 1);
        orari.NodiGara(true, 40, 0);
        // the start order of a run after the first
        std::array<int, 20> lista{};
        dataB->OrdinaPartenza(lista, 10, 0, 1, 0, 3);
        // the timing program: loading a heat, its race rows through the journal
        auto sessione = std::make_unique<db::LocalSession>();
        sessione->Open(DbFile());
        timing::TDataB td;
        td.ImpostaSessione(std::move(sessione));
        s_gara gara;
        timing::TDM_gara righe(td, gara);
        righe.SelBatt(40, 0);
        righe.LoadTransp(40, 0);
        righe.FindGara(40, 2, 0);
        righe.FindGaraL2(2, 2, 0);
        righe.GaraGiri(40, 2, 0);
        righe.Orario(40, 0);
        righe.CaricaTransponder(40, 0);
        righe.CancellaGara(40, 6, 0, false);
        righe.ApriGiornale(dataHome + QStringLiteral("/giornaleGara.db"), td.FabbricaSessioni(), QString());
        for (int g = 1; g <= 40; ++g) righe.ScriviGiro(40, 6, 0, g, 700, 0.0004, 0, 5, 90, -1.0f, -1.0f, 0);
        righe.ScriviDecoder(40, 6, 0, 1, 0);
        righe.CancellaGara(40, 5, 0, true);
        ASSERT_TRUE(righe.Giornale()->AttendiVuoto(60000));
    }

    QStringList Catturate() {
        std::lock_guard<std::mutex> l(mutex_);
        QStringList v(istruzioni_.begin(), istruzioni_.end());
        v.sort();
        return v;
    }

    void VerificaPiani() {
        const QStringList tutte = Catturate();
        int controllate = 0;
        QStringList male;
        for (const QString &sql : tutte) {
            if (!PerCorsaOPilota(sql)) continue;
            ++controllate;
            const QStringList l = LettureSenzaIndice(S(), sql);
            if (!l.isEmpty()) male << sql + QStringLiteral("\n    -> ") + l.join(QStringLiteral("\n    -> "));
        }
        EXPECT_GE(controllate, 15) << tutte.join(QStringLiteral("\n---\n")).toStdString();
        // among them the reads that a run's print, a driver's lap times, a heat's loading and
        // the journal's delivery make
        for (const char *atteso :
             {"FROM giri\nLEFT OUTER JOIN gara ON", "FROM giri2\nLEFT OUTER JOIN gara2 ON", "WHERE giri.idxPilota = :Pidnome",
              "FROM giri WHERE idxPilota = :Pidnome", "FROM gara WHERE nomeid = :Pidnome", "FROM gara\nLEFT OUTER JOIN batt",
              "FROM gara2\nLEFT OUTER JOIN decoder2", "FROM gara A\n", "SELECT DISTINCT prova FROM gara\nWHERE batteria",
              "SELECT MAX(prova) FROM gara WHERE batteria",
              "DELETE FROM giri WHERE batteria = :Pbatteria AND prova = :Pprova AND finale = :Pfinale AND idxPilota"}) {
            const bool c = std::any_of(tutte.begin(), tutte.end(), [&](const QString &q) { return q.contains(QLatin1String(atteso)); });
            EXPECT_TRUE(c) << "not run: " << atteso;
        }
        EXPECT_TRUE(male.isEmpty()) << male.join(QStringLiteral("\n\n")).toStdString();
    }

    std::mutex mutex_;
    QSet<QString> istruzioni_;
};

}  // namespace

TEST_F(PianiQuery, EveryReadOfOneRunOrDriverUsesAnIndexLeadingToItsRows) {
    // the statistics of the big meeting are there
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'giri'")), 3);
    Lavora();
    VerificaPiani();
}

TEST_F(PianiQuery, WithoutStatisticsTooAsOnAFreshDatabase) {
    S().Execute(QStringLiteral("DELETE FROM sqlite_stat1"));
    S().Execute(QStringLiteral("ANALYZE sqlite_schema"));  // the planner reads the statistics again
    Lavora();
    VerificaPiani();
}

TEST_F(PianiQuery, TheIndexesOfTheSchemaKeepTheirNames) {
    for (const char *t : {"giri", "giri2", "gara", "gara2"})
        for (const char *i : {"indice1", "indice2", "indice3", "corsa", "pilota"})
            EXPECT_TRUE(db::IndexExists(S(), QStringLiteral("%1_%2").arg(QLatin1String(t), QLatin1String(i)))) << t << "_" << i;
}

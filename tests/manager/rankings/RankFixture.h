/*
 * Fills the race tables through SQL on the base fixture's session, runs the ranking calculation
 * and reads its result tables back as short values that are easy to compare. Cat and Driver return
 * the row ids that the later calls take, so a category is entered before its drivers, and drivers
 * before their heats, results and laps. Run then reloads the points, sets the calculator's options
 * and starts it, and the query helpers read what it left in punti, puntiABC and puntiProva. The
 * ranking module and the calculator work on the same session as the helpers, so they see the rows
 * at once.
 */
#pragma once
// A started race database with helpers to enter drivers, heats, results and laps, and
// the ranking module and calculator on its session.
#include "manager/rankings/CalcoloClassifica.h"
#include "manager/rankings/DM_class.h"
#include "platform/DateTime.h"
#include "tests/manager/core/DbFixture.h"

#include <memory>

namespace corvane::test {

// Milliseconds from minutes, seconds and thousandths.
constexpr int64_t T(int min, int sec, int ms = 0) { return (static_cast<int64_t>(min) * 60 + sec) * 1000 + ms; }

class RankFixture : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        ASSERT_TRUE(Start());
        // The order matters: both objects take the started session, and the calculator is built
        // from *dm.
        dm = std::make_unique<manager::TDM_class>(S());
        calc = std::make_unique<manager::TCalcoloClassifica>(S(), *dm);
        SetPoints({});  // no set in use unless a test sets one
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp(), while the session of the base fixture is
        // still there.
        calc.reset();
        dm.reset();
        DbFixture::TearDown();
    }

    int Cat(const QString &name) {
        S().Execute("INSERT INTO cat (descriz) VALUES (:P)", {{"P", name}});
        return static_cast<int>(S().LastInsertId());
    }
    int Driver(const QString &cognome, int cat, bool pres = true, const QString &nome = QString()) {
        // A nome left out is a null string and becomes the cognome in lower case, so "R0" gets
        // "r0". An empty string that is not null is stored as it is.
        S().Execute("INSERT INTO nomi (cognome, nome, cat, pres) VALUES (:Pc, :Pn, :Pcat, :Pp)",
                    {{"Pc", cognome}, {"Pn", nome.isNull() ? cognome.toLower() : nome}, {"Pcat", cat}, {"Pp", pres}});
        return static_cast<int>(S().LastInsertId());
    }
    // A heat (or practice/final) with its drivers in grid slots 1, 2, ...
    void Heat(int num, int finale, int cat, const std::vector<int> &drivers) {
        S().Execute("INSERT INTO batt (num, finale, cat, descriz) VALUES (:Pn, :Pf, :Pc, :Pd)",
                    {{"Pn", num}, {"Pf", finale}, {"Pc", cat}, {"Pd", QStringLiteral("Heat %1").arg(num)}});
        // Slots follow the order of the list: drivers {7, 4} put driver 7 in slot 1 and driver 4
        // in slot 2. An empty list enters a heat without drivers.
        for (size_t i = 0; i < drivers.size(); ++i)
            S().Execute("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:Pb, :Pf, :Pn, :Pi)",
                        {{"Pb", num}, {"Pf", finale}, {"Pn", static_cast<int>(i) + 1}, {"Pi", drivers[i]}});
    }
    // The defaults describe a classified result without corrections, so a test names only the
    // fields it is about.
    struct Res {
        int giri = 0;
        int64_t ms = 0;
        int posiz = 0;
        double durata = 0;
        QString corrGiri;
        bool flClass = true;
    };
    void Result(int batteria, int prova, int finale, int nomeid, const Res &r) {
        // :Pg and :Pt each fill two columns, so giriCC and tTotaleCC equal the plain laps and time
        // even when corrGiri is given. data_ goes up before each insert, so no two results of a
        // test share the same data and later ones have the higher value.
        S().Execute("INSERT INTO gara (batteria, prova, finale, nomeid, giri, tTotale, giriCC, tTotaleCC, posiz, durata, corrGiri, "
                    "corrTempo, flClass, data) VALUES (:Pb, :Pp, :Pf, :Pn, :Pg, :Pt, :Pg, :Pt, :Ppos, :Pdur, :Pcg, '', :Pfl, :Pdata)",
                    {{"Pb", batteria}, {"Pp", prova}, {"Pf", finale}, {"Pn", nomeid}, {"Pg", r.giri}, {"Pt", FromMs(r.ms)},
                     {"Ppos", r.posiz}, {"Pdur", r.durata}, {"Pcg", r.corrGiri}, {"Pfl", r.flClass}, {"Pdata", ++data_}});
    }
    void Result(int batteria, int prova, int finale, int nomeid, int giri, int64_t ms) {
        // Fills Res by position, so giri and ms must stay its first two fields.
        Result(batteria, prova, finale, nomeid, Res{giri, ms});
    }
    // Laps 1, 2, ... of a driver in a run.
    void Laps(int batteria, int prova, int finale, int nomeid, const std::vector<int64_t> &ms) {
        // The position in the list gives the lap number, starting at 1. Times are given in
        // milliseconds and stored through FromMs().
        for (size_t i = 0; i < ms.size(); ++i)
            S().Execute("INSERT INTO giri (batteria, prova, finale, nGiro, idxPilota, tempo) VALUES (:Pb, :Pp, :Pf, :Pg, :Pi, :Pt)",
                        {{"Pb", batteria}, {"Pp", prova}, {"Pf", finale}, {"Pg", static_cast<int>(i) + 1}, {"Pi", nomeid},
                         {"Pt", FromMs(ms[i])}});
    }
    // Replaces the points sets by one set in use with these columns (-1 ends a column);
    // an empty list leaves no set in use.
    void SetPoints(const std::vector<int> &batt, const std::vector<int> &fin = {}, const QString &name = "Test") {
        S().Execute("DELETE FROM impostaPunti");
        S().Execute("DELETE FROM impostaPuntiT");
        if (batt.empty() && fin.empty()) return;
        S().Execute("INSERT INTO impostaPuntiT (descriz, inUso) VALUES (:P, true)", {{"P", name}});
        // Read before the rows below are inserted, since each insert changes the last id.
        const qint64 set = S().LastInsertId();
        // The longer list decides the number of rows and the shorter one is filled up with -1:
        // {25, 20} with {10} gives the rows (25, 10) and (20, -1).
        const size_t n = std::max(batt.size(), fin.size());
        for (size_t i = 0; i < n; ++i)
            S().Execute("INSERT INTO impostaPunti (idx, idPunti, puntiBatt, puntiFin) VALUES (:Pi, :Ps, :Pb, :Pf)",
                        {{"Pi", static_cast<int>(i) + 1}, {"Ps", set}, {"Pb", i < batt.size() ? batt[i] : -1},
                         {"Pf", i < fin.size() ? fin[i] : -1}});
    }

    // Inputs and computation.
    bool Run(int tipo, int finale, int categ, int prove, int valide = 0, int giriCons = 0, bool solo = false) {
        // The points are loaded at each run, so a SetPoints() just before takes effect. All the
        // options below are written each time too, and nothing stays from an earlier Run() of the
        // same test.
        dm->CaricaPunti();
        calc->tipo = tipo;
        calc->prove = prove;
        calc->valide = valide;
        calc->giriCons = giriCons;
        calc->soloManche = solo;
        return calc->Calcola(finale, categ);
    }

    // Work table rows, as text per row "nomeid:col=value,..." for compact checks.
    std::vector<QVariantList> Rows(const QString &sql) { return S().Execute(sql).rows; }
    // punti in place order: nomeid of each place.
    std::vector<int> Order() {
        std::vector<int> r;
        for (const auto &row : Rows("SELECT nomeid FROM punti ORDER BY posiz")) r.push_back(row[0].toInt());
        return r;
    }
    QVariant PuntiVal(int nomeid, const QString &col) {
        // A column name can't be a bound parameter, so it is put into the text of the statement;
        // the driver's id is bound.
        const auto r = S().Execute(QStringLiteral("SELECT %1 FROM punti WHERE nomeid = :P").arg(col), {{"P", nomeid}});
        return r.IsEmpty() ? QVariant() : r.rows[0][0];
    }
    int64_t PuntiMs(int nomeid, const QString &col) {
        const QVariant v = PuntiVal(nomeid, col);
        // -1 stands both for a driver without a row in punti and for a column that is NULL.
        return v.isNull() ? -1 : ToMs(v.toDouble());
    }
    // puntiABC scores of a driver by run: "run:score" joined.
    QString Abc(int nomeid) {
        QStringList l;
        for (const auto &row : Rows(QStringLiteral("SELECT prova, punti FROM puntiABC WHERE nomeid = %1 ORDER BY prova").arg(nomeid)))
            l << QStringLiteral("%1:%2").arg(row[0].toInt()).arg(row[1].toInt());
        return l.join(' ');
    }
    QString ProvaRows(int nomeid) {
        QStringList l;
        // Rows come in rowid order, not sorted by run. Each reads run:score:laps:milliseconds, so
        // 10 laps in five minutes for 25 points in run 1 give "1:25:10:300000".
        for (const auto &row : Rows(QStringLiteral("SELECT prova, punti, giri, tempo FROM puntiProva WHERE nomeid = %1 ORDER BY rowid").arg(nomeid)))
            l << QStringLiteral("%1:%2:%3:%4").arg(row[0].toInt()).arg(row[1].toInt()).arg(row[2].toInt()).arg(ToMs(row[3].toDouble()));
        return l.join(' ');
    }
    bool Dns(int nomeid) {
        // The driver must exist, as the first row is read directly. A NULL flag counts as false.
        return S().Execute("SELECT flDNS FROM nomi WHERE idx = :P", {{"P", nomeid}}).rows[0][0].toInt() != 0;
    }

    std::unique_ptr<manager::TDM_class> dm;
    std::unique_ptr<manager::TCalcoloClassifica> calc;

private:
    double data_ = 46000;
};

}  // namespace corvane::test

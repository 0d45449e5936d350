/*
 * Gives the heats tests a started race database with the heats data module on it, and short
 * helpers that write rows by SQL and read them back. Categoria and Pilota return the new ids,
 * which a test then passes to Gara and Posto to build races and seat drivers. A race is identified
 * by its number together with its kind, so the readers take both.
 */
#pragma once
// A race database with categories and drivers, and the heats modules on it.
#include "manager/heats/DMBatt.h"
#include "manager/core/FormGen.h"
#include "tests/manager/core/DbFixture.h"

#include <memory>

namespace corvane::test {

class HeatsFixture : public DbFixture {
protected:
    // The data module needs dataB, so it is created only after Start() has succeeded. A failed
    // ASSERT leaves this method at once, with both pointers still null.
    void SetUp() override {
        DbFixture::SetUp();
        ASSERT_TRUE(Start());
        formGen = std::make_unique<manager::TFormGen>();
        dmBatt = std::make_unique<manager::TDM_batt>(*dataB);
    }
    // Releases in reverse order of creation: the module was built on the base's dataB and goes
    // before the base is torn down.
    void TearDown() override {
        dmBatt.reset();
        formGen.reset();
        DbFixture::TearDown();
    }

    int Categoria(const QString &descriz) {
        S().Execute(QStringLiteral("INSERT INTO cat (descriz, ordProg) VALUES (:d, 0)"), {{"d", descriz}});
        return int(S().LastInsertId());
    }
    // The defaults describe a present driver without frequencies, so a test sets just the fields
    // it is about.
    struct Pil {
        QString cognome;
        int cat = 0;
        double freq = 0, f1 = 0, f2 = 0, f3 = 0;
        bool pres = true;
        int transp = 0, transp2 = 0, rank = 0, unisci = 0, dividi = 0;
        QString naz;
    };
    // numerato is stored as 1 for each driver, so a different value from Numerato() comes from the
    // code under test.
    int Pilota(const Pil &p) {
        S().Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, cat, freq, freq1, freq2, freq3, pres, transp, transp2, "
                                   "rank, unisci, dividi, naz, numerato, tag) VALUES ('N', :c, :cat, :f, :f1, :f2, :f3, :p, "
                                   ":t, :t2, :r, :u, :dv, :naz, 1, 0)"),
                    {{"c", p.cognome}, {"cat", p.cat}, {"f", p.freq}, {"f1", p.f1}, {"f2", p.f2}, {"f3", p.f3},
                     {"p", p.pres}, {"t", p.transp}, {"t2", p.transp2}, {"r", p.rank}, {"u", p.unisci},
                     {"dv", p.dividi}, {"naz", p.naz}});
        return int(S().LastInsertId());
    }
    void Gara(int num, int finale, int cat, const QString &descriz, int nFinale = 0, const QString &cod = QString()) {
        S().Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale) VALUES (:n, :d, :f, :c, "
                                   ":l, :cod)"),
                    {{"n", num}, {"d", descriz}, {"f", finale}, {"c", cat}, {"l", nFinale}, {"cod", cod}});
    }
    // Places count from 1 here but from 0 in Posti: Posto(4, 0, 3, 25) is read back by Letti(4, 0)
    // as p[2] = 25.
    void Posto(int num, int finale, int posto, int id) {
        S().Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:n, :f, :p, :i)"),
                    {{"n", num}, {"f", finale}, {"p", posto}, {"i", id}});
    }
    // Places of a race as stored, 0 empty.
    manager::Posti Letti(int num, int finale) {
        manager::Posti p{};
        const auto r = S().Execute(QStringLiteral("SELECT nPilota, idPilota FROM linkBatt WHERE batteria = :n AND finale = :f"),
                                   {{"n", num}, {"f", finale}});
        for (const auto &row : r.rows)
            if (row[0].toInt() >= 1 && row[0].toInt() <= 20) p[row[0].toInt() - 1] = row[1].toInt();
        return p;
    }
    // Drivers of a race in place order.
    QList<int> PostiDi(int num, int finale = 1) {
        // Gaps are not kept: drivers in places 1 and 5 come back as a list of two. Letti() is the
        // one that keeps positions.
        QList<int> l;
        for (const auto &r : S().Execute(QStringLiteral("SELECT idPilota FROM linkBatt WHERE batteria = :n AND finale = :f ORDER BY nPilota"),
                                         {{"n", num}, {"f", finale}})
                                 .rows)
            l << r[0].toInt();
        return l;
    }
    // The driver has to exist, as the first row is read without a check.
    double Freq(int id) { return S().Execute(QStringLiteral("SELECT freq FROM nomi WHERE idx = :i"), {{"i", id}}).rows[0][0].toDouble(); }
    int Numerato(int id) {
        return S().Execute(QStringLiteral("SELECT numerato FROM nomi WHERE idx = :i"), {{"i", id}}).rows[0][0].toInt();
    }

    std::unique_ptr<manager::TFormGen> formGen;
    std::unique_ptr<manager::TDM_batt> dmBatt;
};

}  // namespace corvane::test

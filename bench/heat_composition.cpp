// Automatic heat composition (TDM_autoBatt::ComponiBatterie: driver order, placement with
// frequency, split and join constraints, and the batt and linkBatt rows in one transaction)
// for one category of 500 present drivers, and for the same drivers as 20 categories
// composed in turn, each against a baseline that writes the same rows (one transaction per
// category) on the same database in the same run.
#include "bench/RatioReporter.h"
#include "manager/core/db/DataB.h"
#include "manager/heats/DMAutoBatt.h"
#include "manager/heats/DMBatt.h"
#include "platform/Dialogs.h"
#include "platform/db/LocalSession.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace corvane;
using namespace corvane::manager;

namespace {

constexpr int kPiloti = 500;
constexpr int kCategorie = 20;

// A race database file with 500 present drivers: 400 on 40 frequencies, 8 split groups of 5,
// 25 join groups of 2; `categorie` categories (drivers dealt in turn).
struct Database {
    QTemporaryDir dir;
    std::unique_ptr<TDataB> dataB;
    std::unique_ptr<TDM_batt> batt;
    std::unique_ptr<TDM_autoBatt> autoBatt;
    // Rows the composition writes, per category: heats of driver ids.
    std::vector<std::vector<std::vector<int>>> righe;

    explicit Database(int categorie) {
        auto s = std::make_unique<db::LocalSession>();
        s->Open(dir.path() + QStringLiteral("/Corvane5.db"));
        dataB = std::make_unique<TDataB>();
        dataB->ImpostaSessione(std::move(s));
        dataB->CreaTabelle();
        db::Session &d = dataB->DBDatabase1();
        db::Transaction tr(d);
        for (int c = 1; c <= categorie; ++c)
            d.Execute(QStringLiteral("INSERT INTO cat (descriz) VALUES (:d)"), {{"d", QStringLiteral("C%1").arg(c)}});
        for (int i = 0; i < kPiloti; ++i) {
            const double f = i < 400 ? 27.0 + (i % 40) * 0.01 : 0;
            const int dividi = i >= 400 && i < 440 ? (i - 400) / 5 + 1 : 0;
            const int unisci = i >= 440 && i < 490 ? (i - 440) / 2 + 1 : 0;
            d.Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, cat, freq, freq1, pres, dividi, unisci, rank) VALUES "
                                     "('N', :c, :cat, :f, :f, true, :dv, :u, :r)"),
                      {{"c", QStringLiteral("P%1").arg(i)}, {"cat", i % categorie + 1}, {"f", f}, {"dv", dividi}, {"u", unisci},
                       {"r", i % 7}});
        }
        tr.Commit();
        batt = std::make_unique<TDM_batt>(*dataB);
        autoBatt = std::make_unique<TDM_autoBatt>(*dataB, *batt);
        autoBatt->ImpostaSeme(7);
        // The rows of one composition per category, for the baseline.
        for (int c = 1; c <= categorie; ++c) {
            Componi(c);
            std::vector<std::vector<int>> batterie;
            const auto r = d.Execute(QStringLiteral("SELECT batteria, idPilota FROM linkBatt ORDER BY batteria, nPilota"));
            int prec = -1;
            for (const auto &row : r.rows) {
                if (row[0].toInt() != prec) batterie.emplace_back(), prec = row[0].toInt();
                batterie.back().push_back(row[1].toInt());
            }
            righe.push_back(batterie);
            Svuota();
        }
    }
    void Componi(int cat) {
        autoBatt->categoria = cat;
        autoBatt->ComponiBatterie(10, 0, 0);
    }
    void Svuota() { dataB->DBDatabase1().Execute(QStringLiteral("DELETE FROM batt; DELETE FROM linkBatt;")); }
    // The same rows written directly, one transaction per category.
    void Scrivi(int indice, int cat, int &num) {
        db::Session &d = dataB->DBDatabase1();
        db::Transaction tr(d);
        for (const auto &b : righe[size_t(indice)]) {
            ++num;
            d.Execute(QStringLiteral("INSERT INTO batt (num, descriz, finale, cat, nFinale, codFinale) VALUES (:n, :d, 0, :c, 0, '')"),
                      {{"n", num}, {"d", QStringLiteral("Batteria n.%1").arg(num)}, {"c", cat}});
            for (size_t j = 0; j < b.size(); ++j)
                d.Execute(QStringLiteral("INSERT INTO linkBatt (batteria, finale, nPilota, idPilota) VALUES (:n, 0, :p, :i)"),
                          {{"n", num}, {"p", int(j) + 1}, {"i", b[j]}});
        }
        tr.Commit();
    }
};

Database &Una() {
    static Database d(1);
    return d;
}
Database &Venti() {
    static Database d(kCategorie);
    return d;
}

void BM_Baseline_OneCategory(benchmark::State &state) {
    Database &d = Una();
    for (auto _ : state) {
        int num = 0;
        d.Scrivi(0, 1, num);
        d.Svuota();
    }
}
void BM_Compose_OneCategory(benchmark::State &state) {
    Database &d = Una();
    for (auto _ : state) {
        d.Componi(1);
        d.Svuota();
    }
}
void BM_Baseline_TwentyCategories(benchmark::State &state) {
    Database &d = Venti();
    for (auto _ : state) {
        int num = 0;
        for (int c = 1; c <= kCategorie; ++c) d.Scrivi(c - 1, c, num);
        d.Svuota();
    }
}
void BM_Compose_TwentyCategories(benchmark::State &state) {
    Database &d = Venti();
    for (auto _ : state) {
        for (int c = 1; c <= kCategorie; ++c) d.Componi(c);
        d.Svuota();
    }
}

BENCHMARK(BM_Baseline_OneCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose_OneCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_TwentyCategories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose_TwentyCategories)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SetMessageHandler([](const MessageRequest &r) { return r.defaultButton; });
    return RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        for (const char *caso : {"OneCategory", "TwentyCategories"}) {
            double comp, base;
            if (r.Pair(std::string("BM_Compose_") + caso, std::string("BM_Baseline_") + caso, comp, base))
                std::printf("%s: composition %.2f ms, %.2f times writing the same rows (target at most 5)\n", caso,
                            comp * 1e3, comp / base);
        }
    });
}

// The twelve heat ranking methods on one category of 500 drivers in 50 heats, 9 runs of 15
// laps (4,500 results, 67,500 laps), each reported as a ratio against a plain scan through
// the same database session of the rows it reads (the results, or the laps for the
// single-lap and consecutive-laps methods), measured in the same run.
#include "RatioReporter.h"

#include "manager/core/db/DataB.h"
#include "manager/rankings/CalcoloClassifica.h"
#include "manager/rankings/DM_class.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/db/Bulk.h"
#include "platform/db/LocalSession.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <random>

using namespace corvane;

namespace {

constexpr int kPiloti = 500, kPerBatteria = 10, kProve = 9, kGiri = 15;

struct Database {
    QTemporaryDir dir;
    manager::TDataB m;  // its end drops work tables: it lives as long as the database
    db::Session *s = nullptr;
    std::unique_ptr<manager::TDM_class> dm;
    int cat = 0;

    Database() {
        auto c = std::make_unique<db::LocalSession>();
        c->Open(dir.path() + QStringLiteral("/Corvane5.db"));
        m.ImpostaSessione(std::move(c));
        m.CreaTabelle();
        s = &m.DBDatabase1();
        Riempi();
        dm = std::make_unique<manager::TDM_class>(*s);
        dm->CaricaPunti();
    }

    void Riempi() {
        db::Transaction tr(*s);
        s->Execute(QStringLiteral("INSERT INTO cat (descriz) VALUES ('Bench')"));
        cat = static_cast<int>(s->LastInsertId());
        std::vector<QVariantList> nomi, batt, link, gara, giri;
        for (int i = 1; i <= kPiloti; ++i)
            nomi.push_back({i, QStringLiteral("Driver%1").arg(i), QStringLiteral("N%1").arg(i), cat, 1});
        std::mt19937 rnd(42);
        std::uniform_int_distribution<int> lap(20000, 40000);
        for (int b = 1; b <= kPiloti / kPerBatteria; ++b) {
            batt.push_back({b, 0, cat, QStringLiteral("Heat %1").arg(b)});
            for (int k = 1; k <= kPerBatteria; ++k) link.push_back({b, 0, k, (b - 1) * kPerBatteria + k});
        }
        for (int p = 1; p <= kProve; ++p)
            for (int id = 1; id <= kPiloti; ++id) {
                const int b = (id - 1) / kPerBatteria + 1;
                int64_t tot = 0;
                for (int g = 1; g <= kGiri; ++g) {
                    const int ms = lap(rnd);
                    tot += ms;
                    giri.push_back({b, p, 0, g, id, FromMs(ms)});
                }
                gara.push_back({b, p, 0, (id - 1) % kPerBatteria, id, kGiri, FromMs(tot), kGiri, FromMs(tot),
                                (id - 1) % kPerBatteria + 1, 0.0035, QString(), QString(), 46000.0 + p + id * 1e-5});
            }
        db::InsertRows(*s, "nomi", {"idx", "cognome", "nome", "cat", "pres"}, nomi);
        db::InsertRows(*s, "batt", {"num", "finale", "cat", "descriz"}, batt);
        db::InsertRows(*s, "linkBatt", {"batteria", "finale", "nPilota", "idPilota"}, link);
        db::InsertRows(*s, "gara",
                       {"batteria", "prova", "finale", "pilota", "nomeid", "giri", "tTotale", "giriCC", "tTotaleCC", "posiz",
                        "durata", "corrGiri", "corrTempo", "data"},
                       gara);
        db::InsertRows(*s, "giri", {"batteria", "prova", "finale", "nGiro", "idxPilota", "tempo"}, giri);
        tr.Commit();
    }
};

Database &Db() {
    static Database d;
    return d;
}

void Scan(benchmark::State &state, const char *table) {
    Database &d = Db();
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE finale = :Pfinale").arg(QLatin1String(table));
    for (auto _ : state) benchmark::DoNotOptimize(d.s->Execute(sql, {{QStringLiteral("Pfinale"), 0}}).rows.size());
}
void BM_ScanRisultati(benchmark::State &state) { Scan(state, "gara"); }
void BM_ScanGiri(benchmark::State &state) { Scan(state, "giri"); }

void BM_Metodo(benchmark::State &state) {
    Database &d = Db();
    manager::TCalcoloClassifica c(*d.s, *d.dm);
    c.tipo = static_cast<int>(state.range(0));
    c.prove = kProve;
    c.valide = (c.tipo == 3 || c.tipo == 5 || c.tipo == 6 || c.tipo == 8) ? 0 : 3;
    c.giriCons = 3;
    for (auto _ : state)
        if (!c.Calcola(0, d.cat)) state.SkipWithError("computation failed");
}

}  // namespace

BENCHMARK(BM_ScanRisultati)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanGiri)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Metodo)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SetMessageHandler([](const MessageRequest &r) {
        std::fprintf(stderr, "message: %s\n", r.text.toUtf8().constData());
        return mrOk;
    });
    return RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        const auto tempo = [&r](const std::string &nome) {
            const auto it = r.perIter.find(nome);
            return it == r.perIter.end() ? 0.0 : it->second;
        };
        const double risultati = tempo("BM_ScanRisultati"), giri = tempo("BM_ScanGiri");
        for (int tipo = 0; tipo <= 11; ++tipo) {
            const auto it = r.perIter.find("BM_Metodo/" + std::to_string(tipo));
            if (it == r.perIter.end()) continue;
            const bool suiGiri = tipo == 6 || tipo == 8 || tipo == 9;
            const double base = suiGiri ? giri : risultati;
            std::printf("method %2d: %7.2f ms, %.2f times the scan of the %s (target at most 2)\n", tipo, it->second * 1e3,
                        base > 0 ? it->second / base : 0.0, suiGiri ? "laps" : "results");
        }
    });
}

// The twelve heat ranking methods on one category of 500 drivers in 50 heats, 9 runs of 15
// laps (4,500 results, 67,500 laps). Each method is timed from its first read to the stored
// ranking and set against a baseline measured in the same run: one transaction through the
// same session that reads the rows the method reads (drivers, heats, grid slots, results,
// and the laps for the single-lap and consecutive-laps methods) and writes as many rows
// into punti, puntiABC and puntiProva as the method leaves there. The ratio says what the
// ranking itself costs. One more figure: the heats ranking window's whole "Ricalcola"
// (computation and grid) on the offscreen platform.
#include "RatioReporter.h"

#include "manager/core/DataB.h"
#include "manager/rankings/CalcoloClassifica.h"
#include "manager/rankings/DM_class.h"
#include "manager/rankings/forms/FormClassifica.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/db/Bulk.h"
#include "platform/db/LocalSession.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <memory>
#include <random>

using namespace corvane;

namespace {

constexpr int kPiloti = 500, kPerBatteria = 10, kProve = 9, kGiri = 15;
constexpr int kValide = 3, kGiriCons = 3;

bool SuiGiri(int tipo) { return tipo == 6 || tipo == 8 || tipo == 9; }
int Valide(int tipo) { return (tipo == 3 || tipo == 5 || tipo == 6 || tipo == 8) ? 0 : kValide; }

struct Database {
    QTemporaryDir dir;
    manager::TDataB m;  // its end drops work tables: it lives as long as the database
    db::Session *s = nullptr;
    std::unique_ptr<manager::TDM_class> dm;
    int cat = 0;
    // rows each method leaves in punti, puntiABC and puntiProva
    std::array<std::array<size_t, 3>, 12> righe{};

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
        // a points set in use: 25, 20, 16, 13, 11, 10 ... 1
        s->Execute(QStringLiteral("INSERT INTO impostaPuntiT (descriz, inUso) VALUES ('Bench', true)"));
        const qint64 set = s->LastInsertId();
        const int tabella[] = {25, 20, 16, 13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        std::vector<QVariantList> punti;
        for (int i = 0; i < 15; ++i) punti.push_back({i + 1, set, tabella[i], tabella[i]});
        db::InsertRows(*s, "impostaPunti", {"idx", "idPunti", "puntiBatt", "puntiFin"}, punti);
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

    void Imposta(manager::TCalcoloClassifica &c, int tipo) const {
        c.tipo = tipo;
        c.prove = kProve;
        c.valide = Valide(tipo);
        c.giriCons = kGiriCons;
    }

    // Runs each method once and counts the rows it leaves.
    void ContaRighe() {
        manager::TCalcoloClassifica c(*s, *dm);
        for (int tipo = 0; tipo <= 11; ++tipo) {
            Imposta(c, tipo);
            c.Calcola(0, cat);
            int k = 0;
            for (const char *t : {"punti", "puntiABC", "puntiProva"})
                righe[static_cast<size_t>(tipo)][static_cast<size_t>(k++)] = static_cast<size_t>(
                    s->Execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).rows[0][0].toLongLong());
        }
    }
};

Database &Db() {
    static Database d;
    return d;
}

// Sums what it reads, so that every column is decoded.
struct Lettore {
    int64_t somma = 0;
    db::RowHandler Righe() {
        return [this](const db::RowView &r) {
            for (int c = 0; c < r.Count(); ++c) somma += r.IsNull(c) ? 0 : r.Int(c) + static_cast<int64_t>(r.Real(c));
        };
    }
};

void BM_Base(benchmark::State &state) {
    Database &d = Db();
    const int tipo = static_cast<int>(state.range(0));
    const auto &n = d.righe[static_cast<size_t>(tipo)];
    std::vector<manager::RigaPunti> punti(n[0]);
    std::vector<manager::RigaABC> abc(n[1]);
    std::vector<manager::RigaProva> prova(n[2]);
    for (size_t i = 0; i < punti.size(); ++i) {
        punti[i].nomeid = static_cast<int>(i) + 1;
        punti[i].posiz = static_cast<int>(i) + 1;
        punti[i].totale = 10;
        punti[i].giri = kGiri;
        punti[i].tempo = 300000;
    }
    for (size_t i = 0; i < abc.size(); ++i) abc[i] = {static_cast<int>(i % kPiloti) + 1, 10, kGiri, 300000, 1, 1};
    for (size_t i = 0; i < prova.size(); ++i) prova[i] = {static_cast<int>(i % kPiloti) + 1, 10, kGiri, 300000, 1};
    const db::Params pf{{QStringLiteral("Pfinale"), 0}};
    for (auto _ : state) {
        Lettore l;
        db::Transaction tr(*d.s);
        db::ScanRows(*d.s, QStringLiteral("SELECT idx, pres, cat FROM nomi"), {}, l.Righe());
        db::ScanRows(*d.s, QStringLiteral("SELECT num, cat FROM batt WHERE finale = :Pfinale"), pf, l.Righe());
        db::ScanRows(*d.s, QStringLiteral("SELECT batteria, idPilota, nPilota FROM linkBatt WHERE finale = :Pfinale"), pf, l.Righe());
        db::ScanRows(*d.s, QStringLiteral("SELECT batteria, prova, giri, tTotale, giriCC, tTotaleCC, nomeid, posiz, durata, data FROM gara\n"
                                 "WHERE finale = :Pfinale AND nomeid > 0"),
                  pf, l.Righe());
        if (SuiGiri(tipo))
            db::ScanRows(*d.s, QStringLiteral("SELECT batteria, prova, nGiro, idxPilota, tempo FROM giri\n"
                                     "WHERE tempo > 0 AND +finale = :Pfinale AND idxPilota > 0 AND prova <= :PnProve"),
                      {{QStringLiteral("Pfinale"), 0}, {QStringLiteral("PnProve"), kProve}}, l.Righe());
        manager::ScriviTabelleLavoro(*d.s, punti, abc, prova);
        tr.Commit();
        benchmark::DoNotOptimize(l.somma);
    }
}

void BM_Metodo(benchmark::State &state) {
    Database &d = Db();
    manager::TCalcoloClassifica c(*d.s, *d.dm);
    d.Imposta(c, static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!c.Calcola(0, d.cat)) state.SkipWithError("computation failed");
}

// "Ricalcola" of the heats ranking window: the computation and the grid it fills.
void BM_Ricalcola(benchmark::State &state) {
    Database &d = Db();
    manager::TFormClassifica form;
    form.finale = 0;
    form.show();
    form.CBX_classifica->setCurrentIndex(0);
    form.CBX_classificaChange(true);
    form.CBX_nProve->setCurrentIndex(kProve - 1);
    form.CBX_valide->setCurrentIndex(kValide - 1);
    form.DBL_cat->setCurrentIndex(form.DBL_cat->findData(d.cat));
    form.DBL_catCloseUp();
    for (auto _ : state) {
        form.BUT_classifica->click();
        if (form.STG_class->rowCount() != kPiloti) state.SkipWithError("the grid is not filled");
    }
}

}  // namespace

BENCHMARK(BM_Base)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Metodo)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ricalcola)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageHandler([](const MessageRequest &r) {
        std::fprintf(stderr, "message: %s\n", r.text.toUtf8().constData());
        return mrOk;
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Db().ContaRighe();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    std::printf("\033[m\n");  // past the console reporter's last colour code
    bool tutti = true;
    for (int tipo = 0; tipo <= 11; ++tipo) {
        const auto it = reporter.perIter.find("BM_Metodo/" + std::to_string(tipo));
        const auto base = reporter.perIter.find("BM_Base/" + std::to_string(tipo));
        if (it == reporter.perIter.end() || base == reporter.perIter.end()) continue;
        const double ms = it->second * 1e3, ratio = base->second > 0 ? it->second / base->second : 0.0;
        const bool ok = ms < 100.0 && ratio <= 2.0;
        tutti = tutti && ok;
        std::printf("method %2d: %7.2f ms, baseline (%s) %6.2f ms, ratio %.2f (target at most 2), %s 100 ms\n", tipo, ms,
                    SuiGiri(tipo) ? "results and laps" : "results", base->second * 1e3, ratio, ms < 100.0 ? "under" : "NOT under");
    }
    if (const auto it = reporter.perIter.find("BM_Ricalcola"); it != reporter.perIter.end())
        std::printf("Ricalcola, heats ranking of %d drivers: %7.2f ms, %s 150 ms\n", kPiloti, it->second * 1e3,
                    it->second * 1e3 < 150.0 ? "under" : "NOT under");
    std::printf("%s\n", tutti ? "every method within its targets" : "some method misses a target");
    benchmark::Shutdown();
    return 0;
}

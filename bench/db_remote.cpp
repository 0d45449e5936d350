// One-row parameterised select of a driver through the database server (TLS, 127.0.0.1)
// against the same select on a local session of the same file, measured in the same run.
// The database file lives in a temporary folder below the current one (or
// CORVANE_BENCH_DIR).
#include "bench/RatioReporter.h"
#include "platform/db/LocalSession.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConfig.h"
#include "platform/db/Wire.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace corvane::db;

namespace {

const QString kSelect = QStringLiteral("SELECT idx, nome, cognome, transp, freq FROM nomi WHERE idx = :Pidx");

// Members are destroyed in reverse order, so the server goes before the temporary folder that
// holds its files. Keep dir declared first.
struct Setup {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DbServer> server;
    QString file;
    RemoteSettings remote;
};
// Benchmark functions receive only their State, so they reach the fixture through this pointer. It
// refers to a local of main() and is set before the benchmarks run.
Setup *g_setup = nullptr;

void Prepare(Setup &s) {
    QString base = QString::fromLocal8Bit(qgetenv("CORVANE_BENCH_DIR"));
    if (base.isEmpty()) base = QDir::currentPath();
    // QTemporaryDir replaces the X's with a unique suffix, so runs that share a base folder don't
    // collide.
    s.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/bench_db_remote-XXXXXX"));
    const QString dir = s.dir->path() + QLatin1Char('/');
    // The user and password written here must equal those in s.remote below, or the remote session
    // could not log in.
    EnsureMeetingConfig(dir + QStringLiteral("dbsrvr"), dir, QStringLiteral("usr_corvane"), QStringLiteral("c"));
    s.file = dir + QStringLiteral("Corvane5.db");
    {
        // The scope closes this local session before the server is started on the same folder.
        LocalSession l;
        l.Open(s.file);
        l.Execute(QStringLiteral("CREATE TABLE nomi (idx INTEGER PRIMARY KEY AUTOINCREMENT, nome CHAR(20), "
                                 "cognome CHAR(20), transp INTEGER, freq FLOAT)"));
        // One transaction for the 500 rows saves a commit for each. In the new table they get idx
        // 1 to 500, exactly the range that RunSelect asks for.
        Transaction t(l);
        for (int i = 1; i <= 500; ++i)
            l.Execute(QStringLiteral("INSERT INTO nomi (nome, cognome, transp, freq) VALUES (:Pn, :Pc, :Pt, :Pf)"),
                      {{"Pn", QStringLiteral("Nome%1").arg(i)}, {"Pc", QStringLiteral("Cognome%1").arg(i)},
                       {"Pt", 1000000 + i}, {"Pf", 27.0 + i / 1000.0}});
        t.Commit();
    }
    ServerOptions o;
    o.configFile = dir + QStringLiteral("dbsrvr");
    o.address = QHostAddress::LocalHost;
    // Port 0 takes any free port, so the real number is known only after Start(), and s.remote
    // reads it from there.
    o.port = 0;
    // Client and server must hold the same encryption password; the same text is set in s.remote
    // below.
    o.encryptionPassword = QStringLiteral("plumarisket");
    s.server = std::make_unique<DbServer>(o);
    s.server->Start();
    s.remote.address = QStringLiteral("127.0.0.1");
    s.remote.port = s.server->Port();
    s.remote.user = QStringLiteral("usr_corvane");
    s.remote.password = QStringLiteral("c");
    s.remote.encryptionPassword = QStringLiteral("plumarisket");
}

// The local and the remote benchmark share this loop, so the sessions are the only difference
// between them.
void RunSelect(benchmark::State &state, Session &s) {
    int i = 0;
    for (auto _ : state) {
        // The key cycles through the table: i = 0 asks for idx 1, i = 499 for 500, and i = 500 for
        // 1 again.
        const Result r = s.Execute(kSelect, {{"Pidx", 1 + (i++ % 500)}});
        if (r.rows.size() != 1) {
            state.SkipWithError("row not found");
            break;
        }
        // Using a value of the row keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(r.rows[0][2]);
    }
}

void BM_SelectLocal(benchmark::State &state) {
    LocalSession s;
    s.Open(g_setup->file);
    RunSelect(state, s);
}

void BM_SelectRemote(benchmark::State &state) {
    RemoteSession s;
    // Connecting and logging in happen before the timed loop, so only the requests are measured.
    s.Open(g_setup->remote);
    RunSelect(state, s);
}

BENCHMARK(BM_SelectLocal);
BENCHMARK(BM_SelectRemote);

// A request of n distinct parameters through the server: answered, or refused past the limit.
// The cost must grow with n, not with its square.
void RunParams(benchmark::State &state, int n) {
    RemoteSession s;
    s.Open(g_setup->remote);
    Params p;
    // The names are all distinct, P0 to P(n-1), though the statement uses only P0. The list is
    // built once, outside the timing.
    for (int i = 0; i < n; ++i) p.Set(QStringLiteral("P%1").arg(i), i);
    for (auto _ : state) {
        // A refusal is an expected outcome here, so the exception is swallowed and its time counts
        // like that of an answer.
        try {
            benchmark::DoNotOptimize(s.Execute(QStringLiteral("SELECT :P0"), p));
        } catch (const DbError &) {
        }
    }
}
void BM_Params1000(benchmark::State &state) { RunParams(state, 1000); }
// Forty times the parameters of the smaller case: a linear cost gives a ratio of up to about 40 in
// main(), a quadratic one would tend towards 1,600.
void BM_Params40000(benchmark::State &state) { RunParams(state, 40000); }
BENCHMARK(BM_Params1000);
BENCHMARK(BM_Params40000);

// The server's reading of such a request alone, from a prepared payload.
void RunParse(benchmark::State &state, int n) {
    Params p;
    for (int i = 0; i < n; ++i) p.Set(QStringLiteral("P%1").arg(i), i);
    // The payload holds the operation byte, the statement and then the parameters. The reader
    // below must take them in this same order.
    wire::Writer w(static_cast<quint8>(wire::Op::Execute));
    w.Text(QStringLiteral("SELECT :P0")).ParamList(p);
    const QByteArray payload = w.Payload();
    for (auto _ : state) {
        // A reader moves through its payload, so each iteration needs a new one; the payload
        // itself is built only once.
        wire::Reader r(payload);
        r.U8();
        r.Text();
        try {
            benchmark::DoNotOptimize(r.ParamList());
        } catch (const DbError &) {
        }
    }
}
void BM_Parse1000(benchmark::State &state) { RunParse(state, 1000); }
// This size is the large list that is still read, as the labels in main() say; 40,000 is the
// refused one, so the two show both outcomes.
void BM_Parse30000(benchmark::State &state) { RunParse(state, 30000); }
void BM_Parse40000(benchmark::State &state) { RunParse(state, 40000); }
BENCHMARK(BM_Parse1000);
BENCHMARK(BM_Parse30000);
BENCHMARK(BM_Parse40000);


}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Setup setup;
    // A failed set-up ends the program with code 1 before any benchmark can use g_setup.
    try {
        Prepare(setup);
    } catch (const DbError &e) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    g_setup = &setup;
    const int rc = RunBenchmarks(argc, argv, [](const RatioReporter &r) {
        double remote, local;
        if (r.Pair("BM_SelectRemote", "BM_SelectLocal", remote, local))
            std::printf("select through the server: %.1f us per row, %.1f times the local select (%.1f us)\n",
                        remote * 1e6, remote / local, local * 1e6);
        // Prints nothing when either benchmark was left out or the baseline has no time. Pair()
        // gives seconds, so 1e6 makes them microseconds.
        const auto ratio = [&r](const char *name, const char *base, const char *what) {
            double a, b;
            if (r.Pair(name, base, a, b))
                std::printf("%s: %.1f times one of 1,000 parameters (%.1f us)\n", what, a / b, b * 1e6);
        };
        ratio("BM_Params40000", "BM_Params1000", "request of 40,000 parameters through the server (refused)");
        ratio("BM_Parse30000", "BM_Parse1000", "server reading 30,000 parameters");
        ratio("BM_Parse40000", "BM_Parse1000", "server reading 40,000 parameters (refused)");
    });
    // The server is stopped after the last benchmark, while the application object and the
    // temporary folder still exist.
    setup.server->Stop();
    return rc;
}

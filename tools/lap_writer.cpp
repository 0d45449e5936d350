// Test peer: a timing program that records laps until it is killed.
// It opens the race database as CorvaneTime does (the local data folder of its
// environment), runs a grid-start race of N drivers through the race core and the race
// rows, and after every handled passing prints "giro <driver id> <lap>" on stdout.
// It stops by itself after the given number of passings, prints "fine" and waits until the
// journal of the race rows has delivered everything (0 passings: only what an earlier run
// left in it).
//
//   lap_writer [drivers (1..20, default 10)] [passings (default 1000000)]
#include "platform/Registry.h"
#include "timing/race/DMGara.h"
#include "timing/race/DataB.h"
#include "timing/race/RaceCore.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

using namespace corvane;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SetCurrentProfile(ProgramProfile::Time());
    const int piloti = argc > 1 ? std::atoi(argv[1]) : 10;
    const long passaggi = argc > 2 ? std::atol(argv[2]) : 1000000L;
    if (piloti < 1 || piloti > kSlotPiloti || passaggi < 0) {
        std::fprintf(stderr, "usage: lap_writer [drivers 1..20] [passings]\n");
        return 2;
    }

    timing::TDataB dataB;
    if (!dataB.DataBCreate()) return dataB.ExitCode();
    timing::TDM_gara righe(dataB);
    RaceCore core;
    core.ImpostaRighe(&righe);

    s_gara &g = core.Gara();
    g.batteria = 1;
    g.manche = 1;
    g.finale = 0;
    g.giriGara = 0;
    g.tempoGara = 100.0;  // days: the race never ends by time here
    g.tempoMinimo = 0;
    g.tipoStart = 0;
    for (int s = 0; s < piloti; ++s) g.piloti[static_cast<size_t>(s)].nomeid = 100 + s;
    core.AvviaStatoGara(4242);

    long n = 0;
    for (int giro = 1; n < passaggi; ++giro) {
        for (int s = 0; s < piloti && n < passaggi; ++s, ++n) {
            // lap k of slot s at k x 30 s + s x 100 ms
            const int64_t ms = static_cast<int64_t>(giro) * 30000 + s * 100;
            core.RegistraPassaggio(s, static_cast<uint16_t>(ms / 3600000), static_cast<uint16_t>(ms / 60000 % 60),
                                   static_cast<uint16_t>(ms / 1000 % 60), static_cast<uint16_t>(ms % 1000), false,
                                   static_cast<int32_t>(n + 1));
            const s_piloti &p = g.piloti[static_cast<size_t>(s)];
            if (!righe.UltimoErrore().isEmpty()) {
                std::fprintf(stderr, "%s\n", righe.UltimoErrore().toLocal8Bit().constData());
                return 1;
            }
            std::printf("giro %d %d\n", p.nomeid, p.giri);
            std::fflush(stdout);
        }
    }
    std::printf("fine\n");
    std::fflush(stdout);
    if (righe.Giornale() && !righe.Giornale()->AttendiVuoto(60000)) {
        std::fprintf(stderr, "rows still waiting: %d\n", righe.Giornale()->InAttesa());
        return 1;
    }
    return 0;
}

// Simulated network decoder of the binary record protocol (decoder type 4): listens on TCP port
// 5403, answers the UDP search, and sends passings and status records on a script.
//
// Script lines (times in ms from the start; "#" starts a comment):
//   <ms> pass <transponder> [strength] [hits]
//   <ms> status [noise] [temperature] [voltage in tenths]
//   <ms> drop              closes the connections (the timing program reconnects)
// Without a script, --laps N sends passings of N transponders about every --lap-ms.
#include "timing/decoders/families/SimulatoreP3.h"
#include "tools/ScriptSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

using corvane::SimulatoreP3;

using sim::Intero;
using sim::Passo;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sim_amb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated decoder of the binary record protocol"));
    parser.addHelpOption();
    const QCommandLineOption ascolto(QStringLiteral("listen"), QStringLiteral("TCP address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption porta(QStringLiteral("port"), QStringLiteral("TCP port."), QStringLiteral("port"),
                                   QStringLiteral("5403"));
    const QCommandLineOption senzaUdp(QStringLiteral("no-udp"), QStringLiteral("Do not answer the UDP search."));
    const sim::Opzioni comuni;
    const QCommandLineOption &script = comuni.script, &ripeti = comuni.ripeti, &giri = comuni.giri,
                             &giroMs = comuni.giroMs, &statoMs = comuni.statoMs;
    parser.addOptions({ascolto, porta, senzaUdp});
    comuni.Aggiungi(parser);
    parser.process(app);

    SimulatoreP3::Opzioni o;
    o.ascolto = QHostAddress(parser.value(ascolto));
    o.portaTcp = static_cast<quint16>(parser.value(porta).toUInt());
    o.udp = !parser.isSet(senzaUdp);
    if (o.ascolto.isNull()) {
        std::fprintf(stderr, "invalid address %s\n", qPrintable(parser.value(ascolto)));
        return 2;
    }

    QList<Passo> passi;
    if (parser.isSet(script)) {
        QString errore;
        if (!sim::LeggiScript(parser.value(script), passi, errore)) {
            std::fprintf(stderr, "%s\n", qPrintable(errore));
            return 2;
        }
    }

    SimulatoreP3 sim(o);
    // The decoder clock runs from the microseconds since midnight UTC.
    const QDateTime ora = QDateTime::currentDateTimeUtc();
    sim.ImpostaOrologio(static_cast<uint64_t>(ora.time().msecsSinceStartOfDay()) * 1000, true);
    if (!sim.Avvia()) {
        std::fprintf(stderr, "cannot listen on %s:%u\n", qPrintable(o.ascolto.toString()), o.portaTcp);
        return 1;
    }
    std::printf("decoder simulator on %s:%u%s\n", qPrintable(o.ascolto.toString()), o.portaTcp,
                o.udp ? " (answers the search on UDP 5403)" : "");
    std::fflush(stdout);

    const int periodoStato = parser.value(statoMs).toInt();
    QTimer stato;
    if (periodoStato > 0) {
        QObject::connect(&stato, &QTimer::timeout, [&sim]() { sim.InviaStato(15, 32, 124, false, 0); });
        stato.start(periodoStato);
    }

    auto esegui = [&sim](const Passo &p) {
        const QString comando = p.parole[0].toLower();
        if (comando == QLatin1String("pass")) {
            SimulatoreP3::Passaggio ps;
            ps.transponder = static_cast<uint32_t>(Intero(p.parole, 1, 0));
            ps.forza = Intero(p.parole, 2, 120);
            ps.hits = Intero(p.parole, 3, 25);
            ps.tempo = sim.Orologio();
            sim.InviaPassaggio(ps);
        } else if (comando == QLatin1String("status")) {
            sim.InviaStato(Intero(p.parole, 1, 15), Intero(p.parole, 2, 32), Intero(p.parole, 3, 124), false, 0);
        } else if (comando == QLatin1String("drop")) {
            sim.ChiudiConnessioni();
        } else {
            std::fprintf(stderr, "unknown command %s\n", qPrintable(comando));
        }
    };

    if (!passi.isEmpty()) {
        sim::Pianifica(app, passi, parser.isSet(ripeti), esegui);
    } else {
        sim::GiriCasuali(app, parser.value(giri).toInt(), parser.value(giroMs).toInt(), [&sim](uint32_t transponder) {
            SimulatoreP3::Passaggio ps;
            ps.transponder = transponder;
            ps.tempo = sim.Orologio();
            sim.InviaPassaggio(ps);
        });
    }
    return app.exec();
}

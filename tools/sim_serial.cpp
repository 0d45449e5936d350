// Simulated serial decoder (types 1, 2, 3, 5, 7 and 8) on a pseudo-terminal: prints the device
// to map, answers the family's commands and sends passings and status records on a script.
//
// Script lines (times in ms from the start; "#" starts a comment):
//   <ms> pass <transponder> [hits] [strength]
//   <ms> status [noise] [temperature] [voltage in tenths]
// Without a script, --laps N sends passings of N transponders about every --lap-ms.
#include "timing/decoders/families/SimulatoreSeriale.h"
#include "tools/ScriptSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sim_serial"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated serial decoder on a pseudo-terminal"));
    parser.addHelpOption();
    const QCommandLineOption tipo(QStringLiteral("type"), QStringLiteral("Decoder type (1, 2, 3, 5, 7 or 8)."),
                                  QStringLiteral("type"), QStringLiteral("3"));
    const QCommandLineOption porta(QStringLiteral("port"), QStringLiteral("Port number to show in the mapping."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const sim::Opzioni comuni;
    const QCommandLineOption &script = comuni.script, &ripeti = comuni.ripeti, &giri = comuni.giri,
                             &giroMs = comuni.giroMs, &statoMs = comuni.statoMs;
    parser.addOptions({tipo, porta});
    comuni.Aggiungi(parser);
    parser.process(app);

    QList<sim::Passo> passi;
    if (parser.isSet(script)) {
        QString errore;
        if (!sim::LeggiScript(parser.value(script), passi, errore)) {
            std::fprintf(stderr, "%s\n", qPrintable(errore));
            return 2;
        }
    }

    int master = -1, slave = -1;
    char nome[256] = {};
    if (openpty(&master, &slave, nome, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // The slave stays open here so that the pseudo-terminal lives between the driver's openings.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    const int t_ = parser.value(tipo).toInt();
    std::unique_ptr<corvane::SimulatoreSeriale> s = corvane::CreaSimulatore(t_, master);
    if (!s) {
        std::fprintf(stderr, "no simulator for decoder type %d\n", t_);
        return 2;
    }
    // The decoder clock runs from the milliseconds since midnight UTC.
    s->ImpostaOrologio(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay(), true);
    s->Avvia();
    std::printf("decoder type %d simulated on %s\n", t_, nome);
    if (t_ == 3)
        std::printf("map it: PorteCom/COM%s=%s (serial) or PorteUsb/USB0=%s (USB)\n",
                    qPrintable(parser.value(porta)), nome, nome);
    else
        std::printf("map it: PorteCom/COM%s=%s\n", qPrintable(parser.value(porta)), nome);
    std::fflush(stdout);

    corvane::SimulatoreSeriale *d = s.get();
    const int periodoStato = parser.value(statoMs).toInt();
    QTimer stato;
    if (periodoStato > 0) {
        QObject::connect(&stato, &QTimer::timeout, [d]() { d->StatoOra(15, 32, 124); });
        stato.start(periodoStato);
    }
    auto esegui = [d](const sim::Passo &p) {
        const QString comando = p.parole[0].toLower();
        if (comando == QLatin1String("pass"))
            d->PassaggioOra(static_cast<uint32_t>(sim::Intero(p.parole, 1, 0)), sim::Intero(p.parole, 2, 25),
                            sim::Intero(p.parole, 3, 120));
        else if (comando == QLatin1String("status"))
            d->StatoOra(sim::Intero(p.parole, 1, 15), sim::Intero(p.parole, 2, 32), sim::Intero(p.parole, 3, 124));
        else
            std::fprintf(stderr, "unknown command %s\n", qPrintable(comando));
    };
    if (!passi.isEmpty())
        sim::Pianifica(app, passi, parser.isSet(ripeti), esegui);
    else
        sim::GiriCasuali(app, parser.value(giri).toInt(), parser.value(giroMs).toInt(),
                         [d](uint32_t transponder) { d->PassaggioOra(transponder, 25, 120); });
    const int r = app.exec();
    s.reset();
    ::close(master);
    ::close(slave);
    return r;
}

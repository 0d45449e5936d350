// Simulated decoder behind the simulated vendor library (decoder type 6, plug-in libx2sim):
// listens on 127.0.0.1, checks the log-in and sends passings and status on a script. Set the
// common setting "libreriaX2" to the plug-in and the decoder address to the one printed.
//
// Script lines (times in ms from the start; "#" starts a comment):
//   <ms> pass <transponder> [hits] [strength in hundredths of a dB]
//   <ms> status [noise in dB] [temperature] [voltage in tenths]
// Without a script, --laps N sends passings of N transponders about every --lap-ms.
#include "timing/decoders/families/SimulatoreX2.h"
#include "tools/ScriptSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <cstdio>

using corvane::SimulatoreX2;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sim_x2"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated decoder of the vendor library"));
    parser.addHelpOption();
    const QCommandLineOption porta(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1."),
                                   QStringLiteral("port"), QStringLiteral("5400"));
    const QCommandLineOption utente(QStringLiteral("user"), QStringLiteral("User name to accept."),
                                    QStringLiteral("name"), QStringLiteral("user"));
    const QCommandLineOption password(QStringLiteral("password-env"),
                                      QStringLiteral("Environment variable holding the password to accept "
                                                     "(default: the program's default password)."),
                                      QStringLiteral("name"));
    const QCommandLineOption anello(QStringLiteral("loop"), QStringLiteral("Name of the loop (the decoder name)."),
                                    QStringLiteral("name"), QString());
    const sim::Opzioni comuni;
    parser.addOptions({porta, utente, password, anello});
    comuni.Aggiungi(parser);
    parser.process(app);

    QList<sim::Passo> passi;
    if (parser.isSet(comuni.script)) {
        QString errore;
        if (!sim::LeggiScript(parser.value(comuni.script), passi, errore)) {
            std::fprintf(stderr, "%s\n", qPrintable(errore));
            return 2;
        }
    }

    SimulatoreX2::Opzioni o;
    o.porta = static_cast<quint16>(parser.value(porta).toUInt());
    o.utente = parser.value(utente).toUtf8();
    if (parser.isSet(password)) o.password = qgetenv(parser.value(password).toLocal8Bit().constData());
    SimulatoreX2 s(o);
    s.ImpostaOrologio(QDateTime::currentMSecsSinceEpoch() * 1000, true);
    s.Anello(1, parser.value(anello).toUtf8());
    if (!s.Avvia()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", o.porta);
        return 1;
    }
    std::printf("decoder simulated on %s\n", qPrintable(s.Indirizzo()));
    std::fflush(stdout);

    QHash<uint32_t, uint32_t> ids;
    auto passa = [&s, &ids](uint32_t transponder, int hits, int forza) {
        if (!ids.contains(transponder)) {
            ids.insert(transponder, static_cast<uint32_t>(ids.size() + 1));
            s.Transponder(ids.value(transponder), transponder, 0);
        }
        SimulatoreX2::Passaggio p;
        p.tempo = s.Orologio();
        p.transponder = ids.value(transponder);
        p.forza = static_cast<int16_t>(forza);
        p.hits = static_cast<uint16_t>(hits);
        s.Passaggi(1, {p});
    };
    const int periodoStato = parser.value(comuni.statoMs).toInt();
    QTimer stato;
    if (periodoStato > 0) {
        QObject::connect(&stato, &QTimer::timeout, [&s]() { s.Stato(1, 1, {-60}, 32, 124); });
        stato.start(periodoStato);
    }
    auto esegui = [&s, passa](const sim::Passo &p) {
        const QString comando = p.parole[0].toLower();
        if (comando == QLatin1String("pass"))
            passa(static_cast<uint32_t>(sim::Intero(p.parole, 1, 0)), sim::Intero(p.parole, 2, 25),
                  sim::Intero(p.parole, 3, -6000));
        else if (comando == QLatin1String("status"))
            s.Stato(1, 1, {sim::Intero(p.parole, 1, -60)}, sim::Intero(p.parole, 2, 32), sim::Intero(p.parole, 3, 124));
        else
            std::fprintf(stderr, "unknown command %s\n", qPrintable(comando));
    };
    if (!passi.isEmpty())
        sim::Pianifica(app, passi, parser.isSet(comuni.ripeti), esegui);
    else
        sim::GiriCasuali(app, parser.value(comuni.giri).toInt(), parser.value(comuni.giroMs).toInt(),
                         [passa](uint32_t transponder) { passa(transponder, 25, -6000); });
    return app.exec();
}

// Simulated network decoder of the binary record protocol (decoder type 4): listens on TCP port
// 5403, answers the UDP search, and sends passings and status records on a script.
//
// Script lines (times in ms from the start; "#" starts a comment):
//   <ms> pass <transponder> [strength] [hits]
//   <ms> status [noise] [temperature] [voltage in tenths]
//   <ms> drop              closes the connections (the timing program reconnects)
// Without a script, --laps N sends passings of N transponders about every --lap-ms.
#include "timing/decoders/SimulatoreP3.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

using corvane::SimulatoreP3;

namespace {

struct Passo {
    qint64 ms = 0;
    QStringList parole;
};

bool LeggiScript(const QString &file, QList<Passo> &passi, QString &errore) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errore = QStringLiteral("cannot read %1").arg(file);
        return false;
    }
    QTextStream in(&f);
    int riga = 0;
    while (!in.atEnd()) {
        ++riga;
        QString l = in.readLine();
        const int commento = l.indexOf(QLatin1Char('#'));
        if (commento >= 0) l.truncate(commento);
        QStringList parole = l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parole.isEmpty()) continue;
        bool ok = false;
        Passo p;
        p.ms = parole.takeFirst().toLongLong(&ok);
        if (!ok || parole.isEmpty()) {
            errore = QStringLiteral("line %1: expected \"<ms> <command> ...\"").arg(riga);
            return false;
        }
        p.parole = parole;
        passi << p;
    }
    return true;
}

int Intero(const QStringList &p, int i, int def) {
    bool ok = false;
    const int v = i < p.size() ? p[i].toInt(&ok) : def;
    return ok ? v : def;
}

}  // namespace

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
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Script of passings."),
                                    QStringLiteral("file"));
    const QCommandLineOption ripeti(QStringLiteral("repeat"), QStringLiteral("Run the script again and again."));
    const QCommandLineOption giri(QStringLiteral("laps"), QStringLiteral("Without script: number of transponders."),
                                  QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption giroMs(QStringLiteral("lap-ms"), QStringLiteral("Without script: mean lap time."),
                                    QStringLiteral("ms"), QStringLiteral("20000"));
    const QCommandLineOption statoMs(QStringLiteral("status-ms"), QStringLiteral("Status record period (0 = none)."),
                                     QStringLiteral("ms"), QStringLiteral("5000"));
    parser.addOptions({ascolto, porta, senzaUdp, script, ripeti, giri, giroMs, statoMs});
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
        if (!LeggiScript(parser.value(script), passi, errore)) {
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

    QList<QTimer *> timers;
    if (!passi.isEmpty()) {
        qint64 fine = 0;
        for (const Passo &p : passi) fine = std::max(fine, p.ms);
        const bool sempre = parser.isSet(ripeti);
        auto pianifica = std::make_shared<std::function<void()>>();
        *pianifica = [&, pianifica, fine, sempre]() {
            for (const Passo &p : passi) QTimer::singleShot(static_cast<int>(p.ms), &app, [p, &esegui]() { esegui(p); });
            if (sempre) QTimer::singleShot(static_cast<int>(fine + 1000), &app, [pianifica]() { (*pianifica)(); });
        };
        (*pianifica)();
    } else {
        const int n = std::max(1, parser.value(giri).toInt());
        const int medio = std::max(1000, parser.value(giroMs).toInt());
        for (int i = 0; i < n; ++i) {
            auto *t = new QTimer(&app);
            const uint32_t transponder = 1000001u + static_cast<uint32_t>(i) * 1111u;
            QObject::connect(t, &QTimer::timeout, [t, transponder, medio, &sim]() {
                SimulatoreP3::Passaggio ps;
                ps.transponder = transponder;
                ps.tempo = sim.Orologio();
                sim.InviaPassaggio(ps);
                t->start(medio * 9 / 10 + static_cast<int>(QRandomGenerator::global()->bounded(medio / 5 + 1)));
            });
            t->setSingleShot(true);
            t->start(medio + static_cast<int>(QRandomGenerator::global()->bounded(medio / 2 + 1)));
            timers << t;
        }
    }
    return app.exec();
}

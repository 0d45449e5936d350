#pragma once
// Script of the decoder simulators (tools/sim_*): one step per line, "<ms> <command> ...", times
// in ms from the start, "#" starts a comment.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace sim {

struct Passo {
    qint64 ms = 0;
    QStringList parole;
};

inline bool LeggiScript(const QString &file, QList<Passo> &passi, QString &errore) {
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

// Options every simulator takes: the script, its repetition, the random laps and the status period.
struct Opzioni {
    QCommandLineOption script{QStringLiteral("script"), QStringLiteral("Script of passings."), QStringLiteral("file")};
    QCommandLineOption ripeti{QStringLiteral("repeat"), QStringLiteral("Run the script again and again.")};
    QCommandLineOption giri{QStringLiteral("laps"), QStringLiteral("Without script: number of transponders."),
                            QStringLiteral("n"), QStringLiteral("5")};
    QCommandLineOption giroMs{QStringLiteral("lap-ms"), QStringLiteral("Without script: mean lap time."),
                              QStringLiteral("ms"), QStringLiteral("20000")};
    QCommandLineOption statoMs{QStringLiteral("status-ms"), QStringLiteral("Status period (0 = none)."),
                               QStringLiteral("ms"), QStringLiteral("5000")};
    void Aggiungi(QCommandLineParser &p) const { p.addOptions({script, ripeti, giri, giroMs, statoMs}); }
};

inline int Intero(const QStringList &p, int i, int def) {
    bool ok = false;
    const int v = i < p.size() ? p[i].toInt(&ok) : def;
    return ok ? v : def;
}

// Runs the steps at their times, again and again with `ripeti`. Each step is due at its time
// counted on a steady clock from the script's start (a repetition starts 1000 ms after the
// last step), and one precise timer is armed for the next step due: a late turn of the event
// loop delays that step only, never the ones after it.
class Pianificatore : public QObject {
public:
    Pianificatore(QObject *parent, QList<Passo> passi, bool ripeti, std::function<void(const Passo &)> esegui)
        : QObject(parent), passi_(std::move(passi)), ripeti_(ripeti), esegui_(std::move(esegui)) {
        std::stable_sort(passi_.begin(), passi_.end(), [](const Passo &a, const Passo &b) { return a.ms < b.ms; });
        if (!passi_.isEmpty()) periodo_ = passi_.last().ms + 1000;
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Turno(); });
    }
    // Starts the script now.
    void Avvia() {
        orologio_.start();
        prossimo_ = 0;
        giro_ = 0;
        Arma();
    }
    // Milliseconds of the steady clock since the script's start.
    qint64 Trascorsi() const { return orologio_.elapsed(); }

private:
    qint64 Dovuto() const { return giro_ * periodo_ + passi_[prossimo_].ms; }
    void Turno() {
        while (prossimo_ < passi_.size() && Dovuto() <= orologio_.elapsed()) {
            esegui_(passi_[prossimo_]);
            if (++prossimo_ == passi_.size() && ripeti_) {
                prossimo_ = 0;
                ++giro_;
            }
        }
        Arma();
    }
    void Arma() {
        if (prossimo_ >= passi_.size()) return;
        const qint64 attesa = std::max<qint64>(0, Dovuto() - orologio_.elapsed());
        timer_.start(static_cast<int>(std::min<qint64>(attesa, std::numeric_limits<int>::max())));
    }

    QList<Passo> passi_;
    bool ripeti_ = false;
    std::function<void(const Passo &)> esegui_;
    qint64 periodo_ = 0;
    qsizetype prossimo_ = 0;
    qint64 giro_ = 0;
    QElapsedTimer orologio_;
    QTimer timer_;
};

inline Pianificatore *Pianifica(QCoreApplication &app, const QList<Passo> &passi, bool ripeti,
                                std::function<void(const Passo &)> esegui) {
    auto *p = new Pianificatore(&app, passi, ripeti, std::move(esegui));
    p->Avvia();
    return p;
}

// Without a script: `n` transponders (1000001, 1001112, ...) pass about every `medioMs`.
inline void GiriCasuali(QCoreApplication &app, int n, int medioMs, std::function<void(uint32_t)> passa) {
    const int medio = std::max(1000, medioMs);
    for (int i = 0; i < std::max(1, n); ++i) {
        auto *t = new QTimer(&app);
        const uint32_t transponder = 1000001u + static_cast<uint32_t>(i) * 1111u;
        QObject::connect(t, &QTimer::timeout, [t, transponder, medio, passa]() {
            passa(transponder);
            t->start(medio * 9 / 10 + static_cast<int>(QRandomGenerator::global()->bounded(medio / 5 + 1)));
        });
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        t->start(medio + static_cast<int>(QRandomGenerator::global()->bounded(medio / 2 + 1)));
    }
}

}  // namespace sim

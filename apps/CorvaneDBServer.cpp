// Corvane database server: serves the race database for an office that keeps it on a
// computer other than the timing program's. Runs without windows and logs to stderr.
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/db/RemoteSession.h"
#include "platform/db/Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Both ends stay -1 until main() makes the socket pair. The handler writes to end 0 and the event
// loop watches end 1.
int g_signalFd[2] = {-1, -1};
// A signal handler may call only async-signal-safe functions. write() is one and Qt's are not, so
// the handler just sends a byte, and the notifier in main() quits the loop from ordinary code.
void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd[0], &c, 1);
}
}  // namespace
#endif

namespace {
void Log(const QString &line) {
    // The whole line, time stamp and newline included, is built first so that it goes out in one
    // fwrite.
    const QByteArray text =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + line + QLatin1Char('\n'))
            .toLocal8Bit();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("CorvaneDBServer"));

    // This folder is the default of both --config and --data. With no common data folder it falls
    // back to Database/ under the program's own folder.
    QString dataDir = corvane::CommonDataDir();
    if (dataDir.isEmpty()) dataDir = corvane::ProgramDir() + QStringLiteral("Database/");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Corvane Database Server"));
    parser.addHelpOption();
    const QCommandLineOption configOpt(QStringLiteral("config"), QStringLiteral("Server configuration file."),
                                       QStringLiteral("file"), dataDir + QStringLiteral("dbsrvr"));
    const QCommandLineOption dataOpt(QStringLiteral("data"),
                                     QStringLiteral("Folder of the database \"Corvane5\" when the configuration has none."),
                                     QStringLiteral("folder"), dataDir);
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port (0: any free port)."),
                                     QStringLiteral("port"), QString::number(corvane::db::kDefaultServerPort));
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to listen on (default: all)."),
                                       QStringLiteral("address"));
    parser.addOptions({configOpt, dataOpt, portOpt, listenOpt});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOpt).toUInt(&portOk);
    // The range is checked before the cast to quint16 below: 65536 would wrap to 0, which asks for
    // any free port. Text and negative numbers already fail in toUInt.
    if (!portOk || port > 65535) {
        Log(QStringLiteral("Invalid port: %1").arg(parser.value(portOpt)));
        return 2;
    }
    QHostAddress address = QHostAddress::Any;
    // Without --listen the address stays Any, and setAddress is not even tried.
    if (parser.isSet(listenOpt) && !address.setAddress(parser.value(listenOpt))) {
        Log(QStringLiteral("Invalid address: %1").arg(parser.value(listenOpt)));
        return 2;
    }
    QString data = parser.value(dataOpt);
    // The folder carries its final slash from here on, so "/srv/race" becomes "/srv/race/" before
    // it is created and passed on.
    if (!data.endsWith(QLatin1Char('/'))) data += QLatin1Char('/');
    corvane::ForceDirectories(data);

    const corvane::db::RemoteSettings remote = corvane::db::RemoteSettingsFromRegistry();
    corvane::db::ServerOptions options = corvane::db::MeetingServerOptions(data);
    options.configFile = parser.value(configOpt);
    options.address = address;
    options.port = static_cast<quint16>(port);

    corvane::db::DbServer server(options);
    server.SetLog(Log);
    try {
        // The configuration comes before Start(), because the server was given this same path as
        // its configFile. A DbError from either call ends the program with code 1, while a bad
        // command line gives 2.
        corvane::db::EnsureMeetingConfig(options.configFile, data, remote.user, remote.password);
        server.Start();
    } catch (const corvane::db::DbError &e) {
        Log(e.message());
        return 1;
    }

#ifdef Q_OS_UNIX
    // The handlers are installed only once the pair and its notifier exist, so a caught signal has
    // somewhere to go. If the pair can't be made, SIGTERM and SIGINT keep their previous action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) == 0) {
        auto *notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        // System calls interrupted by the signal are resumed where the system allows it, instead
        // of failing with EINTR.
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
#endif

    const int rc = app.exec();
    // Reached when the event loop ends, as after a caught signal, with the application object
    // still alive.
    server.Stop();
    return rc;
}

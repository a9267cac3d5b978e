// fleetsim: the service simulator. Prints the two ports it listens on, then runs until
// SIGINT/SIGTERM, after which it stores the fleet's last positions.
#include "common/simlog.h"
#include "fleetsimapp.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char *argv[])
{
    // Pictures and video frames carry text, which needs fonts and so a GUI application; the
    // offscreen platform gives one without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fleetsim"));

    SimOptions options;
    QString message;
    int exitCode = 0;
    if (!options.parse(QCoreApplication::arguments(), &message, &exitCode)) {
        const QByteArray text = message.toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    if (!options.logFile.isEmpty()) {
        QString error;
        if (!simlog::openFile(options.logFile, &error)) {
            std::fprintf(stderr, "fleetsim: cannot open the log %s: %s\n",
                qPrintable(options.logFile), qPrintable(error));
            return 1;
        }
    }

    // A signal only writes a byte; the event loop does the stopping.
    if (::pipe(signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char c = 0;
            [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
            QCoreApplication::quit();
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    std::signal(SIGPIPE, SIG_IGN);

    FleetSimApp sim(options);
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "fleetsim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("video-port=%u\nmonitor-port=%u\nquery-port=%u\n", unsigned(sim.videoPort()),
        unsigned(sim.monitorPort()), unsigned(sim.queryPort()));
    std::fflush(stdout);
    simlog::write(QStringLiteral("listening: monitor %1, query %2, video %3")
                      .arg(sim.monitorPort())
                      .arg(sim.queryPort())
                      .arg(sim.videoPort()));

    const int rc = app.exec();
    sim.shutdown();
    return rc;
}

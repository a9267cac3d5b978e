// The login end to end: fleetsim with 20,000 vehicles on loopback and a real main window; the time
// from the Session::login() call to FleetModel::vehicleListComplete (the Q001 settings fetch,
// connect, login reply, the 20,000 CS_INFO lines and the sorts). Each run is a fresh session in
// the same program folder. Prints "name: value unit" lines. Optional argument: runs (7).
#include "../common/benchmode.h"
#include "../common/clientfolder.h"
#include "../common/fleetsimstart.h"
#include "app/dispatcher.h"
#include "app/engineflags.h"
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "fleet/fleetmodel.h"
#include "widgets/appdialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

const int Vehicles = benchSize(20000, 200);

int fail(const char *what)
{
    std::fprintf(stderr, "bench_login: %s\n", what);
    return 1;
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Milliseconds from login() to a complete list; negative on failure.
double oneLogin(const QString &dir, int vehicles)
{
    auto session = std::make_unique<Session>(dir);
    auto main = std::make_unique<MainWindow>(*session);
    main->setExitConfirmed(false);
    FleetModel *fleet = session->fleet();
    std::optional<LoginOutcome> outcome;
    std::optional<qint64> completeNs;
    QElapsedTimer timer;
    QObject::connect(
        session.get(), &Session::loginFinished, [&](const LoginOutcome &o) { outcome = o; });
    QObject::connect(fleet, &FleetModel::vehicleListComplete, [&] {
        if (!completeNs)
            completeNs = timer.nsecsElapsed();
    });
    // The timeline of the run (stderr): where the time goes.
    std::vector<std::pair<const char *, qint64>> marks;
    const auto mark = [&](const char *what) {
        if (std::none_of(
                marks.begin(), marks.end(), [&](const auto &m) { return m.first == what; }))
            marks.emplace_back(what, timer.nsecsElapsed());
    };
    QObject::connect(&session->loginSequence(), &LoginSequence::signingIn,
        [&] { mark("settings fetched, connecting"); });
    QObject::connect(
        session->dispatcher(), &Dispatcher::loginReplied, [&] { mark("login reply"); });
    QObject::connect(fleet, &FleetModel::vehicleAppended, [&] { mark("first vehicle"); });
    timer.start();
    if (!session->login(QStringLiteral("admin"), QStringLiteral("admin123"), false))
        return -1;
    if (!waitFor(
            [&] {
                return completeNs.has_value()
                    || (outcome && outcome->kind != LoginOutcome::Kind::Success);
            },
            180000)
        || !completeNs)
        return -1;
    if (fleet->vehicleCount() != vehicles)
        std::fprintf(stderr, "bench_login: %d vehicles listed\n", fleet->vehicleCount());
    const double ms = *completeNs / 1e6;
    for (const auto &[what, ns] : marks)
        std::fprintf(stderr, "bench_login:   %7.1f ms %s\n", ns / 1e6, what);
    main.reset();
    session.reset();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    engineflags::apply(); // the web engine as the program runs it
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : benchSize(7, 1);

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return fail("no temporary folder");
    FleetSimProcess sim;
    if (!startFleetSim(
            sim, tmp.path(), Vehicles, {QStringLiteral("--period"), QStringLiteral("10")}))
        return fail("fleetsim did not start or printed no ports");

    const QString dir = tmp.path() + QStringLiteral("/client/");
    if (!writeClientFolder(dir, sim.queryPort, sim.monitorPort))
        return fail("cannot write config.properties");
    appdialogs::setHook([](const appdialogs::Request &r) {
        std::fprintf(
            stderr, "bench_login: message box %s: %s\n", qPrintable(r.caption), qPrintable(r.text));
        return QMessageBox::Ok;
    });

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = oneLogin(dir, Vehicles);
        if (ms < 0)
            return fail("the login did not complete the vehicle list");
        std::fprintf(stderr, "bench_login: run %d: %.1f ms\n", i + 1, ms);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("login_list_ready_20000_median: %.1f ms\n", times[times.size() / 2]);
    std::printf("login_list_ready_20000_min: %.1f ms\n", times.front());
    std::printf("login_list_ready_20000_max: %.1f ms\n", times.back());
    appdialogs::setHook({});
    return 0;
}

// Memory with the whole fleet plotted: fleetsim with 20,000 vehicles (a report every 5 s each) on
// loopback, a real main window logged in with "全车描点" on, the reports running for some minutes.
// Then the proportional set size (PSS, /proc/<pid>/smaps_rollup) of this process (the client;
// the benchmark's own share is small) and of its QtWebEngineProcess descendants.
// Prints "name: value unit" lines. Optional argument: minutes of reports (2; the target is stated
// for 10).
#include "../common/benchmode.h"
#include "../common/clientfolder.h"
#include "../common/fleetsimstart.h"
#include "../common/mainwindowrun.h"
#include "app/engineflags.h"
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "fleet/fleetmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

const int Vehicles = benchSize(20000, 200);

int fail(const char *what)
{
    std::fprintf(stderr, "bench_memory: %s\n", what);
    return 1;
}

// A field of /proc/<pid>/smaps_rollup in kB; 0 when the process is gone.
qint64 rollupOf(qint64 pid, const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qint64 sum = 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            sum += line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return sum;
}

qint64 pssOf(qint64 pid)
{
    return rollupOf(pid, "Pss:");
}

// The pages of the process alone (USS): unlike PSS it does not fall when another program maps
// the same libraries, so it shows what grows.
qint64 privateOf(qint64 pid)
{
    return rollupOf(pid, "Private_Clean:") + rollupOf(pid, "Private_Dirty:");
}

// PSS (or the private pages) of the web engine processes below this one (kB) and how many.
QPair<qint64, int> webEnginePss(bool privatePages = false)
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, QByteArray> nameOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        nameOf.insert(pid, stat.mid(open + 1, close - open - 1));
        parentOf.insert(pid, stat.mid(close + 2).split(' ').value(1).toLongLong());
    }
    const qint64 self = getpid();
    qint64 total = 0;
    int count = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 p = it.value();
        while (p > 1 && p != self)
            p = parentOf.value(p, 0);
        if (p == self && nameOf.value(it.key()).startsWith("QtWebEngineProc")) {
            total += privatePages ? privateOf(it.key()) : pssOf(it.key());
            ++count;
        }
    }
    return {total, count};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    engineflags::apply(); // the web engine as the program runs it
    QApplication app(argc, argv);
    const double minutes = argc > 1 ? std::max(0.1, atof(argv[1])) : benchSize(2.0, 0.1);

    answerMessageBoxes("bench_memory");
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return fail("no temporary folder");
    FleetSimProcess sim;
    if (!startFleetSim(sim, tmp.path(), Vehicles))
        return fail("fleetsim did not start or printed no ports");
    const QString dir = tmp.path() + QStringLiteral("/client/");
    if (!writeClientFolder(dir, sim.queryPort, sim.monitorPort))
        return fail("cannot write config.properties");
    {
        QFile config(dir + QStringLiteral("config.properties"));
        if (!config.open(QIODevice::Append) || config.write("showtomap=1\r\n") <= 0)
            return fail("cannot write config.properties");
    }

    auto session = std::make_unique<Session>(dir);
    auto main = std::make_unique<MainWindow>(*session);
    main->setExitConfirmed(false);
    bool listed = false;
    QObject::connect(
        session->fleet(), &FleetModel::vehicleListComplete, [&listed] { listed = true; });
    if (!session->login(QStringLiteral("admin"), QStringLiteral("admin123"), false))
        return fail("the login did not start");
    WebMapWindow *map = nullptr;
    if (!waitUntil(
            [&] { return listed && main->isVisible() && (map = loadedMap(main.get())); }, 180000))
        return fail("no list or no map page");
    if (session->fleet()->vehicleCount() != Vehicles)
        std::fprintf(
            stderr, "bench_memory: %d vehicles listed\n", session->fleet()->vehicleCount());

    QElapsedTimer timer;
    timer.start();
    const qint64 runMs = qint64(minutes * 60000);
    qint64 nextSample = 0;
    while (timer.elapsed() < runMs) {
        waitUntil([&] { return timer.elapsed() >= std::min(nextSample, runMs); }, 60000);
        if (timer.elapsed() >= nextSample) {
            const auto [web, n] = webEnginePss();
            const qint64 client = pssOf(getpid());
            const int onMap = evaluateInMap(*map, QStringLiteral("rovmap.fleet.count()")).toInt();
            std::fprintf(stderr,
                "bench_memory: %5.0f s: client %lld kB, web engine %lld kB (%d processes), "
                "total %lld kB (private: client %lld kB, web engine %lld kB), %d vehicles on "
                "the map\n",
                timer.elapsed() / 1000.0, client, web, n, client + web, privateOf(getpid()),
                webEnginePss(true).first, onMap);
            nextSample += 30000;
        }
    }
    const auto [web, n] = webEnginePss();
    const qint64 client = pssOf(getpid());
    const int onMap = evaluateInMap(*map, QStringLiteral("rovmap.fleet.count()")).toInt();
    if (onMap < Vehicles)
        std::fprintf(stderr, "bench_memory: only %d vehicles on the map\n", onMap);
    const QString tag = QString::number(minutes, 'g', 3) + QStringLiteral("min");
    std::printf("memory_client_pss_20000_%s: %.1f MB\n", qPrintable(tag), client / 1024.0);
    std::printf("memory_webengine_pss_20000_%s: %.1f MB\n", qPrintable(tag), web / 1024.0);
    std::printf("memory_total_pss_20000_%s: %.1f MB\n", qPrintable(tag), (client + web) / 1024.0);
    main.reset();
    session.reset();
    appdialogs::setHook({});
    return 0;
}

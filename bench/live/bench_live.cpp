// The real client end to end. First the dispatcher on its own: position lines per second through
// Dispatcher::handleLine into the fleet model with both views' models attached. Then fleetsim with
// 20,000 vehicles and a real main window: time to a complete vehicle list, the main thread's load
// under the live stream with the window painted, and the cost of a sort and of a page scroll.
// Prints "name: value unit" lines. Optional argument: seconds of the load measurement (20).
#include "../common/clientfolder.h"
#include "../common/dispatcherrun.h"
#include "../common/fleetlines.h"
#include "app/dispatcher.h"
#include "app/engineflags.h"
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "fleet/ui/vehiclelistview.h"
#include "fleetsimprocess.h"
#include "link/loginstate.h"
#include "link/monitorlink.h"
#include "widgets/appdialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {

using namespace benchlines;

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Counts paint events of a widget (the check that the list really paints during the run).
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

int fail(const char *what)
{
    std::fprintf(stderr, "bench_live: %s\n", what);
    return 1;
}

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void benchDispatcher()
{
    print("dispatcher_position_lines", dispatcherLinesPerSecond(4), "lines/s");
}

struct Simulator
{
    FleetSimProcess process;
    int monitorPort = 0;
    int queryPort = 0;

    bool start(const QString &dir)
    {
        process.startTimeoutMs = 120000;
        if (!process.start(dir + QStringLiteral("/sim.sqlite"),
                {QStringLiteral("--vehicles"), QString::number(Vehicles),
                    QStringLiteral("--period"), QStringLiteral("10"),
                    QStringLiteral("--no-outages"), QStringLiteral("--log"),
                    dir + QStringLiteral("/sim.log")}))
            return false;
        monitorPort = process.monitorPort;
        queryPort = process.queryPort;
        return true;
    }
};

int benchLive(int loadSeconds)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return fail("no temporary folder");
    Simulator sim;
    if (!sim.start(tmp.path()))
        return fail("fleetsim did not start or printed no ports");

    const QString dir = tmp.path() + QStringLiteral("/client");
    if (!writeClientFolder(dir, sim.queryPort, sim.monitorPort))
        return fail("cannot write config.properties");
    // Notices must not stop the run in a modal box.
    appdialogs::setHook([](const appdialogs::Request &r) {
        std::fprintf(
            stderr, "bench_live: message box %s: %s\n", qPrintable(r.caption), qPrintable(r.text));
        return QMessageBox::Ok;
    });

    // Declared after the session, so the window goes first.
    auto session = std::make_unique<Session>(dir);
    auto main = std::make_unique<MainWindow>(*session);
    main->setExitConfirmed(false);
    FleetModel *fleet = main->session().fleet();
    // The window keeps its views to itself; reach them as a UI test would.
    auto *views = main->findChild<FleetViews *>();
    if (!views)
        return fail("no fleet views in the main window");
    VehicleListView *view = views->listPanel()->gpslistview();

    // Count what the dispatcher handles, through the link's own drain.
    qint64 lines = 0, positions = 0;
    qint64 firstLineNs = -1, firstInfoNs = -1, listEndNs = -1;
    QElapsedTimer timer;
    Dispatcher *dispatcher = main->session().dispatcher();
    main->session().monitor()->setLineHandler([&](const QString &line) {
        if (++lines == 1)
            firstLineNs = timer.nsecsElapsed();
        if (firstInfoNs < 0 && line.startsWith(QLatin1String("CS_INFO ")))
            firstInfoNs = timer.nsecsElapsed();
        else if (listEndNs < 0 && line.startsWith(QLatin1String("CS_LOGINEND")))
            listEndNs = timer.nsecsElapsed();
        if (line.startsWith(QLatin1String("CS_GPSPOS ")))
            ++positions;
        dispatcher->handleLine(line);
    });

    bool complete = false;
    qint64 completeNs = 0;
    QObject::connect(fleet, &FleetModel::vehicleListComplete, [&] {
        if (!complete)
            completeNs = timer.nsecsElapsed();
        complete = true;
    });
    std::optional<LoginOutcome> outcome;
    qint64 loginNs = 0;
    QObject::connect(&main->session(), &Session::loginFinished, [&](const LoginOutcome &o) {
        outcome = o;
        loginNs = timer.nsecsElapsed();
    });
    timer.start();
    if (!main->session().login(QStringLiteral("admin"), QStringLiteral("admin123"), false)
        || !waitFor([&] { return outcome.has_value(); }, 60000)
        || outcome->kind != LoginOutcome::Kind::Success)
        return fail("login failed");
    if (!waitFor([&] { return complete; }, 180000))
        return fail("the vehicle list did not complete");
    std::fprintf(stderr,
        "bench_live: first line %.1f ms, login returned %.1f ms, first CS_INFO %.1f ms, "
        "CS_LOGINEND %.1f ms\n",
        firstLineNs / 1e6, loginNs / 1e6, firstInfoNs / 1e6, listEndNs / 1e6);
    print("live_list_ready_20000", completeNs / 1e6, "ms");
    if (fleet->vehicleCount() != Vehicles)
        std::fprintf(stderr, "bench_live: %d vehicles listed\n", fleet->vehicleCount());

    // A normal window of a common laptop size; the offscreen screen is smaller than that.
    main->showNormal();
    main->setGeometry(0, 0, 1366, 768);
    spin(benchSize(3000, 500)); // every vehicle reported once since the list: the stream is even
    std::fprintf(stderr, "bench_live: window %dx%d, list viewport %dx%d\n", main->width(),
        main->height(), view->viewport()->width(), view->viewport()->height());

    // ROVLANE_BENCH_SHOT=file.png: a picture of the window as measured.
    if (const QString shot = qEnvironmentVariable("ROVLANE_BENCH_SHOT"); !shot.isEmpty())
        main->grab().save(shot);

    // Main thread load: the stream as it comes, and the list painted every 100 ms.
    const auto measureLoad = [&](const char *busyName, const char *rateName) {
        QTimer painter;
        painter.setInterval(100);
        QObject::connect(&painter, &QTimer::timeout, [view] { view->viewport()->repaint(); });
        PaintCounter counter;
        view->viewport()->installEventFilter(&counter);
        painter.start();
        const qint64 posBefore = positions;
        const double cpuBefore = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        spin(loadSeconds * 1000);
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double secs = wall.nsecsElapsed() / 1e9;
        painter.stop();
        view->viewport()->removeEventFilter(&counter);
        std::fprintf(stderr, "bench_live: list viewport %dx%d, visible %d, %.1f paints/s\n",
            view->viewport()->width(), view->viewport()->height(), int(view->isVisible()),
            counter.paints / secs);
        print(busyName, 100.0 * cpu / secs, "%");
        print(rateName, (positions - posBefore) / secs, "lines/s");
    };
    measureLoad("live_main_thread_busy_percent", "live_positions_per_second");

    // The same with the list pulled up to most of the window (the splitter above the bottom
    // tabs dragged up): about 30 rows painted instead of 6.
    for (QWidget *w = view->parentWidget(); w; w = w->parentWidget()) {
        auto *splitter = qobject_cast<QSplitter *>(w->parentWidget());
        if (splitter && splitter->orientation() == Qt::Vertical) {
            splitter->setSizes({60, splitter->height() - 60});
            break;
        }
    }
    spin(500);
    measureLoad("live_main_thread_busy_percent_tall_list", "live_positions_per_second_tall_list");

    // One sort through a header click, each column twice (both directions), stream running.
    QHeaderView *header = view->horizontalHeader();
    int layouts = 0;
    QObject::connect(fleet, &FleetModel::listLayoutChanged, [&layouts] { ++layouts; });
    for (int column : {1, 5}) {
        double total = 0;
        for (int k = 0; k < 2; ++k) {
            const QPoint at(
                header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2);
            QElapsedTimer t;
            t.start();
            const int layoutsBefore = layouts;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            total += t.nsecsElapsed() / 1e6;
            if (layouts == layoutsBefore)
                return fail("a header click did not sort the list");
            spin(300);
        }
        print(column == 1 ? "live_sort_ms_column1" : "live_sort_ms_column5", total / 2, "ms");
    }

    // One page down and the viewport painted.
    {
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(0);
        spin(100);
        constexpr int Pages = 20;
        double total = 0;
        for (int k = 0; k < Pages; ++k) {
            QElapsedTimer t;
            t.start();
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            const QPixmap shot = view->viewport()->grab();
            total += t.nsecsElapsed() / 1e6;
            if (shot.isNull())
                return fail("no picture of the list");
            spin(50);
        }
        print("live_scroll_paint_ms", total / Pages, "ms");
    }

    main.reset();
    appdialogs::setHook({});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    engineflags::apply(); // the web engine as the program runs it
    QApplication app(argc, argv);
    const int loadSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : benchSize(20, 1);
    const bool dispatcherOnly = argc > 2 && qstrcmp(argv[2], "dispatcher") == 0;
    benchDispatcher();
    if (dispatcherOnly)
        return 0;
    return benchLive(loadSeconds);
}

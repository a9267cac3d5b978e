// Walks the client through a new dispatcher's first tasks against a running fleetsim and saves a
// picture of each: the pictures of docs/guide.md. Runs on a real X display (Xvfb from
// ./scripts/screenshots) so that the web map draws; the pictures are taken from the screen.
//   screentour <program folder> <picture folder>
// The program folder's configuration points at fleetsim; the tour logs in as demo / demo123.
#include "app/engineflags.h"
#include "app/session.h"
#include "app/ui/application.h"
#include "app/ui/loginwindow.h"
#include "app/ui/mainwindow.h"
#include "commands/ui/dispatchmessagedialog.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "fleet/vehiclelistmodel.h"
#include "maps/ui/fenceeditdialog.h"
#include "maps/ui/fencemanagerwindow.h"
#include "maps/ui/mapwindow.h"
#include "maps/ui/trackplaybackwindow.h"
#include "maps/ui/trackstopspanel.h"
#include "media/photocapture.h"
#include "media/ui/photocapturewindow.h"
#include "queries/querytablemodel.h"
#include "queries/ui/mileagequerywindow.h"
#include "queries/ui/vehiclerecordwindow.h"
#include "widgets/appdialogs.h"
#include "widgets/dialogrunner.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

QString g_out;
int g_failures = 0;

void say(const QString &text)
{
    std::fprintf(stderr, "screentour: %s\n", qPrintable(text));
}

// The whole replayed track in view: the window centres on its ends only. Web map levels: 256
// pixels hold the world at level 0.
void fitTrack(TrackPlaybackWindow *playback)
{
    double west = 180, east = -180, south = 90, north = -90;
    for (const VehicleRecord &p : playback->model()->points()) {
        if (p.lon == 0 && p.lat == 0)
            continue;
        west = std::min(west, p.lon);
        east = std::max(east, p.lon);
        south = std::min(south, p.lat);
        north = std::max(north, p.lat);
    }
    MapWindow *map = playback->map();
    if (!map || west > east)
        return;
    const double margin = 1.3;
    const double lonZoom
        = std::log2(map->width() * 360.0 / (256.0 * std::max(east - west, 1e-4) * margin));
    const double latZoom
        = std::log2(map->height() * 360.0 * std::cos((south + north) / 2 * std::numbers::pi / 180)
            / (256.0 * std::max(north - south, 1e-4) * margin));
    map->applyZoom(std::clamp(std::floor(std::min(lonZoom, latZoom)), 3.0, 16.0));
    map->centreAt((west + east) / 2, (south + north) / 2);
}

// Turns the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

// The window as the screen shows it (a widget's own grab() leaves the web pages out).
void shoot(QWidget *window, const QString &name)
{
    if (!window || !window->isVisible()) {
        say(name + QStringLiteral(": window not shown"));
        ++g_failures;
        return;
    }
    window->raise();
    window->activateWindow();
    settle(400);
    const QRect r = window->frameGeometry();
    const QPixmap picture = window->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    const QString path = g_out + u'/' + name + QStringLiteral(".png");
    if (picture.isNull() || !picture.save(path)) {
        say(path + QStringLiteral(": could not be written"));
        ++g_failures;
        return;
    }
    say(QStringLiteral("wrote ") + path);
}

template <class W> W *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<W *>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

template <class W> W *waitForWindow(int ms = 10000)
{
    W *found = nullptr;
    waitFor([&] { return (found = shownWindow<W>()) != nullptr; }, ms);
    return found;
}

void trigger(MainWindow *main, const QString &caption)
{
    if (QAction *a = main->action(caption))
        a->trigger();
    else
        say(QStringLiteral("no entry ") + caption);
}

// What takes the mouse on the main window's web map: the page's render widget.
QWidget *mainMapSurface(MainWindow *main)
{
    QWebEngineView *biggest = nullptr;
    for (QWebEngineView *v : main->findChildren<QWebEngineView *>()) {
        if (v->isVisible()
            && (!biggest || v->width() * v->height() > biggest->width() * biggest->height()))
            biggest = v;
    }
    if (!biggest)
        return nullptr;
    return biggest->focusProxy() ? biggest->focusProxy() : biggest;
}

void missing(const QString &title)
{
    say(QStringLiteral("the window \"") + title + QStringLiteral("\" did not open"));
    ++g_failures;
}

void closeAll(const QList<QWidget *> &windows)
{
    for (QWidget *w : windows)
        if (w)
            w->close();
    settle(300);
}

} // namespace

int main(int argc, char **argv)
{
    engineflags::apply(); // the web engine as the program runs it
    QApplication app(argc, argv);
    if (argc < 3) {
        say(QStringLiteral("usage: screentour <program folder> <picture folder>"));
        return 2;
    }
    const QString home = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    g_out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(g_out);

    // Boxes are answered as a careful operator would, and noted.
    appdialogs::setHook([](const appdialogs::Request &r) {
        say(QStringLiteral("box ") + r.caption + QStringLiteral(": ") + r.text);
        for (QMessageBox::StandardButton yes : {QMessageBox::Yes, QMessageBox::Ok})
            if (r.buttons & yes)
                return yes;
        return QMessageBox::Cancel;
    });
    // A command dialog is shown, filled, photographed and then sent.
    std::function<void(QDialog *)> fillDialog;
    dialogrunner::setHook([&](QDialog *dialog) {
        dialog->show();
        settle(500);
        if (fillDialog)
            fillDialog(dialog);
        shoot(dialog, QStringLiteral("05-command"));
        dialog->hide();
        return int(QDialog::Accepted);
    });

    Application client(home, updatecheck::Route::PackageManager);
    client.start();

    // Log in.
    LoginWindow *login = nullptr;
    if (!waitFor([&] { return (login = client.login()) && login->isVisible(); }, 20000)) {
        say(QStringLiteral("the login window did not show"));
        return 1;
    }
    settle(1500);
    login->usernameedit()->setText(QStringLiteral("demo"));
    login->passwordedit()->setText(QStringLiteral("demo123"));
    shoot(login, QStringLiteral("01-login"));
    login->loginbut()->click();
    MainWindow *main = client.main();
    main->setExitConfirmed(false);
    FleetModel *fleet = client.session()->fleet();
    if (!waitFor([&] { return main->isVisible() && fleet->vehicleCount() > 0; }, 60000)) {
        say(QStringLiteral("the login did not reach the main window"));
        return 1;
    }
    settle(8000); // the map page and the first reports
    shoot(main, QStringLiteral("02-main"));

    // Find a vehicle by its plate.
    VehicleListPanel *list = main->findChild<FleetViews *>()->listPanel();
    // A moving vehicle with a camera makes the better pictures.
    const VehicleRecord *chosen
        = fleet->vehicles().at(std::min<size_t>(2, fleet->vehicles().size() - 1));
    for (const VehicleRecord *v : fleet->vehicles()) {
        if (v->speed > 20 && v->cameraCount > 0) {
            chosen = v;
            break;
        }
    }
    const QString plate = chosen->plate;
    say(QStringLiteral("vehicle ") + plate);
    list->searchBox()->setEditText(plate);
    list->quickSearch();
    VehicleRecord *picked = list->currentVehicle();
    settle(3000);
    shoot(main, QStringLiteral("03-find"));

    // Follow it on the map.
    trigger(main, QStringLiteral("车辆跟踪"));
    settle(6000);
    shoot(main, QStringLiteral("04-follow"));

    // Send it a message.
    fillDialog = [](QDialog *dialog) {
        if (auto *edit = dialog->findChild<QTextEdit *>())
            edit->setPlainText(QStringLiteral("请于15:00前到达仓库卸货"));
        settle(300);
    };
    const int before = g_failures;
    bool dialogShown = false;
    fillDialog = [&, fill = fillDialog](QDialog *dialog) {
        dialogShown = true;
        fill(dialog);
    };
    trigger(main, QStringLiteral("语音调度"));
    settle(1500);
    fillDialog = nullptr;
    if (!dialogShown && g_failures == before)
        missing(QStringLiteral("调度信息"));

    // The alarms.
    if (auto *tabs = main->findChild<QTabWidget *>(QStringLiteral("bottomTabs"))) {
        tabs->setCurrentWidget(main->findChild<QWidget *>(QStringLiteral("alarmPage")));
        settle(2000);
        shoot(main, QStringLiteral("06-alarms"));
        tabs->setCurrentIndex(0);
    }

    // Replay a track.
    trigger(main, QStringLiteral("轨迹回放"));
    if (auto *playback = waitForWindow<TrackPlaybackWindow>()) {
        settle(4000);
        playback->plateBox->setEditText(plate);
        // The last day: fleetsim's back-filled history has the night's rest and the day's
        // deliveries in it, whatever the hour the tour runs at.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime from = now.addDays(-1);
        playback->startDate->setDate(from.date());
        playback->startTime->setTime(from.time());
        playback->endDate->setDate(now.date());
        playback->endTime->setTime(now.time());
        playback->searchButton->click();
        waitFor([&] { return playback->model()->rowCount() > 0; }, 20000);
        settle(2000);
        fitTrack(playback);
        settle(3000);
        shoot(playback, QStringLiteral("07-playback"));
        // Where it stopped: the last hours' stops beside the list (a day's are too many for one
        // picture of the map), and a trip between two of them shown on the map, its numbered
        // stop marks at either end.
        const QDateTime recent = now.addSecs(-6 * 3600);
        playback->startDate->setDate(recent.date());
        playback->startTime->setTime(recent.time());
        playback->resize(1500, 860);
        playback->searchButton->click();
        waitFor([&] { return playback->model()->rowCount() > 0; }, 20000);
        playback->listTabs->setCurrentWidget(playback->stopsPanel);
        settle(4000);
        const TrackStopsModel *stops = playback->stopsPanel->model();
        int shown = -1;
        for (int row = 1; row + 1 < stops->rowCount() && shown < 0; ++row) {
            if (!stops->entry(row).first && stops->entry(row - 1).first
                && stops->entry(row + 1).first)
                shown = row;
        }
        if (shown < 0 && stops->rowCount() > 0)
            shown = 0;
        if (shown >= 0) {
            QTableView *view = playback->stopsPanel->view;
            view->selectRow(shown);
            view->scrollTo(stops->index(shown, 0));
            Q_EMIT view->doubleClicked(stops->index(shown, 0));
        } else {
            say(QStringLiteral("the track has no stops"));
            ++g_failures;
        }
        settle(3000);
        shoot(playback, QStringLiteral("13-stops"));
        closeAll({playback});
    } else {
        missing(QStringLiteral("历史轨迹查询"));
    }

    // The fences: the manager, then a rectangle drawn on the map opens the editor.
    trigger(main, QStringLiteral("围栏管理"));
    if (auto *fences = waitForWindow<FenceManagerWindow>()) {
        fences->download();
        settle(3000);
        shoot(fences, QStringLiteral("08-fences"));
        fences->startDrawing(0);
        settle(1000);
        if (QWidget *map = mainMapSurface(main)) {
            const QPoint centre = map->rect().center();
            const QPoint from = centre - QPoint(120, 80), to = centre + QPoint(120, 80);
            // Real pointer events of the X server, as the operator's mouse gives them.
            const QPoint a = map->mapToGlobal(from), b = map->mapToGlobal(to);
            // A rectangle is two clicks: one corner, then the other.
            QStringList args;
            for (const QPoint &p : {a, b})
                args << QStringLiteral("mousemove") << QString::number(p.x())
                     << QString::number(p.y()) << QStringLiteral("sleep") << QStringLiteral("0.3")
                     << QStringLiteral("click") << QStringLiteral("1") << QStringLiteral("sleep")
                     << QStringLiteral("0.3");
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"), args);
            waitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 10000);
        }
        if (auto *editor = waitForWindow<FenceEditDialog>(8000)) {
            settle(1500);
            shoot(main, QStringLiteral("08-fence-drawn"));
            shoot(editor, QStringLiteral("08-fence-editor"));
            closeAll({editor});
        } else {
            missing(QStringLiteral("区域编辑"));
        }
        closeAll({fences});
    } else {
        missing(QStringLiteral("围栏管理"));
    }

    // A mileage query.
    trigger(main, QStringLiteral("里程统计"));
    if (auto *mileage = waitForWindow<MileageQueryWindow>()) {
        settle(1500);
        mileage->plateBox()->setEditText(plate);
        mileage->searchButton()->click();
        waitFor([&] { return !mileage->searching() && mileage->model()->rowCount() > 0; }, 20000);
        settle(1000);
        shoot(mileage, QStringLiteral("09-mileage"));
        closeAll({mileage});
    } else {
        missing(QStringLiteral("里程查询"));
    }

    // Photograph the vehicle.
    if (picked)
        list->selectVehicle(picked);
    trigger(main, QStringLiteral("抓拍图像"));
    if (auto *flow = waitForWindow<PhotoCaptureWindow>()) {
        waitFor([&] { return flow->tasks()->rowCount() > 0; }, 5000);
        settle(8000); // the picture arrives and is shown
        shoot(flow, QStringLiteral("10-photo"));
        closeAll({flow});
    } else {
        missing(QStringLiteral("图像抓拍"));
    }

    // The vehicle's record.
    main->findChild<FleetViews *>()->runMenuEntry(QStringLiteral("属性"), false);
    if (auto *record = waitForWindow<VehicleRecordWindow>()) {
        settle(3000);
        shoot(record, QStringLiteral("11-record"));
        closeAll({record});
    } else {
        missing(QStringLiteral("车辆信息编辑"));
    }

    // Another map: the local map.
    trigger(main, QStringLiteral("MapInfo地图"));
    settle(4000);
    trigger(main, QStringLiteral("全图"));
    settle(3000);
    shoot(main, QStringLiteral("12-localmap"));

    main->close();
    settle(500);
    say(QStringLiteral("%1 pictures failed").arg(g_failures));
    return g_failures ? 1 : 0;
}

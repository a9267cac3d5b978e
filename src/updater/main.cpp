// Update: replaces the client's program file with the one in the update folder and starts it.
// Usage: Update <update folder URL> [<program file name>]
#include "platform/exesuffix.h"
#include "updater/ui/updaterwindow.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const auto request = update::requestFromArguments(
        QApplication::arguments(), QApplication::applicationDirPath());
    if (!request)
        return 0;
    update::endRunningCopies(platform::programFileName(QStringLiteral("Tellvane")));

    UpdaterWindow window(*request);
    QObject::connect(&window, &UpdaterWindow::done, &app, [&window] {
        window.close();
        QApplication::quit();
    });
    window.show();
    QTimer::singleShot(0, &window, &UpdaterWindow::btnUpdateClick);
    return app.exec();
}

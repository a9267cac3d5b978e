// Update: replaces the client's program file with the one in the update folder and starts it.
// Usage: Update <update folder URL> [<program file name>]
#include "platform/exesuffix.h"
#include "updater/ui/tform1.h"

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

    TForm1 window(*request);
    QObject::connect(&window, &TForm1::done, &app, [&window] {
        window.close();
        QApplication::quit();
    });
    window.show();
    QTimer::singleShot(0, &window, &TForm1::btnUpdateClick);
    return app.exec();
}

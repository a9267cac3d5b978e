#include "app/engineflags.h"
#include "app/ui/application.h"
#include "app/ui/webrendering.h"
#include "app/updatecheck.h"
#include "core/programfolder.h"
#include "link/httpclient.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered before any window system is needed (package checks, scripts).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Rovlane %d\n", updatecheck::ClientVersion);
        return 0;
    }
    engineflags::apply();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmark---北斗车辆监控管理信息系统"));
    QApplication::setQuitOnLastWindowClosed(false);
    webrendering::choose();
    const QString folder = programFolder();
    if (!Application::openProgramFolder(folder))
        return 1;
    Application client(folder);
    client.start();
    // A lookup or query still waiting for its server must not hold the exit up.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { http::abortTransfers(); });
    return app.exec();
}

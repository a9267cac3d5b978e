#include "app/ui/application.h"
#include "app/ui/webrendering.h"
#include "core/programfolder.h"
#include "link/httpclient.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmark---北斗车辆监控管理信息系统"));
    QApplication::setQuitOnLastWindowClosed(false);
    webrendering::choose();
    Application client(programFolder());
    client.start();
    // A lookup or query still waiting for its server must not hold the exit up.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { http::abortTransfers(); });
    return app.exec();
}

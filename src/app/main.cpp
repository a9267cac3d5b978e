#include "app/ui/application.h"
#include "core/programfolder.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmark---北斗车辆监控管理信息系统"));
    QApplication::setQuitOnLastWindowClosed(false);
    Application client(programFolder());
    client.start();
    return app.exec();
}

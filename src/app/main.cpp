#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenmark---北斗车辆监控管理信息系统"));
    QLabel label(QStringLiteral("登录"));
    label.setWindowTitle(QStringLiteral("登录"));
    label.show();
    return app.exec();
}

// The client as the operator runs it, for long runs: the program folder and the account come
// from the command line, the login window is filled and its button pressed, and every message
// box is answered with OK and written to stderr (a soak has nobody to read it).
//   soakclient PROGRAM_DIR USER PASSWORD
#include "app/session.h"
#include "app/ui/application.h"
#include "app/ui/loginwindow.h"
#include "app/ui/mainwindow.h"
#include "widgets/appdialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: soakclient PROGRAM_DIR USER PASSWORD\n");
        return 2;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    appdialogs::setHook([](const appdialogs::Request &r) {
        std::fprintf(stderr, "%s box: %s | %s\n",
            qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)), qPrintable(r.caption),
            qPrintable(r.text));
        return QMessageBox::Ok;
    });
    QString dir = args[1];
    if (!dir.endsWith(u'/'))
        dir += u'/';
    Application client(dir);
    client.main()->setExitConfirmed(false);
    client.start();
    QTimer::singleShot(500, &client, [&client, user = args[2], password = args[3]] {
        client.login()->usernameedit()->setText(user);
        client.login()->passwordedit()->setText(password);
        client.login()->loginbut()->click();
    });
    QObject::connect(&client.main()->session(), &Session::loginFinished, &client, [&client] {
        std::fprintf(
            stderr, "soakclient: logged in: %s\n", client.main()->isVisible() ? "yes" : "no");
    });
    return app.exec();
}

#pragma once
// Stand-ins for the update folder (files served under /dbserver/up and /dbserver/up3g) and the
// weather service (/iframe/index/w_cl.php), both on the query port.
#include <QByteArray>
#include <QDate>
#include <QString>

class QTcpSocket;

struct UpdateFolder
{
    QString dir; // empty: no update folder
    int cutAfter = -1; // drill: program files end after this many bytes (length announced whole)
};

// The file name asked for when the path names a file in the update folder ("/dbserver/up/x",
// "/dbserver/up3g/x"); empty otherwise. Names are plain (letters, digits, ".", "_", "-").
QString updateFileName(const QString &path);

// Answers the request for that file on the socket and closes it: the file, a cut-off file under
// the drill, or a 404 HTML page as web servers give it.
void serveUpdateFile(const UpdateFolder &folder, const QString &name, QTcpSocket *socket);

// The weather service's JavaScript reply for a city (GBK). An unknown (empty) city gets a reply
// without the markers, as the real service gives one.
QByteArray weatherReply(const QString &city, const QDate &date);

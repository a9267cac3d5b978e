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
    // Ed25519 private key (PEM): "<program>.manifest" and its ".sig" are made for program files
    // that have none, with the version checkver.txt states. Empty: only files are served.
    QByteArray signingKey;
};

// The file name asked for when the path names a file in the update folder ("/dbserver/up/x",
// "/dbserver/up3g/x"); empty otherwise. Names are plain (letters, digits, ".", "_", "-").
QString updateFileName(const QString &path);

// Answers the request for that file on the socket and closes it: the file, a signed manifest
// made for it, a cut-off file under the drill, or a 404 HTML page as web servers give it.
// The manifest or its signature made for a program file of the folder; empty when the name is
// neither or there is no key or no such program file. Dated with the program file's modification
// time, so that the manifest and its signature, asked for one after the other, agree.
QByteArray madeManifestFile(const UpdateFolder &folder, const QString &name);

void serveUpdateFile(const UpdateFolder &folder, const QString &name, QTcpSocket *socket);

// The weather service's JavaScript reply for a city (GBK). An unknown (empty) city gets a reply
// without the markers, as the real service gives one.
QByteArray weatherReply(const QString &city, const QDate &date);

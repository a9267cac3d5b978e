/*
 * Serves two simulated web services: downloads from an update folder and made-up weather.
 * updateFileName reduces a request path to a plain file name, and serveUpdateFile answers for such
 * a name with the file on disk if it opens, else with what madeManifestFile builds, else with a
 * 404 page. Nothing is kept between calls, so a manifest and its signature are each computed
 * afresh from the folder. weatherReply stands apart and derives its answer from the city and date
 * alone.
 */
#include "server/updateservice.h"

#include "core/gbk.h"
#include "core/versiontext.h"
#include "updater/manifest/releasemanifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>

QString updateFileName(const QString &path)
{
    // The first character cannot be a dot and a slash is not matched at all, so ".." or a
    // subfolder gives no name. "/dbserver/up3g/app.exe" gives "app.exe"; names may have up to 128
    // characters.
    static const QRegularExpression re(
        QStringLiteral("^/dbserver/up(?:3g)?/([A-Za-z0-9_\\-][A-Za-z0-9._\\-]{0,127})$"));
    const auto m = re.match(path);
    return m.hasMatch() ? m.captured(1) : QString();
}

QByteArray madeManifestFile(const UpdateFolder &folder, const QString &name)
{
    if (folder.dir.isEmpty() || folder.signingKey.isEmpty())
        return {};
    const bool signature = name.endsWith(QLatin1String(".manifest.sig"));
    QString program = name;
    if (signature)
        program.chop(4);
    if (!program.endsWith(QLatin1String(".manifest")))
        return {};
    // "app.exe.manifest.sig" loses 4 characters above and 9 here, leaving "app.exe". The bare name
    // ".manifest" leaves nothing and is refused below.
    program.chop(9);
    const QFileInfo info(folder.dir + u'/' + program);
    if (program.isEmpty() || !info.isFile())
        return {};
    // A checkver.txt that cannot be opened gives version 0 and the manifest is still made.
    QFile checkver(folder.dir + QStringLiteral("/checkver.txt"));
    const int version
        = checkver.open(QIODevice::ReadOnly) ? versionFromDigits(checkver.read(256)) : 0;
    const auto manifest = update::describeFile(
        info.filePath(), version, update::thisPlatform(), info.lastModified().toUTC());
    if (!manifest)
        return {};
    // The signature covers exactly these bytes. A change to the program or checkver.txt between
    // the two requests makes manifest and signature disagree.
    const QByteArray bytes = manifest->toBytes();
    return signature ? update::signEd25519(bytes, folder.signingKey) : bytes;
}

void serveUpdateFile(const UpdateFolder &folder, const QString &name, QTcpSocket *socket)
{
    QFile file(folder.dir + u'/' + name);
    QByteArray head;
    QByteArray body;
    // Without the check for an empty dir, the path would be "/" plus the name, at the root of the
    // file system.
    const bool opened = !folder.dir.isEmpty() && file.open(QIODevice::ReadOnly);
    const QByteArray made = opened ? QByteArray() : madeManifestFile(folder, name);
    if (!made.isEmpty()) {
        body = made;
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    } else if (!opened) {
        body = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
               "<p>The requested URL was not found on this server.</p></body></html>";
        head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n";
    } else {
        body = file.readAll();
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    }
    // The length is taken before the cut below: with cutAfter 1000, a 5000-byte program announces
    // 5000 and sends 1000.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    const bool programFile = !name.endsWith(QLatin1String(".txt"))
        && !name.endsWith(QLatin1String(".sig")) && !name.endsWith(QLatin1String(".manifest"));
    if (folder.cutAfter >= 0 && programFile && body.size() > folder.cutAfter)
        body.truncate(folder.cutAfter);
    socket->write(head + body);
    // Qt sends the bytes still waiting to be written before it closes the connection.
    socket->disconnectFromHost();
}

QByteArray weatherReply(const QString &city, const QDate &date)
{
    if (city.trimmed().isEmpty())
        return gbk::encode(QStringLiteral("var weather = null; // 没有找到城市"));
    struct Day
    {
        const char16_t *day, *night, *windDay, *windNight, *forceDay, *forceNight;
        int high, low;
    };
    static const Day days[] = {
        {u"晴", u"晴", u"北风", u"北风", u"3-4级", u"微风", 12, 1},
        {u"晴转多云", u"多云", u"东南风", u"东风", u"微风", u"微风", 15, 6},
        {u"阴", u"小雨", u"东风", u"东北风", u"3-4级", u"3-4级", 10, 5},
        {u"雷阵雨", u"中雨", u"南风", u"南风", u"4-5级", u"3-4级", 28, 21},
        {u"小雪", u"中雪", u"西北风", u"北风", u"4-5级", u"5-6级", -2, -9},
        {u"雾霾", u"雾", u"静风", u"静风", u"微风", u"微风", 8, 0},
        {u"扬沙", u"浮尘", u"西风", u"西北风", u"5-6级", u"4-5级", 18, 7},
    };
    const QByteArray key = city.toUtf8() + date.toString(Qt::ISODate).toLatin1();
    const auto hash = QCryptographicHash::hash(key, QCryptographicHash::Md5);
    // The same city and date pick the same row. The cast keeps bytes above 127 from giving a
    // negative index: 200 % 7 is row 4, light snow.
    const Day &d = days[quint8(hash[0]) % std::size(days)];
    // The first arg call fills the nine lowest markers; %10 is then the lowest one left, which the
    // second call fills.
    const QString text
        = QStringLiteral("var weather = {update:'%1 07:30更新',city:'%2',data:[{s1:'%3',s2:'%4',"
                         "t1:'%5',t2:'%6',d1:'%7',d2:'%8',p1:'%9',p2:'%10'}]};")
              .arg(date.toString(QStringLiteral("yyyy-MM-dd")), city, QString::fromUtf16(d.day),
                  QString::fromUtf16(d.night), QString::number(d.high), QString::number(d.low),
                  QString::fromUtf16(d.windDay), QString::fromUtf16(d.windNight),
                  QString::fromUtf16(d.forceDay))
              .arg(QString::fromUtf16(d.forceNight));
    return gbk::encode(text);
}

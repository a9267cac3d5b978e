#include "common/simlog.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <cstdio>

namespace simlog {

namespace {
    QMutex mutex;
    QFile *file = nullptr;
} // namespace

bool openFile(const QString &path, QString *error)
{
    QMutexLocker lock(&mutex);
    auto *f = new QFile(path);
    if (!f->open(QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = f->errorString();
        delete f;
        return false;
    }
    delete file;
    file = f;
    return true;
}

void write(const QString &text)
{
    const QByteArray line
        = (QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + text + u'\n')
              .toUtf8();
    QMutexLocker lock(&mutex);
    if (file) {
        file->write(line);
        file->flush();
    } else {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}

QString maskCredentials(const QString &line)
{
    // Logins carry the encrypted user name and password; the hex is as good as the password
    // to anyone who reads the log, so only the user item stays.
    static const QString prefixes[] = {QStringLiteral("$WGX,LOGIN,"), QStringLiteral("CS_RELOGIN "),
        QStringLiteral("CS_LOGINGETINFO ")};
    for (const QString &p : prefixes) {
        if (!line.startsWith(p))
            continue;
        QStringList items = line.mid(p.size()).split(QLatin1Char(','));
        if (items.size() >= 2)
            items[1] = QStringLiteral("***");
        return p + items.join(QLatin1Char(','));
    }
    return line;
}

} // namespace simlog

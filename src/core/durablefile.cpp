#include "durablefile.h"

#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

bool writeFileDurably(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // A writable file in a folder that forbids new files is still written, in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    const int fd = file.handle();
    if (fd >= 0) {
#ifdef Q_OS_UNIX
        ::fsync(fd);
#elif defined(Q_OS_WIN)
        ::_commit(fd);
#endif
    }
    return file.commit();
}

// A client program folder for the benchmarks that log in against a local fleetsim.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Creates `dir` with a "config.properties" that points the client at 127.0.0.1 and the two
// ports; false when the file cannot be written.
inline bool writeClientFolder(const QString &dir, quint16 queryPort, quint16 monitorPort)
{
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(QStringLiteral("config.properties")));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write("[sys]\r\nserverip=127.0.0.1\r\ndbserverport=" + QByteArray::number(queryPort)
               + "\r\nserverport=" + QByteArray::number(monitorPort) + "\r\n")
        > 0;
}

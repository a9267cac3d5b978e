#pragma once
// --command-log FILE: every line received on the monitoring connections, one per line in
// UTF-8, credentials masked, in arrival order; tests read it to see what the client sent.
#include <QFile>
#include <QString>

class CommandLog
{
public:
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    void record(const QString &line);

private:
    QFile m_file;
};

#include "server/commandlog.h"

bool CommandLog::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    return true;
}

void CommandLog::record(const QString &line)
{
    if (!m_file.isOpen())
        return;
    // A line break inside a line would make two records of one.
    QString text = line;
    text.replace(u'\n', u' ');
    m_file.write(text.toUtf8() + '\n');
    m_file.flush();
}

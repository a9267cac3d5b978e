/*
 * Encodes lines to GBK and collects them in a QSaveFile, whose commit() in close() puts them in
 * place. The first error sets m_failed, after which writeLine() refuses further lines and close()
 * does not commit.
 */
#include "csvwriter.h"

#include "gbk.h"

CsvWriter::~CsvWriter()
{
    // A writer dropped without close() still leaves its complete file.
    if (m_file.isOpen())
        close();
}

bool CsvWriter::open(const QString &path)
{
    if (m_file.isOpen())
        m_file.cancelWriting();
    m_failed = false;
    m_error.clear();
    m_file.setFileName(path);
    m_file.setDirectWriteFallback(true);
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

bool CsvWriter::writeLine(const QString &line)
{
    if (m_failed || !m_file.isOpen())
        return false;
    const QByteArray bytes = gbk::encode(line) + "\r\n";
    // A short write counts as a failure too.
    if (m_file.write(bytes) != bytes.size()) {
        m_failed = true;
        m_error = m_file.errorString();
        m_file.cancelWriting();
        return false;
    }
    return true;
}

bool CsvWriter::close()
{
    // A repeated close() gives the first one's outcome again; without any file name it is false.
    if (!m_file.isOpen())
        return !m_failed && !m_file.fileName().isEmpty();
    if (m_failed) {
        m_file.cancelWriting();
        return false;
    }
    if (!m_file.commit()) {
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

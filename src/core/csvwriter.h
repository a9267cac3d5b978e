#pragma once
// Writes an export file line by line in GBK with CR LF line ends; the file appears whole on
// close() (or destruction) or, after any failure, not at all.
#include <QSaveFile>
#include <QString>

class CsvWriter
{
public:
    CsvWriter() = default;
    explicit CsvWriter(const QString &path) { open(path); }
    ~CsvWriter();

    bool open(const QString &path);
    bool isOpen() const { return m_file.isOpen(); }
    // One line of already composed cells; false once anything failed.
    bool writeLine(const QString &line);
    // Puts the file in place; false (and no file) when anything failed.
    bool close();
    QString errorString() const { return m_error; }

private:
    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
};

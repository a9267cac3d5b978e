#pragma once
// A Windows-style profile (INI) file in GBK: sections and keys match without regard to case,
// blanks and one pair of quotes around a value are not part of it, the first of duplicate keys
// wins, lines that are neither sections nor key=value are ignored. Every write goes to the disk
// at once and keeps all other lines byte for byte.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class IniFile
{
public:
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    bool exists() const;

    QString read(
        const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Sets key=value in the section (both created when missing) and writes the file.
    bool write(const QString &section, const QString &key, const QString &value);
    // The distinct keys of the section in file order.
    QStringList keys(const QString &section) const;

    // Parsing helpers, public for the tests and for readers of single lines.
    static QString unquoted(const QString &rawValue);
    static QString quotedForWriting(const QString &value);

private:
    struct Line
    {
        QByteArray raw; // the bytes of the line without its line break
        QString section; // section name for header lines (Kind::Section)
        QString key; // key for Kind::Entry
        QString value; // value for Kind::Entry, already unquoted
        enum class Kind { Other, Section, Entry } kind = Kind::Other;
    };

    QList<Line> load() const;
    static Line parse(const QByteArray &raw);

    QString m_path;
};

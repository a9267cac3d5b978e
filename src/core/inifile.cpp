/*
 * Nothing of the file is kept between calls: read(), keys() and write() each go through load(),
 * which cuts the bytes into lines and has parse() sort them into headers, entries and the rest.
 * The two readers walk that list and remember whether the latest header matched. write() changes
 * or adds one line and joins the raw bytes of the whole list again, so lines parse() does not
 * understand survive a rewrite.
 */
#include "inifile.h"

#include "durablefile.h"
#include "gbk.h"

#include <QFile>

IniFile::IniFile(const QString &path)
    : m_path(path)
{ }

bool IniFile::exists() const
{
    return QFile::exists(m_path);
}

// Blanks go first, then one pair of equal quotes, so blanks inside the quotes stay. A lone quote
// or an unequal pair is left as it is.
QString IniFile::unquoted(const QString &rawValue)
{
    QString value = rawValue.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

// Quotes are added just where reading would otherwise alter the value: " a" is written with quotes
// to keep its blank, and a value already in quotes gets a second pair, of which unquoted() takes
// off the outer one.
QString IniFile::quotedForWriting(const QString &value)
{
    // A line break would end the entry and start a line of its own (possibly another key).
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (unquoted(clean) == clean)
        return clean;
    return QLatin1Char('"') + clean + QLatin1Char('"');
}

IniFile::Line IniFile::parse(const QByteArray &raw)
{
    Line line;
    line.raw = raw;
    const QString text = gbk::decode(raw).trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        // The last "]" closes the name, as Windows reads it: "[[sys]]" is the section "[sys]".
        const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = Line::Kind::Section;
            line.section = text.mid(1, close - 1).trimmed();
        }
        // A "[" line without "]" ends here as Other, even if it holds a "=".
        return line;
    }
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c".
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return line;
    const QString key = text.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Line::Kind::Entry;
    line.key = key;
    line.value = unquoted(text.mid(eq + 1));
    return line;
}

QList<IniFile::Line> IniFile::load() const
{
    QList<Line> lines;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray bytes = file.readAll();
    // Cutting before decoding cannot split a character, since 0x0A is never a trail byte in GBK.
    const QList<QByteArray> raws = bytes.split('\n');
    lines.reserve(raws.size());
    for (qsizetype i = 0; i < raws.size(); ++i) {
        QByteArray raw = raws.at(i);
        // "a=1\r\n" splits into "a=1\r" and an empty piece; kept, that piece would add a blank
        // line at each write.
        if (i == raws.size() - 1 && raw.isEmpty())
            break; // the break after the last line
        if (raw.endsWith('\r'))
            raw.chop(1);
        lines.append(parse(raw));
    }
    return lines;
}

QString IniFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QList<Line> lines = load();
    bool inSection = false;
    for (const Line &line : lines) {
        // A later header of the same name switches the search on again, so repeated sections act
        // as one. A key with an empty value returns that, not the default.
        if (line.kind == Line::Kind::Section)
            inSection = line.section.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && line.kind == Line::Kind::Entry
            && line.key.compare(key, Qt::CaseInsensitive) == 0)
            return line.value;
    }
    return defaultValue;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    bool inSection = false;
    for (const Line &line : load()) {
        if (line.kind == Line::Kind::Section)
            inSection = line.section.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && line.kind == Line::Kind::Entry
            && !result.contains(line.key, Qt::CaseInsensitive))
            result.append(line.key);
    }
    return result;
}

bool IniFile::write(const QString &section, const QString &key, const QString &value)
{
    if (section.isEmpty() || key.trimmed().isEmpty())
        return false;
    QList<Line> lines = load();
    const QByteArray entry
        = gbk::encode(key.trimmed() + QLatin1Char('=') + quotedForWriting(value));

    qsizetype firstSection = -1; // header of the first matching section
    qsizetype insertAt = -1; // after the last entry of that section
    qsizetype found = -1; // first entry of the key in any matching section
    bool inSection = false;
    bool inFirst = false;
    // The key is sought in all matching sections, as read() does, so the entry changed is the one
    // read() returns. A new key goes to the first of them, behind its last entry: with "[a]",
    // "x=1", a blank line and "[b]", insertAt is 2 and the blank line stays before "[b]".
    for (qsizetype i = 0; i < lines.size() && found < 0; ++i) {
        const Line &line = lines.at(i);
        if (line.kind == Line::Kind::Section) {
            inSection = line.section.compare(section, Qt::CaseInsensitive) == 0;
            inFirst = inSection && firstSection < 0;
            if (inFirst) {
                firstSection = i;
                insertAt = i + 1;
            }
        } else if (inSection && line.kind == Line::Kind::Entry) {
            if (line.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
                found = i;
            else if (inFirst)
                insertAt = i + 1;
        }
    }

    if (found >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling.
        lines[found] = parse(entry);
    } else if (firstSection >= 0) {
        lines.insert(insertAt, parse(entry));
    } else {
        lines.append(parse(gbk::encode(QLatin1Char('[') + section + QLatin1Char(']'))));
        lines.append(parse(entry));
    }

    QByteArray out;
    for (const Line &line : std::as_const(lines)) {
        out += line.raw;
        // Lines that came with a bare "\n" get "\r\n" too, and so does the last one.
        out += "\r\n";
    }
    return writeFileDurably(m_path, out);
}

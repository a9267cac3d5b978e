/*
 * Converts between comma-separated layout strings and per-column settings. parse() splits three
 * strings with splitDelimited() and joins them by column index; the two format functions write the
 * strings back, one item per column from column 0. They end each item with a comma, so "1,0,"
 * reads back as three items, the last one empty, and an empty item sets nothing.
 */
#include "core/columnlayout.h"

namespace columnlayout {

static bool isBlank(QChar c)
{
    // Codes 1 to 32 count as blank, tabs and line breaks included; zero is left out because it
    // ends the text.
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

QStringList splitDelimited(QStringView text)
{
    // A zero character ends the text, as it ends the C string the layout was written from.
    if (const qsizetype end = text.indexOf(QChar(0)); end >= 0)
        text = text.left(end);
    QStringList items;
    qsizetype p = 0;
    const qsizetype n = text.size();
    while (p < n && isBlank(text[p]))
        ++p;
    while (p < n) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            // Reads up to the closing quote, so commas and blanks inside stay in the item:
            // "a""b",c gives a"b and c. Without a closing quote the item runs to the end of the
            // text.
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item.append(u'"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.append(text[p++]);
            }
        } else {
            const qsizetype start = p;
            while (p < n && !isBlank(text[p]) && text[p] != u',')
                ++p;
            item = text.mid(start, p - start).toString();
        }
        items.append(item);
        while (p < n && isBlank(text[p]))
            ++p;
        if (p < n && text[p] == u',') {
            // Only a comma in the very last place adds an item here. In "1,,2" the empty item
            // comes from the next round, which starts on the second comma.
            if (p + 1 == n)
                items.append(QString());
            do {
                ++p;
            } while (p < n && isBlank(text[p]));
        }
    }
    return items;
}

QList<ColumnSettings> parse(
    QStringView headerColumns, QStringView widths, QStringView positions, int columnCount)
{
    // qMax turns a negative count into an empty list, as a list cannot have a negative size.
    QList<ColumnSettings> out(qMax(0, columnCount));
    const QStringList vis = splitDelimited(headerColumns);
    const QStringList wid = splitDelimited(widths);
    const QStringList pos = splitDelimited(positions);
    auto number = [](const QString &s, std::optional<int> &target) {
        if (s.isEmpty())
            return;
        bool ok = false;
        // toInt() must accept the whole text within int range; "12px" leaves the setting unset.
        const int v = s.toInt(&ok);
        if (ok)
            target = v;
    };
    // Each list is checked for its own length, so a short one leaves only its own part of the
    // later columns unset.
    for (int i = FirstStoredColumn; i < columnCount; ++i) {
        if (i < vis.size()) {
            if (vis[i] == u"0")
                out[i].visible = false;
            else if (vis[i] == u"1")
                out[i].visible = true;
        }
        if (i < wid.size())
            number(wid[i], out[i].width);
        if (i < pos.size())
            number(pos[i], out[i].position);
    }
    return out;
}

QString formatVisibility(const QList<bool> &visible)
{
    QString out;
    out.reserve(visible.size() * 2);
    for (const bool v : visible)
        out += v ? QStringLiteral("1,") : QStringLiteral("0,");
    return out;
}

QString formatNumbers(const QList<int> &values)
{
    QString out;
    for (const int v : values) {
        out += QString::number(v);
        out += u',';
    }
    return out;
}

} // namespace columnlayout

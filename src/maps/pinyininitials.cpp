#include "maps/pinyininitials.h"

#include "core/gbk.h"

// Generated at build time by tools/pinyingen (linked in through rovlane_resources).
extern const char rovlanePinyinLevel2[3009];

namespace {

struct Range
{
    int last;
    char letter;
};

// Level-1 characters are in pinyin order: the last row-cell code of each initial.
constexpr Range Level1[] = {
    {1636, 'A'},
    {1832, 'B'},
    {2077, 'C'},
    {2273, 'D'},
    {2301, 'E'},
    {2432, 'F'},
    {2593, 'G'},
    {2786, 'H'},
    {3105, 'J'},
    {3211, 'K'},
    {3471, 'L'},
    {3634, 'M'},
    {3721, 'N'},
    {3729, 'O'},
    {3857, 'P'},
    {4026, 'Q'},
    {4085, 'R'},
    {4389, 'S'},
    {4557, 'T'},
    {4683, 'W'},
    {4924, 'X'},
    {5248, 'Y'},
    {5589, 'Z'},
};

QChar initialOf(quint8 b1, quint8 b2)
{
    // Only GB2312 cells (0xA1-0xFE) are looked up: a GBK-only character would otherwise land on
    // an unrelated code and get a wrong letter.
    if (b2 < 0xA1 || b2 > 0xFE)
        return QLatin1Char('?');
    const int qw = (b1 - 0xA0) * 100 + (b2 - 0xA0);
    if (qw >= 1601 && qw <= 5589) {
        for (const Range &range : Level1) {
            if (qw <= range.last)
                return QLatin1Char(range.letter);
        }
    }
    const int i = (b1 - 0xA0 - 56) * 94 + (b2 - 0xA0);
    if (i >= 1 && i <= 3008)
        return QLatin1Char(rovlanePinyinLevel2[i - 1]);
    return QLatin1Char('?');
}

} // namespace

QString pinyinInitials(const QByteArray &gbkText)
{
    const QByteArray text = gbkText.trimmed() + '0';
    QString initials;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const quint8 b1 = quint8(text[i]);
        if (b1 < 0x80)
            break;
        initials += initialOf(b1, quint8(text[i + 1]));
    }
    return initials;
}

QString pinyinInitials(const QString &text)
{
    return pinyinInitials(gbk::encode(text));
}

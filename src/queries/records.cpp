/*
 * Supplies the choice lists and text rules for editing vehicle, unit and user records. Names and
 * codes are kept in parallel lists that codeOf and indexOfCode translate between. walkTree visits
 * the fleet's tree without recursion, and unitChoices builds its list on it. The remaining
 * functions filter typed text and turn the configured platform list into entries and the ticked
 * ones into a code text.
 */
#include "queries/records.h"

#include "fleet/fleetmodel.h"

#include <algorithm>

namespace records {

const QStringList &carColorNames()
{
    static const QStringList l
        = {QStringLiteral("蓝色"), QStringLiteral("黄色"), QStringLiteral("黑色"),
            QStringLiteral("白色"), QStringLiteral("农黄色"), QStringLiteral("农绿色"),
            QStringLiteral("黄绿色"), QStringLiteral("渐变绿"), QStringLiteral("其他")};
    return l;
}

// Parallel to carColorNames: an entry's place must match its name's, as with "农黄色" and "91", both
// at index 4. Adding to one list means adding to the other at the same place.
const QStringList &carColorCodes()
{
    static const QStringList l = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
        QStringLiteral("4"), QStringLiteral("91"), QStringLiteral("92"), QStringLiteral("93"),
        QStringLiteral("94"), QStringLiteral("9")};
    return l;
}

const QStringList &tradeNames()
{
    static const QStringList l = {QStringLiteral("道路旅客运输"), QStringLiteral("班车客运"),
        QStringLiteral("包车客运"), QStringLiteral("定线旅游"), QStringLiteral("道路货物运输"),
        QStringLiteral("道路普通货物运输"), QStringLiteral("货物专用运输"),
        QStringLiteral("大型物件运输"), QStringLiteral("道路危险货物运输"),
        QStringLiteral("营运性危险货物运输"), QStringLiteral("非经营性危险货物运输")};
    return l;
}

// Parallel to tradeNames, entry by entry: "道路货物运输" and "020" both stand at index 4.
const QStringList &tradeCodes()
{
    static const QStringList l = {QStringLiteral("010"), QStringLiteral("011"),
        QStringLiteral("012"), QStringLiteral("013"), QStringLiteral("020"), QStringLiteral("021"),
        QStringLiteral("022"), QStringLiteral("023"), QStringLiteral("030"), QStringLiteral("031"),
        QStringLiteral("032")};
    return l;
}

const QStringList &businessKinds()
{
    static const QStringList l = {QString(), QStringLiteral("省际客运"), QStringLiteral("市际客运"),
        QStringLiteral("农村客运"), QStringLiteral("旅游包车"), QStringLiteral("出租车"),
        QStringLiteral("公交车"), QStringLiteral("普货"), QStringLiteral("危货")};
    return l;
}

const QStringList &lineKinds()
{
    static const QStringList l
        = {QString(), QStringLiteral("一类客运班线"), QStringLiteral("二类客运班线"),
            QStringLiteral("三类客运班线"), QStringLiteral("四类客运班线")};
    return l;
}

const QStringList &regionKinds()
{
    static const QStringList l = {QString(), QStringLiteral("县内"), QStringLiteral("县际"),
        QStringLiteral("市际"), QStringLiteral("省际"), QStringLiteral("国际")};
    return l;
}

const QStringList &cameraChoices()
{
    static const QStringList l = {QStringLiteral("无"), QStringLiteral("1路"),
        QStringLiteral("2路"), QStringLiteral("3路"), QStringLiteral("4路")};
    return l;
}

const QStringList &userLevels()
{
    static const QStringList l = {QStringLiteral("监控员"), QStringLiteral("管理员"),
        QStringLiteral("单位监控员(含下级)"), QStringLiteral("单位监控员(不含下级)")};
    return l;
}

// Gives the code for a combo box that also accepts free text. With the colour lists "黄色" gives
// "2", while an unknown text such as "91" comes back trimmed as its own code. The codes list must
// be at least as long as the names list.
QString codeOf(
    const QStringList &names, const QStringList &codes, int chosenIndex, const QString &typedText)
{
    // The index counts only while the text is still that entry's name; after typing over it the
    // index may be stale.
    if (chosenIndex >= 0 && chosenIndex < codes.size() && typedText == names.value(chosenIndex))
        return codes[chosenIndex];
    const QString typed = typedText.trimmed();
    const qsizetype byName = names.indexOf(typed);
    if (byName >= 0)
        return codes[byName];
    return typed;
}

int indexOfCode(const QStringList &codes, const QString &code)
{
    // Gives -1 for a code that is not in the list.
    return int(codes.indexOf(code));
}

// Visits parents before their children, siblings in list order. When visit returns false, the
// children of that node are skipped. The stack keeps pointers to the child lists, so visit must
// not change the tree.
void walkTree(
    const FleetModel &fleet, const std::function<bool(const GroupNode &node, int depth)> &visit)
{
    // A stack of its own: the model takes chains of groups far deeper than the call stack would.
    struct Level
    {
        const std::vector<GroupNode *> *children;
        size_t next;
    };
    std::vector<Level> stack {{&fleet.childrenOf(nullptr), 0}};
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next == level.children->size()) {
            stack.pop_back();
            continue;
        }
        // The position moves on before visit and push_back: growing the stack can move its
        // elements and leave level dangling.
        const GroupNode *n = (*level.children)[level.next++];
        // The stack holds one entry per open level, so top nodes get depth 0 and their children 1.
        if (visit(*n, int(stack.size()) - 1))
            stack.push_back({&fleet.childrenOf(n), 0});
    }
}

QList<UnitChoice> unitChoices(const FleetModel &fleet)
{
    QList<UnitChoice> out;
    walkTree(fleet, [&out](const GroupNode &n, int depth) {
        // Nodes that are not groups are neither listed nor entered.
        if (!n.isGroup)
            return false;
        // The cap limits only the indent; deeper groups are still listed.
        out.append({n.id, n.name, std::min(depth, MaxUnitIndent)});
        return true;
    });
    return out;
}

bool refusedChar(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u' ':
    case u'"':
    case u'&':
    case u'\'':
    case u',':
    case u'/':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

QString withoutRefused(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!refusedChar(c))
            out += c;
    }
    return out;
}

// Finds the changed part of after as a half-open range, by stripping the common head and then the
// common tail. "ab" to "aXb" gives {1, 2}; a pure deletion such as "abc" to "ac" gives the empty
// range {1, 1}.
std::pair<qsizetype, qsizetype> typedRange(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    // The limit keeps the tail from overlapping the head: for "aa" to "aaa" the head takes 2, the
    // tail 0, and the range is {2, 3}.
    while (
        tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return {head, after.size() - tail};
}

// Filters only the newly typed range, so refused characters that were already in the text survive
// an edit: "a b" changed to "a b," gives "a b" again, with its blank.
QString keepTyped(const QString &before, const QString &after, int *pos)
{
    const auto [first, end] = typedRange(before, after);
    QString out = after.left(first);
    out.reserve(after.size());
    for (qsizetype i = first; i < end; ++i) {
        if (!refusedChar(after[i]))
            out += after[i];
        else if (pos && i < *pos)
            --*pos;
    }
    out += after.mid(end);
    return out;
}

QString defaultPlatforms()
{
    return QStringLiteral("全国道路货运车辆公共监管与服务平台,10001;省级交通运输联网联控平台,20001;"
                          "市级运政监管平台,30001;企业安全监控平台,40001;保险服务平台,50001");
}

QList<QPair<QString, QString>> platformEntries(const QString &configured)
{
    QList<QPair<QString, QString>> out;
    // A blank setting falls back to the built-in list; a setting without a single valid entry does
    // not, and gives an empty result.
    const QString text = configured.trimmed().isEmpty() ? defaultPlatforms() : configured;
    for (const QString &entry : text.split(u';')) {
        // The last comma separates the code, so a name may contain commas: "A,B,7" gives "A,B" and
        // "7". Entries with no comma or nothing before it are skipped.
        const qsizetype comma = entry.lastIndexOf(u',');
        if (comma <= 0)
            continue;
        const QString name = entry.left(comma).trimmed();
        const QString code = entry.mid(comma + 1).trimmed();
        bool numeric = false;
        // The conversion serves only as a test; the code is kept as text, so leading zeros remain.
        code.toULongLong(&numeric);
        if (!name.isEmpty() && numeric)
            out.append({name, code});
    }
    return out;
}

QString platformCodes(const QList<QPair<QString, QString>> &entries, const QList<bool> &ticked)
{
    QStringList codes;
    // Entries beyond the end of ticked count as not ticked. Codes 10001, 20001 and 30001 with the
    // first and last ticked give "10001,30001".
    for (qsizetype i = 0; i < entries.size() && i < ticked.size(); ++i) {
        if (ticked[i])
            codes.append(entries[i].second);
    }
    return codes.join(u',');
}

} // namespace records

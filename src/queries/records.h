#pragma once
// Vehicle, unit and user records in the windows: the code lists, the unit list and the typing
// filter. The documents and replies the service reads and writes are in service/recorddocuments.
#include "service/recorddocuments.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class FleetModel;
struct GroupNode;

namespace records {

// List items and their codes.
const QStringList &carColorNames();
const QStringList &carColorCodes();
const QStringList &tradeNames();
const QStringList &tradeCodes();
const QStringList &businessKinds(); // "经营类别："
const QStringList &lineKinds(); // "班线类型："
const QStringList &regionKinds(); // "经营区域："
const QStringList &cameraChoices(); // "安装摄像头："
// The user levels, index = level.
const QStringList &userLevels();

// A code list box: the code of the chosen item, else the trimmed typed text (empty: omit).
QString codeOf(
    const QStringList &names, const QStringList &codes, int chosenIndex, const QString &typedText);
// Loading: the item index of a code, or -1 (then the code is shown as typed text).
int indexOfCode(const QStringList &codes, const QString &code);

// Every unit of the group tree in tree order, with its depth; units deeper than MaxUnitIndent
// count as at that depth (as deep as the group tree shows).
constexpr int MaxUnitIndent = 1000;
struct UnitChoice
{
    QString id;
    QString name;
    int depth = 0;
    // The name indented by two blanks per level.
    QString label() const { return QString(depth * 2, u' ') + name; }
};
QList<UnitChoice> unitChoices(const FleetModel &fleet);
// Visits the group tree in tree order, each entry with its depth (0 at the top), without
// recursion; `visit` says whether to go below the entry.
void walkTree(
    const FleetModel &fleet, const std::function<bool(const GroupNode &node, int depth)> &visit);

// The characters the record boxes refuse: line feed, carriage return, blank, double quote,
// ampersand, apostrophe, comma, slash, less-than, greater-than.
bool refusedChar(QChar c);
QString withoutRefused(const QString &text);
// Typing: what an edit put in to turn `before` into `after` (the text between their common head
// and tail) loses the refused characters; what was there before stays as it was. `pos`, a
// cursor in `after`, moves with the text.
QString keepTyped(const QString &before, const QString &after, int *pos = nullptr);
// That part of `after`: [first, second).
std::pair<qsizetype, qsizetype> typedRange(const QString &before, const QString &after);

// Upper-level platforms: the configuration value ("name,code;name,code;...", key "platforms")
// or, when it names none, five built-in entries. Entries without a numeric code are skipped.
QList<QPair<QString, QString>> platformEntries(const QString &configured);
QString defaultPlatforms();
// The code box text: the codes of the ticked entries in list order, joined by commas.
QString platformCodes(const QList<QPair<QString, QString>> &entries, const QList<bool> &ticked);

} // namespace records

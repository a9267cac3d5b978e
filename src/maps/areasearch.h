#pragma once
// Vehicle search by area without widgets: the rectangle, the strict inside test and the rows.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

struct VehicleRecord;

namespace areasearch {

struct Rectangle
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Four numbers separated by ","; nullopt for anything else (the previous rectangle is kept).
std::optional<Rectangle> parseRectangle(const QString &text);
// Strictly inside the rectangle, corners in any order.
bool inside(const Rectangle &r, double lon, double lat);

struct Row
{
    QString plate;
    QString time;
    QString company;
    QString speed;
    QString direction;
    QString place;
    QString deviceNo;
    bool checked = true;
};
// The vehicles inside, in the given (device index) order.
std::vector<Row> search(const Rectangle &r, const std::vector<VehicleRecord *> &vehicles);

// The dispatch line of one ticked row: "CS_GPRSMSG " dev "," hex.
QString dispatchLine(const QString &deviceNo, const QString &encryptedHex);
QString dispatchNotice(const QString &plate);

} // namespace areasearch

/*
 * Shifts positions between WGS-84 and the map's offset frame with a table of per-cell offsets. The
 * constructor decodes the table and builds an index of sorted longitudes, each with its sorted
 * latitudes; after that no method changes the data. A conversion cuts the position to a 0.1 degree
 * cell key, finds the nearest record through the index and adds or subtracts that record's offset
 * in 1e-5 degree units.
 */
#include "maps/ntuwgsconverter.h"

#include "maps/resourcestream.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncation toward zero, held inside the int range (NaN gives 0).
int truncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

// Nearest integer, halves to even, held inside the int range.
int roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // The remainder is measured from the nearest whole number and, at a half, from the even one:
    // 2.5 leaves 0.5 and gives 2, 3.5 leaves -0.5 and gives 4.
    const double r = value - std::remainder(value, 1.0);
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

qint64 distance(int a, int b)
{
    // Taken in 64 bits because two ints can lie up to 4294967295 apart.
    return std::abs(qint64(a) - qint64(b));
}

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(
        value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QByteArray programTable()
{
    QByteArray table;
    loadResourceStream(QStringLiteral("MAPOFFSET"), QStringLiteral("MYDB"), table);
    return table;
}

// Positions in a sorted vector whose values are nearest to key (one or two, equally near).
template <typename F> void nearestValues(const QVector<int> &sorted, int key, F take)
{
    // The nearest value is the first one not below key or the one just before it. With 1130 and
    // 1132 and key 1131 both are 1 away and both are taken, the smaller first; an empty vector
    // takes none.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), key);
    qint64 best = std::numeric_limits<qint64>::max();
    if (it != sorted.end())
        best = distance(*it, key);
    if (it != sorted.begin())
        best = std::min(best, distance(*(it - 1), key));
    if (it != sorted.begin() && distance(*(it - 1), key) == best)
        take(int(it - 1 - sorted.begin()), best);
    if (it != sorted.end() && distance(*it, key) == best)
        take(int(it - sorted.begin()), best);
}

} // namespace

NtuWgsConverter::NtuWgsConverter(const QByteArray &table)
{
    const qsizetype count = table.size() / (Fields * 4);
    m_data.resize(count * Fields);
    const char *p = table.constData();
    for (qsizetype i = 0; i < count * Fields; ++i)
        m_data[i] = qFromLittleEndian<qint32>(p + i * 4);
    buildIndex();
}

NtuWgsConverter::NtuWgsConverter()
    : NtuWgsConverter(programTable())
{ }

int NtuWgsConverter::recordCount() const
{
    return int(m_data.size() / Fields);
}

void NtuWgsConverter::buildIndex()
{
    const int count = recordCount();
    for (int i = 0; i < count; ++i) {
        Column &column = m_columns[cellLon(i)];
        const auto it = std::lower_bound(column.lats.begin(), column.lats.end(), cellLat(i));
        if (it != column.lats.end() && *it == cellLat(i))
            continue; // a repeated key: the first record wins, as in the scan
        // The two vectors are parallel, so both get the insertion at the same place.
        const qsizetype at = it - column.lats.begin();
        column.lats.insert(at, cellLat(i));
        column.records.insert(at, i);
    }
    m_lons = QVector<int>(m_columns.keyBegin(), m_columns.keyEnd());
    // A hash yields its keys in no set order, and the binary search needs them ascending.
    std::sort(m_lons.begin(), m_lons.end());
}

int NtuWgsConverter::scanRecord(int keyLon, int keyLat) const
{
    const int count = recordCount();
    if (count == 0)
        return -1;
    int best = 0;
    for (int i = 0; i < count; ++i) {
        if (cellLon(i) == keyLon && cellLat(i) == keyLat)
            return i;
        const qint64 dLon = distance(cellLon(i), keyLon);
        const qint64 bestLon = distance(cellLon(best), keyLon);
        if (dLon < bestLon
            || (dLon == bestLon && distance(cellLat(i), keyLat) < distance(cellLat(best), keyLat)))
            best = i;
    }
    return best;
}

// The scan's rule is the least (|dLon|, |dLat|, table position): only the nearest one or two
// columns and, in each, the nearest one or two cells can hold it.
int NtuWgsConverter::findRecord(int keyLon, int keyLat) const
{
    if (m_lons.isEmpty())
        return -1;
    int best = -1;
    qint64 bestLon = 0;
    qint64 bestLat = 0;
    nearestValues(m_lons, keyLon, [&](int lonAt, qint64 dLon) {
        const Column &column = *m_columns.find(m_lons[lonAt]);
        nearestValues(column.lats, keyLat, [&](int latAt, qint64 dLat) {
            const int record = column.records[latAt];
            // Equally near columns and cells are visited by value, not by table position, so a
            // full tie goes to the lower record number, as in the scan.
            if (best < 0 || dLon < bestLon
                || (dLon == bestLon && (dLat < bestLat || (dLat == bestLat && record < best)))) {
                best = record;
                bestLon = dLon;
                bestLat = dLat;
            }
        });
    });
    return best;
}

void NtuWgsConverter::offsetsFor(int keyLon, int keyLat, int &dx, int &dy) const
{
    // No distance limit applies: a key far outside the table still gets its nearest record. An
    // empty table gives zero offsets.
    const int record = findRecord(keyLon, keyLat);
    dx = record < 0 ? 0 : offsetLon(record);
    dy = record < 0 ? 0 : offsetLat(record);
}

void NtuWgsConverter::toMapFrameUnits(double lon, double lat, int &x, int &y) const
{
    int dx = 0;
    int dy = 0;
    // For longitude 113.27 the key is 1132 and x is 11327000 plus dx.
    offsetsFor(truncToInt(lon * 10), truncToInt(lat * 10), dx, dy);
    x = clampToInt(qint64(roundHalfEven(lon * 100000)) + dx);
    y = clampToInt(qint64(roundHalfEven(lat * 100000)) + dy);
}

void NtuWgsConverter::toMapFrame(double lon, double lat, double &outLon, double &outLat) const
{
    int x = 0;
    int y = 0;
    toMapFrameUnits(lon, lat, x, y);
    outLon = x / 100000.0;
    outLat = y / 100000.0;
}

void NtuWgsConverter::toWgsUnits(int x, int y, double &lon, double &lat) const
{
    int dx = 0;
    int dy = 0;
    // Integer division cuts toward zero like truncToInt: 11327512 gives 1132. The key comes from
    // the map-frame position, while toMapFrameUnits takes it from the WGS one, so near a cell edge
    // the two may read different records.
    offsetsFor(x / 10000, y / 10000, dx, dy);
    lon = (qint64(x) - dx) / 100000.0;
    lat = (qint64(y) - dy) / 100000.0;
}

void NtuWgsConverter::toWgs(double lon, double lat, double &outLon, double &outLat) const
{
    // Units are cut here, not rounded as in toMapFrameUnits: 113.123456 goes in as 11312345.
    toWgsUnits(truncToInt(lon * 100000), truncToInt(lat * 100000), outLon, outLat);
}

#pragma once
// WGS-84 <-> offset-frame converter over the 0.1-degree offset table. One instance per process,
// shared read-only by every map window and the track playback.
#include <QByteArray>
#include <QHash>
#include <QVector>

class NtuWgsConverter
{
public:
    // table: the bytes of the offset table (24-byte records; a trailing partial record is ignored).
    explicit NtuWgsConverter(const QByteArray &table);
    NtuWgsConverter(); // loads the table carried by the program (resource MAPOFFSET)

    // Longitude always comes first.
    void toMapFrameUnits(double lon, double lat, int &x, int &y) const; // 1e-5 degree units
    void toMapFrame(double lon, double lat, double &outLon, double &outLat) const;
    void toWgsUnits(int x, int y, double &lon, double &lat) const;
    void toWgs(double lon, double lat, double &outLon, double &outLat) const;

    int recordCount() const;

    // The record used for a cell key: the exact key, else the nearest cellLon and, among those,
    // the nearest cellLat, the first such record in table order. -1 for an empty table.
    int findRecord(int keyLon, int keyLat) const; // through the index
    int scanRecord(int keyLon, int keyLat) const; // plain scan of the table, the reference rule
    int cellLon(int record) const { return m_data[record * Fields + 0]; }
    int cellLat(int record) const { return m_data[record * Fields + 1]; }
    int offsetLon(int record) const { return m_data[record * Fields + 4]; }
    int offsetLat(int record) const { return m_data[record * Fields + 5]; }

private:
    static constexpr int Fields = 6;
    struct Column
    {
        QVector<int> lats; // distinct cellLat values, ascending
        QVector<int> records; // first record of each
    };
    void buildIndex();
    void offsetsFor(int keyLon, int keyLat, int &dx, int &dy) const;

    QVector<int> m_data; // six ints per record, table order
    QVector<int> m_lons; // distinct cellLon values, ascending
    QHash<int, Column> m_columns; // cellLon -> its cells
};

#pragma once
// WGS-84 <-> offset-frame converter over the 0.1-degree offset table. One instance per process,
// shared read-only by every map window and the track playback.
#include <QByteArray>
#include <QVector>

class TNtuWGS
{
public:
    // table: the bytes of the offset table (24-byte records; a trailing partial record is ignored).
    explicit TNtuWGS(const QByteArray &table);
    TNtuWGS(); // loads the table carried by the program

    // Longitude always comes first.
    void toMapFrameUnits(double lon, double lat, int &x, int &y) const; // 1e-5 degree units
    void toMapFrame(double lon, double lat, double &outLon, double &outLat) const;
    void toWgsUnits(int x, int y, double &lon, double &lat) const;
    void toWgs(double lon, double lat, double &outLon, double &outLat) const;

    int recordCount() const;

private:
    struct Record;
    QVector<int> m_data; // filled by the implementation
};

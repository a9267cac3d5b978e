/*
 * Describes the list's columns from one static table, turns a record into cell texts and orders
 * rows by a column. A sort first computes one key per row, a number or GBK bytes, then merge-sorts
 * an array of indexes and rebuilds the row vector from it. Text keys come from a per-thread lookup
 * table, with the encoder as fallback. Sort keys are taken from the record's fields and not from
 * the cell text, so an empty alarm displays as "正常" but sorts as empty text.
 */
#include "fleet/vehiclecolumns.h"

#include "fleet/fleetparse.h"

#include <QLocale>
#include <QStringEncoder>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vehiclecolumns {

namespace {
    struct Spec
    {
        const char16_t *caption;
        int position;
        int width;
        bool visible;
    };
    // Indexed by the Column enum, so the rows must stay in enum order; a missing row would be
    // zero-filled without a compile error. The positions use each number from 0 to 25 once:
    // AccState is logical column 4 but is displayed at 6, after Place at 5.
    const Spec specs[ColumnCount] = {
        {u"车牌", 1, 120, true},
        {u"更新时间", 2, 130, true},
        {u"状态", 3, 50, true},
        {u"警情", 4, 80, true},
        {u"Acc状态", 6, 100, false},
        {u"位置", 5, 200, true},
        {u"公司", 10, 50, true},
        {u"驾驶员信息", 16, 100, false},
        {u"摄像头", 11, 50, true},
        {u"速度", 7, 60, true},
        {u"方向", 8, 50, true},
        {u"序号", 0, 50, true},
        {u"里程", 9, 50, true},
        {u"卡号", 12, 50, false},
        {u"设备号", 13, 50, false},
        {u"车主姓名", 14, 80, true},
        {u"车主电话", 15, 80, true},
        {u"东经", 18, 50, false},
        {u"北纬", 19, 50, false},
        {u"当前驾驶员", 17, 100, true},
        {u"限速", 20, 50, false},
        {u"线路", 21, 50, true},
        {u"运输类型", 22, 50, false},
        {u"4G标识", 23, 50, true},
        {u"安装日期", 24, 50, true},
        {u"道路信息", 25, 50, false},
    };
    bool valid(int c)
    {
        return c >= 0 && c < ColumnCount;
    }
} // namespace

QString caption(int c)
{
    return valid(c) ? QString::fromUtf16(specs[c].caption) : QString();
}
int defaultWidth(int c)
{
    return valid(c) ? specs[c].width : 50;
}
int defaultPosition(int c)
{
    // An unknown column falls back to its own index as position.
    return valid(c) ? specs[c].position : c;
}
bool defaultVisible(int c)
{
    return valid(c) && specs[c].visible;
}
bool fixedWidth(int c)
{
    return (c >= Plate && c <= Alarm) || c == SerialNo;
}
bool centred(int c)
{
    return c == ReportTime || c == DriverInfo;
}

QString headerHint(int c)
{
    // The range relies on enum order: AccState to Direction are logical columns 4 to 10, wherever
    // they are displayed.
    if (c >= AccState && c <= Direction)
        return QStringLiteral("拖动可改变位置");
    if (c == SerialNo)
        return QStringLiteral("绿行、红停、黄报警、灰离线");
    return {};
}

QString timeText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    // Hand-built: this runs for every painted time cell.
    const QDate d = time.date();
    const QTime t = time.time();
    // Exactly the length of "yyyy-MM-dd HH:mm:ss", with no terminator, which is why the length is
    // passed to fromUtf16 below.
    char16_t buf[19];
    // Fills the field from its last digit backwards, which pads with zeros: put(5, 7, 2) writes
    // '7' at index 6, then '0' at index 5.
    auto put = [&](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            buf[at + i] = char16_t(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, d.year(), 4);
    buf[4] = u'-';
    put(5, d.month(), 2);
    buf[7] = u'-';
    put(8, d.day(), 2);
    buf[10] = u' ';
    put(11, t.hour(), 2);
    buf[13] = u':';
    put(14, t.minute(), 2);
    buf[16] = u':';
    put(17, t.second(), 2);
    return QString::fromUtf16(buf, 19);
}

QString cellText(const VehicleRecord &v, int column, int serialNo)
{
    switch (column) {
    case Plate:
        return v.plate;
    case ReportTime:
        return timeText(v.reportTime);
    case Status:
        return v.status;
    case Alarm:
        return v.alarm.isEmpty() ? QStringLiteral("正常") : v.alarm;
    case AccState:
        return v.state;
    case Place:
        return v.place;
    case Company:
        return v.groupName;
    case DriverInfo:
        return v.driverInfo;
    case Cameras:
        return QString::number(v.cameraCount);
    case Speed:
        return QString::number(v.speed, 'f', 2);
    case Direction:
        return v.direction;
    case SerialNo:
        return QString::number(serialNo);
    case Mileage:
        return v.mileage;
    case SimNo:
        return v.simNo;
    case DeviceNo:
        return v.deviceNo;
    case OwnerName:
        return v.ownerName;
    case OwnerPhone:
        return v.ownerPhone;
    case Longitude:
        // The shortest digits that still read back as the same double, so no precision is lost and
        // no padding appears.
        return QString::number(v.lon, 'g', QLocale::FloatingPointShortest);
    case Latitude:
        return QString::number(v.lat, 'g', QLocale::FloatingPointShortest);
    case CurrentDriver:
        return v.currentDriver;
    case SpeedLimit:
        return v.speedLimit;
    case Route:
        return v.route;
    case TransportKind:
        // Every value other than "1", an empty one included, shows the second text; sorting
        // compares the stored value.
        return v.transportKind == u"1" ? QStringLiteral("客运") : QStringLiteral("货运");
    case Video4G:
        return v.videoNo.isEmpty() ? QString() : QStringLiteral("4G");
    case InstallDate:
        return v.installDate;
    case RoadInfo:
        return v.roadInfo;
    default:
        return {};
    }
}

// GBK encodes each character of the basic plane on its own, so a sort that encodes thousands of
// texts looks each character up once per thread; 0 marks one not looked up yet. Characters that
// do not come out as one or two bytes (surrogates) leave the text to the encoder.
static bool encodeByTable(QStringEncoder &encoder, const QString &text, QByteArray &out)
{
    // The table outlives the call and is shared by whatever encoders this thread passes in, so
    // each of them must be a GBK encoder; another charset would leave wrong bytes for later texts.
    thread_local std::vector<quint32> table(0x10000, 0);
    out.resize(0);
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        // On a false return, out may hold part of a key; textKey replaces it with the full
        // encoding.
        if (c.isSurrogate())
            return false;
        quint32 &entry = table[u];
        if (!entry) {
            const QByteArray bytes = encoder.encode(QStringView(&c, 1));
            if (bytes.isEmpty() || bytes.size() > 2)
                return false;
            // Packs the byte count above bit 16, the first byte in bits 8 to 15 and the second in
            // the low byte. "中" is D6 D0 in GBK and becomes 0x2D6D0. The count is 1 or 2, so a
            // filled entry is never 0.
            entry = quint32(bytes.size()) << 16 | quint32(uchar(bytes[0])) << 8
                | (bytes.size() > 1 ? uchar(bytes[1]) : 0);
        }
        out.append(char((entry >> 8) & 0xff));
        if ((entry >> 16) == 2)
            out.append(char(entry & 0xff));
    }
    return true;
}

QByteArray textKey(QStringEncoder &encoder, const QString &text)
{
    QByteArray key;
    if (!encodeByTable(encoder, text, key))
        key = encoder.encode(text);
    // Only ASCII letters fold; GBK trail bytes in the letter range belong to a double byte.
    for (qsizetype i = 0; i < key.size(); ++i) {
        // A byte from 0x80 up is taken as a lead byte and the one after it is skipped. In 81 41
        // the 41 stays as it is, while a 41 standing alone becomes 61.
        const uchar c = uchar(key[i]);
        if (c >= 0x80) {
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            key[i] = char(c + 32);
    }
    return key;
}

QByteArray textKey(const QString &text)
{
    // Callers sort row by row (the alarm list): opening a converter per text cost more than
    // the key. One per thread, reset per text.
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    encoder.resetState();
    return textKey(encoder, text);
}

int compareKeys(const QByteArray &a, const QByteArray &b)
{
    // memcmp compares unsigned bytes, so double-byte characters sort after ASCII. When one key is
    // a prefix of the other, the shorter comes first: "ab" before "abc".
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.constData(), b.constData(), size_t(n)) : 0;
    if (c)
        return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns the record's own string by reference, since sortVehicles compares data pointers to find
// shared texts.
static const QString &sortText(const VehicleRecord &v, int column)
{
    switch (column) {
    case Plate:
        return v.plate;
    case Status:
        return v.status;
    case Alarm:
        return v.alarm;
    case AccState:
        return v.state;
    case Place:
        return v.place;
    case Company:
        return v.groupName;
    case DriverInfo:
        return v.driverInfo;
    case Direction:
        return v.direction;
    case SimNo:
        return v.simNo;
    case DeviceNo:
        return v.deviceNo;
    case OwnerName:
        return v.ownerName;
    case OwnerPhone:
        return v.ownerPhone;
    case CurrentDriver:
        return v.currentDriver;
    case SpeedLimit:
        return v.speedLimit;
    case Route:
        return v.route;
    case TransportKind:
        return v.transportKind;
    case InstallDate:
        return v.installDate;
    default: {
        // Static so that the returned reference stays valid after the call.
        static const QString none;
        return none;
    }
    }
}

template <typename T> static int threeWay(const T &a, const T &b)
{
    // Needs only operator<; values that are not less either way count as equal.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Rows must hold no null pointers, as the key loops dereference each one. Only the pointers are
// reordered; the records stay untouched.
void sortVehicles(std::vector<VehicleRecord *> &rows, int column, bool descending)
{
    const size_t n = rows.size();
    if (n < 2)
        return;
    // Keys are computed once per row; the sort then moves indexes.
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);

    switch (column) {
    case ReportTime:
    case Speed:
    case Cameras:
    case Video4G: {
        std::vector<double> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const VehicleRecord &v = *rows[i];
            // An invalid time gets a key below that of any real time, so such rows come first
            // ascending and last descending.
            if (column == ReportTime)
                keys[i]
                    = v.reportTime.isValid() ? double(v.reportTime.toMSecsSinceEpoch()) : -1e300;
            else if (column == Speed)
                keys[i] = v.speed;
            else if (column == Cameras)
                keys[i] = v.cameraCount;
            else
                keys[i] = v.videoNo.isEmpty() ? 0 : 1;
        }
        mergeSort(
            order, [&](int a, int b) { return threeWay(keys[a], keys[b]); }, descending);
        break;
    }
    case Mileage: {
        std::vector<double> keys(n);
        std::vector<char> ok(n);
        for (size_t i = 0; i < n; ++i)
            ok[i] = fleetparse::parseDouble(rows[i]->mileage, keys[i]);
        // A mileage that does not parse compares equal to every other row. Keep this on mergeSort:
        // std::sort demands a strict weak ordering, which this comparison does not provide.
        mergeSort(
            order, [&](int a, int b) { return ok[a] && ok[b] ? threeWay(keys[a], keys[b]) : 0; },
            descending);
        break;
    }
    case SerialNo:
    case Longitude:
    case Latitude:
    case RoadInfo:
        return;
    default: {
        if (column < 0 || column >= ColumnCount)
            return;
        // One encoder serves the whole sort, which avoids opening a converter per row.
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        std::vector<QByteArray> keys(n);
        // Records share the texts of their group (the company column): one key per text.
        std::unordered_map<const QChar *, size_t> seen;
        seen.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const QString &text = sortText(*rows[i], column);
            // try_emplace keeps the index of the first row seen with this data pointer. If rows 0
            // and 3 share a company text, row 3 gets first = 0 and takes keys[0], which is already
            // filled because first is then below i.
            const auto [at, added] = seen.try_emplace(text.constData(), i);
            const size_t first = at->second;
            // The same pointer with the same length means the same characters; the pointer alone
            // would not settle the length, so a mismatch gets its own key.
            keys[i] = !added && sortText(*rows[first], column).size() == text.size()
                ? keys[first]
                : textKey(encoder, text);
        }
        // The direction goes into the merge instead of reversing the result, which would also
        // reverse rows with equal keys.
        mergeSort(
            order, [&](int a, int b) { return compareKeys(keys[a], keys[b]); }, descending);
        break;
    }
    }
    // order[i] is the old index of the row that now belongs at i: {2, 0, 1} puts old row 2 first.
    // A separate vector is needed because writing into rows directly would overwrite pointers
    // still to be read.
    std::vector<VehicleRecord *> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[size_t(order[i])];
    rows.swap(sorted);
}

} // namespace vehiclecolumns

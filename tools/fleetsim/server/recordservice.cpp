/*
 * Answers numbered queries, record posts and two URL services from the store and the running
 * engine, as GBK text or XML. query(), service() and post() are the entries: each returns nullopt
 * for a request it does not own, and a Reply even when it refuses one it does. History requests
 * first narrow the vehicles to a set of database ids, fetch the rows for that set, then turn each
 * row's id back into an engine index for the plate and unit. Unit and vehicle posts go to the
 * store first and reach the engine only on success, so a refused change leaves the running fleet
 * as it was.
 */
#include "server/recordservice.h"

#include "core/gbk.h"
#include "simulation/fleetengine.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QUrl>

namespace {
// The charset named in both types has to agree with gbk::encode(), which produces the list and
// plain-text bodies.
const QByteArray XmlType = "text/xml;charset=GBK";
const QByteArray TextType = "text/plain;charset=GBK";
// Row limit passed to the history store, so that a wide time span does not load an unbounded
// number of rows.
constexpr int MaxRows = 200000;

// A query value as the client sent it: percent-decoded bytes taken as GBK (the client encodes
// every byte outside printable ASCII, and Qt's own decoding would read them as UTF-8).
QString rawValue(const QHttpServerRequest &request, const QString &name)
{
    const QByteArray query = request.url().query(QUrl::FullyEncoded).toLatin1();
    const QByteArray key = name.toLatin1() + '=';
    for (const QByteArray &part : query.split('&')) {
        if (part.startsWith(key)) {
            QByteArray v = part.mid(key.size());
            // Plus signs are replaced before the percent decoding; the other way round, a real
            // plus sent as "%2B" would turn into a space too.
            v.replace('+', ' ');
            return gbk::decode(QByteArray::fromPercentEncoding(v));
        }
    }
    // A missing parameter reads as empty text, so a toInt() on it gives 0 and a plate or unit
    // filter made from it matches any vehicle.
    return {};
}

QDateTime timeValue(const QString &text)
{
    const QString t = text.trimmed();
    // fromString() needs the whole text to fit the format, so the formats are tried in turn from
    // the most exact down. A bare date means midnight at its start. Text that fits none of them
    // comes back as an invalid QDateTime, for the caller to test with isValid(). Times are local,
    // as in timeText().
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

QString timeText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Only the value is escaped. The name goes in as given, so it has to be a valid tag name already.
QString element(const QString &name, const QString &value)
{
    return u'<' + name + u'>' + wireform::escapeXml(value) + QStringLiteral("</") + name + u'>';
}

RecordService::Reply xml(const QString &resultCode, const QString &msg, const QString &extra = {})
{
    return {wireform::envelope(resultCode, msg, extra), XmlType, 200};
}

// A list reply: <Root><name><item>...</item>...</name></Root>.
RecordService::Reply listReply(const QString &name, const QString &items)
{
    return {gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><") + name
                + u'>' + items + QStringLiteral("</") + name + QStringLiteral("></Root>")),
        XmlType, 200};
}

QString direction(double heading)
{
    static const char *const sectors[]
        = {"正北", "东北", "正东", "东南", "正南", "西南", "正西", "西北"};
    // Brings any heading into 0 to 359, negative ones included: -10 % 360 is -10, and adding 360
    // gives 350.
    const int d = (int(std::floor(heading)) % 360 + 360) % 360;
    // Each sector is 45 degrees wide and centred on its direction; doubling keeps the 22.5 degree
    // border in whole numbers. Heading 22 gives (44 + 45) / 90 = 0, north; 23 gives 91 / 90 = 1,
    // north-east. From 338 on the division gives 8, which % 8 wraps back to north.
    return QString::fromUtf8(sectors[((d * 2 + 45) / 90) % 8]) + u'(' + QString::number(d) + u')';
}
} // namespace

RecordService::RecordService(SimStore *db, FleetEngine *engine, const TextCipher &cipher)
    : m_db(db)
    , m_engine(engine)
    , m_cipher(cipher)
{ }

QList<QPair<QString, QString>> RecordService::settings()
{
    // The first two paths have to stay the ones service() tests for, and their parameter names the
    // ones alarms() and driverCards() read.
    return {
        {QStringLiteral("StatAlarmURL"),
            QStringLiteral("http://%addr:%port/dbserver/statalarm?car=%s&st=%s&et=%s&user=%s")},
        {QStringLiteral("qdivinfo"),
            QStringLiteral("http://%addr:%port/dbserver/qdivinfo?car=%s&st=%s&et=%s")},
        {QStringLiteral("picaddr"), QStringLiteral("http://%addr:%port/dbserver")},
    };
}

QSet<int> RecordService::visibleVehicles(const SimAccount &account) const
{
    QSet<int> out;
    // An assigned list, where the account has one, replaces the unit rule altogether. An empty
    // list still counts as one, and the account then sees no vehicle.
    if (const auto assigned = m_db->accounts().assignedVehicles(account.name))
        return *assigned;
    // subtree() yields engine unit indexes, not database ids, which is why they are compared with
    // vehicleUnitIndex(). The returned set holds database vehicle ids, the form the history store
    // is asked with.
    QSet<int> units;
    for (int u : m_engine->subtree(account.unitId))
        units.insert(u);
    for (int v = 0; v < m_engine->vehicleCount(); ++v) {
        if (!m_engine->isRemoved(v) && units.contains(m_engine->vehicleUnitIndex(v)))
            out.insert(m_engine->record(v).id);
    }
    return out;
}

QSet<int> RecordService::matchingVehicles(
    const QSet<int> &ids, const QString &plate, const QString &unit, bool camerasOnly) const
{
    QSet<int> out;
    for (int id : ids) {
        // Ids unknown to the engine drop out here, before record() is called with a negative
        // index. Plate and unit name must match exactly; there is no partial search.
        const int v = m_engine->vehicleIndexById(id);
        if (v < 0 || (camerasOnly && m_engine->record(v).cameras <= 0))
            continue;
        if ((!plate.isEmpty() && m_engine->record(v).plate != plate)
            || (!unit.isEmpty() && m_engine->unit(m_engine->vehicleUnitIndex(v)).name != unit))
            continue;
        out.insert(id);
    }
    return out;
}

QString RecordService::unitName(int unitId) const
{
    const int u = m_engine->unitIndex(unitId);
    return u >= 0 ? m_engine->unit(u).name : QString();
}

void RecordService::log(const SimAccount &account, const QHttpServerRequest &request,
    const QString &text, const QString &type)
{
    // The account's unit is logged by name, as it stands at this moment; the name is empty if the
    // engine does not know the unit.
    m_db->logs().addOperation(
        account.name, unitName(account.unitId), text, type, request.remoteAddress().toString());
}

std::optional<RecordService::Reply> RecordService::query(
    const QString &number, const QHttpServerRequest &request, const SimAccount &account)
{
    if (number == u"QA013") {
        QStringList lines;
        const QStringList &kinds = FleetEngine::alarmKinds();
        // Numbers start at 1 and follow the order of alarmKinds(). alarms() turns the number back
        // with kinds[type - 1], so both must keep the same base.
        for (int i = 0; i < kinds.size(); ++i)
            lines.append(QString::number(i + 1) + u'=' + kinds[i]);
        return Reply {gbk::encode(lines.join(QStringLiteral("\r\n"))), TextType, 200};
    }
    if (number == u"Q003") {
        log(account, request, QStringLiteral("查看单位信息"), QStringLiteral("查询"));
        const auto f = m_db->fleet().unitRecord(rawValue(request, QStringLiteral("fid")).toInt());
        if (!f)
            return xml(QStringLiteral("0"), QStringLiteral("单位不存在"));
        QString body;
        for (auto it = f->begin(); it != f->end(); ++it)
            body += element(it.key(), it.value());
        return xml(QStringLiteral("1"), QString(),
            QStringLiteral("<CompanyInfo>") + body + QStringLiteral("</CompanyInfo>"));
    }
    if (number == u"Q004") {
        log(account, request, QStringLiteral("查看车辆信息"), QStringLiteral("查询"));
        const int id = rawValue(request, QStringLiteral("fid")).toInt();
        // A vehicle the account may not see gets the same answer as one that does not exist. The
        // store is asked only after the id has passed visibleVehicles().
        const auto f = visibleVehicles(account).contains(id) ? m_db->fleet().vehicleRecord(id)
                                                             : std::nullopt;
        if (!f)
            return xml(QStringLiteral("0"), QStringLiteral("车辆不存在"));
        QString body;
        for (auto it = f->begin(); it != f->end(); ++it)
            body += element(it.key(), it.value());
        return xml(QStringLiteral("1"), QString(),
            QStringLiteral("<CarInfo>") + body + QStringLiteral("</CarInfo>"));
    }
    if (number == u"Q005" || number == u"Q005A") {
        // Accounts store a database unit id, so the engine indexes from subtree() are turned into
        // ids first. The list then covers the accounts of the caller's unit and of the units below
        // it.
        QSet<int> units;
        for (int u : m_engine->subtree(account.unitId))
            units.insert(m_engine->unit(u).id);
        QString list;
        QStringList names;
        for (const AccountStore::Row &a : m_db->accounts().list()) {
            if (!units.contains(a.unitId))
                continue;
            names.append(a.name);
            list += QStringLiteral("<user>") + element(QStringLiteral("id"), QString::number(a.id))
                + element(QStringLiteral("dw"), QString::number(a.unitId))
                + element(QStringLiteral("nm"), a.name)
                + element(QStringLiteral("mm"), passwordMask())
                + element(QStringLiteral("lv"), QString::number(a.level))
                + element(QStringLiteral("fedit"), QString::number(a.editFlag));
            // post() stores the same five keys for U003. A key added to only one of the two lists
            // would be lost when a client loads an account and saves it again.
            for (const char *k : {"xm", "dh", "ml", "mo", "sm"})
                list += element(QString::fromLatin1(k), a.fields.value(QString::fromLatin1(k)));
            list += QStringLiteral("</user>");
        }
        // The names-only form returns before the log call, so it leaves no entry in the operation
        // log.
        if (number == u"Q005A")
            return Reply {gbk::encode(names.join(u',')), TextType, 200};
        log(account, request, QStringLiteral("查看用户列表"), QStringLiteral("查询"));
        return xml(QStringLiteral("1"), QString(),
            QStringLiteral("<UserList>") + list + QStringLiteral("</UserList>"));
    }
    if (number == u"Q006") {
        QStringList ids;
        for (int id : m_db->accounts().vehicles(rawValue(request, QStringLiteral("key")).toInt()))
            ids.append(QString::number(id));
        return Reply {gbk::encode(ids.join(u',')), TextType, 200};
    }
    if (number == u"Q007") {
        // Logged before the query runs, so a request that pictures() refuses for its times is in
        // the log as well.
        log(account, request, QStringLiteral("历史图片查询"), QStringLiteral("查询"));
        return pictures(request, account);
    }
    if (number == u"Q008") {
        log(account, request, QStringLiteral("里程统计"), QStringLiteral("查询"));
        return mileage(request, account);
    }
    if (number == u"Q019") {
        log(account, request, QStringLiteral("操作日志查询"), QStringLiteral("查询"));
        const QDateTime from = timeValue(rawValue(request, QStringLiteral("startDate")));
        const QDateTime to = timeValue(rawValue(request, QStringLiteral("endDate")));
        QString items;
        for (const QStringList &r : m_db->logs().operations(from.toSecsSinceEpoch(),
                 to.toSecsSinceEpoch(), rawValue(request, QStringLiteral("user")).trimmed())) {
            items += QStringLiteral("<item>");
            // The tags are paired with the columns of operations() by position, so this order has
            // to follow the store's. value(i) gives empty text for a row that is too short, where
            // r[i] would go out of range.
            const char *names[] = {"un", "dw", "ms", "tp", "time", "ad"};
            for (int i = 0; i < 6; ++i)
                items += element(QString::fromLatin1(names[i]), r.value(i));
            items += QStringLiteral("</item>");
        }
        return listReply(QStringLiteral("loginfo"), items);
    }
    return std::nullopt;
}

RecordService::Reply RecordService::pictures(
    const QHttpServerRequest &request, const SimAccount &account)
{
    // Plate and group arrive encrypted as hex text and are trimmed after decryption, since
    // matchingVehicles() compares them exactly.
    const QString plate
        = m_cipher.decryptFromHex(rawValue(request, QStringLiteral("car"))).trimmed();
    const QString group
        = m_cipher.decryptFromHex(rawValue(request, QStringLiteral("group"))).trimmed();
    const QDateTime from = timeValue(rawValue(request, QStringLiteral("st")));
    const QDateTime to = timeValue(rawValue(request, QStringLiteral("et")));
    if (!from.isValid() || !to.isValid())
        return xml(QStringLiteral("0"), QStringLiteral("时间参数错误"));
    // Vehicles with cameras take a picture once an hour while they report.
    const QSet<int> vehicles = matchingVehicles(visibleVehicles(account), plate, group, true);
    QString items;
    int lastVehicle = -1;
    qint64 lastHour = -1;
    int count = 0;
    for (const HistoryRow &r : m_db->history().positions(
             from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), vehicles, false, MaxRows)) {
        // Keeps the first row of each vehicle and hour: times 7200 and 10799 both give hour 2 and
        // make one picture, 10800 starts hour 3. Only the previous row is remembered, so this
        // relies on a vehicle's rows coming together and in time order.
        if (r.vehicleId == lastVehicle && r.time / 3600 == lastHour)
            continue;
        lastVehicle = r.vehicleId;
        lastHour = r.time / 3600;
        const int v = m_engine->vehicleIndexById(r.vehicleId);
        // The list stops at 2000 pictures; the limit counts pictures after the hourly thinning,
        // not history rows.
        if (v < 0 || ++count > 2000)
            break;
        const SimVehicle &rec = m_engine->record(v);
        const QString stamp
            = QDateTime::fromSecsSinceEpoch(r.time).toString(QStringLiteral("yyyyMMddHHmmss"));
        items += QStringLiteral("<item>") + element(QStringLiteral("car"), rec.plate)
            + element(QStringLiteral("st"), timeText(r.time))
            + element(QStringLiteral("url"),
                QStringLiteral("pic/") + rec.device + u'_' + stamp + QStringLiteral(".jpg"))
            + QStringLiteral("</item>");
    }
    return listReply(QStringLiteral("piclist"), items);
}

RecordService::Reply RecordService::mileage(
    const QHttpServerRequest &request, const SimAccount &account)
{
    const QString plate
        = m_cipher.decryptFromHex(rawValue(request, QStringLiteral("car"))).trimmed();
    const QString group
        = m_cipher.decryptFromHex(rawValue(request, QStringLiteral("group"))).trimmed();
    const QString type = rawValue(request, QStringLiteral("qtype"));
    QDateTime from, to;
    QString bucket;
    if (type == u"MONTH") {
        const int y1 = rawValue(request, QStringLiteral("year1")).toInt();
        const int y2 = rawValue(request, QStringLiteral("year2")).toInt();
        const int m1 = rawValue(request, QStringLiteral("month1")).toInt();
        const int m2 = rawValue(request, QStringLiteral("month2")).toInt();
        // Months are clamped to 1 to 12, so a missing month, read as 0, becomes January. A missing
        // year is not repaired: the calendar has no year 0, so the date is invalid and the check
        // below refuses the request.
        from = QDateTime(QDate(y1, std::clamp(m1, 1, 12), 1), QTime(0, 0));
        const QDate last(y2, std::clamp(m2, 1, 12), 1);
        // The span ends one second before the month after the last one, which works for any month
        // length and across a year end. For year2 2024 and month2 2, that is 2024-03-01 00:00:00
        // less a second, 2024-02-29 23:59:59.
        to = QDateTime(last.addMonths(1), QTime(0, 0)).addSecs(-1);
        bucket = QStringLiteral("%Y-%m");
    } else if (type == u"DAY") {
        from = timeValue(rawValue(request, QStringLiteral("st")));
        // Makes the end day count in full: "2024-05-03" is read as midnight, and a day more less
        // one second gives 2024-05-03 23:59:59. This assumes a bare date; a time of day in the
        // value would carry the span into the next day.
        to = timeValue(rawValue(request, QStringLiteral("et"))).addDays(1).addSecs(-1);
        bucket = QStringLiteral("%Y-%m-%d");
    } else {
        // Any other type takes both times exactly as given and leaves the bucket empty.
        from = timeValue(rawValue(request, QStringLiteral("st")));
        to = timeValue(rawValue(request, QStringLiteral("et")));
    }
    // One check covers the three branches, because date arithmetic on an invalid QDateTime leaves
    // it invalid.
    if (!from.isValid() || !to.isValid())
        return xml(QStringLiteral("0"), QStringLiteral("统计时间参数错误"));
    const QSet<int> vehicles = matchingVehicles(visibleVehicles(account), plate, group, false);
    QString items;
    for (const HistoryStore::MileageRow &r :
        m_db->history().mileage(from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), vehicles, bucket)) {
        const int v = m_engine->vehicleIndexById(r.vehicleId);
        // An id the engine does not know has no plate or unit to print, so its row is left out.
        if (v < 0)
            continue;
        items += QStringLiteral("<item>")
            + element(QStringLiteral("company"), m_engine->unit(m_engine->vehicleUnitIndex(v)).name)
            + element(QStringLiteral("cno"), m_engine->record(v).plate)
            + element(QStringLiteral("time1"), timeText(r.first))
            + element(QStringLiteral("time2"), timeText(r.last))
            + element(QStringLiteral("mileage1"), QString::number(r.startKm, 'f', 1))
            + element(QStringLiteral("mileage2"), QString::number(r.endKm, 'f', 1))
            + QStringLiteral("</item>");
    }
    return listReply(QStringLiteral("list"), items);
}

std::optional<RecordService::Reply> RecordService::service(
    const QString &path, const QHttpServerRequest &request)
{
    if (path == u"/dbserver/statalarm")
        return alarms(request);
    if (path == u"/dbserver/qdivinfo")
        return driverCards(request);
    return std::nullopt;
}

RecordService::Reply RecordService::alarms(const QHttpServerRequest &request)
{
    // The template carries the user name in plain and no password: the service limits the
    // answer to that account's vehicles.
    const QString user = rawValue(request, QStringLiteral("user")).trimmed();
    std::optional<SimAccount> account;
    for (const AccountStore::Row &a : m_db->accounts().list()) {
        if (a.name == user)
            account = SimAccount {a.name, a.level, a.editFlag, a.unitId};
    }
    // An unknown user gets a well-formed empty list, not an error envelope, so the reader meets
    // the same root layout either way.
    if (!account)
        return listReply(QStringLiteral("carlist"), QString());
    const QString plate = rawValue(request, QStringLiteral("car")).trimmed();
    // Unlike "car" in this request, which is plain text, the unit name comes encrypted.
    const QString unit
        = m_cipher.decryptFromHex(rawValue(request, QStringLiteral("cname"))).trimmed();
    const QDateTime from = timeValue(rawValue(request, QStringLiteral("st")));
    const QDateTime to = timeValue(rawValue(request, QStringLiteral("et")));
    const int type = rawValue(request, QStringLiteral("alarmtype")).toInt();
    const QStringList &kinds = FleetEngine::alarmKinds();
    // Stays empty when the type is missing, 0 or out of range, and the loop then keeps the rows of
    // every alarm kind. Both 100 and 1 select the first kind; 3 selects kinds[2].
    QString wanted;
    if (type == 100)
        wanted = kinds.value(0);
    else if (type >= 1 && type <= kinds.size())
        wanted = kinds[type - 1];
    const QSet<int> vehicles = matchingVehicles(visibleVehicles(*account), plate, unit, false);
    QString items;
    for (const HistoryRow &r : m_db->history().positions(
             from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), vehicles, true, MaxRows)) {
        if (!wanted.isEmpty() && r.alarm != wanted)
            continue;
        const int v = m_engine->vehicleIndexById(r.vehicleId);
        if (v < 0)
            continue;
        items += QStringLiteral("<item>")
            + element(QStringLiteral("车牌号"), m_engine->record(v).plate)
            + element(QStringLiteral("报警时间"), timeText(r.time))
            + element(QStringLiteral("速度"), QString::number(r.speed, 'f', 1))
            + element(QStringLiteral("方向"), direction(r.heading))
            + element(QStringLiteral("警情"), r.alarm)
            + element(QStringLiteral("单位"), m_engine->unit(m_engine->vehicleUnitIndex(v)).name)
            + element(QStringLiteral("东经"), QString::number(r.lon, 'f', 6))
            + element(QStringLiteral("北纬"), QString::number(r.lat, 'f', 6))
            + QStringLiteral("</item>");
    }
    return listReply(QStringLiteral("carlist"), items);
}

RecordService::Reply RecordService::driverCards(const QHttpServerRequest &request)
{
    const QString plate = rawValue(request, QStringLiteral("car")).trimmed();
    const QDateTime from = timeValue(rawValue(request, QStringLiteral("st")));
    const QDateTime to = timeValue(rawValue(request, QStringLiteral("et")));
    QSet<int> vehicles;
    // An empty plate takes in every vehicle that has not been removed.
    for (int v = 0; v < m_engine->vehicleCount(); ++v) {
        if (!m_engine->isRemoved(v) && (plate.isEmpty() || m_engine->record(v).plate == plate))
            vehicles.insert(m_engine->record(v).id);
    }
    // A driver swipes his card when the engine starts after a stop: ACC off, then on.
    QString items;
    int lastVehicle = -1;
    bool lastAcc = true;
    for (const HistoryRow &r : m_db->history().positions(
             from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), vehicles, false, MaxRows * 5)) {
        // The first row of each vehicle only sets the starting state. Without this, the last ACC
        // state of one vehicle would be compared with the first of the next and could report a
        // start that never happened.
        if (r.vehicleId != lastVehicle) {
            lastVehicle = r.vehicleId;
            lastAcc = r.acc;
            continue;
        }
        // Only the change from off to on counts: the states off, off, on, on give one item, at the
        // time of the third row. As in pictures(), rows must come grouped by vehicle and in time
        // order.
        if (r.acc && !lastAcc) {
            const int v = m_engine->vehicleIndexById(r.vehicleId);
            if (v >= 0) {
                const SimVehicle &rec = m_engine->record(v);
                // section(u'/', 1) keeps everything after the first slash, so "A/B/C" gives "B/C",
                // and nothing if there is no slash. The card number is made from the record id:
                // vehicle 7 shows as "IC100007".
                items += QStringLiteral("<item>") + element(QStringLiteral("车牌号"), rec.plate)
                    + element(QStringLiteral("司机信息"),
                        rec.driver + u',' + rec.driverInfo.section(u'/', 1) + QStringLiteral(",IC")
                            + QString::number(100000 + rec.id))
                    + element(QStringLiteral("时间"), timeText(r.time)) + QStringLiteral("</item>");
            }
        }
        lastAcc = r.acc;
    }
    return listReply(QStringLiteral("carPosition"), items);
}

std::optional<RecordService::Reply> RecordService::post(
    const wireform::PostDocument &doc, const QHttpServerRequest &request, const SimAccount &account)
{
    static const QStringList owned = {QStringLiteral("U001"), QStringLiteral("U002"),
        QStringLiteral("U003"), QStringLiteral("U005"), QStringLiteral("U006")};
    // Tested before the level, so a type handled elsewhere is handed back as nullopt and not
    // refused here for lack of rights.
    if (!owned.contains(doc.type))
        return std::nullopt;
    if (account.level != 1 && account.level != 2)
        return xml(QStringLiteral("0"), QStringLiteral("没有维护资料的权限"));
    RecordFields fields;
    for (const auto &f : doc.fields) {
        // If the document repeats a field, the first one wins; a plain insert() would let the last
        // one win.
        if (!fields.contains(f.first))
            fields.insert(f.first, f.second);
    }
    // A post without "fid" gives -1, while one whose text is not a number gives 0.
    const int fid = fields.value(QStringLiteral("fid"), QStringLiteral("-1")).trimmed().toInt();
    QString error;
    if (doc.type == u"U001") {
        const int id = m_db->fleet().saveUnit(fid, fields, &error);
        if (id <= 0)
            return xml(QStringLiteral("0"), error);
        // The unit is read back from the store, so the engine gets the record as it was saved and
        // under its final id, not the raw posted fields.
        if (const auto u = m_db->fleet().unit(id))
            m_engine->upsertUnit(*u);
        log(account, request,
            QStringLiteral("保存单位：") + fields.value(QStringLiteral("companyname")),
            QStringLiteral("维护"));
        return xml(QStringLiteral("1"), QStringLiteral("保存成功"),
            element(QStringLiteral("fid"), QString::number(id))
                + element(QStringLiteral("pid"), fields.value(QStringLiteral("pid"))));
    }
    if (doc.type == u"U002") {
        const int id = m_db->fleet().saveVehicle(fid, fields, &error);
        if (id <= 0)
            return xml(QStringLiteral("0"), error);
        // As for units, the engine takes the stored record, and only after the save returned a
        // positive id.
        if (const auto v = m_db->fleet().vehicle(id))
            m_engine->upsertVehicle(*v);
        log(account, request, QStringLiteral("保存车辆：") + fields.value(QStringLiteral("carno")),
            QStringLiteral("维护"));
        return xml(QStringLiteral("1"), QStringLiteral("保存成功"),
            element(QStringLiteral("fid"), QString::number(id))
                + element(QStringLiteral("pid"), fields.value(QStringLiteral("pid"))));
    }
    if (doc.type == u"U005" || doc.type == u"U006") {
        const bool vehicle = doc.type == u"U005";
        // The store decides first. If it refuses, its error text goes to the client, and neither
        // the engine nor the log is touched.
        if (!(vehicle ? m_db->fleet().deleteVehicle(fid, &error)
                      : m_db->fleet().deleteUnit(fid, &error)))
            return xml(QStringLiteral("0"), error);
        if (vehicle)
            m_engine->removeVehicle(fid);
        else
            m_engine->removeUnit(fid);
        log(account, request,
            (vehicle ? QStringLiteral("删除车辆：") : QStringLiteral("删除单位："))
                + QString::number(fid),
            QStringLiteral("维护"));
        return xml(QStringLiteral("1"), QStringLiteral("删除成功"));
    }
    // U003: the account.
    AccountStore::Row a;
    a.id = fields.value(QStringLiteral("id")).toInt();
    a.name = fields.value(QStringLiteral("nm")).trimmed();
    // Levels outside 0 to 3 are pulled to the nearer end: 7 becomes 3, and text that is not a
    // number becomes 0.
    a.level = std::clamp(fields.value(QStringLiteral("lv")).toInt(), 0, 3);
    a.editFlag = fields.value(QStringLiteral("fedit")).toInt() == 1 ? 1 : 0;
    a.unitId = fields.value(QStringLiteral("dw")).toInt();
    for (const char *k : {"xm", "dh", "ml", "mo", "sm"})
        a.fields.insert(QString::fromLatin1(k), fields.value(QString::fromLatin1(k)));
    if (a.name.isEmpty())
        return xml(QStringLiteral("0"), QStringLiteral("用户名不能为空"));
    QString password = fields.value(QStringLiteral("mm")).trimmed();
    // The list from Q005 shows the mask in place of a password, so a client that saves an account
    // unchanged sends it back. Clearing it keeps the mask itself from being stored as the new
    // password.
    if (password == passwordMask())
        password.clear();
    // Three cases reach save(): no value if the level is not 0 or "cids" was not posted, an empty
    // list if "cids" came empty, and otherwise the posted ids. "3, 5,,8" gives 3, 5 and 8, since
    // empty parts are skipped and each part is trimmed.
    std::optional<QList<int>> vehicles;
    if (a.level == 0 && fields.contains(QStringLiteral("cids"))) {
        QList<int> ids;
        for (const QString &id :
            fields.value(QStringLiteral("cids")).split(u',', Qt::SkipEmptyParts))
            ids.append(id.trimmed().toInt());
        vehicles = ids;
    }
    const int id = m_db->accounts().save(a, password, vehicles, &error);
    if (id <= 0)
        return xml(QStringLiteral("0"), error);
    log(account, request, QStringLiteral("保存用户：") + a.name, QStringLiteral("维护"));
    // "pid" carries the account's unit here, where the unit and vehicle replies echo the posted
    // "pid".
    return xml(QStringLiteral("1"), QStringLiteral("保存成功"),
        element(QStringLiteral("fid"), QString::number(id))
            + element(QStringLiteral("pid"), QString::number(a.unitId)));
}

// The list replies of the history queries (alarms, mileage, pictures, operation log, driver
// cards) and what the windows make of them: the rows with their per-field conversions, the
// picture entries and the error reply rule. The first byte picks the query.
// What must hold: no list element more than the reply has tags, every row as wide as its
// fields, nothing from a broken reply, no number cell that is not a number, picture entries
// that split back into their parts, and a list written out again reads back the same.
#include "fuzzsupport.h"
#include "queries/historyqueries.h"
#include "service/historyreplies.h"
#include "service/listreply.h"

#include <QXmlStreamWriter>
#include <cmath>
#include <cstdlib>

namespace {

struct Query
{
    listreply::List (*parse)(const QByteArray &, const std::atomic_bool *);
    const char *listName;
    QStringList fields;
};

const Query &query(uint8_t selector)
{
    static const Query queries[] = {
        {historyqueries::parseAlarms, "carlist",
            {QStringLiteral("车牌号"), QStringLiteral("报警时间"), QStringLiteral("速度"),
                QStringLiteral("方向"), QStringLiteral("警情"), QStringLiteral("单位"),
                QStringLiteral("东经"), QStringLiteral("北纬")}},
        {historyqueries::parseMileage, "list",
            {QStringLiteral("company"), QStringLiteral("cno"), QStringLiteral("time1"),
                QStringLiteral("time2"), QStringLiteral("mileage1"), QStringLiteral("mileage2")}},
        {historyqueries::parsePictures, "piclist",
            {QStringLiteral("car"), QStringLiteral("st"), QStringLiteral("url")}},
        {historyqueries::parseLog, "loginfo",
            {QStringLiteral("un"), QStringLiteral("dw"), QStringLiteral("ms"), QStringLiteral("tp"),
                QStringLiteral("time"), QStringLiteral("ad")}},
        {historyqueries::parseDriverCards, "carPosition",
            {QStringLiteral("车牌号"), QStringLiteral("司机信息"), QStringLiteral("时间")}},
    };
    return queries[selector % std::size(queries)];
}

bool isNumberText(const QString &text)
{
    bool ok = false;
    const double v = QString(text).remove(QStringLiteral("公里")).toDouble(&ok);
    return ok && std::isfinite(v);
}

// Texts an XML document can carry as they are (a CR would come back as LF).
bool writable(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return text.isValidUtf16();
}

QByteArray written(const listreply::List &list, const Query &q)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Root"));
    w.writeTextElement(QStringLiteral("resultCode"), list.resultCode);
    w.writeStartElement(QString::fromLatin1(q.listName));
    for (const QStringList &item : list.items) {
        w.writeStartElement(QStringLiteral("item"));
        for (qsizetype i = 0; i < item.size(); ++i)
            w.writeTextElement(q.fields[i], item[i]);
        w.writeEndElement();
    }
    w.writeEndDocument();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    fuzzsupport::Bytes in(data, size);
    const Query &q = query(in.next());
    const QByteArray bytes = in.rest().toByteArray();

    const listreply::List list = q.parse(bytes, nullptr);
    if (!list.parsed)
        FUZZ_CHECK(list.items.isEmpty() && !list.hasEnvelope);
    // Every row is a start tag of its own, and '<' is never part of a GBK pair or of a wider
    // character of UTF-16 or UTF-32.
    FUZZ_CHECK(list.items.size() <= bytes.count('<'));
    for (const QStringList &item : list.items)
        FUZZ_CHECK(item.size() == q.fields.size());
    (void)listreply::errorMessage(list);

    if (q.parse == historyqueries::parseAlarms) {
        const auto rows = historyqueries::alarmRows(list);
        FUZZ_CHECK(rows.size() == size_t(list.items.size()));
        for (const QStringList &row : rows) {
            FUZZ_CHECK(row.size() == historyqueries::AlarmLat + 1);
            FUZZ_CHECK(isNumberText(row[historyqueries::AlarmSpeed]));
            FUZZ_CHECK(isNumberText(row[historyqueries::AlarmLon]));
            FUZZ_CHECK(isNumberText(row[historyqueries::AlarmLat]));
        }
    } else if (q.parse == historyqueries::parseMileage) {
        for (const int threshold : {0, -1000000, 30}) {
            const auto rows = historyqueries::mileageRows(list, threshold);
            FUZZ_CHECK(rows.size() <= size_t(list.items.size()));
            for (const QStringList &row : rows)
                FUZZ_CHECK(row.size() == 7 && isNumberText(row[6]));
        }
    } else if (q.parse == historyqueries::parsePictures) {
        const QStringList entries = historyqueries::pictureEntries(
            list, QStringLiteral("127.0.0.1"), QStringLiteral("http://127.0.0.1/pic"));
        FUZZ_CHECK(entries.size() <= list.items.size());
        // The picture page splits an entry at its commas: plate, address, time, "0".
        for (const QString &entry : entries)
            FUZZ_CHECK(entry.split(u',').size() == 4);
    } else {
        for (const QStringList &row : historyqueries::logRows(list))
            FUZZ_CHECK(row.size() == q.fields.size() + 1);
    }

    bool plain = writable(list.resultCode);
    for (const QStringList &item : list.items) {
        for (const QString &text : item)
            plain = plain && writable(text);
    }
    if (list.parsed && plain) {
        const listreply::List again = q.parse(written(list, q), nullptr);
        FUZZ_CHECK(
            again.parsed && again.items == list.items && again.resultCode == list.resultCode);
    }
    return 0;
}

/*
 * Turns a record's fields into one compact JSON object and back. Text that is not a JSON object
 * gives an empty map, and a value that is not a string becomes empty.
 */
#include "store/recordjson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace recordjson {

QString toJson(const RecordFields &fields)
{
    QJsonObject o;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

RecordFields fromJson(const QString &text)
{
    RecordFields out;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

} // namespace recordjson

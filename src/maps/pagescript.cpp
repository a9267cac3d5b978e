#include "maps/pagescript.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace pagescript {

QString literal(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("NaN");
    }
    default: {
        // JSON quoting is valid JavaScript except for U+2028/9, which old engines reject.
        const QByteArray json = QJsonDocument(QJsonArray{QJsonValue(value.toString())}).toJson(QJsonDocument::Compact);
        QString text = QString::fromUtf8(json.mid(1, json.size() - 2));
        text.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
        return text;
    }
    }
}

QString call(const QString &function, std::initializer_list<QVariant> args)
{
    QString text = function + QLatin1Char('(');
    bool first = true;
    for (const QVariant &a : args) {
        if (!first)
            text += QLatin1Char(',');
        text += literal(a);
        first = false;
    }
    return text + QLatin1Char(')');
}

QString guarded(const QString &function, const QString &callText, bool swallow, const QString &errors)
{
    const QString name = literal(function);
    if (swallow)
        return QStringLiteral("try{%1;}catch(e){}\n").arg(callText);
    return QStringLiteral("try{if(typeof window[%1]!=='function')throw new Error('no such function');%2;}"
                          "catch(e){%3.push(%1+': '+((e&&e.message)||String(e)));}\n")
        .arg(name, callText, errors);
}

QString evaluation(const QString &function, const QString &callText)
{
    return QStringLiteral("(function(){try{if(typeof window[%1]!=='function')throw new Error('no such function');"
                          "return {ok:true,v:%2};}catch(e){return {ok:false,e:%1+': '+((e&&e.message)||String(e))};}})()")
        .arg(literal(function), callText);
}

} // namespace pagescript

/*
 * Builds the JavaScript text that calls functions of a map page. Values become literals, literals
 * are joined into a call expression, and that expression is wrapped so that an exception in the
 * page is caught. One wrapper is a statement that notes or ignores the failure, the other an
 * expression that reports it in place of the result.
 */
#include "maps/pagescript.h"

#include <cmath>

namespace pagescript {

// JSON quoting, which is valid JavaScript except for U+2028/9 (old engines reject them raw).
// Written out by hand: a whole-fleet batch quotes tens of thousands of texts a second.
QString stringLiteral(const QString &text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            if (u < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(Hex[u >> 4]);
                out += QLatin1Char(Hex[u & 0xf]);
            } else {
                out += c;
            }
        }
    }
    out += u'"';
    return out;
}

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
        // 17 significant digits bring the same double back in the page. Infinities also become
        // NaN, because Qt's text for them, inf, is no JavaScript number.
        return std::isfinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("NaN");
    }
    default:
        return stringLiteral(value.toString());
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

// The errors text is pasted in as an expression and must name an array in the page; with swallow
// set it is not used and failures leave no trace.
QString guarded(
    const QString &function, const QString &callText, bool swallow, const QString &errors)
{
    const QString name = literal(function);
    if (swallow)
        return QStringLiteral("try{%1;}catch(e){}\n").arg(callText);
    // The three-text form of arg fills all places in one pass, so a %1 inside callText stays as it
    // is; chained arg calls would replace it.
    return QStringLiteral(
        "try{if(typeof window[%1]!=='function')throw new Error('no such function');%2;}"
        "catch(e){%3.push(%1+': '+((e&&e.message)||String(e)));}\n")
        .arg(name, callText, errors);
}

// The script's value is an object: ok true with the result in v, or ok false with the function
// name and message in e. The call text must be a single expression, since it stands inside that
// object.
QString evaluation(const QString &function, const QString &callText)
{
    return QStringLiteral(
        "(function(){try{if(typeof window[%1]!=='function')throw new Error('no such function');"
        "return {ok:true,v:%2};}catch(e){return {ok:false,e:%1+': "
        "'+((e&&e.message)||String(e))};}})()")
        .arg(literal(function), callText);
}

} // namespace pagescript

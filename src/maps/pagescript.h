#pragma once
// Builds the JavaScript text of a page function call. Every call is wrapped so that a missing or
// throwing function cannot stop the calls batched after it.
#include <QString>
#include <QVariant>
#include <initializer_list>

namespace pagescript {

// A JavaScript literal: numbers (non-finite as NaN), booleans, strings (JSON-quoted).
QString literal(const QVariant &value);
// A string as a JavaScript literal (JSON-quoted).
QString stringLiteral(const QString &text);
// "name(arg, ...)".
QString call(const QString &function, std::initializer_list<QVariant> args);
// A statement running `call` and, unless `swallow`, pushing "name: message" onto `errors`
// (a JavaScript array variable) when the function is missing or throws.
QString guarded(
    const QString &function, const QString &callText, bool swallow, const QString &errors);
// An expression that evaluates `callText` and yields {ok: bool, v: value, e: message}.
QString evaluation(const QString &function, const QString &callText);

} // namespace pagescript

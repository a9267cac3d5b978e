/*
 * Reads the variable, appends the script flag to whatever else it holds and writes the result
 * back.
 */
#include "app/engineflags.h"

#include <QtGlobal>

namespace engineflags {

namespace {
    constexpr char VariableName[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    constexpr char ScriptFlags[] = "--js-flags=--optimize-for-size";
} // namespace

QByteArray withProgramFlags(const QByteArray &current)
{
    // The appended flag contains this text too, so applying twice adds nothing.
    if (current.contains("--js-flags"))
        return current;
    const QByteArray trimmed = current.trimmed();
    return trimmed.isEmpty() ? QByteArray(ScriptFlags) : trimmed + ' ' + ScriptFlags;
}

void apply()
{
    qputenv(VariableName, withProgramFlags(qgetenv(VariableName)));
}

} // namespace engineflags

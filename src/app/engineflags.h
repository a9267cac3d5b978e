#pragma once
// Command-line flags the program gives the web engine (through QTWEBENGINE_CHROMIUM_FLAGS).
#include <QByteArray>

namespace engineflags {

// The flags to run with, given the variable's current value: the map page's script engine is
// told to favour size over speed (the whole fleet's batches otherwise grow its heap by some
// hundred megabytes). Flags the operator set win: a value that already sets script flags is
// kept as it is.
QByteArray withProgramFlags(const QByteArray &current);

// Sets the variable; call before the first web view.
void apply();

} // namespace engineflags

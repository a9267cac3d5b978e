#pragma once
// The shell's "open": start a program with parameters, or open a document or web address with
// the desktop's handler.
#include <QString>

namespace platform {

enum class ShellAction { StartProgram, OpenDocument, OpenUrl, Missing };

// What shellOpen does with the target.
ShellAction shellActionFor(const QString &target);

// Starts the program detached in its own folder, the parameters split like a command line
// (quotes group, no shell involved), or opens the document or URL (parameters are ignored
// then). False when nothing could be started.
bool shellOpen(const QString &target, const QString &parameters = {});

} // namespace platform

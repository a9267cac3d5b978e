#pragma once
// The updater's own settings: "Update.ini" beside it, kept by the administrator (the client
// never writes it).
#include <QString>

namespace update {

inline QString settingsFileName()
{
    return QStringLiteral("Update.ini");
}

// "[update] AllowUnsignedUpdates=1" (or true, yes): without a public key, program files are
// installed unsigned. Off when the file, the section or the key is missing or says anything else.
bool unsignedUpdatesAllowed(const QString &updaterDir);

} // namespace update

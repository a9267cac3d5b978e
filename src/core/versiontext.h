#pragma once
// The version number a text states: every ASCII digit of it, in order.
#include <QByteArray>

// "1.3.9" -> 139, "Rovlane 138" -> 138; 0 when there are none or they do not fit a 32-bit integer.
int versionFromDigits(const QByteArray &text);

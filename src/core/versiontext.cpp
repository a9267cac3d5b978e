/*
 * Folds the digits of a text into one number, skipping everything between them.
 */
#include "core/versiontext.h"

#include <limits>

int versionFromDigits(const QByteArray &text)
{
    qint64 value = 0;
    bool any = false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            continue;
        any = true;
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long text cannot overflow the 64-bit value.
        if (value > std::numeric_limits<qint32>::max())
            return 0;
    }
    return any ? int(value) : 0;
}

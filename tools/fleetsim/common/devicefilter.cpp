/*
 * Cuts a chunk into CR LF lines, finds the device in the comma-separated argument after the first
 * blank, and copies out the lines whose device is wanted.
 */
#include "common/simtext.h"

namespace simtext {

QByteArray linesOfDevices(const QByteArray &chunk, const QSet<QByteArray> &devices, int *lines)
{
    QByteArray out;
    *lines = 0;
    qsizetype start = 0;
    while (start < chunk.size()) {
        qsizetype end = chunk.indexOf("\r\n", start);
        // A last line without CR LF is still tested, and goes out with one added.
        if (end < 0)
            end = chunk.size();
        const QByteArray line = chunk.mid(start, end - start);
        const qsizetype blank = line.indexOf(' ');
        const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
        const QList<QByteArray> items = argument.split(',');
        // value() gives an empty array where the item is missing.
        const QByteArray device = line.startsWith("CS_GPSPOS") || line.startsWith("SS_GPSPOS")
            ? items.value(1)
            : items.value(0);
        if (devices.contains(device)) {
            out += line;
            out += "\r\n";
            ++*lines;
        }
        start = end + 2;
    }
    return out;
}

} // namespace simtext

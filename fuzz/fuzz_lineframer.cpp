// The line framer fed the same stream in arbitrary chunks must give the same lines as when fed
// at once, every line within the cap and free of CR LF and zero bytes.
#include "fuzzsupport.h"
#include "link/lineframer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::Bytes in(data, size);
    // Byte 0: the cap (small caps reach the cut path); byte 1: chunk-size seed.
    const qsizetype cap = 1 + in.next();
    uint32_t seed = in.next();
    const QByteArrayView stream = in.rest();

    LineFramer whole(cap);
    QList<QByteArray> expected;
    whole.feed(stream, &expected);
    const QByteArray expectedPartial = whole.takePartial();

    LineFramer sliced(cap);
    QList<QByteArray> lines;
    qsizetype at = 0;
    while (at < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype chunk = std::min<qsizetype>(stream.size() - at, 1 + (seed >> 16) % 17);
        sliced.feed(stream.sliced(at, chunk), &lines);
        at += chunk;
    }
    if (lines != expected || sliced.takePartial() != expectedPartial)
        std::abort();
    for (const QByteArray &line : lines) {
        if (line.size() > cap || line.contains('\0') || line.contains("\r\n"))
            std::abort();
    }
    if (sliced.hasPartial())
        std::abort(); // takePartial resets
    return 0;
}

/*
 * Synthesises the alarm sound in memory and returns it as a complete WAV file. The samples are
 * built first, because two header fields depend on their byte count; the header and then the
 * samples go into a second array. The small append helpers fix the byte order of every number
 * written.
 */
#include "alarmtone.h"

#include <QtEndian>
#include <cmath>

namespace alarmtone {

namespace {

    // WAV numbers are little-endian, so the bytes are converted rather than copied from memory,
    // which keeps the output the same on any host.
    void appendLe16(QByteArray &out, quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    }

    void appendLe32(QByteArray &out, quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }

} // namespace

QByteArray wav()
{
    // Three rounds of a high and a low beep, each faded in and out so it does not click.
    constexpr double beep = 0.16, gap = 0.04;
    constexpr double tones[] = {1046.5, 784.0};
    constexpr int rounds = 3;
    QByteArray samples;
    const double pi = std::acos(-1.0);
    for (int r = 0; r < rounds; ++r) {
        for (double freq : tones) {
            const int n = int(beep * SampleRate);
            // 22050 / 200 gives 110 samples in a beep of 3528. The envelope climbs from 0 at the
            // first sample and falls to 1/110 at the last.
            const int fade = SampleRate / 200; // 5 ms
            for (int i = 0; i < n; ++i) {
                double env = 1.0;
                if (i < fade)
                    env = double(i) / fade;
                else if (i > n - fade)
                    env = double(n - i) / fade;
                const double s = 0.6 * env * std::sin(2 * pi * freq * i / SampleRate);
                // The factor 0.6 keeps peaks near 19660, well inside 16 bits. The cast to unsigned
                // keeps the bit pattern, so -1 is stored as FF FF.
                appendLe16(samples, quint16(qint16(std::lround(s * 32767))));
            }
            // Two bytes per sample: 882 silent samples make 1764 zero bytes.
            samples.append(QByteArray(int(gap * SampleRate) * 2, '\0'));
        }
    }

    QByteArray out;
    out.append("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36. With 52920 sample bytes it is 52956.
    appendLe32(out, quint32(36 + samples.size()));
    out.append("WAVE");
    out.append("fmt ");
    appendLe32(out, 16);
    appendLe16(out, 1); // PCM
    appendLe16(out, 1); // mono
    appendLe32(out, SampleRate);
    appendLe32(out, SampleRate * 2); // bytes per second
    appendLe16(out, 2); // block align
    appendLe16(out, 16); // bits per sample
    out.append("data");
    appendLe32(out, quint32(samples.size()));
    out.append(samples);
    return out;
}

} // namespace alarmtone

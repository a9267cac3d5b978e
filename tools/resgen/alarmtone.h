#pragma once
// A short two-tone alarm as a PCM WAV file (16-bit mono).
#include <QByteArray>

namespace alarmtone {
inline constexpr int SampleRate = 22050;
QByteArray wav();
} // namespace alarmtone

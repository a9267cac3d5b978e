/*
 * Opens the system's default audio input and output in one PCM format and hands out the QIODevice
 * that each returns from its start(). An opening call first drops what an earlier one left and
 * checks both devices before creating either, so a refusal there leaves nothing open. Ending runs
 * in two halves: closeDevices silences the devices, and stop then gives the objects up for later
 * deletion. The destructor needs the first half alone, since the unique_ptrs delete the rest.
 */
#include "media/qttalkaudio.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

QtTalkAudio::~QtTalkAudio()
{
    closeDevices();
}

bool QtTalkAudio::start(const QAudioFormat &format, QString *error)
{
    stop();
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull()) {
        *error = QStringLiteral("没有音频输入设备（麦克风），无法对讲");
        return false;
    }
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        *error = QStringLiteral("没有音频输出设备，无法对讲");
        return false;
    }
    if (!input.isFormatSupported(format) || !output.isFormatSupported(format)) {
        *error = QStringLiteral("音频设备不支持对讲的声音格式（%1 Hz，16 位，单声道）")
                     .arg(format.sampleRate());
        return false;
    }
    m_source = std::make_unique<QAudioSource>(input, format);
    m_sink = std::make_unique<QAudioSink>(output, format);
    m_capture = m_source->start();
    m_playback = m_sink->start();
    if (!m_capture || m_source->error() != QAudio::NoError) {
        *error = QStringLiteral("无法打开音频输入设备：") + input.description();
        stop();
        return false;
    }
    if (!m_playback || m_sink->error() != QAudio::NoError) {
        *error = QStringLiteral("无法打开音频输出设备：") + output.description();
        stop();
        return false;
    }
    // Connected only once both devices are open, so a start that fails reports through *error and
    // not through failed() as well. A stop without an error is an ordinary end and stays quiet.
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
            Q_EMIT failed(QStringLiteral("音频输入中断"));
    });
    return true;
}

void QtTalkAudio::closeDevices()
{
    m_capture = nullptr;
    m_playback = nullptr;
    if (m_source) {
        // Disconnected before stop(), whose own state change would otherwise come back into the
        // handler above.
        m_source->disconnect(this);
        m_source->stop();
    }
    if (m_sink)
        m_sink->stop();
}

void QtTalkAudio::stop()
{
    closeDevices();
    // A stop may come from inside the source's own stateChanged (a headset pulled out): the
    // objects go once that emission has returned, or with this object, whichever comes first.
    const auto release = [this](QObject *device) {
        device->setParent(this);
        device->deleteLater();
    };
    if (m_source)
        release(m_source.release());
    if (m_sink)
        release(m_sink.release());
}

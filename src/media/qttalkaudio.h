#pragma once
// Talk's sound devices on Qt Multimedia: the default audio input (QAudioSource) and output
// (QAudioSink), both in push mode.
#include "media/talkaudio.h"

#include <QAudioSink>
#include <QAudioSource>
#include <memory>

class QtTalkAudio : public TalkAudio
{
    Q_OBJECT
public:
    using TalkAudio::TalkAudio;
    ~QtTalkAudio() override;

    bool start(const QAudioFormat &format, QString *error) override;
    QIODevice *capture() const override { return m_capture; }
    QIODevice *playback() const override { return m_playback; }
    void stop() override;

private:
    // Stops both devices and disconnects them; the objects stay.
    void closeDevices();

    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_capture = nullptr;
    QIODevice *m_playback = nullptr;
};

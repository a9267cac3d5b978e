#pragma once
// The sound devices of talk: the microphone read as PCM and the loudspeaker written as PCM, both
// in one format. QtTalkAudio opens the real devices; tests use fakes. Main thread.
#include <QAudioFormat>
#include <QIODevice>
#include <QObject>
#include <QString>

class TalkAudio : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens both devices; false with *error saying why (no microphone, format refused, ...).
    virtual bool start(const QAudioFormat &format, QString *error) = 0;
    // Captured PCM: read it on readyRead. Valid between start and stop.
    virtual QIODevice *capture() const = 0;
    // Where received PCM is written to be heard. Valid between start and stop.
    virtual QIODevice *playback() const = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // A device broke off after a successful start.
    void failed(const QString &error);
};

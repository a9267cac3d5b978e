/*
 * Replaces the audio devices behind TalkAudio with two in-memory ones. Bytes given to feed() are
 * read through capture(), and what is written through playback() collects in speaker.played.
 * start() has to come first, since both getters return null until it has opened the devices, and
 * again after stop().
 */
#pragma once
// Talk's sound devices for tests: the test feeds the microphone and reads what was played.
#include "media/talkaudio.h"

#include <cstring>

// Hands out what the test fed, as a microphone does.
class FakeMicrophone : public QIODevice
{
public:
    void feed(const QByteArray &pcm)
    {
        m_data += pcm;
        Q_EMIT readyRead();
    }
    bool isSequential() const override { return true; }
    // The base class adds what sits in its own read buffer.
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_data.size());
        std::memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, n);
        // An empty queue gives 0, which means nothing to read for now, not an error.
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// Keeps everything written to it.
class FakeSpeaker : public QIODevice
{
public:
    QByteArray played;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        played.append(data, size);
        return size;
    }
};

class FakeTalkAudio : public TalkAudio
{
public:
    FakeMicrophone microphone;
    FakeSpeaker speaker;
    QAudioFormat format;
    bool running = false;

    bool start(const QAudioFormat &f, QString *) override
    {
        format = f;
        // Unbuffered, so reads go straight to readData() and m_data holds exactly the unread
        // bytes.
        microphone.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        speaker.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        running = true;
        return true;
    }
    QIODevice *capture() const override
    {
        return running ? const_cast<FakeMicrophone *>(&microphone) : nullptr;
    }
    QIODevice *playback() const override
    {
        return running ? const_cast<FakeSpeaker *>(&speaker) : nullptr;
    }
    void stop() override
    {
        running = false;
        microphone.close();
        speaker.close();
    }
};

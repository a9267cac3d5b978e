#pragma once
// The alarm sound: plays a WAV file once, restarting when it is already playing.
#include <QObject>
#include <QString>

class QSoundEffect;

namespace platform {

// What the alarm handling needs of a sound player (tests substitute their own).
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Plays the file once; false (and silence) when it is missing or not a sound file.
    virtual bool play(const QString &filePath) = 0;
    virtual void stop() = 0;
};

// An existing file whose extension, in lower case, is "wav", "avi" or "mid".
bool isAlarmSoundFile(const QString &filePath);

class AlarmSound : public QObject, public SoundPlayer
{
    Q_OBJECT
public:
    explicit AlarmSound(QObject *parent = nullptr);
    ~AlarmSound() override;

    // Only WAV can be played here; "avi" and "mid" files stay silent.
    bool play(const QString &filePath) override;
    void stop() override;
    bool isPlaying() const;

private:
    QSoundEffect *m_effect = nullptr;
};

} // namespace platform

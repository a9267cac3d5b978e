/*
 * Checks sound files by extension and plays WAV files through one reused QSoundEffect.
 * isAlarmSoundFile accepts more types than play can handle, so play tests for "wav" again. A
 * refused file returns false before the current sound is touched.
 */
#include "platform/alarmsound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace platform {

bool isAlarmSoundFile(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!info.isFile())
        return false;
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("wav") || suffix == QLatin1String("avi")
        || suffix == QLatin1String("mid");
}

AlarmSound::AlarmSound(QObject *parent)
    : QObject(parent)
    , m_effect(new QSoundEffect(this))
{ }

AlarmSound::~AlarmSound() = default;

bool AlarmSound::play(const QString &filePath)
{
    if (!isAlarmSoundFile(filePath)
        || QFileInfo(filePath).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0)
        return false;
    m_effect->stop();
    const QUrl source = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    // The same path keeps the sound already loaded; only another file has to be loaded before it
    // plays.
    if (m_effect->source() != source)
        m_effect->setSource(source);
    m_effect->setLoopCount(1);
    m_effect->play();
    return true;
}

void AlarmSound::stop()
{
    m_effect->stop();
}

bool AlarmSound::isPlaying() const
{
    return m_effect->isPlaying();
}

} // namespace platform

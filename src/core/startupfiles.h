#pragma once
// The folders and resource files the client puts into its program folder at start. Existing
// files are never overwritten; what cannot be written is skipped without a word.
#include <QString>
#include <QStringList>

namespace StartupFiles {
// Resource names (type) under the name "MYDB".
inline constexpr auto ResourceName = "MYDB";
inline constexpr auto PictureHtml = "PICHTM";
inline constexpr auto PictureImage = "PICIMG";
inline constexpr auto PictureCss = "PICCSS";
inline constexpr auto SoundFile = "SOUNDFILE";
inline constexpr auto AlarmGif = "ALARMGIF";

// Folder-relative paths, written as the program names them.
inline constexpr auto ShowHtmlPath = "res\\Show.html";
inline constexpr auto BackgroundPath = "res\\images\\bg.jpg";
inline constexpr auto StyleCssPath = "res\\css\\style.css";
inline constexpr auto AlarmSoundPath = "sound\\alarm.wav";
inline constexpr auto AlarmGifPath = "res\\map\\mapres\\images\\car2\\alarm.gif";

// "data/", "res/css", "res/images", "sound", "logs/" with any missing parents.
QStringList folders();
void createFolders(const QString &programDir);
// Show.html, bg.jpg, style.css and alarm.wav when missing.
void writeMissingResources(const QString &programDir);
// The map's alarm marker when missing (and when the program carries one).
void writeAlarmGifIfMissing(const QString &programDir);
} // namespace StartupFiles

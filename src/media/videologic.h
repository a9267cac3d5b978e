#pragma once
// The rules of the video window that need no player: protocol codes, file names, the recording
// list text, the player layout, the "conf.ini" video settings.
#include <QDate>
#include <QList>
#include <QRect>
#include <QString>
#include <QTime>

namespace video {

constexpr int MdvrCode = 123;
constexpr int N9mCode = 124;
constexpr int LocalFileCode = 121;
constexpr int MediaPort = 5556;
constexpr int PlayerCount = 4;

// A video device number of 10 characters is a recorder of the second protocol.
bool isN9m(const QString &videoNo);
int protocolCode(const QString &videoNo);
int protocolCodeByName(const QString &name); // "n9m": 124, anything else 123

// ".vdo" / ".bmp" appended unless the extension already is that one (compared in lower case).
QString recordingFileName(const QString &chosen);
QString snapshotFileName(const QString &chosen);
// A recording name from the service as a plain file name; empty when it names a folder, climbs
// out ("..") or carries a path.
QString safeRecordingName(const QString &name);
// Where "下载" puts recordings.
QString downloadFolder();

struct Recording
{
    QString file;
    QString channel;
    QString period;
};

struct RecordingList
{
    QList<Recording> rows;
    int rejected = 0; // items that were not in the expected form
};

// Items separated by ";" or line breaks, fields by ",": 1 file name, 2 channel, 4 period.
RecordingList parseRecordingList(const QString &text);

enum class Mode { Single, Quad };

// The panels' places in the video area; an empty rectangle hides the panel.
QList<QRect> panelRects(const QSize &area, Mode mode, int selected);

// Section "[sys]" (brackets included) of "conf.ini".
struct Settings
{
    QString serverIp;
    int serverPort = 17891;
    QString path;

    static Settings load(const QString &programDir);
    static bool savePath(const QString &programDir, const QString &folder);
};

inline const QString DefaultServerIp = QStringLiteral("127.0.0.1");
inline const QString SettingsSection = QStringLiteral("[sys]");

} // namespace video

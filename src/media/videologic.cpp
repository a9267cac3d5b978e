/*
 * Turns raw text and numbers into what the video window works with: protocol codes, checked file
 * names, recording rows, panel rectangles and settings. Text from the service goes through
 * parseRecordingList, which leans on safeRecordingName to refuse items. The functions depend on
 * their arguments alone, except that the settings go through conf.ini in the program folder.
 */
#include "media/videologic.h"

#include "core/inifile.h"
#include "core/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace video {

bool isN9m(const QString &videoNo)
{
    return videoNo.size() == 10;
}

int protocolCode(const QString &videoNo)
{
    return isN9m(videoNo) ? N9mCode : MdvrCode;
}

int protocolCodeByName(const QString &name)
{
    return name == QLatin1String("n9m") ? N9mCode : MdvrCode;
}

namespace {
    QString withExtension(const QString &chosen, const QString &extension)
    {
        // suffix() is what follows the last dot, so "trip.VDO" stays as it is while "trip.avi"
        // becomes "trip.avi.vdo".
        if (QFileInfo(chosen).suffix().toLower() == extension)
            return chosen;
        return chosen + u'.' + extension;
    }
} // namespace

QString recordingFileName(const QString &chosen)
{
    return withExtension(chosen, QStringLiteral("vdo"));
}

QString snapshotFileName(const QString &chosen)
{
    return withExtension(chosen, QStringLiteral("bmp"));
}

QString safeRecordingName(const QString &name)
{
    const QString n = name.trimmed();
    // The test runs on the trimmed name, so " .. " is refused too. A colon could name a drive on
    // Windows.
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..") || n.contains(u'/')
        || n.contains(u'\\') || n.contains(u':') || n.contains(QChar(0)))
        return {};
    return n;
}

QString downloadFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:/temp/");
#else
    return QDir::tempPath() + u'/';
#endif
}

RecordingList parseRecordingList(const QString &text)
{
    static const QRegularExpression items(QStringLiteral("[;\\r\\n]"));
    RecordingList list;
    for (const QString &item : text.split(items, Qt::SkipEmptyParts)) {
        if (item.trimmed().isEmpty())
            continue;
        // Empty fields are kept, so positions hold: "a.vdo,1,,08:00" gives file "a.vdo", channel
        // "1" and period "08:00". The third field is not used.
        const QStringList f = item.split(u',');
        if (f.size() < 4 || safeRecordingName(f[0]).isEmpty()) {
            ++list.rejected;
            continue;
        }
        list.rows.append({f[0].trimmed(), f[1].trimmed(), f[3].trimmed()});
    }
    return list;
}

QList<QRect> panelRects(const QSize &area, Mode mode, int selected)
{
    QList<QRect> rects(PlayerCount);
    if (mode == Mode::Single) {
        if (selected >= 0 && selected < PlayerCount)
            rects[selected] = QRect(QPoint(0, 0), area);
        return rects;
    }
    // Whole-number halves: an area of 641 x 481 gives panels of 320 x 240 and leaves one pixel
    // free at the right and bottom.
    const int w = area.width() / 2;
    const int h = area.height() / 2;
    rects[0] = QRect(0, 0, w, h);
    rects[1] = QRect(w, 0, w, h);
    rects[2] = QRect(0, h, w, h);
    rects[3] = QRect(w, h, w, h);
    return rects;
}

Settings Settings::load(const QString &programDir)
{
    const IniFile ini(programPath(programDir, QStringLiteral("conf.ini")));
    Settings s;
    s.serverIp = ini.read(SettingsSection, QStringLiteral("3GServerIp"), DefaultServerIp);
    bool ok = false;
    const int port = ini.read(SettingsSection, QStringLiteral("3GServerPort")).toInt(&ok);
    // A missing or non-numeric port leaves ok false; "0" and "65536" fail the range. All of them
    // end as 17891.
    s.serverPort = ok && port > 0 && port < 65536 ? port : 17891;
    s.path = ini.read(SettingsSection, QStringLiteral("3Gpath"), programDir);
    if (s.path.isEmpty())
        s.path = programDir;
    return s;
}

bool Settings::savePath(const QString &programDir, const QString &folder)
{
    IniFile ini(programPath(programDir, QStringLiteral("conf.ini")));
    return ini.write(SettingsSection, QStringLiteral("3Gpath"), folder);
}

} // namespace video

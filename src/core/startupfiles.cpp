/*
 * Fills the program folder with its folders and default files; each file goes through
 * writeIfMissing() on its own, so one failure does not stop the next.
 */
#include "startupfiles.h"

#include "programfolder.h"
#include "resourcefiles.h"

#include <QFileInfo>

namespace StartupFiles {

namespace {

    // Writes one resource when the file is missing, creating its folder if need be.
    void writeIfMissing(const QString &programDir, const char *type, const char *relative)
    {
        const QString path = programPath(programDir, QString::fromLatin1(relative));
        const QFileInfo info(path);
        // exists() follows links and is false for one whose target is gone; the second test leaves
        // such a link alone too.
        if (info.exists() || info.isSymLink())
            return;
        // Asked before the folder is made, so a resource the program lacks leaves no empty folder
        // behind.
        if (!resourceExists(QString::fromLatin1(type), QString::fromLatin1(ResourceName)))
            return;
        if (!ensureFolder(info.path()))
            return;
        extractResource(QString::fromLatin1(type), QString::fromLatin1(ResourceName), path);
    }

} // namespace

QStringList folders()
{
    return {QStringLiteral("data\\"), QStringLiteral("res\\css"), QStringLiteral("res\\images"),
        QStringLiteral("sound"), QStringLiteral("logs\\")};
}

void createFolders(const QString &programDir)
{
    for (const QString &folder : folders())
        ensureFolder(programPath(programDir, folder));
}

void writeMissingResources(const QString &programDir)
{
    writeIfMissing(programDir, PictureHtml, ShowHtmlPath);
    writeIfMissing(programDir, PictureImage, BackgroundPath);
    writeIfMissing(programDir, PictureCss, StyleCssPath);
    writeIfMissing(programDir, SoundFile, AlarmSoundPath);
}

// The marker's folder is not in folders(); it is created here, together with the file.
void writeAlarmGifIfMissing(const QString &programDir)
{
    writeIfMissing(programDir, AlarmGif, AlarmGifPath);
}

} // namespace StartupFiles

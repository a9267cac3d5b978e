// resgen <source folder> <output folder>: writes res/Show.html (converted to GBK),
// res/css/style.css, res/images/bg.jpg and sound/alarm.wav below the output folder.
#include "alarmtone.h"
#include "core/gbk.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTextStream>

namespace {

// Creates the missing parent folders first, since opening a file does not. An existing file is
// replaced, and a short write counts as a failure. The error is reported here, so callers just
// stop.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        QTextStream(stderr) << "resgen: cannot write " << path << '\n';
        return false;
    }
    return true;
}

// An empty file and a failed read both return an empty array, so callers must look at ok, which
// must not be null. It is overwritten on each call and can be shared between reads.
QByteArray readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        QTextStream(stderr) << "resgen: cannot read " << path << '\n';
    return *ok ? file.readAll() : QByteArray();
}

// The page background: 1 x 800 pixels, a light blue sky fading into white.
QImage background()
{
    QImage image(1, 800, QImage::Format_RGB32);
    const QColor top(0xC5, 0xE3, 0xFC), bottom(0xFF, 0xFF, 0xFF);
    for (int y = 0; y < image.height(); ++y) {
        // The fade ends at row 300 and the clamp keeps the remaining 500 rows white. At row 150 t
        // is 0.5, so red is halfway between 197 and 255, at 226.
        const double t = std::min(1.0, y / 300.0);
        const QColor c = QColor::fromRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
            top.greenF() + (bottom.greenF() - top.greenF()) * t,
            top.blueF() + (bottom.blueF() - top.blueF()) * t);
        image.setPixel(0, y, c.rgb());
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is counted, so two folders make three arguments. Wrong usage exits
    // with 2, a failed step with 1.
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: resgen <source folder> <output folder>\n";
        return 2;
    }
    const QDir src(args.at(1));
    const QDir out(args.at(2));

    bool ok = false;
    const QByteArray html = readFile(src.filePath(QStringLiteral("Show.html")), &ok);
    // Existing CRLF pairs are reduced to LF before every LF becomes CRLF; without the first step a
    // CRLF would turn into CR CR LF. Both replacements work on decoded text, before the conversion
    // to GBK. If the read failed, the short circuit leaves the output page untouched.
    if (!ok
        || !writeFile(out.filePath(QStringLiteral("res/Show.html")),
            gbk::encode(QString::fromUtf8(html)
                            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                            .replace(QLatin1Char('\n'), QStringLiteral("\r\n")))))
        return 1;
    // The style sheet is copied byte for byte, with no change of encoding or line ends.
    const QByteArray css = readFile(src.filePath(QStringLiteral("style.css")), &ok);
    if (!ok || !writeFile(out.filePath(QStringLiteral("res/css/style.css")), css))
        return 1;

    const QString bgPath = out.filePath(QStringLiteral("res/images/bg.jpg"));
    // The image writer opens the file itself and does not go through writeFile, so its folder has
    // to be made here.
    QDir().mkpath(QFileInfo(bgPath).path());
    QImageWriter writer(bgPath, "jpg");
    writer.setQuality(90);
    if (!writer.write(background())) {
        QTextStream(stderr) << "resgen: cannot write " << bgPath << ": " << writer.errorString()
                            << '\n';
        return 1;
    }

    if (!writeFile(out.filePath(QStringLiteral("sound/alarm.wav")), alarmtone::wav()))
        return 1;
    return 0;
}

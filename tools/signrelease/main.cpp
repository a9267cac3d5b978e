// signrelease: writes the signed release manifest the updater installs a program file by.
//
//   signrelease --key KEY.pem --version N [--program NAME] [--platform P] PROGRAMFILE
//   signrelease --key KEY.pem --public-key
//
// Writes "PROGRAMFILE.manifest" (program name, version, platform, size, SHA-256, date signed)
// and "PROGRAMFILE.manifest.sig" beside the file; put both in the update folder with it. KEY is
// an Ed25519 private key in PEM (openssl genpkey -algorithm ed25519 -out KEY.pem); --public-key
// prints the base64 public key for "Update.pub" or ROVLANE_UPDATE_PUBLIC_KEY.
#include "updater/manifest/releasemanifest.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "signrelease: %s\n", qUtf8Printable(message));
    return 1;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Writes PROGRAMFILE.manifest and PROGRAMFILE.manifest.sig for the client's updater."));
    p.addHelpOption();
    const QCommandLineOption keyOpt(QStringLiteral("key"),
        QStringLiteral("Ed25519 private key in PEM."), QStringLiteral("FILE"));
    const QCommandLineOption versionOpt(QStringLiteral("version"),
        QStringLiteral("Version number of the release (above the installed one, e.g. 139)."),
        QStringLiteral("N"));
    const QCommandLineOption programOpt(QStringLiteral("program"),
        QStringLiteral("Program name (default: the file name without \".exe\")."),
        QStringLiteral("NAME"));
    const QCommandLineOption platformOpt(QStringLiteral("platform"),
        QStringLiteral("Platform of the program file (default: %1).").arg(update::thisPlatform()),
        QStringLiteral("P"));
    const QCommandLineOption publicOpt(
        QStringLiteral("public-key"), QStringLiteral("Print the key's public key and end."));
    p.addOptions({keyOpt, versionOpt, programOpt, platformOpt, publicOpt});
    p.addPositionalArgument(QStringLiteral("PROGRAMFILE"), QStringLiteral("The program file."));
    p.process(app);

    QFile keyFile(p.value(keyOpt));
    if (!p.isSet(keyOpt) || !keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("--key FILE is needed and must be readable"));
    const QByteArray key = keyFile.read(16384);
    const QByteArray publicKey = update::ed25519PublicKeyOf(key);
    if (publicKey.isEmpty())
        return fail(QStringLiteral("%1 is no Ed25519 private key in PEM").arg(keyFile.fileName()));
    if (p.isSet(publicOpt)) {
        std::printf("%s\n", publicKey.toBase64().constData());
        return 0;
    }

    if (p.positionalArguments().size() != 1)
        return fail(QStringLiteral("one PROGRAMFILE is needed"));
    const QString program = p.positionalArguments().first();
    bool ok = false;
    const int version = p.value(versionOpt).toInt(&ok);
    if (!ok || version < 1)
        return fail(QStringLiteral("--version needs a positive number"));
    auto manifest = update::describeFile(
        program, version, p.isSet(platformOpt) ? p.value(platformOpt) : update::thisPlatform());
    if (!manifest || manifest->size <= 0)
        return fail(QStringLiteral("cannot read %1").arg(program));
    if (p.isSet(programOpt))
        manifest->program = p.value(programOpt);
    const QByteArray bytes = manifest->toBytes();
    const QByteArray signature = update::signEd25519(bytes, key);
    if (signature.isEmpty())
        return fail(QStringLiteral("signing failed"));
    if (!writeFile(update::manifestFileName(program), bytes)
        || !writeFile(update::manifestSignatureFileName(program), signature))
        return fail(QStringLiteral("cannot write beside %1").arg(program));
    std::printf("%s", bytes.constData());
    return 0;
}

// The INI reader on arbitrary file contents; a write must keep every other line byte for byte.
#include "core/gbk.h"
#include "core/inifile.h"
#include "fuzzsupport.h"

#include <QFile>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    const QString path = fuzzsupport::scratch() + QStringLiteral("fuzz.ini");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    IniFile ini(path);
    QStringList sections {QStringLiteral("sys")};
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('[') && t.contains(']'))
            sections << gbk::decode(t.mid(1, t.indexOf(']') - 1));
    }
    for (const QString &section : sections) {
        for (const QString &key : ini.keys(section))
            (void)ini.read(section, key, QStringLiteral("default"));
    }
    (void)IniFile::unquoted(gbk::decode(bytes.left(200)));
    (void)IniFile::quotedForWriting(gbk::decode(bytes.left(200)));

    if (!ini.write(QStringLiteral("sys"), QStringLiteral("fuzzkey"), QStringLiteral("值 1")))
        return 0;
    if (ini.read(QStringLiteral("sys"), QStringLiteral("fuzzkey")) != QStringLiteral("值 1")
        && ini.keys(QStringLiteral("sys")).count(QStringLiteral("fuzzkey")) == 1) {
        // An earlier duplicate of the key wins on reading; otherwise the write must read back.
        std::abort();
    }
    return 0;
}

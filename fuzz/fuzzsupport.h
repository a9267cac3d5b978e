#pragma once
// What every fuzz target shares: one QCoreApplication for the process, a scratch folder that
// outlives the inputs, and a small reader of the input's leading control bytes.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// An invariant of the code under test: a failure names itself and ends the run as a crash.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzsupport {

inline QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// On a memory file system where there is one: the readers under test sync what they write.
inline const QString &scratch()
{
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QStringLiteral("/dev/shm/rovlane-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/rovlane-fuzz-XXXXXX"));
    static const QString path = dir.path() + QLatin1Char('/');
    return path;
}

// Reads leading bytes as parameters; past the end it gives zeros.
class Bytes
{
public:
    Bytes(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    uint8_t next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArrayView rest() const
    {
        return QByteArrayView(
            reinterpret_cast<const char *>(m_data) + m_pos, qsizetype(m_size - m_pos));
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace fuzzsupport

#pragma once
// One HTTP GET into a file or into memory, on libcurl, for the updater's worker thread.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class QCryptographicHash;
class QIODevice;

namespace update {

struct DownloadResult
{
    bool ok = false; // whole body received with a success status
    qint64 announced = -1; // Content-Length, -1 when the server sent none
    qint64 received = 0;
    bool tooLarge = false; // more than the limit announced or sent: the transfer was stopped
    QString error; // what went wrong, for the log
};

struct DownloadHooks
{
    // Called on the calling thread: once when the length is known (-1: none), then per chunk.
    std::function<void(qint64 announced)> started;
    std::function<void(qint64 received)> progress;
    const std::atomic_bool *cancel = nullptr;
};

// Where the body of a file download goes besides the device: a hash of all of it and its
// first bytes (for the header check), so that nothing reads the file back.
struct BodyTap
{
    QCryptographicHash *hash = nullptr;
    QByteArray *head = nullptr;
    qsizetype headBytes = 4096;
};

// Streams the body into the device, at most maxBytes whether or not a length is announced. A
// body shorter than announced, a cut connection, an error status, a cancel or a body over the
// limit gives ok == false.
DownloadResult downloadToDevice(const QString &url, QIODevice *device, qint64 maxBytes,
    const DownloadHooks &hooks = {}, const BodyTap &tap = {});

// The same into memory.
DownloadResult downloadBytes(const QString &url, QByteArray *body, qint64 maxBytes);

} // namespace update

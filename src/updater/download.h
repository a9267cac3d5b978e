#pragma once
// One HTTP GET into a file or into memory, on libcurl, for the updater's worker thread.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace update {

struct DownloadResult
{
    bool ok = false; // whole body received with a success status
    qint64 announced = -1; // Content-Length, -1 when the server sent none
    qint64 received = 0;
    QString error; // what went wrong, for the log
};

struct DownloadHooks
{
    // Called on the calling thread: once when the length is known (-1: none), then per chunk.
    std::function<void(qint64 announced)> started;
    std::function<void(qint64 received)> progress;
    const std::atomic_bool *cancel = nullptr;
};

// Writes the body to the file (created or overwritten). A body shorter than announced, a cut
// connection, an error status or a cancel gives ok == false.
DownloadResult downloadToFile(
    const QString &url, const QString &filePath, const DownloadHooks &hooks = {});

// The same into memory, at most maxBytes.
DownloadResult downloadBytes(const QString &url, QByteArray *body, qint64 maxBytes);

} // namespace update

/*
 * Runs one blocking libcurl GET and streams its body into a device or a byte array under a size
 * limit. Both public functions fill a Transfer and pass it to perform(), which sets up curl and
 * turns the outcome into a DownloadResult. While curl runs, it calls onData and onProgress on the
 * same thread, and these share the Transfer with perform(), so its fields need no lock. Just the
 * cancel flag is meant to be set from elsewhere, hence its atomic type.
 */
#include "download.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace update {

namespace {

    // The state of one download, shared by curl's callbacks and perform(). Either device or memory
    // is set; the tap is served only along with a device.
    struct Transfer
    {
        QIODevice *device = nullptr;
        QByteArray *memory = nullptr;
        qint64 maxBytes = 0;
        const DownloadHooks *hooks = nullptr;
        BodyTap tap;
        CURL *curl = nullptr;
        qint64 received = 0;
        qint64 announced = -1;
        bool startedSent = false;
        bool writeFailed = false;
        bool tooLarge = false;
    };

    // Reports the length once, on the first body data or at the end of an empty body, as the
    // headers have been read by then. A transfer that fails earlier calls no `started` hook and
    // leaves announced at -1.
    void announceStart(Transfer &t)
    {
        if (t.startedSent)
            return;
        t.startedSent = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            t.announced = length;
        if (t.hooks && t.hooks->started)
            t.hooks->started(t.announced);
    }

    size_t onData(char *data, size_t size, size_t count, void *user)
    {
        auto &t = *static_cast<Transfer *>(user);
        const size_t bytes = size * count;
        announceStart(t);
        // The test comes before the chunk is stored, so the target never gets more than maxBytes.
        // The limit itself is allowed: with 1000, after 900 bytes a chunk of 100 passes and one of
        // 101 stops the transfer. Returning fewer bytes than were offered makes curl give up.
        if (t.announced > t.maxBytes || t.received + qint64(bytes) > t.maxBytes) {
            t.tooLarge = true;
            return 0;
        }
        if (t.device) {
            if (t.device->write(data, qint64(bytes)) != qint64(bytes)) {
                t.writeFailed = true;
                return 0;
            }
            // Hashed only after the device took the whole chunk, so the hash covers just what was
            // written.
            if (t.tap.hash)
                t.tap.hash->addData(QByteArrayView(data, qsizetype(bytes)));
            // Takes only what is still needed: with headBytes 4096 and 4000 bytes held, a chunk of
            // 1000 adds 96. Bytes already in the array count too, so it should start empty.
            if (t.tap.head && t.tap.head->size() < t.tap.headBytes)
                t.tap.head->append(
                    data, qMin(qsizetype(bytes), t.tap.headBytes - t.tap.head->size()));
        } else if (t.memory) {
            t.memory->append(data, qsizetype(bytes));
        }
        t.received += qint64(bytes);
        if (t.hooks && t.hooks->progress)
            t.hooks->progress(t.received);
        return bytes;
    }

    // A nonzero return aborts the transfer. curl also calls this while no data arrives, so a
    // cancel works during a stall; that needs CURLOPT_NOPROGRESS at 0.
    int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto &t = *static_cast<Transfer *>(user);
        return t.hooks && t.hooks->cancel && t.hooks->cancel->load() ? 1 : 0;
    }

    DownloadResult perform(const QString &url, Transfer &t)
    {
        static std::once_flag init;
        // curl's global setup has to run before the first handle and must not be repeated by each
        // download.
        std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

        DownloadResult result;
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(
            curl_easy_init(), &curl_easy_cleanup);
        if (!curl) {
            result.error = QStringLiteral("libcurl unavailable");
            return result;
        }
        t.curl = curl.get();
        const QByteArray urlBytes = url.toUtf8();
        char message[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(t.curl, CURLOPT_URL, urlBytes.constData());
        // Limits the schemes, as curl may also be built to read others, such as "file".
        curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Makes a status of 400 or above an error, so that the server's error page is not stored
        // as the file.
        curl_easy_setopt(t.curl, CURLOPT_FAILONERROR, 1L);
        // Keeps curl from using signals for timeouts, which would disturb a program with several
        // threads.
        curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT, 20L);
        // A stalled server ends the transfer instead of hanging the updater.
        curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_TIME, 60L);
        // A length above the limit ends the transfer before the body; a body without one is
        // counted in onData.
        curl_easy_setopt(t.curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.maxBytes));
        curl_easy_setopt(t.curl, CURLOPT_ERRORBUFFER, message);
        curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, &onData);
        curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(t.curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(t.curl, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(t.curl, CURLOPT_NOPROGRESS, 0L);

        const CURLcode code = curl_easy_perform(t.curl);
        if (code == CURLE_OK)
            announceStart(t); // an empty body calls no write
        result.announced = t.announced;
        result.received = t.received;
        result.tooLarge = t.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
        // Tested before the curl code, because a stop by onData reaches here as a mere write error
        // and the limit is the real reason.
        if (result.tooLarge) {
            result.error = QStringLiteral("more than %1 bytes").arg(t.maxBytes);
            return result;
        }
        if (code != CURLE_OK) {
            result.error = QString::fromUtf8(message[0] ? message : curl_easy_strerror(code));
            return result;
        }
        if (t.writeFailed) {
            result.error = QStringLiteral("write failed");
            return result;
        }
        // A length of -1 cannot be compared, so such a body counts as whole when curl ends without
        // an error.
        if (t.announced >= 0 && t.received != t.announced) {
            result.error
                = QStringLiteral("received %1 of %2 bytes").arg(t.received).arg(t.announced);
            return result;
        }
        result.ok = true;
        return result;
    }

} // namespace

// The hooks are kept by pointer, which holds because the call returns only after the transfer. A
// failed download leaves the bytes already written in the device, so the caller must check ok
// before using them.
DownloadResult downloadToDevice(const QString &url, QIODevice *device, qint64 maxBytes,
    const DownloadHooks &hooks, const BodyTap &tap)
{
    Transfer t;
    t.device = device;
    t.maxBytes = maxBytes;
    t.hooks = &hooks;
    t.tap = tap;
    return perform(url, t);
}

DownloadResult downloadBytes(const QString &url, QByteArray *body, qint64 maxBytes)
{
    // Old content would otherwise stay in front of the new body. After a failure the array may
    // hold a part of the body.
    body->clear();
    Transfer t;
    t.memory = body;
    t.maxBytes = maxBytes;
    return perform(url, t);
}

} // namespace update

#include "download.h"

#include <QFile>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace update {

namespace {

    struct Transfer
    {
        QFile *file = nullptr;
        QByteArray *memory = nullptr;
        qint64 maxBytes = 0;
        const DownloadHooks *hooks = nullptr;
        CURL *curl = nullptr;
        qint64 received = 0;
        qint64 announced = -1;
        bool startedSent = false;
        bool writeFailed = false;
    };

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
        if (t.file) {
            if (t.file->write(data, qint64(bytes)) != qint64(bytes)) {
                t.writeFailed = true;
                return 0;
            }
        } else if (t.memory) {
            if (t.memory->size() + qint64(bytes) > t.maxBytes) {
                t.writeFailed = true;
                return 0;
            }
            t.memory->append(data, qsizetype(bytes));
        }
        t.received += qint64(bytes);
        if (t.hooks && t.hooks->progress)
            t.hooks->progress(t.received);
        return bytes;
    }

    int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto &t = *static_cast<Transfer *>(user);
        return t.hooks && t.hooks->cancel && t.hooks->cancel->load() ? 1 : 0;
    }

    DownloadResult perform(const QString &url, Transfer &t)
    {
        static std::once_flag init;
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
        curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(t.curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT, 20L);
        // A stalled server ends the transfer instead of hanging the updater.
        curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(t.curl, CURLOPT_LOW_SPEED_TIME, 60L);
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
        if (code != CURLE_OK) {
            result.error = QString::fromUtf8(message[0] ? message : curl_easy_strerror(code));
            return result;
        }
        if (t.writeFailed) {
            result.error = QStringLiteral("write failed");
            return result;
        }
        if (t.announced >= 0 && t.received != t.announced) {
            result.error
                = QStringLiteral("received %1 of %2 bytes").arg(t.received).arg(t.announced);
            return result;
        }
        result.ok = true;
        return result;
    }

} // namespace

DownloadResult downloadToFile(
    const QString &url, const QString &filePath, const DownloadHooks &hooks)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        DownloadResult result;
        result.error = file.errorString();
        return result;
    }
    Transfer t;
    t.file = &file;
    t.hooks = &hooks;
    DownloadResult result = perform(url, t);
    if (!file.flush() && result.ok) {
        result.ok = false;
        result.error = file.errorString();
    }
    return result;
}

DownloadResult downloadBytes(const QString &url, QByteArray *body, qint64 maxBytes)
{
    body->clear();
    Transfer t;
    t.memory = body;
    t.maxBytes = maxBytes;
    return perform(url, t);
}

} // namespace update

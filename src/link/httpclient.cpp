#include "link/httpclient.h"

#include "core/gbk.h"
#include "core/logging.h"
#include "core/postbody.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace http {
namespace {

std::atomic<int> g_timeoutSeconds{60};

void globalInit()
{
    // curl_global_init is not thread-safe; run it once before the first handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *out = static_cast<QByteArray *>(user);
    const size_t n = size * count;
    constexpr qsizetype maxBody = 256 * 1024 * 1024;
    if (out->size() + qsizetype(n) > maxBody)
        return 0; // makes curl fail the transfer instead of eating memory
    out->append(data, qsizetype(n));
    return n;
}

struct Easy
{
    CURL *handle = nullptr;
    curl_slist *headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    Easy()
    {
        globalInit();
        handle = curl_easy_init();
    }
    ~Easy()
    {
        if (headers)
            curl_slist_free_all(headers);
        if (handle)
            curl_easy_cleanup(handle);
    }
    Easy(const Easy &) = delete;
    Easy &operator=(const Easy &) = delete;

    void common(const QByteArray &url, QByteArray *body)
    {
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, body);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(std::min(g_timeoutSeconds.load(), 30)));
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(g_timeoutSeconds.load()));
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    }
};

} // namespace

void setTimeoutSeconds(int seconds)
{
    g_timeoutSeconds = std::max(1, seconds);
}

int timeoutSeconds()
{
    return g_timeoutSeconds;
}

namespace {

// Runs the prepared transfer and fills in how it ended.
void finish(Easy &easy, Result &result)
{
    const CURLcode code = curl_easy_perform(easy.handle);
    if (code != CURLE_OK) {
        result.error = QString::fromLocal8Bit(easy.errorText[0] ? easy.errorText : curl_easy_strerror(code));
        qCDebug(lcLink) << "HTTP transfer failed:" << result.error;
        return;
    }
    curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &result.status);
    if (result.status >= 400) {
        result.error = QStringLiteral("HTTP/1.0 %1").arg(result.status);
        qCDebug(lcLink) << "HTTP error status" << result.status;
        return;
    }
    result.ok = true;
}

} // namespace

Result get(const QString &url)
{
    Result result;
    Easy easy;
    if (!easy.handle) {
        result.error = QStringLiteral("HTTP client could not be created");
        return result;
    }
    const QByteArray urlBytes = gbk::encode(url);
    easy.common(urlBytes, &result.body);
    curl_easy_setopt(easy.handle, CURLOPT_HTTPGET, 1L);
    finish(easy, result);
    if (!result.ok)
        result.body.clear();
    return result;
}

QByteArray getBytes(const QString &url)
{
    return get(url).body;
}

Result postBytes(const QString &url, const QByteArray &body)
{
    Result result;
    Easy easy;
    if (!easy.handle) {
        result.error = QStringLiteral("HTTP client could not be created");
        return result;
    }
    const QByteArray urlBytes = gbk::encode(url);
    easy.common(urlBytes, &result.body);
    curl_easy_setopt(easy.handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy.handle, CURLOPT_POST, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(easy.handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    easy.headers = curl_slist_append(easy.headers, "Content-Type: text/html;charset=GBK");
    easy.headers = curl_slist_append(easy.headers, "Expect:");
    curl_easy_setopt(easy.handle, CURLOPT_HTTPHEADER, easy.headers);
    finish(easy, result);
    return result;
}

QString xmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString recordDocument(const QString &type, const QList<QPair<QString, QString>> &fields)
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>") + type
                  + QStringLiteral("</type></head><body>");
    for (const auto &[name, value] : fields)
        doc += u'<' + name + u'>' + xmlEscape(value) + QStringLiteral("</") + name + u'>';
    doc += QStringLiteral("</body></Root>");
    return doc;
}

QByteArray formEncodeDocument(const QByteArray &doc)
{
    return postbody::encode(doc);
}

} // namespace http

QString httpGet(const QString &url)
{
    return gbk::decode(http::getBytes(url));
}

http::PostResult httpPostXml(const QString &url, const QString &document)
{
    return http::postBytes(url, http::formEncodeDocument(gbk::encode(document)));
}

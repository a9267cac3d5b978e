/*
 * Performs blocking HTTP GET and POST requests with libcurl and builds the XML documents that are
 * posted. Each request gets its own easy and multi handle, so calls on different threads share
 * just the timeout and the abort flag. A transfer takes its common settings first, then those of
 * its method, then the caller's cancel flag, and finally runs until it ends or is stopped.
 * Failures come back in the Result as text, with ok left unset.
 */
#include "link/httpclient.h"

#include "core/gbk.h"
#include "core/logging.h"
#include "core/postbody.h"

#include <atomic>
#include <curl/curl.h>
#include <mutex>

namespace http {
namespace {

    std::atomic<int> g_timeoutSeconds {60};
    // Nothing sets this back to false, so after abortTransfers() running transfers stop and later
    // ones end before they send anything.
    std::atomic<bool> g_aborted {false};
    constexpr int AbortCheckMs = 100;

    void globalInit()
    {
        // curl_global_init is not thread-safe; run it once before the first handle.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    // curl calls this once per piece of the body as it arrives. A return value other than n counts
    // as a write error and ends the transfer.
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

    int checkAbort(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return g_aborted ? 1 : 0;
    }

    // Owns the curl handle, the header list and the error buffer for one transfer. curl keeps
    // plain pointers to the list and the buffer, so the object must stay in place until the
    // transfer is over, which is why it cannot be copied.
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

        // curl copies the URL but not the body target, so the QByteArray behind `body` must
        // outlive the transfer.
        void common(const QByteArray &url, QByteArray *body)
        {
            curl_easy_setopt(handle, CURLOPT_URL, url.constData());
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, body);
            curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
            // Transfers run on several threads, where curl's signal-based timeouts must not be
            // used.
            curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
            // Connecting gets at most 30 seconds of the total: a timeout of 60 gives 30, a timeout
            // of 10 gives 10.
            curl_easy_setopt(
                handle, CURLOPT_CONNECTTIMEOUT, long(std::min(g_timeoutSeconds.load(), 30)));
            curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(g_timeoutSeconds.load()));
            curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &checkAbort);
            // curl calls the progress function only when progress reporting is on, and it is off
            // by default.
            curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        }
    };

} // namespace

// The lower bound matters because curl takes 0 as no time limit. A new value applies to transfers
// set up afterwards.
void setTimeoutSeconds(int seconds)
{
    g_timeoutSeconds = std::max(1, seconds);
}

int timeoutSeconds()
{
    return g_timeoutSeconds;
}

void abortTransfers()
{
    g_aborted = true;
}

// Escapes just control bytes, the space and DEL, so a space (0x20) becomes %20. The percent sign
// passes unchanged, which keeps parts the caller has already escaped intact, and GBK bytes from
// 0x80 up go out raw.
QByteArray wireUrl(const QString &url)
{
    const QByteArray bytes = gbk::encode(url);
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = uchar(c);
        if (b <= 0x20 || b == 0x7f) {
            out += '%';
            out += "0123456789ABCDEF"[b >> 4];
            out += "0123456789ABCDEF"[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

    bool stopped(const std::atomic_bool *cancelled)
    {
        return g_aborted || (cancelled && *cancelled);
    }

    // Runs the transfer on a multi handle of its own, looking at the abort flag and the caller's
    // at least every AbortCheckMs: the progress callback alone runs only once a second while
    // nothing arrives. A call cancelled before it starts sends nothing.
    CURLcode perform(CURL *handle, const std::atomic_bool *cancelled)
    {
        if (stopped(cancelled))
            return CURLE_ABORTED_BY_CALLBACK;
        CURLM *multi = curl_multi_init();
        if (!multi)
            return CURLE_OUT_OF_MEMORY;
        // This value remains if the handle cannot be added or curl_multi_perform fails, so such a
        // run does not pass for a success.
        CURLcode code = CURLE_FAILED_INIT;
        if (curl_multi_add_handle(multi, handle) == CURLM_OK) {
            int running = 1;
            while (running) {
                if (curl_multi_perform(multi, &running) != CURLM_OK)
                    break;
                // Tested before the stop flags, so a transfer that has just completed keeps its
                // real result even if a stop arrives at the same moment.
                if (!running)
                    break;
                if (stopped(cancelled)) {
                    code = CURLE_ABORTED_BY_CALLBACK;
                    break;
                }
                // Returns early when the socket has something to do; otherwise it waits up to 100
                // ms, which bounds the delay before a stop is noticed.
                curl_multi_poll(multi, nullptr, 0, AbortCheckMs, nullptr);
            }
            int left = 0;
            // The transfer's own result is found in this message queue. A stopped transfer has
            // left no message there, so the abort code set above stands.
            while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == handle)
                    code = msg->data.result;
            }
            // The easy handle must leave the multi handle before either is cleaned up.
            curl_multi_remove_handle(multi, handle);
        }
        curl_multi_cleanup(multi);
        return code;
    }

    // Runs the prepared transfer and fills in how it ended.
    void finish(Easy &easy, Result &result, const std::atomic_bool *cancelled)
    {
        const CURLcode code = perform(easy.handle, cancelled);
        if (code != CURLE_OK) {
            // The buffer stays empty when a call is stopped before it starts; curl's general text
            // for the code is used then.
            result.error = QString::fromLocal8Bit(
                easy.errorText[0] ? easy.errorText : curl_easy_strerror(code));
            qCDebug(lcLink) << "HTTP transfer failed:" << result.error;
            return;
        }
        curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &result.status);
        // Statuses below 400 count as success, redirects too, since curl does not follow them
        // unless told to.
        if (result.status >= 400) {
            result.error = QStringLiteral("HTTP/1.0 %1").arg(result.status);
            qCDebug(lcLink) << "HTTP error status" << result.status;
            return;
        }
        result.ok = true;
    }

} // namespace

namespace {
    int abortWhenCancelled(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // The caller's stop, and the program's exit like every other transfer.
        return g_aborted || static_cast<const std::atomic_bool *>(flag)->load() ? 1 : 0;
    }

    // Must run after common(), whose progress function it replaces. The flag is read during the
    // whole transfer, so it has to outlive the call; with a null flag the plain abort check stays
    // in place.
    void watchCancel(Easy &easy, const std::atomic_bool *cancelled)
    {
        if (!cancelled)
            return;
        curl_easy_setopt(easy.handle, CURLOPT_XFERINFOFUNCTION, &abortWhenCancelled);
        curl_easy_setopt(
            easy.handle, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool *>(cancelled));
        curl_easy_setopt(easy.handle, CURLOPT_NOPROGRESS, 0L);
    }

    // One transfer on a handle of its own; `method` sets what differs between GET and POST.
    template <typename Method>
    Result transfer(const QString &url, const std::atomic_bool *cancelled, Method method)
    {
        Result result;
        Easy easy;
        if (!easy.handle) {
            result.error = QStringLiteral("HTTP client could not be created");
            return result;
        }
        const QByteArray urlBytes = wireUrl(url);
        easy.common(urlBytes, &result.body);
        method(easy);
        watchCancel(easy, cancelled);
        finish(easy, result, cancelled);
        return result;
    }

} // namespace

Result get(const QString &url, const std::atomic_bool *cancelled)
{
    Result result = transfer(
        url, cancelled, [](Easy &easy) { curl_easy_setopt(easy.handle, CURLOPT_HTTPGET, 1L); });
    // On failure a GET returns no body, so an error page cannot be taken for data. A POST keeps
    // whatever the server sent along with its error status.
    if (!result.ok)
        result.body.clear();
    return result;
}

Result post(const QString &url, const QByteArray &body, const std::atomic_bool *cancelled)
{
    return transfer(url, cancelled, [&body](Easy &easy) {
        curl_easy_setopt(easy.handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(easy.handle, CURLOPT_POST, 1L);
        // curl does not copy the post data; the caller's array lasts long enough because the call
        // blocks until the end. The explicit size lets zero bytes through.
        curl_easy_setopt(easy.handle, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(easy.handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        easy.headers = curl_slist_append(easy.headers, "Content-Type: text/html;charset=GBK");
        // A header name without a value removes curl's own Expect header, so a large post does not
        // wait for the server's go-ahead.
        easy.headers = curl_slist_append(easy.headers, "Expect:");
        curl_easy_setopt(easy.handle, CURLOPT_HTTPHEADER, easy.headers);
    });
}

// Goes through the text once, so the ampersand of an inserted entity is not escaped again. Quotes
// stay as they are, which suits element text but not attribute values.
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
        else if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            || c.unicode() == 0xfffe || c.unicode() == 0xffff)
            continue; // not allowed anywhere in an XML document: one would spoil the whole post
        else
            out += c;
    }
    return out;
}

// Only the values are escaped; the type and the field names are inserted as given and must be
// valid XML already. Fields keep the list's order, and a repeated name is written twice. The text
// has to be encoded as GBK before sending to match its declaration.
QString recordDocument(const QString &type, const QList<QPair<QString, QString>> &fields)
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>")
        + type + QStringLiteral("</type></head><body>");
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

#pragma once
// HTTP exchanges with the query service on libcurl: one easy handle per call, so every function
// here may be called from any thread at the same time.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>

namespace http {

// Time-out of one whole request; generous, only there so a dead server cannot hang a caller.
void setTimeoutSeconds(int seconds);
int timeoutSeconds();

// Ends every transfer in progress within a fraction of a second and fails every later one at
// once: called when the program exits, so that no worker keeps it waiting.
void abortTransfers();

// The URL bytes as sent: GBK, with a blank or a control byte (which libcurl refuses) written as
// %XX (a blank as %20); every other byte goes out as given.
QByteArray wireUrl(const QString &url);

// What one exchange gave: the body of an answered request, or the transport's message.
struct Result
{
    bool ok = false;
    QByteArray body;
    QString error; // when !ok: the transport's message, or "HTTP/1.0 <status>"
    long status = 0;
};

// The two exchanges the service client makes; the URL text goes out as wireUrl() gives it, and
// each is aborted soon after *cancelled turns true.
// GET of the URL; the body is empty on any failure (no connection, error status, broken reply).
Result get(const QString &url, const std::atomic_bool *cancelled = nullptr);
// POST of already encoded body bytes, HTTP/1.0, Content-Type "text/html;charset=GBK". The body
// of any answered request is returned.
Result post(
    const QString &url, const QByteArray &body, const std::atomic_bool *cancelled = nullptr);

// "&", "<", ">" as character data.
QString xmlEscape(const QString &text);

// The record document on one line: declaration, <Root>, <head><type>, <body> with the fields.
QString recordDocument(const QString &type, const QList<QPair<QString, QString>> &fields);

// Wire form of a record post: up to and including the first "=" unchanged, after it letters and
// digits kept, blank as "+", every other byte as %XX (upper case).
QByteArray formEncodeDocument(const QByteArray &gbkDocument);

} // namespace http

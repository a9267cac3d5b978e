// Exit aborts the HTTP transfers in progress. An executable of its own: the abort holds for the
// rest of the process.
#include "fleet/addresslookupworker.h"
#include "link/httpclient.h"
#include "service/serviceclient.h"
#include "testpeers.h"

#include <QElapsedTimer>
#include <QTest>

class tst_HttpAbort : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exitAbortsAddressLookupInProgress()
    {
        HttpPeer peer;
        // The peer still records the request but never replies, so the lookup stays blocked inside
        // its transfer until something ends it.
        peer.setSilent(true);
        // With a 60 second limit the timeout cannot be what ends the lookup within the 1000 ms
        // checked below.
        http::setTimeoutSeconds(60);
        AddressLookupWorker worker;
        worker.setResolver([&peer](double, double) {
            return ServiceClient::fetchText(ServiceRequest(peer.base() + u"/addr"_qs));
        });
        worker.enqueue(u"D1"_qs, 113.6, 34.7);
        // The abort must find a transfer under way, and a recorded request proves the lookup has
        // reached the peer.
        QTRY_COMPARE(peer.requests().size(), 1);

        QElapsedTimer elapsed;
        elapsed.start();
        http::abortTransfers();
        worker.stop();
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));

        // Nothing goes out afterwards.
        elapsed.restart();
        QCOMPARE(ServiceClient::fetchText(ServiceRequest(peer.base() + u"/x"_qs)), QString());
        const http::Result post
            = ServiceClient::exchange(ServiceRequest(peer.base() + u"/up"_qs, u"<a/>"_qs));
        QVERIFY(elapsed.elapsed() < 1000);
        QVERIFY(!post.ok);
        QVERIFY(!post.error.isEmpty());
        // The count is still 1, from the lookup: neither the GET nor the POST made after the abort
        // reached the peer.
        QCOMPARE(peer.requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_HttpAbort)
#include "tst_httpabort.moc"

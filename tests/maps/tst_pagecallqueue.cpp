/*
 * Checks which held page calls survive until take() joins their statements into one script. Each
 * test feeds a new queue through hold(), whose statements show only the function and first
 * argument, so the expected script tells both what was kept and in what order. A later call
 * displaces an earlier one with the same subject, and the survivor stands where the later call was
 * made.
 */
#include "maps/pagecallqueue.h"

#include <QTest>

class tst_PageCallQueue : public QObject
{
    Q_OBJECT

    // Holds a call whose statement is its function name and first argument.
    static void hold(
        PageCallQueue &q, const QString &function, std::initializer_list<QVariant> args = {})
    {
        q.hold(function, args,
            function + u'(' + (args.size() ? args.begin()->toString() : QString())
                + QStringLiteral(");"));
    }

private Q_SLOTS:
    void lastStateOfEachMarkerAndView()
    {
        PageCallQueue q;
        hold(q, u"addpoiLable"_qs, {u"A"_qs, 1.0});
        hold(q, u"zoomIn"_qs);
        hold(q, u"setCenter"_qs, {1.0, 2.0});
        hold(q, u"addpoiLable"_qs, {u"B"_qs, 1.0});
        // Displaces the first A and takes its own place in the order, so A comes after zoomIn
        // although it was first held before it.
        hold(q, u"addpoiLable"_qs, {u"A"_qs, 2.0});
        hold(q, u"setCenter"_qs, {3.0, 4.0});
        hold(q, u"deletelable"_qs, {u"B"_qs});
        hold(q, u"addOverlay"_qs, {7, u"1,2"_qs});
        hold(q, u"addOverlay"_qs, {7, u"3,4"_qs});
        QCOMPARE(q.size(), 5);
        QCOMPARE(
            q.take(), u"zoomIn();addpoiLable(A);setCenter(3);deletelable(B);addOverlay(7);"_qs);
        QCOMPARE(q.size(), 0);
    }

    void clearDropsDrawingsOnly()
    {
        PageCallQueue q;
        hold(q, u"addpoiLable"_qs, {u"A"_qs});
        hold(q, u"addLine"_qs, {1.0});
        hold(q, u"setZoom"_qs, {5});
        hold(q, u"drawrect"_qs);
        hold(q, u"clearOverlays"_qs);
        hold(q, u"addLine"_qs, {2.0});
        // Displaces the earlier clear and the line after it. setZoom and drawrect stay, as a clear
        // does not undo them.
        hold(q, u"clearOverlays"_qs);
        hold(q, u"addpoiLable"_qs, {u"A"_qs});
        QCOMPARE(q.take(), u"setZoom(5);drawrect();clearOverlays();addpoiLable(A);"_qs);
    }

    void wholeViewReplacesCentreAndZoom()
    {
        PageCallQueue q;
        hold(q, u"setZoom"_qs, {5});
        hold(q, u"setCenter"_qs, {1.0, 2.0});
        hold(q, u"setCenterZoom"_qs, {12, 3.0, 4.0});
        // Does not displace setCenterZoom, whose zoom of 12 is still needed.
        hold(q, u"setCenter"_qs, {5.0, 6.0});
        QCOMPARE(q.take(), u"setCenterZoom(12);setCenter(5);"_qs);
    }

    void labelTakesThePlaceOfTheOneItReplaces()
    {
        PageCallQueue q;
        hold(q, u"addpoi"_qs, {u"old"_qs, 1.0, 2.0, QString()});
        // The fourth argument names the label being replaced, so the held "old" goes.
        hold(q, u"addpoi"_qs, {u"new"_qs, 1.0, 2.0, u"old"_qs});
        QCOMPARE(q.take(), u"addpoi(new);"_qs);
    }

    void callsWithoutStateAreCapped()
    {
        PageCallQueue q;
        hold(q, u"addpoiLable"_qs, {u"A"_qs});
        for (int i = 0; i < PageCallQueue::MaxUnkeyed + 5; ++i)
            hold(q, u"addLine"_qs, {i});
        hold(q, u"clearOverlays"_qs);
        QCOMPARE(q.size(), 1);
        for (int i = 0; i < PageCallQueue::MaxUnkeyed + 5; ++i)
            hold(q, u"addLine"_qs, {i});
        QCOMPARE(q.size(), PageCallQueue::MaxUnkeyed + 1);
        const QString script = q.take();
        QVERIFY(script.startsWith(u"clearOverlays();addLine(5);"_qs));
        QVERIFY(script.endsWith(QStringLiteral("addLine(%1);").arg(PageCallQueue::MaxUnkeyed + 4)));
    }
};

QTEST_GUILESS_MAIN(tst_PageCallQueue)
#include "tst_pagecallqueue.moc"

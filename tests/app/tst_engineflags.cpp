/*
 * Checks how the program's script flag is merged with flags that are already set: each row holds
 * the text before and after.
 */
#include "app/engineflags.h"

#include <QTest>

class TestEngineFlags : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withProgramFlags_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unset") << QByteArray() << QByteArray("--js-flags=--optimize-for-size");
        // Blanks alone count as unset and are not kept in front.
        QTest::newRow("blank") << QByteArray("  ") << QByteArray("--js-flags=--optimize-for-size");
        QTest::newRow("other flags kept")
            << QByteArray("--disable-gpu --no-sandbox")
            << QByteArray("--disable-gpu --no-sandbox --js-flags=--optimize-for-size");
        // Script flags that are already present stay as they are; nothing is appended.
        QTest::newRow("operator's script flags win")
            << QByteArray("--js-flags=--max-old-space-size=64")
            << QByteArray("--js-flags=--max-old-space-size=64");
    }
    void withProgramFlags()
    {
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, expected);
        QCOMPARE(engineflags::withProgramFlags(current), expected);
    }
};

QTEST_GUILESS_MAIN(TestEngineFlags)
#include "tst_engineflags.moc"

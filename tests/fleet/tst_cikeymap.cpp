/*
 * Checks a case-insensitive map that holds plain pointers to records and reads the key out of a
 * QString member. The map does not own the records, so each test keeps them alive for as long as
 * the map may read them. One test walks through fixed keys, the other runs a long random sequence
 * and compares the result with std::map.
 */
#include "fleet/cikeymap.h"

#include <QRandomGenerator>
#include <QTest>
#include <map>
#include <memory>

namespace {
struct Rec
{
    QString key;
};
} // namespace

class TestCiKeyMap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void caseInsensitive();
    void insertRemoveAgainstReference();
};

void TestCiKeyMap::caseInsensitive()
{
    fleetkeys::CiMap<Rec, &Rec::key> map;
    Rec a {QStringLiteral("AbC")}, b {QStringLiteral("粤B123x")};
    map.insert(&a);
    map.insert(&b);
    QCOMPARE(map.find(u"abc"), &a);
    QCOMPARE(map.find(u"ABC"), &a);
    QCOMPARE(map.find(u"粤b123X"), &b);
    QCOMPARE(map.find(u"ab"), nullptr);
    Rec a2 {QStringLiteral("ABC")};
    map.insert(&a2); // same key: replaces
    QCOMPARE(map.size(), size_t(2));
    QCOMPARE(map.find(u"abc"), &a2);
    map.remove(u"aBc");
    QCOMPARE(map.find(u"abc"), nullptr);
    QCOMPARE(map.size(), size_t(1));
    map.clear();
    QCOMPARE(map.find(u"粤B123x"), nullptr);
}

void TestCiKeyMap::insertRemoveAgainstReference()
{
    // Random inserts and removals checked against std::map: probe chains survive deletion.
    fleetkeys::CiMap<Rec, &Rec::key> map;
    std::map<QString, std::unique_ptr<Rec>> ref;
    QRandomGenerator rng(42);
    for (int step = 0; step < 20000; ++step) {
        const QString key = QStringLiteral("K%1").arg(rng.bounded(3000));
        if (rng.bounded(3) == 0) {
            // The map lets go first, because the erase below destroys the record whose key it
            // reads.
            map.remove(key.toLower());
            ref.erase(key);
        } else if (!ref.count(key)) {
            auto rec = std::make_unique<Rec>(Rec {key});
            map.insert(rec.get());
            // Moving the unique_ptr leaves the record's address unchanged, so the pointer in the
            // map stays good.
            ref[key] = std::move(rec);
        }
    }
    QCOMPARE(map.size(), ref.size());
    for (int k = 0; k < 3000; ++k) {
        // Lower case here, while the records hold "K" keys.
        const QString key = QStringLiteral("k%1").arg(k);
        const auto it = ref.find(key.toUpper());
        QCOMPARE(map.find(key), it == ref.end() ? nullptr : it->second.get());
    }
}

QTEST_APPLESS_MAIN(TestCiKeyMap)
#include "tst_cikeymap.moc"

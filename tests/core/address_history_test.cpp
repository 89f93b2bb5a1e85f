// The device addresses a wallpaper went to, as kept in their file.

#include "core/address_history.h"
#include "support/files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace korv;
using namespace korv::test;

class AddressHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void mostRecentFirstAndTenAtMost();
    void aDamagedFileIsAnEmptyHistory_data();
    void aDamagedFileIsAnEmptyHistory();
};

void AddressHistoryTest::mostRecentFirstAndTenAtMost() {
    QTemporaryDir dir;
    const QString file = dir.filePath("korvimag-addresses.txt");
    AddressHistory history;
    history.load(file);
    QVERIFY(history.addresses().isEmpty());
    // Eleven adds exceed the limit of ten by one, so the oldest, device1, is dropped and device11
    // leads.
    for (int i = 1; i <= 11; ++i) history.add(QStringLiteral("device%1@example.jp").arg(i));
    QCOMPARE(history.addresses().size(), 10);
    QCOMPARE(history.addresses().first(), QStringLiteral("device11@example.jp"));
    QVERIFY(!history.addresses().contains(QStringLiteral("device1@example.jp")));  // the oldest went
    // Sent to again: to the front, not twice.
    history.add(QStringLiteral("device5@example.jp"));
    // Adding an address already held moves it to the front instead of adding a second copy, so
    // there are still ten.
    QCOMPARE(history.addresses().first(), QStringLiteral("device5@example.jp"));
    QCOMPARE(history.addresses().count(QStringLiteral("device5@example.jp")), 1);
    // A line end can never get into the file.
    history.add(QStringLiteral("ママ@example.jp\r\nInjected: yes"));
    history.forget(QStringLiteral("device11@example.jp"));

    // A second history loading the same file shows that each add and forget was written to the
    // file without any explicit save.
    AddressHistory again;
    again.load(file);
    QCOMPARE(again.addresses(), history.addresses());
    QCOMPARE(again.addresses().first(), QStringLiteral("ママ@example.jpInjected: yes"));
    QVERIFY(!again.addresses().contains(QStringLiteral("device11@example.jp")));
    // Traced: device2 to device11 make ten, device5 moves up, the injected address makes eleven
    // and pushes device2 out, and forgetting device11 leaves nine lines; a CR LF kept inside the
    // address would add a tenth newline.
    QCOMPARE(readBytes(file).count(QByteArrayLiteral("\n")), 9);
}

void AddressHistoryTest::aDamagedFileIsAnEmptyHistory_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not UTF-8") << QByteArray("papa@example.jp\n\x82\xA0\x82\xA2@example.jp\n");
    QTest::newRow("binary") << QByteArray("GIF89a\x00\x01\x02", 9);
    QTest::newRow("far too large") << QByteArray(100'000, 'a');
    // An empty row stands for the last case, where a folder is made in place of the file.
    QTest::newRow("a folder of that name") << QByteArray();
}

void AddressHistoryTest::aDamagedFileIsAnEmptyHistory() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString file = dir.filePath("korvimag-addresses.txt");
    if (bytes.isEmpty())
        QVERIFY(QDir(dir.path()).mkdir("korvimag-addresses.txt"));
    else
        QVERIFY(writeBytes(file, bytes));
    AddressHistory history;
    history.load(file);
    // Each damaged form loads as no addresses at all; the valid first line of the not-UTF-8 row is
    // not kept either.
    QVERIFY(history.addresses().isEmpty());
    // Sending again starts it afresh (a folder in the way only keeps it for the run).
    history.add(QStringLiteral("papa@example.jp"));
    QCOMPARE(history.addresses(), QStringList{"papa@example.jp"});
}

QTEST_GUILESS_MAIN(AddressHistoryTest)
#include "address_history_test.moc"

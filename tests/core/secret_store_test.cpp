// The password in the desktop's secret store: the real one (gnome-keyring-daemon on a session bus
// of the test's own), and none at all.

#include "core/secret_store.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace korv;

namespace {

// Reads the stored password with a store of its own, as the next start of the program would.
QString passwordAtNextStart() {
    SecretStore store;
    QSignalSpy loaded(&store, &SecretStore::passwordLoaded);
    store.load();
    if (!loaded.wait(10'000)) return QStringLiteral("<no answer>");
    return store.password();
}

}  // namespace

class SecretStoreTest : public QObject {
    Q_OBJECT
private slots:
    void withTheDesktopsStore();
    void withoutAStore();
};

void SecretStoreTest::withTheDesktopsStore() {
    if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(QLatin1String("disabled")))
        QSKIP("run under dbus-run-session (ctest does)");
    // A keyring of the test's own, in a home of its own, unlocked as a desktop login would.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("share")));
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"), {"--unlock", "--components=secrets"});
    QVERIFY2(daemon.waitForStarted(), "gnome-keyring-daemon is missing");
    daemon.write("test-keyring-password");
    daemon.closeWriteChannel();
    QVERIFY(daemon.waitForFinished(10'000));

    SecretStore store;
    QSignalSpy loaded(&store, &SecretStore::passwordLoaded);
    store.load();
    QVERIFY(loaded.wait(10'000));
    QCOMPARE(store.state(), SecretStore::State::Available);
    QCOMPARE(store.password(), QString());

    QSignalSpy answered(&store, &SecretStore::stateChanged);
    store.store(QStringLiteral("pässwörd-1"));
    QCOMPARE(store.password(), QStringLiteral("pässwörd-1"));  // kept at once
    QTRY_COMPARE_WITH_TIMEOUT(passwordAtNextStart(), QStringLiteral("pässwörd-1"), 10'000);
    QCOMPARE(store.state(), SecretStore::State::Available);

    store.store(QString());
    QTRY_COMPARE_WITH_TIMEOUT(passwordAtNextStart(), QString(), 10'000);

    // Nothing of it in the keyring's own files in the clear.
    QProcess find;
    find.start(QStringLiteral("grep"), {"-r", "-l", "pässwörd-1", home.path()});
    QVERIFY(find.waitForFinished());
    QCOMPARE(find.readAllStandardOutput(), QByteArray());
}

void SecretStoreTest::withoutAStore() {
    if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(QLatin1String("disabled")))
        QSKIP("run without a session bus (ctest does)");
    SecretStore store;
    QSignalSpy loaded(&store, &SecretStore::passwordLoaded);
    store.load();
    QVERIFY(loaded.wait(10'000));
    QCOMPARE(store.state(), SecretStore::State::Unavailable);
    store.store(QStringLiteral("for-this-run"));
    QCOMPARE(store.password(), QStringLiteral("for-this-run"));  // kept for the run
    QTRY_COMPARE(store.state(), SecretStore::State::Unavailable);
    QCOMPARE(passwordAtNextStart(), QString());  // and nowhere else
}

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "secret_store_test.moc"

// Where the working files live.

#include "core/working_folder.h"
#include "support/files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace korv;
using namespace korv::test;

class WorkingFolderTest : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void aNewDataFolderStartsFromTheSettingsBesideTheProgram();
    void namesOfTheWorkingFiles();
};

// writable is the answer to every writability question. The data folder in the expected paths is a
// placeholder that choice() swaps for a temporary one.
void WorkingFolderTest::choice_data() {
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("settingsFile");
    const QString data = QStringLiteral("/home/user/.local/share/korvimag");
    // A program in the root folder gives /korvimag.ini, with no doubled separator.
    QTest::newRow("the root folder") << "/" << true << "/korvimag.ini";
    QTest::newRow("a folder of its own") << "/opt/korvimag" << true << "/opt/korvimag/korvimag.ini";
    QTest::newRow("reported with a separator") << "/opt/korvimag/" << true << "/opt/korvimag/korvimag.ini";
    QTest::newRow("a folder it cannot write") << "/opt/korvimag" << false << data + "/korvimag.ini";
    QTest::newRow("installed, not writable") << "/usr/bin" << false << data + "/korvimag.ini";
    // Under /usr/bin and /usr/local/bin the data folder is used even when the folder can be
    // written.
    QTest::newRow("installed, run by root") << "/usr/bin" << true << data + "/korvimag.ini";
    QTest::newRow("installed locally, run by root") << "/usr/local/bin/" << true << data + "/korvimag.ini";
}

void WorkingFolderTest::choice() {
    QFETCH(QString, programFolder);
    QFETCH(bool, writable);
    QFETCH(QString, settingsFile);
    QTemporaryDir home;
    const QString data = home.filePath("korvimag");
    QStringList asked;
    // The check records every folder it is asked about, so the next lines can see what was passed
    // to it.
    const WorkingFolder folder = WorkingFolder::forProgram(programFolder, data, [&](const QString& f) {
        asked << f;
        return writable;
    });
    QCOMPARE(folder.settingsFile(), QString(settingsFile).replace("/home/user/.local/share/korvimag", data));
    // No folder is asked about with a trailing separator, except the root itself.
    for (const QString& f : asked) QVERIFY(!f.endsWith('/') || f == "/");
}

void WorkingFolderTest::aNewDataFolderStartsFromTheSettingsBesideTheProgram() {
    QTemporaryDir program, home;
    const QByteArray shipped = "IniDataVersion =0\r\nMailAddress    =\r\nFromAddress    =me@example.jp\r\n"
                               "SMTPAddress    =smtp.example.jp\r\nForm1Check1    =0\r\nForm1Option(0) =True\r\n";
    QVERIFY(writeBytes(program.filePath("korvimag.ini"), shipped));
    const QString data = home.filePath("share/korvimag");
    auto notWritable = [](const QString&) { return false; };

    // With the program folder unwritable, the data folder is created and chosen, and it gets a
    // byte-for-byte copy of the settings file shipped beside the program.
    QCOMPARE(WorkingFolder::forProgram(program.path(), data, notWritable).path(), data);
    QCOMPARE(readBytes(data + "/korvimag.ini"), shipped);
    // Once the folder is there, it is the user's: the copy beside the program is not taken again.
    QVERIFY(writeBytes(data + "/korvimag.ini", "IniDataVersion =0\r\nMailAddress    =mine@example.jp\r\n"));
    // A second choice must leave the user's edited file as it is, rather than copying the shipped
    // one over it.
    WorkingFolder::forProgram(program.path(), data, notWritable);
    QVERIFY(readBytes(data + "/korvimag.ini").contains("mine@example.jp"));
}

void WorkingFolderTest::namesOfTheWorkingFiles() {
    const WorkingFolder folder(QStringLiteral("/work"));
    QCOMPARE(folder.settingsFile(), QStringLiteral("/work/korvimag.ini"));
    QCOMPARE(folder.logFile(), QStringLiteral("/work/korvimag.log"));
    QCOMPARE(folder.wallpaperFile(WallpaperKind::Gif), QStringLiteral("/work/korvimag.gif"));
    QCOMPARE(folder.wallpaperFile(WallpaperKind::Jpeg), QStringLiteral("/work/korvimag.jpg"));
    // An empty folder path still yields a rooted file name, /korvimag.ini.
    QCOMPARE(WorkingFolder(QString()).settingsFile(), QStringLiteral("/korvimag.ini"));
}

QTEST_GUILESS_MAIN(WorkingFolderTest)
#include "working_folder_test.moc"

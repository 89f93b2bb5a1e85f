// A session's start-up, its settings files and the account's edits.

#include "base/safe_write.h"
#include "core/session.h"
#include "settings/settings_file.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/small_disk.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace korv;
using namespace korv::test;

namespace {

// A settings file in the form the session reads: CRLF line ends, key names padded with spaces, a
// non-ASCII mail address given as CP932 bytes with a trailing space, and Form1Check1 given as 1.5,
// which the reading below turns into Greyed and the writing back turns into 2.
const QByteArray kSettings = "IniDataVersion =0\r\nMailAddress    = " + encodeCp932(u"山田") +
                             "@example.jp \r\nFromAddress    =me@x\r\nSMTPAddress    =smtp.x\r\n"
                             "Form1Check1    =1.5\r\nForm1Option(0) =False\r\n";

// Members are built in declaration order and destroyed in reverse, so the folder and the registry
// exist before the session that takes them and still exist while it is destroyed.
struct Fixture {
    QTemporaryDir folder;
    automation::Registry registry;
    Session session{WorkingFolder(folder.path()), registry};
    // Joins a bare file name onto the temporary folder, so each test's files stay in its own
    // folder.
    QString file(const QString& name) const { return folder.filePath(name); }
};

}  // namespace

class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void earlierWallpaper_data();
    void earlierWallpaper();
    void settingsAreReadAndWrittenBack();
    void startUpSweepsLitter();
    void aFullDiskKeepsTheSettingsFile();
    void aLargeAccountFileIsReadWholeAndWrittenBackWhole();
    void aFileTooLargeToReadIsNeverRewritten_data();
    void aFileTooLargeToReadIsNeverRewritten();
    void accountEdits_data();
    void accountEdits();
    void thePasswordIsNeverInAFile();
    void aTrustedKeyReplacesAnEarlierOneForTheSameServer();
    void choosingThePicture_data();
    void choosingThePicture();
};

// Files named in good are written as real 112 by 94 pictures and those in damaged are not. title
// is the picture title start-up should pick, and preview is whether it offers the earlier
// wallpaper.
void SessionTest::earlierWallpaper_data() {
    QTest::addColumn<QStringList>("good");
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("preview");
    QTest::newRow("neither") << QStringList{} << QStringList{} << kNotChosenMarker << false;
    QTest::newRow("gif only") << QStringList{"korvimag.gif"} << QStringList{} << "korvimag.gif" << true;
    QTest::newRow("jpg only") << QStringList{"korvimag.jpg"} << QStringList{} << "korvimag.jpg" << true;
    // With both files present, start-up takes the gif and ignores the jpg.
    QTest::newRow("both: the gif wins") << QStringList{"korvimag.gif", "korvimag.jpg"} << QStringList{}
                                        << "korvimag.gif" << true;
    // A wallpaper that cannot be shown is still chosen by name, but no preview is offered for it.
    QTest::newRow("damaged gif") << QStringList{} << QStringList{"korvimag.gif"} << "korvimag.gif" << false;
    QTest::newRow("empty jpg") << QStringList{} << QStringList{"korvimag.jpg"} << "korvimag.jpg" << false;
}

void SessionTest::earlierWallpaper() {
    QFETCH(QStringList, good);
    QFETCH(QStringList, damaged);
    QFETCH(QString, title);
    QFETCH(bool, preview);
    Fixture f;
    for (const QString& name : good) writeTestPicture(f.file(name), 112, 94);
    // The gif name gets a few bytes and the jpg name gets none, so both the damaged and the empty
    // case reach start-up.
    for (const QString& name : damaged)
        writeBytes(f.file(name), name.endsWith("gif") ? QByteArray("GIF89a\x70\x00") : QByteArray());
    const StartUp found = f.session.startUp();
    QCOMPARE(f.session.pictureTitle(), title);
    // picture() is empty in the neither row, so its path is checked only when one was chosen; for
    // example, the gif row expects the folder path followed by /korvimag.gif.
    if (f.session.picture()) QCOMPARE(f.session.picture()->path, f.folder.path() + "/" + title);
    QCOMPARE(f.session.isPictureChosen(), title != kNotChosenMarker);
    // Only the good rows expect a preview, and its size must be the 112 by 94 the picture was
    // written at.
    QCOMPARE(found.earlierWallpaper.has_value(), preview);
    if (preview) QCOMPARE(found.earlierWallpaper->image.size(), QSize(112, 94));
    QVERIFY2(!QFile::exists(f.file("korvimag.ini")), "start-up never creates the settings file");
}

void SessionTest::settingsAreReadAndWrittenBack() {
    Fixture f;
    QVERIFY(writeBytes(f.file("korvimag.ini"), kSettings));
    f.session.startUp();
    QCOMPARE(f.session.mailSettings().deviceAddress, QStringLiteral("山田@example.jp"));
    QCOMPARE(f.session.mailSettings().senderAddress, QStringLiteral("me@x"));
    QCOMPARE(f.session.mailSettings().smtpServer, QStringLiteral("smtp.x"));
    QCOMPARE(f.session.choices().settingsDialog, SettingsDialogChoice::Greyed);  // 1.5 rounds to 2
    QCOMPARE(f.session.choices().wallpaperKind, WallpaperKind::Jpeg);

    // One value is changed, so the write must rewrite that line and keep every other key in its
    // order and spacing. Form1Check1 goes out as 2, the value 1.5 was read as.
    f.session.setDeviceAddress(QStringLiteral("korv@example.jp"));
    QVERIFY(f.session.writeSettings().ok());
    QCOMPARE(readBytes(f.file("korvimag.ini")),
             QByteArray("IniDataVersion =0\r\nMailAddress    =korv@example.jp\r\nFromAddress    =me@x\r\n"
                        "SMTPAddress    =smtp.x\r\nForm1Check1    =2\r\nForm1Option(0) =False\r\n"));
    // No staging or backup file is left beside the settings file after a good write.
    QCOMPARE(filesIn(f.folder.path()), QStringList{"korvimag.ini"});
}

void SessionTest::startUpSweepsLitter() {
    Fixture f;
    // A staging file with half a settings file in it, made old so that start-up treats it as left
    // over.
    QVERIFY(writeBytes(f.file(".korvtmp-Ab3dE9fG7h"), "IniDataVersion =0\r\nMailAdd"));
    QVERIFY(makeOld(f.file(".korvtmp-Ab3dE9fG7h")));
    // Copies a person made by hand stay, however their names look.
    const QStringList kept{"korvimag.ini.241213", "korvimag.ini.Ab1234", "korvimag.ini.backup"};
    for (const QString& name : kept) QVERIFY(writeBytes(f.file(name), kSettings) && makeOld(f.file(name)));
    f.session.startUp();
    // After start-up only the hand-made copies remain: the staging file is gone, and no settings
    // file has been created.
    QCOMPARE(filesIn(f.folder.path()), kept);
}

// SmallDisk gives a folder on a disk that fill() can use up, and the test skips where none can be
// had.
void SessionTest::aFullDiskKeepsTheSettingsFile() {
    SmallDisk disk;
    if (!disk.available()) QSKIP(qPrintable(disk.whyNot()));
    automation::Registry registry;
    Session session{WorkingFolder(disk.path()), registry};
    QVERIFY(writeBytes(disk.filePath("korvimag.ini"), kSettings));
    session.startUp();
    session.setDeviceAddress(QStringLiteral("new@example.jp"));
    disk.fill();
    const Outcome written = session.writeSettings();
    QVERIFY(!written.ok());
    // The exact text is checked: the file's path, the cause and the advice, each on its own line.
    QCOMPARE(written.failure().reason,
             QStringLiteral("設定ファイル「%1」を保存できませんでした。\n理由: ディスクの空き領域が足りません。\n"
                            "ディスクの空き領域を増やしてから、もう一度お試しください。")
                 .arg(disk.filePath("korvimag.ini")));
    // The failed write leaves the old bytes in place, and only the filler and the settings file
    // are left on the disk.
    QCOMPARE(readBytes(disk.filePath("korvimag.ini")), kSettings);
    QCOMPARE(filesIn(disk.path()), (QStringList{"filler", "korvimag.ini"}));
}

// Many trusted servers, and the login after them: far past what any cut of the reading would keep.
void SessionTest::aLargeAccountFileIsReadWholeAndWrittenBackWhole() {
    Fixture f;
    // Each key line is about 89 bytes (for mail1234: 11 + 4 + 4 + 17 + 8 + 44 + 1), so 3000 of
    // them come to roughly 267,000 bytes. The bytes behind each key vary with i % 251, and the
    // login comes last, so it is read only if the whole file is.
    QByteArray file = "KorvimagAccount=1\nSecurity=starttls\n";
    for (int i = 0; i < 3000; ++i)
        file += "TrustedKey=mail" + QByteArray::number(i) + ".example.lan:587 sha256//" +
                QByteArray(32, char(i % 251)).toBase64() + '\n';
    file += "Login=taro@example.jp\n";
    // Guards the size claim in the test's name, in case the line format ever shrinks.
    QVERIFY(file.size() > 200'000);
    QVERIFY(writeBytes(f.file("korvimag-account.ini"), file));
    const StartUp found = f.session.startUp();
    QVERIFY(found.problems.isEmpty());
    QCOMPARE(f.session.account().trustedKeys.size(), 3000);
    QCOMPARE(f.session.account().login, QStringLiteral("taro@example.jp"));

    // Only the security changes, so a whole rewrite must carry all 3000 keys and the login through
    // unchanged.
    Session::AccountEdit edit = f.session.accountEdit();
    edit.security = ConnectionSecurity::Tls;
    QVERIFY(f.session.applyAccountEdit(edit).ok());
    const AccountFileValues written = parseAccountFile(readBytes(f.file("korvimag-account.ini")));
    QCOMPARE(written.trustedKeys, f.session.account().trustedKeys);
    QCOMPARE(written.login, QStringLiteral("taro@example.jp"));
    QCOMPARE(written.security, ConnectionSecurity::Tls);
}

void SessionTest::aFileTooLargeToReadIsNeverRewritten_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("the account file") << "korvimag-account.ini";
    QTest::newRow("the settings file") << "korvimag.ini";
}

void SessionTest::aFileTooLargeToReadIsNeverRewritten() {
    QFETCH(QString, name);
    Fixture f;
    // 17 MiB of padding after valid content: spaces after the settings, or '#' after a login line.
    const QByteArray huge = name == "korvimag.ini" ? kSettings + QByteArray(17 * 1024 * 1024, ' ')
                                                   : "Login=taro\n" + QByteArray(17 * 1024 * 1024, '#');
    QVERIFY(writeBytes(f.file(name), huge));
    const StartUp found = f.session.startUp();
    // Start-up reports exactly one problem, which names the file and says that it is too large.
    QCOMPARE(found.problems.size(), 1);
    QVERIFY2(found.problems[0].reason.contains(f.file(name)) && found.problems[0].reason.contains("大きすぎます"),
             qPrintable(found.problems[0].reason));

    // Neither the account window's OK, a trusted certificate nor the end of the program writes it.
    Session::AccountEdit edit = f.session.accountEdit();
    edit.senderAddress = QStringLiteral("new@example.jp");
    edit.security = ConnectionSecurity::Tls;
    const Outcome applied = f.session.applyAccountEdit(edit);
    QVERIFY(!applied.ok());
    QVERIFY2(applied.failure().reason.contains("書き換えませんでした"), qPrintable(applied.failure().reason));
    // For the account-file row, trusting a certificate must fail; for the settings-file row,
    // either outcome passes. The same pairing applies to writeSettings on the next line.
    QVERIFY(!f.session.trustCertificate({QStringLiteral("mail.lan"), 587, {}, {}, {}, {}, QByteArray(32, 'k')}).ok() ||
            name != "korvimag-account.ini");
    QVERIFY(!f.session.writeSettings().ok() || name != "korvimag.ini");
    // Whatever the calls above returned, the oversized file still holds exactly the bytes written
    // at the start.
    QCOMPARE(readBytes(f.file(name)), huge);
}

// Sender and server are expected to go to the settings file, and login and security to the account
// file. The security column is cast straight to ConnectionSecurity.
void SessionTest::accountEdits_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("security");
    QTest::addColumn<bool>("settingsWritten");
    QTest::addColumn<bool>("accountWritten");
    QTest::newRow("no change") << "me@example.jp" << "smtp.example.jp" << "" << 0 << false << false;
    // A change in letter case alone still counts as a change and rewrites the file.
    QTest::newRow("letter case of the sender") << "Me@example.jp" << "smtp.example.jp" << "" << 0 << true << false;
    QTest::newRow("letter case of the server") << "me@example.jp" << "smtp.Example.jp" << "" << 0 << true << false;
    QTest::newRow("only the server") << "me@example.jp" << "mail.example.jp" << "" << 0 << true << false;
    QTest::newRow("both emptied") << "" << "" << "" << 0 << true << false;
    QTest::newRow("a login") << "me@example.jp" << "smtp.example.jp" << "taro" << 0 << false << true;
    QTest::newRow("STARTTLS required") << "me@example.jp" << "smtp.example.jp" << "" << 1 << false << true;
}

void SessionTest::accountEdits() {
    QFETCH(QString, sender);
    QFETCH(QString, server);
    QFETCH(QString, login);
    QFETCH(int, security);
    QFETCH(bool, settingsWritten);
    QFETCH(bool, accountWritten);
    Fixture f;
    f.session.startUp();
    // Sets a known starting account, then removes the settings file, so the file's presence
    // afterwards shows whether the second edit wrote it. The no-change row shows that this
    // starting edit leaves no account file.
    QVERIFY(f.session.applyAccountEdit({"me@example.jp", "smtp.example.jp", {}, {}, ConnectionSecurity::Auto, {}}).ok());
    QFile::remove(f.file("korvimag.ini"));

    const Outcome applied =
        f.session.applyAccountEdit({sender, server, login, {}, static_cast<ConnectionSecurity>(security), {}});
    QVERIFY(applied.ok());
    QCOMPARE(f.session.mailSettings().senderAddress, sender);
    QCOMPARE(f.session.mailSettings().smtpServer, server);
    QCOMPARE(f.session.account().login, login);
    QCOMPARE(QFile::exists(f.file("korvimag.ini")), settingsWritten);
    QCOMPARE(QFile::exists(f.file("korvimag-account.ini")), accountWritten);
    // No device address was ever set, so MailAddress is empty, and the last two keys hold the
    // session's default choices. toLatin1 is enough because every row's values are ASCII.
    if (settingsWritten)  // both values, every key of the file
        QCOMPARE(readBytes(f.file("korvimag.ini")),
                 "IniDataVersion =0\r\nMailAddress    =\r\nFromAddress    =" + sender.toLatin1() +
                     "\r\nSMTPAddress    =" + server.toLatin1() + "\r\nForm1Check1    =0\r\nForm1Option(0) =True\r\n");
}

void SessionTest::thePasswordIsNeverInAFile() {
    Fixture f;
    f.session.startUp();
    const QString password = QStringLiteral("s3cret-パスワード");
    QVERIFY(f.session.applyAccountEdit({"me@example.jp", "smtp.example.jp", "taro", password, ConnectionSecurity::StartTls, {}})
                .ok());
    // Waits until the secret store has answered either way, so the file scan below runs after any
    // storing has been tried.
    QTRY_VERIFY(f.session.secrets().state() != SecretStore::State::Unknown);
    QCOMPARE(f.session.accountEdit().password, password);  // kept for the run at least
    // Every file in the folder is searched, for both the whole password as UTF-8 and its ASCII
    // part.
    for (const QString& name : filesIn(f.folder.path())) {
        const QByteArray bytes = readBytes(f.file(name));
        QVERIFY2(!bytes.contains(password.toUtf8()) && !bytes.contains("s3cret"), qPrintable(name));
    }
    // What is in the account file comes back at the next start.
    automation::Registry registry;
    // A second session on the same folder, with a fresh registry, stands in for the next start. It
    // checks only what the account file holds, not the password.
    Session next{WorkingFolder(f.folder.path()), registry};
    next.startUp();
    QCOMPARE(next.account().login, QStringLiteral("taro"));
    QCOMPARE(next.account().security, ConnectionSecurity::StartTls);
}

void SessionTest::aTrustedKeyReplacesAnEarlierOneForTheSameServer() {
    Fixture f;
    f.session.startUp();
    // Same server and port with a new key, another port, and the first server's name in other
    // letter case with the same port.
    ServerCertificate first{QStringLiteral("mail.lan"), 587, {}, {}, {}, {}, QByteArray(32, '\x01')};
    ServerCertificate other{QStringLiteral("mail.lan"), 25, {}, {}, {}, {}, QByteArray(32, '\x02')};
    ServerCertificate renewed{QStringLiteral("MAIL.lan"), 587, {}, {}, {}, {}, QByteArray(32, '\x03')};
    for (const auto& c : {first, other, renewed}) QVERIFY(f.session.trustCertificate(c).ok());
    // The letter-case variant replaces the first key, and port 25 keeps its own, so two keys
    // remain.
    QCOMPARE(f.session.account().trustedKeys.size(), 2);
    // The file keeps the host as the renewed certificate spelled it, and the first key's encoding
    // is gone from it.
    QVERIFY(readBytes(f.file("korvimag-account.ini")).contains("MAIL.lan:587 sha256//AwMD"));
    QVERIFY(!readBytes(f.file("korvimag-account.ini")).contains("sha256//AQEB"));
}

// The title is the last path segment with its surrounding spaces trimmed; a path ending in a
// separator gives an empty title.
void SessionTest::choosingThePicture_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("ordinary") << "/pictures/photo.jpg" << "photo.jpg";
    QTest::newRow("spaces around the name") << "/pictures/  my photo.jpg  " << "my photo.jpg";
    QTest::newRow("the root folder") << "/" << "";
    QTest::newRow("a folder") << "/pictures/summer/" << "";
    // With no separator at all, nothing is trimmed and the title is the path as it came.
    QTest::newRow("no separator at all") << " photo.jpg " << " photo.jpg ";
}

void SessionTest::choosingThePicture() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    Fixture f;
    f.session.startUp();
    f.session.chooseDroppedFile(path);
    QCOMPARE(f.session.picture()->path, path);  // kept as it came, spaces included
    QCOMPARE(f.session.pictureTitle(), title);

    // A frame belongs to its picture: it goes when another one is chosen, not when the same one is.
    f.session.setFrame({QRectF(0.1, 0.1, 0.5, 0.5)});
    f.session.choosePicture(path, title);
    QVERIFY(f.session.frame().has_value());
    f.session.chooseDroppedFile(QStringLiteral("/pictures/other.jpg"));
    QVERIFY(!f.session.frame().has_value());
}

QTEST_GUILESS_MAIN(SessionTest)
#include "session_test.moc"

// The transfer and convert-then-transfer commands, mailing to a real SMTP server on loopback.

#include "form1_fixture.h"
#include "recording_converter.h"

#include "mail/send_mail.h"
#include "support/smtp_test_server.h"
#include "support/test_pictures.h"

#include <QTest>

using namespace korv;
using namespace korv::testing;
using korv::testsupport::SmtpTestServer;

namespace {

// A main window with its settings pointing at the test server.
struct TransferFixture : Form1Fixture {
    SmtpTestServer server;
    explicit TransferFixture(SmtpTestServer::Options options = {}) : server(std::move(options)) {}

    // Returns false only when the server cannot start, after logging its error, so callers wrap it
    // in QVERIFY. Settings is cleared before startShown and the sender and server address are set
    // after it. The recipient goes into text1, which the envelopeTo checks show becomes the To
    // address.
    bool startAll(const QStringList& wallpapers = {"korvimag.gif"}) {
        if (!server.start()) {
            qWarning("%s", qPrintable(server.errorString()));
            return false;
        }
        // Each named wallpaper is written into the fixture's folder as a 112 by 94 test picture.
        // An empty list writes none, which is how the convert tests start with no wallpaper on
        // disk.
        for (const QString& w : wallpapers) WriteTestPicture(file(w), 112, 94);
        Settings = {};
        startShown();
        Settings.FromAddress = "me@example.jp";
        Settings.SMTPAddress = server.address();
        text1()->setText("korvelin@example.jp");
        return true;
    }
};

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies rows to the slot of
// the same name without that suffix, which reads them with QFETCH.
class Form1TransferTest : public QObject {
    Q_OBJECT
private slots:
    void sendsTheWallpaperOfTheChosenType_data();
    void sendsTheWallpaperOfTheChosenType();
    void noWallpaperOfTheChosenType_data();
    void noWallpaperOfTheChosenType();
    void successShowsTheNoticeAndAFailureHidesIt();
    void buttonIsDisabledWhileSending();
    void convertThenTransferStopsAtARefusal_data();
    void convertThenTransferStopsAtARefusal();
    void convertThenTransferSendsTheNewWallpaper();
};

// Each row gives the chosen kind (true for GIF), the SourceTitle put on the form and the mail body
// expected after trimming. The text after the last dot is dropped and outer blanks go, so
// "my.photo.jpg" gives "my.photo" and ".png" gives an empty body.
void Form1TransferTest::sendsTheWallpaperOfTheChosenType_data() {
    QTest::addColumn<bool>("gif");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("GIF, Japanese name") << true << "夏の海.png"
                                        << "夏の海";
    QTest::newRow("JPEG, several dots") << false << "my.photo.jpg"
                                        << "my.photo";
    QTest::newRow("spaces before the extension") << true << "beach .png"
                                                 << "beach";
    QTest::newRow("only a dot and extension") << true << ".png"
                                              << "";
    QTest::newRow("no dot at all") << false << " snapshot "
                                   << "snapshot";
    QTest::newRow("the earlier wallpaper") << true << "korvimag.gif"
                                           << "korvimag";
}

// Both wallpapers exist, so the option alone decides which file is attached. After the click the
// notice label must be shown and the button enabled again.
void Form1TransferTest::sendsTheWallpaperOfTheChosenType() {
    QFETCH(bool, gif);
    QFETCH(QString, title);
    QFETCH(QString, body);
    TransferFixture f;
    QVERIFY(f.startAll({"korvimag.gif", "korvimag.jpg"}));
    // option(0) is the GIF choice and option(1) the JPEG one, as the contentType check below
    // confirms.
    f.option(gif ? 0 : 1)->setChecked(true);
    f.form->SourceTitle = title;
    // Copied before the click so the three address fields can be compared after the send.
    const SettingsRecord before = Settings;
    f.form->Command1_Click();

    // The prompts are joined into the failure text, so an unexpected message shows what it said.
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QVERIFY(f.label5()->isVisibleTo(f.form.get()));
    QVERIFY(f.command1()->isEnabled());
    const auto mails = f.server.mails();
    QCOMPARE(mails.size(), 1);
    const auto& mail = mails[0];
    QCOMPARE(mail.envelopeFrom, QStringLiteral("me@example.jp"));
    QCOMPARE(mail.envelopeTo, QStringList{"korvelin@example.jp"});
    QCOMPARE(mail.headers.value("Subject"), QStringLiteral("Korvelin Wallpaper"));
    QCOMPARE(mail.bodyText.trimmed(), body);
    QCOMPARE(mail.attachments.size(), 1);
    const QString wallpaper = gif ? "korvimag.gif" : "korvimag.jpg";
    QCOMPARE(mail.attachments[0].fileName, wallpaper);
    QCOMPARE(mail.attachments[0].contentType, gif ? QStringLiteral("image/gif") : QStringLiteral("image/jpeg"));
    QCOMPARE(mail.attachments[0].data, ReadBytes(f.file(wallpaper)));
    // A transfer never changes the settings.
    QCOMPARE(Settings.MailAddress, before.MailAddress);
    QCOMPARE(Settings.FromAddress, before.FromAddress);
    QCOMPARE(Settings.SMTPAddress, before.SMTPAddress);
}

void Form1TransferTest::noWallpaperOfTheChosenType_data() {
    QTest::addColumn<QString>("present");
    QTest::addColumn<bool>("gif");
    // Each row puts only the other kind of wallpaper on disk.
    QTest::newRow("JPEG chosen, only a GIF") << "korvimag.gif" << false;
    QTest::newRow("GIF chosen, only a JPEG") << "korvimag.jpg" << true;
}

// The refusal must be the single prompt below and must come before any connection. connectionCount
// stays 0, the notice stays hidden and the button stays usable.
void Form1TransferTest::noWallpaperOfTheChosenType() {
    QFETCH(QString, present);
    QFETCH(bool, gif);
    TransferFixture f;
    QVERIFY(f.startAll({present}));
    f.option(gif ? 0 : 1)->setChecked(true);
    f.form->Command1_Click();
    QCOMPARE(f.prompts.messages, QStringList{"画像ファイルを選んでください"});
    QCOMPARE(f.server.connectionCount(), 0);
    QVERIFY(f.label5()->isHidden());
    QVERIFY(f.command1()->isEnabled());
}

void Form1TransferTest::successShowsTheNoticeAndAFailureHidesIt() {
    TransferFixture f({.rejectRecipients = {"nobody@example.jp"}});
    QVERIFY(f.startAll());
    f.form->Command1_Click();
    QVERIFY(f.label5()->isVisibleTo(f.form.get()));

    f.text1()->setText("nobody@example.jp");
    f.form->Command1_Click();
    QCOMPARE(f.prompts.messages.size(), 1);
    const QString message = f.prompts.messages[0];
    // The prompt must start with the fixed error prefix and carry the server's 550 5.1.1 reply.
    QVERIFY2(message.startsWith("エラー") && message.contains("550 5.1.1"), qPrintable(message));
    QVERIFY(f.label5()->isHidden());
    QVERIFY(f.command1()->isEnabled());

    // A server that is not there: a clear reason, and the program goes on working.
    Settings.SMTPAddress = "127.0.0.1:1";
    // Nothing is expected to listen on port 1 of loopback, so the connection fails. Only a
    // prefixed message longer than 10 characters is required, not its exact wording.
    f.form->Command1_Click();
    QCOMPARE(f.prompts.messages.size(), 2);
    QVERIFY(f.prompts.messages[1].startsWith("エラー"));
    QVERIFY(f.prompts.messages[1].size() > 10);
}

void Form1TransferTest::buttonIsDisabledWhileSending() {
    TransferFixture f;
    QVERIFY(f.startAll());
    // Shown first so that noticeDuringSend proves the click hides the label before sending, not
    // merely that it was never shown.
    f.label5()->show();
    // Both start true, so the asserts below fail if the sender is never called.
    bool enabledDuringSend = true, noticeDuringSend = true;
    QStringList texts;
    // The replacement sender records the window's state at the moment of sending and its six
    // arguments. It then hands them to the real SendMail, so the mail still reaches the test
    // server.
    f.form->setMailSender([&](const QString& server, const QString& to, const QString& from, const QString& subject,
                              const QString& body, const QString& attachment) {
        enabledDuringSend = f.command1()->isEnabled();
        noticeDuringSend = f.label5()->isVisibleTo(f.form.get());
        texts = {server, to, from, subject, body, attachment};
        return mail::SendMail(server, to, from, subject, body, attachment);
    });
    f.form->Command1_Click();
    QVERIFY(!enabledDuringSend);
    QVERIFY(!noticeDuringSend);
    // Argument order is server, to, from, subject, body, attachment. The attachment is passed as
    // the full path of the fixture's GIF.
    QCOMPARE(texts, (QStringList{f.server.address(), "korvelin@example.jp", "me@example.jp", "Korvelin Wallpaper",
                                 "korvimag", f.file("korvimag.gif")}));
}

// Each row names a refusal mnuTrans_Click must give before anything is mailed: no source picture
// taken, or an address without '@'.
void Form1TransferTest::convertThenTransferStopsAtARefusal_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("no picture") << false << "korvelin@example.jp"
                                << "画像ファイルを選んでください";
    QTest::newRow("address without @") << true << "korvelin.example.jp"
                                       << "メールアドレスが不正です";
}

void Form1TransferTest::convertThenTransferStopsAtARefusal() {
    QFETCH(bool, chosen);
    QFETCH(QString, address);
    QFETCH(QString, message);
    // Registered before the fixture, so the window finds the recording converter for the whole
    // test. Its destructor restores whatever factory was registered before, or unregisters the
    // ProgID.
    RecordingConverterRegistration converter;
    TransferFixture f;
    // No wallpaper is written, so the only outcome is the single expected prompt, with the server
    // never contacted.
    QVERIFY(f.startAll({}));
    f.text1()->setText(address);
    if (chosen) {
        WriteTestPicture(f.file("photo.png"), 200, 100);
        f.form->TakeSourceFile(f.file("photo.png"));
    }
    f.form->mnuTrans_Click();
    QCOMPARE(f.prompts.messages, QStringList{message});
    QCOMPARE(f.server.connectionCount(), 0);
}

void Form1TransferTest::convertThenTransferSendsTheNewWallpaper() {
    // Registered first for the same reason as above. The converter log then counts how many
    // converter objects the command creates.
    RecordingConverterRegistration converter;
    TransferFixture f;
    QVERIFY(f.startAll({}));
    QTemporaryDir elsewhere;
    WriteTestPicture(elsewhere.filePath("桜.jpg"), 400, 300);
    // The source picture lives in a separate temporary folder from the fixture's files.
    f.form->TakeSourceFile(elsewhere.filePath("桜.jpg"));
    f.form->mnuTrans_Click();
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QCOMPARE(converter.log.created, 1);
    const auto mails = f.server.mails();
    QCOMPARE(mails.size(), 1);
    // The body is the source file's name without its extension.
    QCOMPARE(mails[0].bodyText.trimmed(), QStringLiteral("桜"));
    // value(0) gives an empty attachment when the mail has none, so a missing attachment fails
    // this compare instead of reading past the list.
    QCOMPARE(mails[0].attachments.value(0).data, ReadBytes(f.file("korvimag.gif")));
    QVERIFY(f.label5()->isVisibleTo(f.form.get()));
}

// QTEST_MAIN builds main around this class. The .moc include supplies the meta-object code that
// Q_OBJECT needs for a class declared in a .cpp file.
QTEST_MAIN(Form1TransferTest)
#include "form1_transfer_test.moc"

// The transfer as the main window starts it, mailing to a real SMTP server on loopback through the
// real mail module: what arrives, what the window shows while it waits, and what it asks.

#include "support/files.h"
#include "support/main_window_fixture.h"
#include "support/pictures.h"
#include "support/recording_converter.h"
#include "support/smtp_test_server.h"
#include "support/test_certificates.h"
#include "windows/account_window.h"
#include "windows/progress_window.h"
#include "windows/prompts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace korv;
using namespace korv::test;

namespace {

// A main window whose account points at the test server.
struct TransferFixture : MainWindowFixture {
    SmtpTestServer server;
    explicit TransferFixture(SmtpTestServer::Options options = {}) : server(std::move(options)) {}

    // Starts the loopback SMTP server first and returns false if it cannot, so a test's QVERIFY
    // fails before any window exists. It then writes each named wallpaper as a 112×94 test
    // picture, shows the window, and points the account at the server with the given login,
    // password and security. Passing an empty list leaves no wallpaper on disk, which the convert
    // tests rely on.
    bool startAll(const QStringList& wallpapers = {"korvimag.gif"}, const QString& login = {},
                  const QString& password = {}, ConnectionSecurity security = ConnectionSecurity::Auto) {
        if (!server.start()) {
            qWarning("%s", qPrintable(server.errorString()));
            return false;
        }
        // Every wallpaper gets the same size, so tests that compare attachments must read the
        // bytes back from the file rather than assume them.
        for (const QString& w : wallpapers) writeTestPicture(file(w), 112, 94);
        startShown();
        // The account edit must succeed before the address is set; a refused edit ends the fixture
        // with false rather than testing against a half-configured window.
        if (!session->applyAccountEdit({"me@example.jp", server.address(), login, password, security, {}}).ok()) return false;
        addressEdit()->setText("korvelin@example.jp");
        return true;
    }
    // Keeps the connect limit at three seconds and sets only the total limit and an extra CA file,
    // so a test can make the overall send long or short and let a certificate from its own test CA
    // pass verification.
    void shortLimits(int totalMs, const QString& trusted = {}) {
        MailLimits limits;
        limits.connect = std::chrono::milliseconds(3000);
        limits.total = std::chrono::milliseconds(totalMs);
        limits.extraCaFile = trusted;
        session->setMailLimits(limits);
    }
    // Clicks 転送 and waits until the send has ended.
    void transfer() {
        // The spy is made before the click because a transfer refused before sending can emit
        // transferFinished during the click itself; hence the isEmpty check, and otherwise a wait
        // of up to twenty seconds.
        QSignalSpy finished(window.get(), &MainWindow::transferFinished);
        QTest::mouseClick(transferButton(), Qt::LeftButton);
        if (finished.isEmpty()) finished.wait(20'000);
    }
};

}  // namespace

// Each slot builds its own fixture and server, so sent mails, prompts and files never carry over
// from one test to the next.
class MainWindowTransferTest : public QObject {
    Q_OBJECT
private slots:
    void sendsTheWallpaperOfTheChosenType_data();
    void sendsTheWallpaperOfTheChosenType();
    void noWholeWallpaperOfTheChosenType_data();
    void noWholeWallpaperOfTheChosenType();
    void successShowsTheNoticeAndAFailureHidesIt();
    void oneClickOneMail();
    void aStalledSendCanBeStoppedAndTheWindowLivesOn();
    void aSelfSignedCertificateIsTrustedWhenTheUserSaysSo();
    void aLongRefusalStaysReadable();
    void loginWithThePasswordOfTheAccount();
    void convertThenTransferStopsAtARefusal();
    void convertThenTransferSendsTheNewWallpaper();
    void theConnectionTestSaysWhatItFound();
    void aKeyTrustedInTheConnectionTestIsStoredByOkOnly();
    void theAddressesSentToAreOfferedInTheBox();
    void afterATransferTheFocusIsBackOnItsButton_data();
    void afterATransferTheFocusIsBackOnItsButton();
};

// The body is expected to be the chosen picture's name without its extension, compared after
// trimming. ".png" gives an empty body, and the half-width katakana name comes back in full-width
// form. The attachment, by contrast, is always the wallpaper of the chosen type.
void MainWindowTransferTest::sendsTheWallpaperOfTheChosenType_data() {
    QTest::addColumn<bool>("gif");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("GIF, Japanese name") << true << "夏の海.png" << "夏の海";
    QTest::newRow("JPEG, several dots") << false << "my.photo.jpg" << "my.photo";
    QTest::newRow("spaces before the extension") << true << "beach .png" << "beach";
    QTest::newRow("only a dot and extension") << true << ".png" << "";
    QTest::newRow("half-width katakana") << true << "ｶﾞｰﾃﾞﾝ.jpg" << "ガーデン";
    QTest::newRow("the earlier wallpaper") << true << "korvimag.gif" << "korvimag";
}

// Both wallpapers are on disk, so the gif flag alone decides which one is attached, whatever name
// the chosen picture has.
void MainWindowTransferTest::sendsTheWallpaperOfTheChosenType() {
    QFETCH(bool, gif);
    QFETCH(QString, title);
    QFETCH(QString, body);
    TransferFixture f;
    QVERIFY(f.startAll({"korvimag.gif", "korvimag.jpg"}));
    (gif ? f.gifOption() : f.jpegOption())->setChecked(true);
    // The row for the earlier wallpaper skips choosePicture, so its body must come from the name
    // the window already had.
    if (title != "korvimag.gif") f.session->choosePicture("/pictures/" + title, title);
    // The settings are copied before sending so the last check can prove that the transfer left
    // them unchanged.
    const MailSettings before = f.session->mailSettings();
    f.transfer();

    // The joined messages are printed on failure, so an unexpected prompt shows its own text.
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QVERIFY(f.sentNotice()->isVisibleTo(f.window.get()));
    QVERIFY(f.transferButton()->isEnabled());
    const auto mails = f.server.mails();
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails[0].envelopeFrom, QStringLiteral("me@example.jp"));
    QCOMPARE(mails[0].envelopeTo, QStringList{"korvelin@example.jp"});
    QCOMPARE(mails[0].headers.value("Subject"), QStringLiteral("Korvelin Wallpaper"));
    QCOMPARE(mails[0].bodyText.trimmed(), body);
    const QString wallpaper = gif ? "korvimag.gif" : "korvimag.jpg";
    QCOMPARE(mails[0].attachments.value(0).fileName, wallpaper);
    // The attachment must equal the file byte for byte, not just carry its name.
    QCOMPARE(mails[0].attachments.value(0).data, readBytes(f.file(wallpaper)));
    QCOMPARE(f.session->mailSettings(), before);  // a transfer never changes the settings
}

// Each row leaves the chosen type without a usable file: the other type only, a zero-byte GIF, or
// a GIF truncated to 200 bytes. The message column is a substring of the expected prompt.
void MainWindowTransferTest::noWholeWallpaperOfTheChosenType_data() {
    QTest::addColumn<QString>("present");
    QTest::addColumn<bool>("gif");
    QTest::addColumn<QString>("message");
    QTest::newRow("JPEG chosen, only a GIF") << "korvimag.gif" << false << "画像ファイルを選んでください";
    QTest::newRow("GIF chosen, only a JPEG") << "korvimag.jpg" << true << "画像ファイルを選んでください";
    QTest::newRow("an empty GIF, as a full disk leaves it") << "empty" << true << "は空です";
    QTest::newRow("a GIF cut short") << "cut" << true << "途中で切れているか";
}

void MainWindowTransferTest::noWholeWallpaperOfTheChosenType() {
    QFETCH(QString, present);
    QFETCH(bool, gif);
    QFETCH(QString, message);
    TransferFixture f;
    // Only the two korvimag rows ask startAll for a picture; the empty and cut rows start with
    // none and write the file themselves.
    QVERIFY(f.startAll(present.startsWith("korvimag") ? QStringList{present} : QStringList{}));
    if (present == "empty") writeBytes(f.file("korvimag.gif"), {});
    if (present == "cut") {
        writeTestPicture(f.file("korvimag.gif"), 112, 94);
        // A full picture is written and then cut down to its first 200 bytes, so the file starts
        // like a real GIF but ends early.
        writeBytes(f.file("korvimag.gif"), readBytes(f.file("korvimag.gif")).left(200));
    }
    (gif ? f.gifOption() : f.jpegOption())->setChecked(true);
    f.transfer();
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY2(f.prompts.messages[0].contains(message), qPrintable(f.prompts.messages[0]));
    // Zero connections shows that the check happens before the server is contacted, not after a
    // failed send.
    QCOMPARE(f.server.connectionCount(), 0);
    QVERIFY(f.sentNotice()->isHidden());
    QVERIFY(f.transferButton()->isEnabled());
}

void MainWindowTransferTest::successShowsTheNoticeAndAFailureHidesIt() {
    TransferFixture f({.rejectRecipients = {"nobody@example.jp"}});
    QVERIFY(f.startAll());
    f.transfer();
    QVERIFY(f.sentNotice()->isVisibleTo(f.window.get()));

    f.addressEdit()->setText("nobody@example.jp");
    f.transfer();
    QCOMPARE(f.prompts.messages.size(), 1);
    // The prompt must start with the error word and quote the server's 550 5.1.1 reply.
    QVERIFY2(f.prompts.messages[0].startsWith("エラー") && f.prompts.messages[0].contains("550 5.1.1"),
             qPrintable(f.prompts.messages[0]));
    // The notice shown by the first send must be hidden again by the failed one.
    QVERIFY(f.sentNotice()->isHidden());
    QVERIFY(f.transferButton()->isEnabled());
}

// A click, or a key, given while a send is on its way is not kept for afterwards.
void MainWindowTransferTest::oneClickOneMail() {
    TransferFixture f;
    QVERIFY(f.startAll());
    QSignalSpy finished(f.window.get(), &MainWindow::transferFinished);
    QTest::mouseClick(f.transferButton(), Qt::LeftButton);
    // isSending is already true when the click returns, so the send has started and the button was
    // disabled within that call.
    QVERIFY(f.window->isSending());
    QVERIFY(!f.transferButton()->isEnabled());
    QVERIFY(f.sentNotice()->isHidden());
    // A second click and a Space on the check box, as an impatient user would.
    f.transferButton()->setEnabled(true);  // even were it enabled, the click must not reach it
    QTest::mouseClick(f.transferButton(), Qt::LeftButton);
    QTest::keyClick(f.settingsDialogCheck(), Qt::Key_Space);
    QVERIFY(finished.wait(20'000));
    // The extra 300 ms lets any queued click or key run, so a late second send or a ticked check
    // box would be caught.
    QTest::qWait(300);
    QCOMPARE(f.server.mails().size(), 1);
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::Unchecked);
}

void MainWindowTransferTest::aStalledSendCanBeStoppedAndTheWindowLivesOn() {
    // The server stops replying after the message data, so only cancelling can end this send.
    TransferFixture f({.stallAfterData = true});
    QVERIFY(f.startAll());
    // A sixty-second total limit means the timeout cannot end the send before the five-second wait
    // below does.
    f.shortLimits(60'000);
    QSignalSpy finished(f.window.get(), &MainWindow::transferFinished);
    QTest::mouseClick(f.transferButton(), Qt::LeftButton);
    // After half a second the progress window shows where the send is.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() &&
                                 QApplication::activeModalWidget()->objectName() == "progressWindow",
                             5000);
    auto* progress = qobject_cast<ProgressWindow*>(QApplication::activeModalWidget());
    QCOMPARE(progress->windowTitle(), QStringLiteral("Korvelin Wallpaper Maker"));
    // The step, and the server the program is talking to.
    QTRY_VERIFY_WITH_TIMEOUT(progress->findChild<QLabel*>("stepLabel")->text().startsWith(QStringLiteral("応答待ち…")),
                             10'000);
    // The step label has two lines: the step, then the server taken from the account's mail
    // settings.
    QCOMPARE(progress->findChild<QLabel*>("stepLabel")->text(),
             QStringLiteral("応答待ち…\nサーバー: %1").arg(f.session->mailSettings().smtpServer));

    // The key goes to the progress window itself, which is the active modal widget at this point.
    QTest::keyClick(progress, Qt::Key_Escape);  // Esc is 中止 too
    QVERIFY(finished.wait(5000));  // how quickly: bench/session/cancel_bench
    // The server already had the whole message: it may have arrived, and the user is told so
    // rather than to send it again.
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY2(f.prompts.messages[0].startsWith("送信を中止しました。メールが届いたかどうかは分かりません。"),
             qPrintable(f.prompts.messages[0]));
    QVERIFY(f.sentNotice()->isHidden());
    QVERIFY(!f.window->isSending());
    QVERIFY(f.mainWindowTakesInput());
    // No mail is recorded because the stalled server never finished receiving, even though the
    // program had sent the whole message.
    QCOMPARE(f.server.mails().size(), 0);
}

void MainWindowTransferTest::aSelfSignedCertificateIsTrustedWhenTheUserSaysSo() {
    TestCertificates certificates;
    QVERIFY2(certificates.make(), qPrintable(certificates.error()));
    const KeyPair own = certificates.selfSigned();
    // The server offers STARTTLS with a self-signed certificate, so its key fails verification and
    // the program asks the user.
    TransferFixture f({.startTlsCert = own.cert, .startTlsKey = own.key});
    QVERIFY(f.startAll());

    // Not trusted: the user is shown the certificate and says no. Nothing is sent.
    f.transfer();
    // The one question must show the certificate's SHA-256 fingerprint, so the user has something
    // to check.
    QCOMPARE(f.prompts.questions.size(), 1);
    QVERIFY2(f.prompts.questions[0].contains("SHA-256"), qPrintable(f.prompts.questions[0]));
    QCOMPARE(f.server.mails().size(), 0);
    QVERIFY(f.sentNotice()->isHidden());

    // Trusted: its key is kept for this server and the mail goes.
    f.prompts.answers = {true};
    f.transfer();
    // QTRY polls because the mail may be recorded on the server a little after transferFinished.
    QTRY_COMPARE_WITH_TIMEOUT(f.server.mails().size(), 1, 20'000);
    QTRY_VERIFY(f.sentNotice()->isVisibleTo(f.window.get()));
    // The trusted key is written to the account file under the server's loopback address.
    QVERIFY(readBytes(f.file("korvimag-account.ini")).contains("TrustedKey=127.0.0.1:"));
    // The next send needs no question.
    f.transfer();
    // The first two transfers each asked once, so a count of two proves the third asked nothing.
    QCOMPARE(f.prompts.questions.size(), 2);
    QCOMPARE(f.server.mails().size(), 2);
}

void MainWindowTransferTest::aLongRefusalStaysReadable() {
    // The server refuses with a 900-line reply to test how the prompt handles a very long refusal.
    TransferFixture f({.refusalLines = 900});
    QVERIFY(f.startAll());
    f.transfer();
    QCOMPARE(f.prompts.messages.size(), 1);
    // The message itself is cut to fewer than fifteen lines, while the details keep the whole
    // reply.
    QVERIFY2(f.prompts.messages[0].count('\n') < 15, qPrintable(f.prompts.messages[0]));
    QVERIFY(f.prompts.details[0].count('\n') >= 899);

    // The real message box with such a text: on the screen, its OK button within reach.
    DialogPrompts real;
    // The timer fires inside the box's modal loop; clicking OK is what lets the message call below
    // return.
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY(box->frameGeometry().height() <= screen.height());
        QVERIFY(box->frameGeometry().width() <= screen.width());
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        QVERIFY(ok && ok->isVisible());
        QVERIFY(screen.contains(ok->mapToGlobal(ok->rect().center())));
        ok->click();
    });
    // The full reply is passed both in the text and as details, the worst case for the box's size.
    real.message(f.window.get(), f.prompts.messages[0] + "\n" + f.prompts.details[0], f.prompts.details[0]);
}

void MainWindowTransferTest::loginWithThePasswordOfTheAccount() {
    TestCertificates certificates;
    QVERIFY2(certificates.make(), qPrintable(certificates.error()));
    const KeyPair server = certificates.server();
    // The server requires login taro with pw-1 and presents a certificate signed by the test CA.
    TransferFixture f({.startTlsCert = server.cert, .startTlsKey = server.key, .login = "taro", .password = "pw-1"});
    QVERIFY(f.startAll({"korvimag.gif"}, "taro", "pw-1", ConnectionSecurity::StartTls));
    // The CA file makes the server's certificate verify, so this send goes through without a trust
    // question.
    f.shortLimits(20'000, certificates.caFile());
    f.transfer();
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QCOMPARE(f.server.mails().size(), 1);
    QCOMPARE(f.server.mails()[0].login, QStringLiteral("taro"));

    // A wrong password: the reason names the login and quotes the server.
    QVERIFY(f.session->applyAccountEdit({"me@example.jp", f.server.address(), "taro", "wrong", ConnectionSecurity::StartTls, {}})
                .ok());
    f.transfer();
    QCOMPARE(f.prompts.messages.size(), 1);
    // The error must name the login and quote the server's 535 reply.
    QVERIFY2(f.prompts.messages[0].contains("taro") && f.prompts.messages[0].contains("535"),
             qPrintable(f.prompts.messages[0]));
    // The mail count stays at one: the failed login sent nothing.
    QCOMPARE(f.server.mails().size(), 1);
}

void MainWindowTransferTest::convertThenTransferStopsAtARefusal() {
    TransferFixture f;
    RecordingConverterRegistration converter(f.registry);
    QVERIFY(f.startAll({}));
    // The address has no @, so it must be refused before any conversion result is mailed.
    f.addressEdit()->setText("korvelin.example.jp");
    writeTestPicture(f.file("photo.png"), 200, 100);
    f.window->takeDroppedFile(f.file("photo.png"));
    // converting() runs the callback and returns whether a conversion took place; the refusal
    // happens after that.
    QVERIFY(f.converting([&] { f.window->onConvertAndTransferTriggered(); }));
    // Exactly one prompt, with exactly this text.
    QCOMPARE(f.prompts.messages, QStringList{"メールアドレスが不正です"});
    QCOMPARE(f.server.connectionCount(), 0);
}

void MainWindowTransferTest::convertThenTransferSendsTheNewWallpaper() {
    TransferFixture f;
    RecordingConverterRegistration converter(f.registry);
    QVERIFY(f.startAll({}));
    QTemporaryDir elsewhere;
    // The picture sits in a temporary directory outside the fixture's files, so the wallpaper that
    // is sent must be the one the conversion wrote.
    writeTestPicture(elsewhere.filePath("桜.jpg"), 400, 300);
    f.window->takeDroppedFile(elsewhere.filePath("桜.jpg"));
    QSignalSpy finished(f.window.get(), &MainWindow::transferFinished);
    f.action("convertAndTransferAction")->trigger();
    QVERIFY(finished.wait(20'000));
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    // The recording converter shows that one conversion was created for this action.
    QCOMPARE(converter.log.created, 1);
    const auto mails = f.server.mails();
    QCOMPARE(mails.size(), 1);
    // The body comes from the dropped file's name, without its extension.
    QCOMPARE(mails[0].bodyText.trimmed(), QStringLiteral("桜"));
    // The attachment is compared with korvimag.gif as it is after the conversion wrote it.
    QCOMPARE(mails[0].attachments.value(0).data, readBytes(f.file("korvimag.gif")));
}

void MainWindowTransferTest::theConnectionTestSaysWhatItFound() {
    TestCertificates certificates;
    QVERIFY2(certificates.make(), qPrintable(certificates.error()));
    const KeyPair server = certificates.server();
    TransferFixture f({.startTlsCert = server.cert, .startTlsKey = server.key, .login = "taro", .password = "pw-1"});
    // The account keeps an empty login; the login is typed only into the account window's fields.
    QVERIFY(f.startAll());
    f.shortLimits(20'000, certificates.caFile());
    auto* account = f.openWindow<AccountWindow>("accountAction", "accountWindow");
    auto* login = account->findChild<QLineEdit*>("loginEdit");
    auto* password = account->findChild<QLineEdit*>("passwordEdit");
    login->setText("taro");
    password->setText("pw-1");
    QSignalSpy tested(account, &AccountWindow::connectionTested);
    QTest::mouseClick(account->findChild<QPushButton*>("testButton"), Qt::LeftButton);
    // Waits for connectionTested, the account window's own signal, not the main window's
    // transferFinished.
    QVERIFY(tested.wait(20'000));
    QCOMPARE(f.prompts.messages.size(), 1);
    const QString report = f.prompts.messages[0];
    // The report must show the greeting code, the TLS version, the PLAIN mechanism and the login
    // success.
    QVERIFY2(report.contains("220") && report.contains("TLSv1.") && report.contains("PLAIN") &&
                 report.contains("ログインできました"),
             qPrintable(report));
    QCOMPARE(f.server.mails().size(), 0);  // a test sends nothing
    // Nothing was stored by the test: the window still holds the edits, the session its values.
    QCOMPARE(f.session->account().login, QString());

    // The same spy is reused; wait() returns on the next emission, the one for the second test.
    password->setText("wrong");
    QTest::mouseClick(account->findChild<QPushButton*>("testButton"), Qt::LeftButton);
    QVERIFY(tested.wait(20'000));
    // The failure names the login step and quotes the 535 reply.
    QVERIFY2(f.prompts.messages[1].contains("「ログイン」で失敗しました") && f.prompts.messages[1].contains("535"),
             qPrintable(f.prompts.messages[1]));
    account->close();
}

// Trusting a server's key while testing the connection is an edit like the others: closing the
// window without OK drops it, OK stores it.
void MainWindowTransferTest::aKeyTrustedInTheConnectionTestIsStoredByOkOnly() {
    TestCertificates certificates;
    QVERIFY2(certificates.make(), qPrintable(certificates.error()));
    const KeyPair own = certificates.selfSigned();
    TransferFixture f({.startTlsCert = own.cert, .startTlsKey = own.key});
    QVERIFY(f.startAll());
    // The account file is read before either round, so any write made by a test or by closing the
    // window would show.
    const QByteArray accountBefore = readBytes(f.file("korvimag-account.ini"));
    // The first round closes the window without OK and the second presses OK; the same trust
    // question is answered yes in both rounds.
    for (const bool ok : {false, true}) {
        auto* account = f.openWindow<AccountWindow>("accountAction", "accountWindow");
        f.prompts.answers = {true};  // 信頼する
        QSignalSpy tested(account, &AccountWindow::connectionTested);
        QTest::mouseClick(account->findChild<QPushButton*>("testButton"), Qt::LeftButton);
        QVERIFY(tested.wait(20'000));
        QVERIFY2(f.prompts.messages.last().contains("成功しました"), qPrintable(f.prompts.messages.join("; ")));
        // After the test the file must still be unchanged, whichever way the window is closed
        // next.
        QCOMPARE(readBytes(f.file("korvimag-account.ini")), accountBefore);  // nothing written yet
        if (ok)
            QTest::mouseClick(account->findChild<QPushButton*>("okButton"), Qt::LeftButton);
        else
            MainWindowFixture::closeByWindowSystem(account);
        // Waits until the main window is enabled again, which happens only after the account
        // window has gone.
        QTRY_VERIFY(f.window->isEnabled());
        QCOMPARE(readBytes(f.file("korvimag-account.ini")).contains("TrustedKey=127.0.0.1:"), ok);
        // The session holds one trusted key after OK and none after closing without it, so the
        // first round left nothing behind.
        QCOMPARE(f.session->account().trustedKeys.size(), ok ? 1 : 0);
    }
    // The transfer now goes to that server without a question.
    const qsizetype questions = f.prompts.questions.size();
    f.transfer();
    QCOMPARE(f.prompts.questions.size(), questions);
    QCOMPARE(f.server.mails().size(), 1);
}

// A family's devices: the address box remembers where wallpapers went, and offers them.
void MainWindowTransferTest::theAddressesSentToAreOfferedInTheBox() {
    {
        // A refused send is not remembered.
        TransferFixture refusing({.refusalLines = 1});
        // A one-line refusal is enough to make the send fail.
        QVERIFY(refusing.startAll());
        refusing.transfer();
        QCOMPARE(refusing.prompts.messages.size(), 1);
        QVERIFY(refusing.session->sentAddresses().isEmpty());
        // Not even an empty addresses file is created after a refused send.
        QVERIFY(!QFile::exists(refusing.file("korvimag-addresses.txt")));
    }
    TransferFixture f;
    QVERIFY(f.startAll());
    for (const char* address : {"papa@example.jp", "mama@example.jp"}) {
        f.addressEdit()->setText(address);
        f.transfer();
    }
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    // The later address comes first, matching the order stored in the file below.
    QCOMPARE(f.session->sentAddresses(), (QStringList{"mama@example.jp", "papa@example.jp"}));
    QCOMPARE(readBytes(f.file("korvimag-addresses.txt")), QByteArray("mama@example.jp\npapa@example.jp\n"));
    // The addresses live in their own file, not in the settings file.
    QVERIFY(!f.settingsBytes().contains("papa"));  // korvimag.ini keeps its six lines as they were

    auto* completer = f.addressEdit()->completer();
    QVERIFY(completer);
    QAbstractItemView* popup = completer->popup();
    f.addressEdit()->setFocus();
    // Clearing the box makes the Down key offer every address rather than a filtered list.
    f.addressEdit()->clear();
    // The Down arrow shows them all, most recent first.
    QTest::keyClick(f.addressEdit(), Qt::Key_Down);
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(completer->completionCount(), 2);
    QCOMPARE(completer->completionModel()->index(0, 0).data().toString(), QStringLiteral("mama@example.jp"));
    // Delete on a highlighted one forgets it, in the file too.
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->currentIndex().data().toString(), QStringLiteral("mama@example.jp"));
    // Delete removes the highlighted address from both the session list and the file.
    QTest::keyClick(popup, Qt::Key_Delete);
    QCOMPARE(f.session->sentAddresses(), QStringList{"papa@example.jp"});
    QCOMPARE(readBytes(f.file("korvimag-addresses.txt")), QByteArray("papa@example.jp\n"));
    QCOMPARE(f.addressEdit()->text(), QString());  // the box holds what it held, not the one forgotten
    // Escape closes the popup without putting an address into the box.
    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(!popup->isVisible());
    // Typing shows those that begin so; Enter takes the highlighted one.
    QTRY_VERIFY(f.addressEdit()->hasFocus());
    QTest::keyClicks(f.addressEdit(), "pa");
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(f.addressEdit()->text(), QStringLiteral("papa@example.jp"));
    // Taking an address from the list also updates the device address in the mail settings.
    QCOMPARE(f.session->mailSettings().deviceAddress, QStringLiteral("papa@example.jp"));
}

// The three rows end a transfer in three ways: the mail sent, refused before sending, and failed
// after the window started sending.
void MainWindowTransferTest::afterATransferTheFocusIsBackOnItsButton_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("sent") << "sent";
    QTest::newRow("refused before sending") << "refused";
    QTest::newRow("failed at the server") << "failed";
}

// Space on Korvelinに転送 sends; Space again sends again, rather than ticking the check box that
// took the focus while the button was disabled.
void MainWindowTransferTest::afterATransferTheFocusIsBackOnItsButton() {
    QFETCH(QString, ending);
    TransferFixture f;
    QVERIFY(f.startAll());
    // Only korvimag.gif is on disk, so choosing JPEG refuses the transfer before any connection.
    if (ending == "refused") f.jpegOption()->setChecked(true);  // no korvimag.jpg to send
    if (ending == "failed") f.addressEdit()->setText("nobody@");
    f.transferButton()->setFocus();
    // Two rounds prove that the second Space also reaches the button rather than the check box.
    for (int round = 0; round < 2; ++round) {
        QSignalSpy finished(f.window.get(), &MainWindow::transferFinished);
        QTest::keyClick(f.transferButton(), Qt::Key_Space);
        // A refused transfer finishes during the key press, so an emitted signal counts without
        // waiting.
        QVERIFY(!finished.isEmpty() || finished.wait(20'000));
        QCOMPARE(f.window->focusWidget(), static_cast<QWidget*>(f.transferButton()));
    }
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::Unchecked);
    // Only the sent row reaches the server; each other row adds one prompt per round.
    QCOMPARE(f.server.mails().size(), ending == "sent" ? 2 : 0);
    QCOMPARE(f.prompts.messages.size(), ending == "sent" ? 0 : 2);
}

// QTEST_MAIN creates the application and runs every private slot in the order declared, each row
// of a _data slot in turn.
QTEST_MAIN(MainWindowTransferTest)
#include "main_window_transfer_test.moc"

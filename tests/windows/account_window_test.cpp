// The mail account window: what it shows, what OK stores and writes, what closing drops.

#include "support/main_window_fixture.h"
#include "windows/account_window.h"
#include "windows/window_common.h"

#include <QClipboard>
#include <QComboBox>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace korv;
using namespace korv::test;

namespace {

// Replaces the box's whole text the way a user does: select all, then type over it.
void retype(QLineEdit* box, const QString& text) {
    // The box gets the focus before selectAll so that the keys typed next replace the whole
    // selection.
    box->setFocus();
    box->selectAll();
    // An empty text cannot be typed, so Delete removes the selected text instead.
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
    // A QCOMPARE inside a helper returns only from the helper; the failure is still recorded, but
    // the calling test goes on running.
    QCOMPARE(box->text(), text);
}

QByteArray settingsWith(const QString& from, const QString& server) {
    // These are the exact bytes expected after a write: CRLF line ends, fixed key order and
    // padding, MailAddress left empty, and sender and server turned into Latin-1 (a character
    // outside it becomes '?'); for example, settingsWith("a", "b") holds "FromAddress
    // =a\r\nSMTPAddress    =b\r\n".
    return "IniDataVersion =0\r\nMailAddress    =\r\nFromAddress    =" + from.toLatin1() +
           "\r\nSMTPAddress    =" + server.toLatin1() + "\r\nForm1Check1    =0\r\nForm1Option(0) =True\r\n";
}

// This holds only the window pointer; each accessor looks its child up by object name on every
// call, so null means there is no child with that name and type.
struct OpenAccountWindow {
    AccountWindow* window;
    QLineEdit* edit(const char* name) const { return window->findChild<QLineEdit*>(name); }
    QLineEdit* senderEdit() const { return edit("senderEdit"); }
    QLineEdit* serverEdit() const { return edit("serverEdit"); }
    QLineEdit* loginEdit() const { return edit("loginEdit"); }
    QLineEdit* passwordEdit() const { return edit("passwordEdit"); }
    QComboBox* securityChoice() const { return window->findChild<QComboBox*>("securityChoice"); }
    QLabel* label(const char* name) const { return window->findChild<QLabel*>(name); }
    QPushButton* okButton() const { return window->findChild<QPushButton*>("okButton"); }
};

// Opens the account window over a main window whose session holds these values.
OpenAccountWindow openAccountWindow(MainWindowFixture& f, const QString& sender = QStringLiteral("me@example.jp"),
                                    const QString& server = QStringLiteral("smtp.example.jp")) {
    // An edit is applied only when the session holds other values; the settings file that this may
    // have written is then removed, so every test starts with no korvimag.ini.
    if (f.session->mailSettings().senderAddress != sender || f.session->mailSettings().smtpServer != server) {
        (void)f.session->applyAccountEdit({sender, server, {}, {}, ConnectionSecurity::Auto, {}});
        QFile::remove(f.file("korvimag.ini"));
    }
    // Opened through the accountAction menu action, so the window is set up and placed the way a
    // user would get it.
    return {f.openWindow<AccountWindow>("accountAction", "accountWindow")};
}

}  // namespace

class AccountWindowTest : public QObject {
    Q_OBJECT
private slots:
    void layoutAndLoad();
    void ok_data();
    void ok();
    void closingByTheTitleBarDropsTheEdits();
    void tabSelectsAllOfEachBox();
    void okThatCannotWriteStillStoresAndCloses();
    void loginPasswordAndSecurityGoWithOkOnly();
    void aClickIntoABoxSelectsAll();
    void pastedLineEndsAreLeftOut();
    void notesBesideThePasswordAndTheSecurity();
};

void AccountWindowTest::layoutAndLoad() {
    MainWindowFixture f;
    f.startShown();
    const OpenAccountWindow w = openAccountWindow(f);

    QCOMPARE(w.window->windowTitle(), QStringLiteral("メールアカウント設定"));
    // Taller for the login, the password and how the connection is protected; as wide as always,
    // the new fields on the rows and columns of the two it always had, OK in the middle.
    QCOMPARE(w.window->size(), QSize(twips(4995), twips(4695)));
    // Every expected rectangle is written in twips and passed through twipsRect, so the checks
    // follow the same twip-to-pixel conversion as the window.
    QCOMPARE(w.securityChoice()->geometry(), twipsRect(2040, 2640, 2655, 300));
    // OK counts as centred when its centre x equals half the window width, using integer division.
    QCOMPARE(w.okButton()->geometry().center().x(), w.window->width() / 2);
    QCOMPARE(w.window->pos(), f.centred(w.window));
    QCOMPARE(w.window->windowIcon().cacheKey(), programIcon().cacheKey());
    // A window of its own: no parent, no owner, an ordinary resizable frame with every button.
    QVERIFY(!w.window->parentWidget());
    // No transient parent means the window system does not treat the main window as its owner
    // either.
    QVERIFY(!w.window->windowHandle()->transientParent());
    QCOMPARE(w.window->windowType(), Qt::Window);
    QVERIFY(!(w.window->windowFlags() & Qt::CustomizeWindowHint));
    // Differing minimum and maximum sizes mean the frame can be resized.
    QVERIFY(w.window->minimumSize() != w.window->maximumSize());
    // Closing deletes the window, which the other tests observe when their QPointer turns null.
    QVERIFY(w.window->testAttribute(Qt::WA_DeleteOnClose));

    struct Expected {
        const char* name;
        QRect rect;
        QString text;
    };
    // Captions sit at x 120 and boxes at x 2040, and rows are 480 twips apart; the security row is
    // at 2640, and the password note and security warning are checked in
    // notesBesideThePasswordAndTheSecurity.
    const Expected controls[] = {
        {"senderCaption", twipsRect(120, 240, 2055, 255), QStringLiteral("Formのメールアドレス")},
        {"senderEdit", twipsRect(2040, 240, 2655, 270), QStringLiteral("me@example.jp")},
        {"serverCaption", twipsRect(120, 720, 2055, 255), QStringLiteral("SMTPサーバ名")},
        {"serverEdit", twipsRect(2040, 720, 2655, 270), QStringLiteral("smtp.example.jp")},
        {"loginCaption", twipsRect(120, 1200, 2055, 255), QStringLiteral("ユーザー名")},
        {"loginEdit", twipsRect(2040, 1200, 2655, 270), QString()},
        {"passwordCaption", twipsRect(120, 1680, 2055, 255), QStringLiteral("パスワード")},
        {"passwordEdit", twipsRect(2040, 1680, 2655, 270), QString()},
        {"securityCaption", twipsRect(120, 2640, 2055, 255), QStringLiteral("接続の保護")},
        {"testButton", twipsRect(3240, 3600, 1455, 375), QStringLiteral("接続テスト")},
        {"okButton", twipsRect(1890, 4080, 1215, 375), QStringLiteral("OK")},
    };
    for (const auto& c : controls) {
        auto* control = w.window->findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY2(control, c.name);
        QCOMPARE(control->geometry(), c.rect);
        // For labels and buttons the "text" property is the caption; for line edits it is the
        // content, so the sender and server boxes must show the session's stored values, and the
        // login and password boxes start empty.
        QCOMPARE(control->property("text").toString(), c.text);
        QCOMPARE(control->font().pointSizeF(), 9.75);
        QVERIFY2(isJapaneseGothic(control->font()), c.name);
    }
    QCOMPARE(tabOrder(w.senderEdit()), (QStringList{"senderEdit", "serverEdit", "loginEdit", "passwordEdit",
                                                     "securityChoice", "testButton", "okButton"}));
    QCOMPARE(w.passwordEdit()->echoMode(), QLineEdit::Password);
    QStringList choices;
    for (int i = 0; i < w.securityChoice()->count(); ++i) choices << w.securityChoice()->itemText(i);
    // The order matters: loginPasswordAndSecurityGoWithOkOnly relies on index 1 being stored as
    // StartTls.
    QCOMPARE(choices, (QStringList{"自動 (STARTTLSがあれば使用)", "STARTTLS必須", "SSL/TLS", "なし"}));
    QCOMPARE(w.securityChoice()->currentIndex(), 0);

    // The main window waits, disabled, until this one closes.
    QVERIFY(!f.window->isEnabled());
    // The account window has no parent, so the main window is kept from taking input by being
    // disabled.
    QVERIFY(!f.mainWindowTakesInput());
    w.window->close();
}

void AccountWindowTest::ok_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("detour");  // other texts typed first, then these
    QTest::addColumn<bool>("written");
    QTest::newRow("no change") << "me@example.jp"
                               << "smtp.example.jp" << false << false;
    QTest::newRow("edits brought back") << "me@example.jp"
                                        << "smtp.example.jp" << true << false;
    QTest::newRow("letter case of the sender") << "Me@example.jp"
                                               << "smtp.example.jp" << false << true;
    QTest::newRow("letter case of the server") << "me@example.jp"
                                               << "smtp.Example.jp" << false << true;
    QTest::newRow("only the server") << "me@example.jp"
                                     << "mail.example.jp" << false << true;
    QTest::newRow("both emptied") << ""
                                  << "" << true << true;
}

void AccountWindowTest::ok() {
    QFETCH(QString, from);
    QFETCH(QString, server);
    QFETCH(bool, detour);
    QFETCH(bool, written);
    MainWindowFixture f;
    f.startShown();
    const OpenAccountWindow w = openAccountWindow(f);
    // The QPointer becomes null once the window has been deleted, which is how the test sees that
    // OK closed it.
    QPointer<AccountWindow> window = w.window;

    if (detour) {
        retype(w.senderEdit(), QStringLiteral("other@example.jp"));
        retype(w.serverEdit(), QStringLiteral("other.example.jp"));
        // Halfway through editing, the session still holds the old sender.
        QCOMPARE(f.session->mailSettings().senderAddress, QStringLiteral("me@example.jp"));  // only OK stores
    }
    retype(w.senderEdit(), from);
    retype(w.serverEdit(), server);
    QTest::mouseClick(w.okButton(), Qt::LeftButton);

    // Deletion on close goes through deleteLater, so it happens only once the event loop runs; the
    // check is therefore polled.
    QTRY_VERIFY(window.isNull());
    QVERIFY(f.window->isEnabled());
    QVERIFY(f.mainWindowTakesInput());
    QCOMPARE(f.session->mailSettings().senderAddress, from);
    QCOMPARE(f.session->mailSettings().smtpServer, server);
    // After a write the whole file is compared byte for byte; otherwise it must not exist at all.
    if (written)
        QCOMPARE(f.settingsBytes(), settingsWith(from, server));  // both values, every key of the file
    else
        QVERIFY2(!QFile::exists(f.file("korvimag.ini")), "nothing changed, so no file is made");
    // A successful OK shows no message.
    QVERIFY(f.prompts.messages.isEmpty());
}

void AccountWindowTest::closingByTheTitleBarDropsTheEdits() {
    MainWindowFixture f;
    f.startShown();
    OpenAccountWindow w = openAccountWindow(f);
    QPointer<AccountWindow> window = w.window;
    retype(w.senderEdit(), QStringLiteral("edited@example.jp"));
    retype(w.serverEdit(), QStringLiteral("edited.example.jp"));

    // This is the same as a user closing by the title bar, which must drop the typed sender and
    // server.
    f.closeByWindowSystem(w.window);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(f.session->mailSettings().senderAddress, QStringLiteral("me@example.jp"));
    QCOMPARE(f.session->mailSettings().smtpServer, QStringLiteral("smtp.example.jp"));
    QVERIFY(!QFile::exists(f.file("korvimag.ini")));
    QVERIFY(f.window->isEnabled());
    QVERIFY(f.mainWindowTakesInput());

    // The next opening starts again from the stored values.
    w = openAccountWindow(f);
    // The session already matches the defaults, so openAccountWindow applies nothing, and the
    // boxes show the stored values rather than the dropped edits.
    QCOMPARE(w.senderEdit()->text(), QStringLiteral("me@example.jp"));
    QCOMPARE(w.serverEdit()->text(), QStringLiteral("smtp.example.jp"));
    QVERIFY(!f.window->isEnabled());
    w.window->close();
}

void AccountWindowTest::tabSelectsAllOfEachBox() {
    MainWindowFixture f;
    f.startShown();
    const OpenAccountWindow w = openAccountWindow(f);

    // Opens with the focus on OK and nothing selected.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.okButton()));
    // The window's selectAllArmed flag starts cleared while OK has the focus.
    QVERIFY(!w.window->selectAllArmed());
    QVERIFY(!w.senderEdit()->hasSelectedText());
    QVERIFY(!w.serverEdit()->hasSelectedText());

    // OK is last in the tab order, so Tab wraps around to senderEdit, whose whole text is then
    // selected.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.senderEdit()));
    QCOMPARE(w.senderEdit()->selectedText(), QStringLiteral("me@example.jp"));
    QVERIFY(w.window->selectAllArmed());

    // Leaving one box clears the shared flag before the next gets the focus, so it selects all too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.serverEdit()));
    QCOMPARE(w.serverEdit()->selectedText(), QStringLiteral("smtp.example.jp"));
    QVERIFY(w.window->selectAllArmed());

    // The remaining stops come in the order checked in layoutAndLoad; once OK is reached, the flag
    // is off again.
    for (const char* next : {"loginEdit", "passwordEdit", "securityChoice", "testButton", "okButton"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
    QVERIFY(!w.window->selectAllArmed());

    // Typing over the selection replaces the whole text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Tab from OK wraps to senderEdit and selects all of it, so typing replaces the old address
    // completely.
    QTest::keyClicks(QApplication::focusWidget(), "you@example.jp");
    QCOMPARE(w.senderEdit()->text(), QStringLiteral("you@example.jp"));
    w.window->close();
}

void AccountWindowTest::okThatCannotWriteStillStoresAndCloses() {
    MainWindowFixture f;
    // The program folder is a subfolder that the test can delete, so the later write has nowhere
    // to go.
    const QString gone = f.folder.filePath("program");
    QVERIFY(QDir().mkdir(gone));
    f.start(gone);
    f.window->show();
    const OpenAccountWindow w = openAccountWindow(f);
    QPointer<AccountWindow> window = w.window;
    // It is removed only after the window has opened, so the failure comes when OK writes the
    // file.
    QVERIFY(QDir(gone).removeRecursively());  // nowhere left to write to

    retype(w.serverEdit(), QStringLiteral("mail.example.jp"));
    bool openAtMessage = false;
    // The callback records whether the account window is still visible and the main window still
    // disabled at the moment the message is shown.
    f.prompts.onMessage = [&](const QString&) {
        openAtMessage = window && window->isVisible() && !f.window->isEnabled();
    };
    QTest::mouseClick(w.okButton(), Qt::LeftButton);

    QCOMPARE(f.prompts.messages.size(), 1);
    // The message names the full path of the file it could not write.
    QVERIFY(f.prompts.messages[0].contains(gone + "/korvimag.ini"));
    QVERIFY(f.prompts.messages[0].contains("保存できませんでした"));
    QVERIFY2(openAtMessage, "the message comes while the window is still open");
    // Kept for the next write, and the window closes as usual.
    QCOMPARE(f.session->mailSettings().senderAddress, QStringLiteral("me@example.jp"));
    QCOMPARE(f.session->mailSettings().smtpServer, QStringLiteral("mail.example.jp"));
    QTRY_VERIFY(window.isNull());
    QVERIFY(f.window->isEnabled());
}

void AccountWindowTest::loginPasswordAndSecurityGoWithOkOnly() {
    MainWindowFixture f;
    f.startShown();
    OpenAccountWindow w = openAccountWindow(f);
    QPointer<AccountWindow> window = w.window;
    retype(w.loginEdit(), QStringLiteral("taro"));
    retype(w.passwordEdit(), QStringLiteral("hunter2-pass"));
    // displayText shows echo characters in Password mode, so the typed text never appears in it.
    QCOMPARE(w.passwordEdit()->displayText().contains(QStringLiteral("hunter2")), false);  // hidden as typed
    w.securityChoice()->setCurrentIndex(1);
    f.closeByWindowSystem(w.window);
    QTRY_VERIFY(window.isNull());
    // Closing by the title bar drops the login and makes no account file.
    QCOMPARE(f.session->account().login, QString());
    QVERIFY(!QFile::exists(f.file("korvimag-account.ini")));

    w = openAccountWindow(f);
    window = w.window;
    QCOMPARE(w.loginEdit()->text(), QString());
    retype(w.loginEdit(), QStringLiteral("taro"));
    retype(w.passwordEdit(), QStringLiteral("hunter2-pass"));
    w.securityChoice()->setCurrentIndex(1);
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(f.session->account().login, QStringLiteral("taro"));
    // Index 1 of the choices is stored as StartTls.
    QCOMPARE(f.session->account().security, ConnectionSecurity::StartTls);
    // The password is read through accountEdit(), not account(), whose fields are checked above.
    QCOMPARE(f.session->accountEdit().password, QStringLiteral("hunter2-pass"));
    // The account file uses plain LF line ends, unlike the CRLF of korvimag.ini.
    QVERIFY(readBytes(f.file("korvimag-account.ini")).contains("Login=taro\nSecurity=starttls\n"));
    QVERIFY2(!QFile::exists(f.file("korvimag.ini")), "korvimag.ini is written only when the sender or server change");
    // No file in the fixture folder may contain the password text.
    for (const QString& name : filesIn(f.folder.path()))
        QVERIFY2(!readBytes(f.file(name)).contains("hunter2"), qPrintable(name));

    // The next opening shows them again, the password too (kept for this run at least).
    w = openAccountWindow(f);
    QCOMPARE(w.loginEdit()->text(), QStringLiteral("taro"));
    QCOMPARE(w.passwordEdit()->text(), QStringLiteral("hunter2-pass"));
    QCOMPARE(w.securityChoice()->currentIndex(), 1);
    w.window->close();
}

void AccountWindowTest::aClickIntoABoxSelectsAll() {
    MainWindowFixture f;
    f.startShown();
    const OpenAccountWindow w = openAccountWindow(f);
    // The click lands 10 pixels in from the left and halfway down, inside the text area of the
    // box.
    QTest::mouseClick(w.serverEdit(), Qt::LeftButton, {}, QPoint(10, w.serverEdit()->height() / 2));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.serverEdit()));
    QCOMPARE(w.serverEdit()->selectedText(), QStringLiteral("smtp.example.jp"));
    // A click into the box that has the focus already just places the cursor.
    QTest::mouseClick(w.serverEdit(), Qt::LeftButton, {}, QPoint(10, w.serverEdit()->height() / 2));
    // The second click leaves the cursor where it lands, so nothing stays selected.
    QVERIFY(!w.serverEdit()->hasSelectedText());
    // So does the box a click moves to.
    QTest::mouseClick(w.senderEdit(), Qt::LeftButton, {}, QPoint(10, w.senderEdit()->height() / 2));
    QCOMPARE(w.senderEdit()->selectedText(), QStringLiteral("me@example.jp"));
    w.window->close();
}

void AccountWindowTest::pastedLineEndsAreLeftOut() {
    MainWindowFixture f;
    f.startShown();
    const OpenAccountWindow w = openAccountWindow(f);
    QPointer<AccountWindow> window = w.window;
    // The clipboard text ends in CR LF, as text copied from a line often does.
    QApplication::clipboard()->setText(QStringLiteral("sender@example.jp\r\n"));
    w.senderEdit()->setFocus();
    w.senderEdit()->selectAll();
    QTest::keyClick(w.senderEdit(), Qt::Key_V, Qt::ControlModifier);
    // The line end is dropped on paste, so only the address remains.
    QCOMPARE(w.senderEdit()->text(), QStringLiteral("sender@example.jp"));
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    // The sender changed, so the file is written, and the value in it has no line end inside.
    QCOMPARE(f.settingsBytes(), settingsWith("sender@example.jp", "smtp.example.jp"));
}

void AccountWindowTest::notesBesideThePasswordAndTheSecurity() {
    MainWindowFixture f;
    f.startShown();
    const OpenAccountWindow w = openAccountWindow(f);
    // These tests run without a session bus: no secret store answers.
    QTRY_VERIFY(f.session->secrets().state() == SecretStore::State::Unavailable);
    QVERIFY2(w.label("passwordNote")->text().contains(QStringLiteral("保存せず")),
             qPrintable(w.label("passwordNote")->text()));
    // A calm note in the window's own colour, broken only between phrases; the warning for なし
    // is red.
    QCOMPARE(w.label("passwordNote")->palette().color(QPalette::WindowText),
             w.window->palette().color(QPalette::WindowText));
    // Each line of the note must end in 、 or 。 and fit the label's width, so the text breaks only
    // after punctuation.
    for (const QString& line : w.label("passwordNote")->text().split('\n')) {
        QVERIFY2(line.endsWith(QStringLiteral("、")) || line.endsWith(QStringLiteral("。")), qPrintable(line));
        QVERIFY(w.label("passwordNote")->fontMetrics().horizontalAdvance(line) <= w.label("passwordNote")->width());
    }
    // With the first choice selected, the warning is empty.
    QCOMPARE(w.label("securityWarning")->text(), QString());
    // Both notes fit their place whole.
    for (const char* note : {"passwordNote", "securityWarning"}) {
        QLabel* label = w.label(note);
        // If heightForWidth at the label's current width is no more than its height, the wrapped
        // text is shown whole.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1: %2 > %3").arg(note).arg(label->heightForWidth(label->width())).arg(label->height())));
    }
    w.securityChoice()->setCurrentIndex(3);  // なし
    QVERIFY(w.label("securityWarning")->heightForWidth(w.label("securityWarning")->width()) <=
            w.label("securityWarning")->height());
    QVERIFY(w.label("securityWarning")->text().contains(QStringLiteral("パスワードがそのまま送られます")));
    // The red colour is checked exactly, as 0xB0 in red with no green or blue.
    QCOMPARE(w.label("securityWarning")->palette().color(QPalette::WindowText), QColor(0xB0, 0x00, 0x00));
    // Moving to index 2 clears the warning again.
    w.securityChoice()->setCurrentIndex(2);
    QCOMPARE(w.label("securityWarning")->text(), QString());
    w.window->close();
}

QTEST_MAIN(AccountWindowTest)
#include "account_window_test.moc"

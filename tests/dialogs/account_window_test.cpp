// The mail account window: what it shows, what OK stores and writes, what closing drops.

#include "secondary_window_fixture.h"

#include "dialogs/form2.h"
#include "dialogs/window_common.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace korv;
using namespace korv::testing;

namespace {

// Replaces the box's whole text the way a user does: select all, then type over it.
void Retype(QLineEdit* box, const QString& text) {
    // The focus comes first so that the typed keys reach this box. The whole text is then
    // selected, so whatever is typed next replaces it.
    box->setFocus();
    box->selectAll();
    // Typing an empty string sends no keys, so an empty target removes the selection with Delete
    // instead. Either way the box must end up holding exactly `text`, or the test fails here.
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
    QCOMPARE(box->text(), text);
}

// The exact bytes expected in korvimag.ini after a write. Every line ends in CRLF, every key is
// padded to the same width, and only the two values vary. IniWith("", "") yields "FromAddress
// =\r\nSMTPAddress    =\r\n" between the fixed lines. toLatin1 suits only the ASCII values the
// rows use.
QByteArray IniWith(const QString& from, const QString& server) {
    return "IniDataVersion =0\r\nMailAddress    =\r\nFromAddress    =" + from.toLatin1() +
           "\r\nSMTPAddress    =" + server.toLatin1() + "\r\nForm1Check1    =0\r\nForm1Option(0) =True\r\n";
}

// Finds each control by its object name on every call, so a renamed control shows up as a null
// pointer.
struct AccountWindow {
    Form2* form;
    QLineEdit* text1() const { return form->findChild<QLineEdit*>("Text1"); }
    QLineEdit* text2() const { return form->findChild<QLineEdit*>("Text2"); }
    QPushButton* command1() const { return form->findChild<QPushButton*>("Command1"); }
};

// The fixture triggers the menu action mnuAcount and stops the run with qFatal unless a new
// visible top-level window named Form2 appears.
AccountWindow OpenAccountWindow(SecondaryWindowFixture& f) {
    return {f.open<Form2>("mnuAcount", "Form2")};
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
};

// Each slot builds its own fixture, so no stored value or open window carries over between tests.
void AccountWindowTest::layoutAndLoad() {
    SecondaryWindowFixture f;
    f.startShown();
    // Both settings are set before opening, because the boxes and the Edited fields are filled
    // when the window is made.
    Settings.FromAddress = QStringLiteral("me@example.jp");
    Settings.SMTPAddress = QStringLiteral("smtp.example.jp");
    const AccountWindow w = OpenAccountWindow(f);

    QCOMPARE(w.form->windowTitle(), QStringLiteral("メールアカウント設定"));
    QCOMPARE(w.form->size(), QSize(333, 118));
    // The expected position comes from the same centring rule the program uses, applied to the
    // frame size on the window's current screen.
    QCOMPARE(w.form->pos(), f.centred(w.form));
    QCOMPARE(w.form->windowIcon().cacheKey(), ProgramIcon().cacheKey());
    // A window of its own: no parent, no owner, an ordinary resizable frame with every button.
    QVERIFY(!w.form->parentWidget());
    QVERIFY(!w.form->windowHandle()->transientParent());
    QCOMPARE(w.form->windowType(), Qt::Window);
    QVERIFY(!(w.form->windowFlags() & Qt::CustomizeWindowHint));
    QVERIFY(w.form->minimumSize() != w.form->maximumSize());
    // With WA_DeleteOnClose set, closing the window destroys it, which is what the QPointer checks
    // in the other tests wait for.
    QVERIFY(w.form->testAttribute(Qt::WA_DeleteOnClose));

    struct Expected {
        const char* name;
        QRect rect;
        QString text;
    };
    const Expected controls[] = {
        {"Label1", TwipsRect(120, 240, 2055, 255), QStringLiteral("Formのメールアドレス")},
        {"Text1", TwipsRect(2040, 240, 2655, 270), QStringLiteral("me@example.jp")},
        {"Label2", TwipsRect(120, 720, 2055, 255), QStringLiteral("SMTPサーバ名")},
        {"Text2", TwipsRect(2040, 720, 2655, 270), QStringLiteral("smtp.example.jp")},
        {"Command1", TwipsRect(1890, 1200, 1215, 375), QStringLiteral("OK")},
    };
    // Each of the five controls is checked for geometry, its "text" property, a 9.75 point size
    // and the font family. QVERIFY2 names the control that is missing.
    for (const auto& c : controls) {
        auto* control = w.form->findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY2(control, c.name);
        QCOMPARE(control->geometry(), c.rect);
        QCOMPARE(control->property("text").toString(), c.text);
        QCOMPARE(control->font().pointSizeF(), 9.75);
        QVERIFY2(control->font().families().contains(QStringLiteral("ＭＳ Ｐゴシック")), c.name);
    }
    // Before anything is typed, the Edited fields equal the stored values.
    QCOMPARE(w.form->EditedFrom, QStringLiteral("me@example.jp"));
    QCOMPARE(w.form->EditedServer, QStringLiteral("smtp.example.jp"));
    // TabOrder lists only widgets that are visible and take Tab focus, which is why the labels are
    // absent.
    QCOMPARE(TabOrder(w.text1()), (QStringList{"Text1", "Text2", "Command1"}));

    // The main window waits, disabled, until this one closes.
    QVERIFY(!f.form->isEnabled());
    // This types a "k" into the main window's box and reports whether the text changed. While the
    // account window is open, it must not change.
    QVERIFY(!f.mainWindowTakesInput());
    w.form->close();
}

// "written" is true only when a final value differs from the stored one. The comparison is exact,
// so a change of letter case alone counts as a change.
void AccountWindowTest::ok_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("detour");  // other texts typed first, then these
    QTest::addColumn<bool>("written");
    QTest::newRow("no change") << "me@example.jp"
                               << "smtp.example.jp" << false << false;
    // The boxes are edited and then set back to the stored texts. Only the final texts matter, so
    // nothing is written.
    QTest::newRow("edits brought back") << "me@example.jp"
                                        << "smtp.example.jp" << true << false;
    QTest::newRow("letter case of the sender") << "Me@example.jp"
                                               << "smtp.example.jp" << false << true;
    QTest::newRow("letter case of the server") << "me@example.jp"
                                               << "smtp.Example.jp" << false << true;
    QTest::newRow("only the server") << "me@example.jp"
                                     << "mail.example.jp" << false << true;
    // Empty values are stored and written like any others. The file then holds "FromAddress    ="
    // with nothing after it.
    QTest::newRow("both emptied") << ""
                                  << "" << true << true;
}

void AccountWindowTest::ok() {
    QFETCH(QString, from);
    QFETCH(QString, server);
    QFETCH(bool, detour);
    QFETCH(bool, written);
    SecondaryWindowFixture f;
    f.startShown();
    Settings.FromAddress = QStringLiteral("me@example.jp");
    Settings.SMTPAddress = QStringLiteral("smtp.example.jp");
    const AccountWindow w = OpenAccountWindow(f);
    // The QPointer turns null once the closed window is deleted. Qt may delete it later in the
    // event loop, hence the QTRY_VERIFY polling below.
    QPointer<Form2> window = w.form;

    if (detour) {
        Retype(w.text1(), QStringLiteral("other@example.jp"));
        Retype(w.text2(), QStringLiteral("other.example.jp"));
        // Typing alone leaves Settings untouched.
        QCOMPARE(Settings.FromAddress, QStringLiteral("me@example.jp"));  // only OK stores
    }
    Retype(w.text1(), from);
    Retype(w.text2(), server);
    QTest::mouseClick(w.command1(), Qt::LeftButton);

    QTRY_VERIFY(window.isNull());
    QVERIFY(f.form->isEnabled());
    QVERIFY(f.mainWindowTakesInput());
    QCOMPARE(Settings.FromAddress, from);
    QCOMPARE(Settings.SMTPAddress, server);
    // When a write is expected, the whole file is compared, so a missing key or a stray one fails
    // too.
    if (written)
        QCOMPARE(f.iniBytes(), IniWith(from, server));  // both values, every key of the file
    else
        QVERIFY2(!QFile::exists(f.file("korvimag.ini")), "nothing changed, so no file is made");
    // A successful OK shows no message.
    QVERIFY(f.prompts.messages.isEmpty());
}

void AccountWindowTest::closingByTheTitleBarDropsTheEdits() {
    SecondaryWindowFixture f;
    f.startShown();
    Settings.FromAddress = QStringLiteral("me@example.jp");
    Settings.SMTPAddress = QStringLiteral("smtp.example.jp");
    AccountWindow w = OpenAccountWindow(f);
    QPointer<Form2> window = w.form;
    Retype(w.text1(), QStringLiteral("edited@example.jp"));
    Retype(w.text2(), QStringLiteral("edited.example.jp"));

    // This closes through QWindow::close, the same path as the close box or Alt+F4, not through
    // the OK button.
    f.closeByWindowSystem(w.form);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(Settings.FromAddress, QStringLiteral("me@example.jp"));
    QCOMPARE(Settings.SMTPAddress, QStringLiteral("smtp.example.jp"));
    // No file is made, because closing this way stores nothing.
    QVERIFY(!QFile::exists(f.file("korvimag.ini")));
    QVERIFY(f.form->isEnabled());
    QVERIFY(f.mainWindowTakesInput());

    // The next opening starts again from the stored values.
    w = OpenAccountWindow(f);
    // The new window is built afresh from Settings, so the dropped edits do not come back.
    QCOMPARE(w.text1()->text(), QStringLiteral("me@example.jp"));
    QCOMPARE(w.text2()->text(), QStringLiteral("smtp.example.jp"));
    QCOMPARE(w.form->EditedFrom, QStringLiteral("me@example.jp"));
    QCOMPARE(w.form->EditedServer, QStringLiteral("smtp.example.jp"));
    QVERIFY(!f.form->isEnabled());
    w.form->close();
}

void AccountWindowTest::tabSelectsAllOfEachBox() {
    SecondaryWindowFixture f;
    f.startShown();
    Settings.FromAddress = QStringLiteral("me@example.jp");
    Settings.SMTPAddress = QStringLiteral("smtp.example.jp");
    const AccountWindow w = OpenAccountWindow(f);

    // Opens with the focus on OK and nothing selected.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.command1()));
    // selectAllArmed is the form's shared flag. It is set once a box selects all on getting the
    // focus and cleared when that box loses it.
    QVERIFY(!w.form->selectAllArmed());
    QVERIFY(!w.text1()->hasSelectedText());
    QVERIFY(!w.text2()->hasSelectedText());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.text1()));
    QCOMPARE(w.text1()->selectedText(), QStringLiteral("me@example.jp"));
    QVERIFY(w.form->selectAllArmed());

    // Leaving Text1 clears the shared flag before Text2 gets the focus, so Text2 selects all too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.text2()));
    QCOMPARE(w.text2()->selectedText(), QStringLiteral("smtp.example.jp"));
    QVERIFY(w.form->selectAllArmed());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.command1()));
    // Leaving Text2 for OK clears the flag again.
    QVERIFY(!w.form->selectAllArmed());

    // Typing over the selection replaces the whole text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The fourth Tab wraps round to Text1, which selects all again. EditedFrom follows the text as
    // it is typed, before OK.
    QTest::keyClicks(QApplication::focusWidget(), "you@example.jp");
    QCOMPARE(w.form->EditedFrom, QStringLiteral("you@example.jp"));
    w.form->close();
}

void AccountWindowTest::okThatCannotWriteStillStoresAndCloses() {
    SecondaryWindowFixture f;
    // The program runs from a folder of its own, made here so that it can be removed later.
    const QString gone = f.folder.filePath("program");
    QVERIFY(QDir().mkdir(gone));
    f.start(gone);
    f.form->show();
    Settings.FromAddress = QStringLiteral("me@example.jp");
    Settings.SMTPAddress = QStringLiteral("smtp.example.jp");
    const AccountWindow w = OpenAccountWindow(f);
    QPointer<Form2> window = w.form;
    // Removing the folder after the window opened lets start-up succeed but makes the write at OK
    // fail.
    QVERIFY(QDir(gone).removeRecursively());  // nowhere left to write to

    Retype(w.text2(), QStringLiteral("mail.example.jp"));
    bool openAtMessage = false;
    // The callback records the state at the moment the message is shown, not after the click
    // returns.
    f.prompts.onMessage = [&](const QString&) {
        openAtMessage = window && window->isVisible() && !f.form->isEnabled();
    };
    QTest::mouseClick(w.command1(), Qt::LeftButton);

    // Exactly one message, naming the full path of the file it could not write.
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY(f.prompts.messages[0].contains(gone + "/korvimag.ini"));
    QVERIFY(f.prompts.messages[0].contains("保存できませんでした"));
    QVERIFY2(openAtMessage, "the message comes while the window is still open");
    // Kept for the next write, and the window closes as usual.
    QCOMPARE(Settings.FromAddress, QStringLiteral("me@example.jp"));
    QCOMPARE(Settings.SMTPAddress, QStringLiteral("mail.example.jp"));
    QTRY_VERIFY(window.isNull());
    QVERIFY(f.form->isEnabled());
}

// QTEST_MAIN creates the application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(AccountWindowTest)
#include "account_window_test.moc"

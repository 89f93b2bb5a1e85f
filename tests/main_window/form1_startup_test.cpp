// The main window's layout, start-up, address box and shutdown.

#include "form1_fixture.h"

#include "dialogs/program_info.h"
#include "dialogs/window_common.h"
#include "support/test_pictures.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace korv;
using namespace korv::testing;

// Covers the window's fixed layout, caption, centring, the choice of folder for working files, the
// reading and writing of settings, and focus handling in the address box.
class Form1StartupTest : public QObject {
    Q_OBJECT
private slots:
    void layoutMatchesTheDesign();
    void captionAndVersion();
    void centringRule_data();
    void centringRule();
    void earlierWallpaper_data();
    void earlierWallpaper();
    void appFolderChoice_data();
    void appFolderChoice();
    void windowIsCentredByItsOuterSize();
    void workingFilesFollowAWritableFolder();
    void settingsReachTheControls();
    void greyedCheckBoxTicksOnClick();
    void typedAddressIsWrittenAtClose_data();
    void typedAddressIsWrittenAtClose();
    void selectOnFocus();
    void settingsThatCannotBeWrittenAreReportedAndTheProgramStillEnds();
};

void Form1StartupTest::layoutMatchesTheDesign() {
    Form1Fixture f;
    f.start();
    struct Expected {
        const char* name;
        QRect rect;
    };
    // Positions are given in twips through TwipsRect. Every listed control must also accept drops.
    const Expected controls[] = {
        {"Label2", TwipsRect(240, 120, 2655, 255)},       {"Text1", TwipsRect(240, 360, 3255, 270)},
        {"Command2", TwipsRect(3720, 120, 1635, 735)},    {"Label3", TwipsRect(240, 840, 2655, 255)},
        {"Label1", TwipsRect(240, 1080, 3255, 255)},      {"Command1", TwipsRect(3720, 1080, 1635, 735)},
        {"Label4", TwipsRect(240, 1560, 1575, 255)},      {"Check1", TwipsRect(2160, 2040, 3375, 255)},
        {"Option1(0)", TwipsRect(2160, 2520, 3015, 255)}, {"Option1(1)", TwipsRect(2160, 2760, 3015, 255)},
        {"Label5", TwipsRect(360, 2640, 1335, 375)},
    };
    for (const auto& c : controls) {
        auto* w = f.form->findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY2(w, c.name);
        QCOMPARE(w->geometry(), c.rect);
        QVERIFY2(w->acceptDrops(), c.name);
    }
    QCOMPARE(f.image1()->pos(), QPoint(16, 120));
    // The client area is 367 by 223.
    QCOMPARE(f.form->centralWidget()->size(), QSize(367, 223));
    QVERIFY(f.form->centralWidget()->acceptDrops());
    QVERIFY2(!f.form->acceptDrops(), "the menu bar is not a drop target");

    QCOMPARE(f.label5()->font().pointSizeF(), 15.75);
    QVERIFY(f.label5()->font().bold());
    QCOMPARE(f.label5()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(!f.label5()->autoFillBackground());
    QVERIFY(f.label5()->isHidden());
    QCOMPARE(f.text1()->font().pointSizeF(), 9.75);
    QVERIFY(f.text1()->font().families().contains(QStringLiteral("ＭＳ Ｐゴシック")));
    QCOMPARE(f.command2()->text(), QStringLiteral("　　変換実行\r\n 画像確認のみ"));
    QCOMPARE(f.command1()->text(), QStringLiteral("Korvelinに転送"));
    QVERIFY(f.option(0)->isChecked());
    QCOMPARE(f.check1()->checkState(), Qt::Unchecked);

    // Tab order: Command2, Text1, Command1, Check1, Option1(0), Option1(1); nothing else takes
    // the focus.
    QStringList order;
    // Walks the focus chain once around from Command2 and records only widgets that take Tab
    // focus.
    QWidget* w = f.command2();
    do {
        if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != f.command2());
    QCOMPARE(order, (QStringList{"Command2", "Text1", "Command1", "Check1", "Option1(0)", "Option1(1)"}));

    // Menus and their access keys.
    const QList<QAction*> top = f.form->menuBar()->actions();
    // The top-level menu has exactly three entries; the File menu below has four, with a separator
    // before Exit.
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    QCOMPARE(top[1]->text(), QStringLiteral("ｱｶｳﾝﾄ設定(&A)"));
    QCOMPARE(top[1]->objectName(), QStringLiteral("mnuAcount"));
    QCOMPARE(top[2]->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&V)"));
    QCOMPARE(top[2]->objectName(), QStringLiteral("MnuAbout"));
    const QList<QAction*> file = top[0]->menu()->actions();
    QCOMPARE(file.size(), 4);
    QCOMPARE(file[0]->text(), QStringLiteral("画像ファイルを開く(&O)"));
    QCOMPARE(file[1]->text(), QStringLiteral("変換実行→Korvelin転送(&T)"));
    QVERIFY(file[2]->isSeparator());
    QCOMPARE(file[3]->text(), QStringLiteral("終了(&X)"));
    QVERIFY(!f.form->windowIcon().isNull());
}

// The minor number is printed as two digits: 1 gives 01, 10 gives 10, and 123 gives 23.
void Form1StartupTest::captionAndVersion() {
    Form1Fixture f;
    f.start();
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Korvelin Wallpaper Maker Ver 1.01"));
    QCOMPARE(MainWindowCaption(1, 1), QStringLiteral("Korvelin Wallpaper Maker Ver 1.01"));
    QCOMPARE(MainWindowCaption(1, 10), QStringLiteral("Korvelin Wallpaper Maker Ver 1.10"));
    QCOMPARE(MainWindowCaption(2, 123), QStringLiteral("Korvelin Wallpaper Maker Ver 2.23"));
}

// Each axis is (screen - window) / 2, rounded up at .5. For example, (1920-400)/2 = 760 and
// (1024-375)/2 = 324.5 → 325. A window larger than the screen gets a negative corner: (800-1000)/2
// = -100.
void Form1StartupTest::centringRule_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("fits") << QSize(1920, 1080) << QSize(400, 300) << QPoint(760, 390);
    QTest::newRow("odd difference") << QSize(1024, 768) << QSize(375, 269) << QPoint(325, 250);
    QTest::newRow("taller and wider than the screen") << QSize(800, 600) << QSize(1000, 700) << QPoint(-100, -50);
}

void Form1StartupTest::centringRule() {
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, topLeft);
    QCOMPARE(CentredTopLeft(screen, window), topLeft);
}

// A damaged file still becomes the source title, but it gives no preview. When both good files
// exist, the GIF is chosen.
void Form1StartupTest::earlierWallpaper_data() {
    QTest::addColumn<QStringList>("good");
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("preview");
    // With no earlier wallpaper, the title is kNotChosenMarker, and the path check below expects
    // the folder plus "/" plus that marker.
    QTest::newRow("neither") << QStringList{} << QStringList{} << kNotChosenMarker << false;
    QTest::newRow("gif only") << QStringList{"korvimag.gif"} << QStringList{} << "korvimag.gif" << true;
    QTest::newRow("jpg only") << QStringList{"korvimag.jpg"} << QStringList{} << "korvimag.jpg" << true;
    QTest::newRow("both: the gif wins") << QStringList{"korvimag.gif", "korvimag.jpg"} << QStringList{}
                                        << "korvimag.gif" << true;
    QTest::newRow("damaged gif") << QStringList{} << QStringList{"korvimag.gif"} << "korvimag.gif" << false;
    QTest::newRow("empty jpg") << QStringList{} << QStringList{"korvimag.jpg"} << "korvimag.jpg" << false;
}

void Form1StartupTest::earlierWallpaper() {
    QFETCH(QStringList, good);
    QFETCH(QStringList, damaged);
    QFETCH(QString, title);
    QFETCH(bool, preview);
    Form1Fixture f;
    for (const QString& name : good) WriteTestPicture(f.file(name), 112, 94);
    for (const QString& name : damaged)
        WriteBytes(f.file(name), name.endsWith("gif") ? QByteArray("GIF89a\x70\x00") : QByteArray());
    f.start();
    QCOMPARE(f.form->SourceTitle, title);
    QCOMPARE(f.form->SourcePath, f.folder.path() + "/" + title);
    QCOMPARE(f.label1()->text(), title);
    QCOMPARE(!f.previewEmpty(), preview);
    if (preview) QCOMPARE(f.image1()->size(), QSize(112, 94));  // the preview takes the picture's size
    // Start-up only reads the settings file and never creates it.
    QVERIFY2(!QFile::exists(f.file("korvimag.ini")), "start-up never creates the settings file");
    // The select-all flag is not set until Text1 has been focused.
    QVERIFY(!f.form->selectAllArmed());
}

void Form1StartupTest::appFolderChoice_data() {
    // Test mode points AppDataLocation at a test location, so the fallback folder is not the
    // user's real one.
    QStandardPaths::setTestModeEnabled(true);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("settingsFile");
    // The root folder gives "/korvimag.ini" without a doubled slash, and a trailing separator is
    // dropped.
    QTest::newRow("the root folder") << "/" << true << "/korvimag.ini";
    QTest::newRow("a folder of its own") << "/opt/korvimag" << true << "/opt/korvimag/korvimag.ini";
    QTest::newRow("reported with a separator") << "/opt/korvimag/" << true << "/opt/korvimag/korvimag.ini";
    QTest::newRow("installed, not writable") << "/usr/bin" << false << data + "/korvimag.ini";
}

void Form1StartupTest::appFolderChoice() {
    QFETCH(QString, programFolder);
    QFETCH(bool, writable);
    QFETCH(QString, settingsFile);
    QStringList asked;
    // The writability probe must be asked exactly once, with the folder stripped of any trailing
    // slash. When it answers false, AppDataLocation is used instead.
    AppFolder = ChooseAppFolder(programFolder, [&](const QString& folder) {
        asked << folder;
        return writable;
    });
    QCOMPARE(AppFile("korvimag.ini"), settingsFile);
    QCOMPARE(asked.size(), 1);
    QVERIFY(!asked[0].endsWith('/'));
}

void Form1StartupTest::windowIsCentredByItsOuterSize() {
    Form1Fixture f;
    f.startShown();
    const QRect screen = f.form->screen()->geometry();
    // The window manager may place the window later, so the check is retried. The frame geometry
    // includes the decorations, so the outer size is what gets centred.
    QTRY_COMPARE(f.form->frameGeometry().topLeft(),
                 CentredTopLeft(screen.size(), f.form->frameGeometry().size()) + screen.topLeft());
}

void Form1StartupTest::workingFilesFollowAWritableFolder() {
    QStandardPaths::setTestModeEnabled(true);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The data folder is cleared before and after the test so that the isDir check below proves
    // the program created it.
    QDir(data).removeRecursively();
    {
        Form1Fixture f;
        f.start();  // a folder the program can write: the working files stay beside it
        QCOMPARE(AppFolder, f.folder.path());
    }
    {
        // A folder nobody may write to, not even root (as for a program installed under /usr
        // on a read-only system): the user's own data folder takes its place.
        Form1Fixture f;
        // "/proc/" cannot be written even by root.
        f.start(QStringLiteral("/proc/"));
        QCOMPARE(AppFolder, data);
        QVERIFY(QFileInfo(data).isDir());
        f.text1()->setText("k@x");
        f.form->close();
        // At close, the settings go to the fallback folder.
        QVERIFY(ReadBytes(data + "/korvimag.ini").contains("MailAddress    =k@x"));
    }
    QDir(data).removeRecursively();
}

void Form1StartupTest::settingsReachTheControls() {
    Form1Fixture f;
    // The address is CP932-encoded with spaces around it, and the spaces are trimmed when it is
    // read. Form1Check1 is 1.5.
    WriteBytes(f.file("korvimag.ini"), "IniDataVersion =0\r\nMailAddress    = " + EncodeCp932(QStringLiteral("山田")) +
                                           "@example.jp \r\nFromAddress    =me@x\r\nSMTPAddress    =smtp.x\r\n"
                                           "Form1Check1    =1.5\r\nForm1Option(0) =False\r\n");
    f.start();
    QCOMPARE(f.text1()->text(), QStringLiteral("山田@example.jp"));
    QCOMPARE(Settings.MailAddress, QStringLiteral("山田@example.jp"));
    QCOMPARE(Settings.FromAddress, QStringLiteral("me@x"));
    QCOMPARE(Settings.SMTPAddress, QStringLiteral("smtp.x"));
    QCOMPARE(f.check1()->checkState(), Qt::PartiallyChecked);  // 1.5 rounds to 2: greyed
    QVERIFY(f.option(1)->isChecked());
    QVERIFY(!f.option(0)->isChecked());

    // Written back unchanged at the next close.
    f.form->close();
    // The rounded 2 is written back, not the 1.5 read from the file.
    QVERIFY(f.iniBytes().contains("Form1Check1    =2\r\nForm1Option(0) =False\r\n"));
}

// Starting from greyed, clicks give Checked, Unchecked, Checked.
void Form1StartupTest::greyedCheckBoxTicksOnClick() {
    Form1Fixture f;
    f.startShown();
    f.check1()->setCheckState(Qt::PartiallyChecked);
    QTest::mouseClick(f.check1(), Qt::LeftButton);
    QCOMPARE(f.check1()->checkState(), Qt::Checked);
    QTest::mouseClick(f.check1(), Qt::LeftButton);
    QCOMPARE(f.check1()->checkState(), Qt::Unchecked);
    QTest::mouseClick(f.check1(), Qt::LeftButton);
    QCOMPARE(f.check1()->checkState(), Qt::Checked);  // a click never greys it
}

void Form1StartupTest::typedAddressIsWrittenAtClose_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("close box") << false;
    QTest::newRow("Alt+F, X") << true;
}

void Form1StartupTest::typedAddressIsWrittenAtClose() {
    QFETCH(bool, byMenu);
    Form1Fixture f;
    f.startShown();
    f.text1()->setFocus();
    QTest::keyClicks(f.text1(), "korv@example.jp");
    // Typing updates Settings.MailAddress at once, but the file is written only when the window
    // closes.
    QCOMPARE(Settings.MailAddress, QStringLiteral("korv@example.jp"));
    f.option(1)->setChecked(true);
    f.check1()->setCheckState(Qt::Checked);
    QVERIFY(!QFile::exists(f.file("korvimag.ini")));  // nothing is written on a change

    if (byMenu) {
        QTest::keyClick(f.form.get(), Qt::Key_F, Qt::AltModifier);
        QMenu* fileMenu = f.form->menuBar()->actions().at(0)->menu();
        QTRY_VERIFY(fileMenu->isVisible());
        QTest::keyClick(fileMenu, Qt::Key_X);
    } else {
        f.form->close();
    }
    QTRY_VERIFY(!f.form->isVisible());
    // The written file is exact: six CRLF lines, Check1 =1 for ticked, and Option(0) =False
    // because Option1(1) was chosen.
    QCOMPARE(f.iniBytes(), QByteArray("IniDataVersion =0\r\nMailAddress    =korv@example.jp\r\nFromAddress    =\r\n"
                                      "SMTPAddress    =\r\nForm1Check1    =1\r\nForm1Option(0) =False\r\n"));
}

// The fixture resets Settings, so the address shown here comes only from the ini file.
void Form1StartupTest::selectOnFocus() {
    Form1Fixture f;
    Settings.MailAddress = QString();
    WriteBytes(f.file("korvimag.ini"), "IniDataVersion =0\r\nMailAddress    =dev@example.jp\r\n");
    f.startShown();
    // The window first shows with the focus on the convert button, so nothing is selected yet.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.command2()));
    QVERIFY(!f.form->selectAllArmed());
    QVERIFY(!f.text1()->hasSelectedText());

    // Tab from Command2 reaches Text1 in the tab order and selects the whole address, which sets
    // the flag.
    QTest::keyClick(f.command2(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.text1()));
    QCOMPARE(f.text1()->selectedText(), QStringLiteral("dev@example.jp"));
    QVERIFY(f.form->selectAllArmed());

    // Leave and come back: all selected again.
    f.text1()->deselect();
    // Leaving the box clears the flag, and Backtab from Command1 returns to it and selects all
    // again.
    QTest::keyClick(f.text1(), Qt::Key_Tab);
    QVERIFY(!f.form->selectAllArmed());
    QTest::keyClick(f.command1(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.text1()));
    QCOMPARE(f.text1()->selectedText(), QStringLiteral("dev@example.jp"));

    // Any way of arriving selects all, not only the Tab key (which a text box handles itself).
    QTest::keyClick(f.text1(), Qt::Key_Tab);
    // The cursor is moved so that a later full selection can only come from the focus arrival.
    f.text1()->setCursorPosition(3);
    f.text1()->setFocus(Qt::OtherFocusReason);
    QCOMPARE(f.text1()->selectedText(), QStringLiteral("dev@example.jp"));

    // A context menu over the box, or a visit to another program, is neither leaving nor coming
    // back: the user's own selection stays.
    f.text1()->setSelection(4, 7);
    for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason), in(QEvent::FocusIn, reason);
        QApplication::sendEvent(f.text1(), &out);
        QApplication::sendEvent(f.text1(), &in);
        QCOMPARE(f.text1()->selectedText(), QStringLiteral("example"));
    }

    // A second arrival while the flag is still set never deletes the text.
    QFocusEvent again(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(f.text1(), &again);
    QCOMPARE(f.text1()->text(), QStringLiteral("dev@example.jp"));
    QCOMPARE(Settings.MailAddress, QStringLiteral("dev@example.jp"));
}

// The program folder is deleted after start-up, so saving at close fails. The window must still
// close, with exactly one message naming the settings path.
void Form1StartupTest::settingsThatCannotBeWrittenAreReportedAndTheProgramStillEnds() {
    Form1Fixture f;
    const QString gone = f.folder.filePath("program");
    QVERIFY(QDir().mkdir(gone));
    f.start(gone);
    f.form->show();
    QVERIFY(QDir(gone).removeRecursively());  // nowhere left to write to
    f.form->close();
    QVERIFY(!f.form->isVisible());
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY(f.prompts.messages[0].contains(gone + "/korvimag.ini"));
    QVERIFY(f.prompts.messages[0].contains("保存できませんでした"));
}

QTEST_MAIN(Form1StartupTest)
#include "form1_startup_test.moc"

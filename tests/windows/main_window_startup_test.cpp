// The main window's layout, start-up, address box and shutdown.

#include "settings/settings_file.h"
#include "support/main_window_fixture.h"
#include "support/pictures.h"
#include "support/small_disk.h"
#include "windows/program_info.h"
#include "windows/window_common.h"

#include <QClipboard>
#include <QStatusBar>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

using namespace korv;
using namespace korv::test;

// Each private slot is a Qt Test function run in declaration order; a slot ending in _data
// supplies the rows that the slot of the same name without that suffix runs once per row.
class MainWindowStartupTest : public QObject {
    Q_OBJECT
private slots:
    void layoutMatchesTheDesign();
    void captionAndVersion();
    void centringRule_data();
    void centringRule();
    void earlierWallpaper_data();
    void earlierWallpaper();
    void windowIsCentredByItsOuterSize();
    void settingsReachTheControls();
    void greyedCheckBoxTicksOnClick();
    void typedAddressIsWrittenAtClose_data();
    void typedAddressIsWrittenAtClose();
    void selectOnFocus();
    void settingsThatCannotBeWrittenAreReportedAndTheProgramStillEnds();
    void aFullDiskAtTheEndKeepsTheSettingsFile();
    void aClickSelectsAllAndPastedLineEndsAreLeftOut();
    void theOptionsAreOneTabStopAtTheSelectedOne_data();
    void theOptionsAreOneTabStopAtTheSelectedOne();
    void aSettingsFileTooLargeToReadIsSaidAndKept();
};

void MainWindowStartupTest::layoutMatchesTheDesign() {
    MainWindowFixture f;
    f.start();
    struct Expected {
        const char* name;
        QRect rect;
    };
    // Each entry is looked up by object name, so renaming a control's objectName fails at the
    // QVERIFY2 below with that name, before any geometry is compared.
    const Expected controls[] = {
        {"addressCaption", twipsRect(240, 120, 2655, 255)},
        {"addressEdit", twipsRect(240, 360, 3255, 270)},
        {"convertButton", twipsRect(3720, 120, 1635, 735)},
        {"pictureCaption", twipsRect(240, 840, 2655, 255)},
        {"pictureNameLabel", twipsRect(240, 1080, 3255, 255)},
        {"transferButton", twipsRect(3720, 1080, 1635, 735)},
        {"previewCaption", twipsRect(240, 1560, 1575, 255)},
        {"settingsDialogCheck", twipsRect(2160, 2040, 3375, 255)},
        {"gifOption", twipsRect(2160, 2520, 3015, 255)},
        {"jpegOption", twipsRect(2160, 2760, 3015, 255)},
        {"sentNotice", twipsRect(360, 2640, 1335, 375)},
    };
    // Every listed control must also accept drops, so a file dropped anywhere on the form reaches
    // the window and not only the empty background.
    for (const auto& c : controls) {
        auto* w = f.window->findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY2(w, c.name);
        QCOMPARE(w->geometry(), c.rect);
        QVERIFY2(w->acceptDrops(), c.name);
    }
    // Only the preview's position is fixed here, because its size follows the picture it shows
    // (112 by 94 for a wallpaper, as earlierWallpaper checks).
    QCOMPARE(f.previewLabel()->pos(), QPoint(16, 120));
    QCOMPARE(f.window->centralWidget()->size(), QSize(367, 223));
    QVERIFY(f.window->centralWidget()->acceptDrops());
    // Drops are taken by the central widget and the controls, never by the window itself, so
    // nothing dropped on the menu bar is handled.
    QVERIFY2(!f.window->acceptDrops(), "the menu bar is not a drop target");

    QCOMPARE(f.sentNotice()->font().pointSizeF(), 15.75);
    QVERIFY(f.sentNotice()->font().bold());
    QCOMPARE(f.sentNotice()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(!f.sentNotice()->autoFillBackground());
    QVERIFY(f.sentNotice()->isHidden());
    QCOMPARE(f.addressEdit()->font().pointSizeF(), 9.75);
    QVERIFY(isJapaneseGothic(f.addressEdit()->font()));
    // Compared exactly, so the full-width spaces, the CR LF between the two lines and the single
    // leading space all count.
    QCOMPARE(f.convertButton()->text(), QStringLiteral("　　変換実行\r\n 画像確認のみ"));
    QCOMPARE(f.transferButton()->text(), QStringLiteral("Korvelinに転送"));
    QVERIFY(f.gifOption()->isChecked());
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::Unchecked);

    // Tab order: convert, address, transfer, the settings dialog choice, GIF, JPEG; nothing else takes
    // the focus.
    QStringList order;
    // Walks the focus chain from the convert button until it returns there, keeping only widgets
    // whose policy includes TabFocus, so labels in the chain are skipped.
    QWidget* w = f.convertButton();
    do {
        if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != f.convertButton());
    QCOMPARE(order, (QStringList{"convertButton", "addressEdit", "transferButton", "settingsDialogCheck", "gifOption",
                                 "jpegOption"}));

    // Menus and their access keys.
    const QList<QAction*> top = f.window->menuBar()->actions();
    // The access key follows each ampersand; the two later menus are also found by object name
    // elsewhere, so those names are pinned here.
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    QCOMPARE(top[1]->text(), QStringLiteral("ｱｶｳﾝﾄ設定(&A)"));
    QCOMPARE(top[1]->objectName(), QStringLiteral("accountAction"));
    QCOMPARE(top[2]->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&V)"));
    QCOMPARE(top[2]->objectName(), QStringLiteral("aboutAction"));
    const QList<QAction*> file = top[0]->menu()->actions();
    // Entries are checked by index, so adding an action to the File menu shifts every later index,
    // including the separator at 4 and 終了 at 5.
    QCOMPARE(file.size(), 6);
    QCOMPARE(file[0]->text(), QStringLiteral("画像ファイルを開く(&O)"));
    QCOMPARE(file[1]->text(), QStringLiteral("クリップボードから貼り付け(&V)"));
    QCOMPARE(file[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
    QCOMPARE(file[2]->text(), QStringLiteral("画像の範囲を選択(&R)..."));
    QCOMPARE(file[2]->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    QCOMPARE(file[3]->text(), QStringLiteral("変換実行→Korvelin転送(&T)"));
    QVERIFY(file[4]->isSeparator());
    QCOMPARE(file[5]->text(), QStringLiteral("終了(&X)"));
    QVERIFY(!f.window->windowIcon().isNull());
}

void MainWindowStartupTest::captionAndVersion() {
    MainWindowFixture f;
    f.start();
    // The caption is built by mainWindowCaption; the rows below pin the minor number as two
    // digits: 1 shows as 01, 10 as 10, and 123 as 23.
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Korvelin Wallpaper Maker Ver 1.01"));
    QCOMPARE(mainWindowCaption(1, 1), QStringLiteral("Korvelin Wallpaper Maker Ver 1.01"));
    QCOMPARE(mainWindowCaption(1, 10), QStringLiteral("Korvelin Wallpaper Maker Ver 1.10"));
    QCOMPARE(mainWindowCaption(2, 123), QStringLiteral("Korvelin Wallpaper Maker Ver 2.23"));
}

void MainWindowStartupTest::centringRule_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("topLeft");
    // Worked: (1920 − 400) / 2 = 760 and (1080 − 300) / 2 = 390.
    QTest::newRow("fits") << QSize(1920, 1080) << QSize(400, 300) << QPoint(760, 390);
    // (1024 − 375) / 2 = 324.5 and (768 − 269) / 2 = 249.5, expected as 325 and 250, so a half
    // pixel goes to the right and down.
    QTest::newRow("odd difference") << QSize(1024, 768) << QSize(375, 269) << QPoint(325, 250);
    // (800 − 1000) / 2 = −100 and (600 − 700) / 2 = −50: a window larger than the screen is not
    // clamped to the screen's corner.
    QTest::newRow("taller and wider than the screen") << QSize(800, 600) << QSize(1000, 700) << QPoint(-100, -50);
}

void MainWindowStartupTest::centringRule() {
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, topLeft);
    QCOMPARE(centredTopLeft(screen, window), topLeft);
}

void MainWindowStartupTest::earlierWallpaper_data() {
    QTest::addColumn<QString>("good");
    QTest::addColumn<QString>("damaged");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("size");
    // With no wallpaper file the picture name shows kNotChosenMarker and no kind or size is shown.
    QTest::newRow("neither") << "" << "" << kNotChosenMarker << "";
    QTest::newRow("gif") << "korvimag.gif" << "" << "korvimag.gif" << "GIF";
    QTest::newRow("jpg") << "korvimag.jpg" << "" << "korvimag.jpg" << "JPEG";
    // A damaged file's name is still shown, but it gives neither a preview nor a size line.
    QTest::newRow("damaged gif") << "" << "korvimag.gif" << "korvimag.gif" << "";
}

void MainWindowStartupTest::earlierWallpaper() {
    QFETCH(QString, good);
    QFETCH(QString, damaged);
    QFETCH(QString, title);
    QFETCH(QString, size);
    MainWindowFixture f;
    if (!good.isEmpty()) writeTestPicture(f.file(good), 112, 94);
    // A few bytes far too short to be a whole picture: the file exists but cannot be read as one.
    if (!damaged.isEmpty()) writeBytes(f.file(damaged), QByteArray("GIF89a\x70\x00"));
    f.start();
    QCOMPARE(f.pictureNameLabel()->text(), title);
    // The preview is filled exactly when a readable wallpaper is present; the damaged row leaves
    // it empty.
    QCOMPARE(!f.previewEmpty(), !good.isEmpty());
    if (!good.isEmpty()) QCOMPARE(f.previewLabel()->size(), QSize(112, 94));  // the preview takes the picture's size
    // The wallpaper's kind and weight, under the client area, which keeps its size.
    const QString shown = f.wallpaperSizeLabel()->text();
    QCOMPARE(shown.isEmpty(), size.isEmpty());
    // The size line reads the kind, a space, a number and " KB", for example "GIF 3 KB".
    QVERIFY2(shown.isEmpty() || (shown.startsWith(size + " ") && shown.endsWith(" KB")), qPrintable(shown));
    // Kept outside the central widget so the client area stays at the 367 by 223 that
    // layoutMatchesTheDesign pins.
    QVERIFY(!f.window->centralWidget()->isAncestorOf(f.wallpaperSizeLabel()));
    // The earlier wallpaper is the picture to convert, but framing it would only blow it up.
    QVERIFY(!f.action("frameAction")->isEnabled());
    // Nothing has given the address box focus yet, so the select-all flag starts cleared.
    QVERIFY(!f.window->selectAllArmed());
}

void MainWindowStartupTest::windowIsCentredByItsOuterSize() {
    MainWindowFixture f;
    f.startShown();
    const QRect screen = f.window->screen()->geometry();
    // Uses the frame geometry, title bar and border included, offset by the screen's own top-left
    // corner; QTRY_COMPARE retries until the shown window has been placed.
    QTRY_COMPARE(f.window->frameGeometry().topLeft(),
                 centredTopLeft(screen.size(), f.window->frameGeometry().size()) + screen.topLeft());
}

void MainWindowStartupTest::settingsReachTheControls() {
    MainWindowFixture f;
    // Written as the settings reader expects: CR LF lines, padded key names, the address in CP932
    // bytes with spaces around it, a fractional check value and the JPEG choice as False.
    writeBytes(f.file("korvimag.ini"), "IniDataVersion =0\r\nMailAddress    = " + encodeCp932(QStringLiteral("山田")) +
                                           "@example.jp \r\nFromAddress    =me@x\r\nSMTPAddress    =smtp.x\r\n"
                                           "Form1Check1    =1.5\r\nForm1Option(0) =False\r\n");
    f.start();
    // The spaces around the address value are dropped on reading.
    QCOMPARE(f.addressEdit()->text(), QStringLiteral("山田@example.jp"));
    QCOMPARE(f.session->mailSettings().deviceAddress, QStringLiteral("山田@example.jp"));
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::PartiallyChecked);  // 1.5 rounds to 2: greyed
    QVERIFY(f.jpegOption()->isChecked());
    QVERIFY(!f.gifOption()->isChecked());

    // Written back unchanged at the next close.
    f.window->close();
    // The check is written back as 2, its rounded value, not as the 1.5 it was read as.
    QVERIFY(f.settingsBytes().contains("Form1Check1    =2\r\nForm1Option(0) =False\r\n"));
}

void MainWindowStartupTest::greyedCheckBoxTicksOnClick() {
    MainWindowFixture f;
    f.startShown();
    f.settingsDialogCheck()->setCheckState(Qt::PartiallyChecked);
    QTest::mouseClick(f.settingsDialogCheck(), Qt::LeftButton);
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::Checked);
    QTest::mouseClick(f.settingsDialogCheck(), Qt::LeftButton);
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::Unchecked);
    QTest::mouseClick(f.settingsDialogCheck(), Qt::LeftButton);
    // Clicks move only between ticked and unticked; greyed is reached only from the settings file.
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::Checked);  // a click never greys it
}

void MainWindowStartupTest::typedAddressIsWrittenAtClose_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("close box") << false;
    QTest::newRow("Alt+F, X") << true;
}

void MainWindowStartupTest::typedAddressIsWrittenAtClose() {
    QFETCH(bool, byMenu);
    MainWindowFixture f;
    f.startShown();
    f.addressEdit()->setFocus();
    QTest::keyClicks(f.addressEdit(), "korv@example.jp");
    // The session takes the address at each keystroke, while the file below is only written at
    // close.
    QCOMPARE(f.session->mailSettings().deviceAddress, QStringLiteral("korv@example.jp"));
    f.jpegOption()->setChecked(true);
    f.settingsDialogCheck()->setCheckState(Qt::Checked);
    // Neither the address nor the options write anything until the window closes.
    QVERIFY(!QFile::exists(f.file("korvimag.ini")));  // nothing is written on a change

    if (byMenu) {
        // Alt+F opens the File menu and X is the access key of 終了(&X); QTRY_VERIFY waits for the
        // menu to appear before the key is sent.
        QTest::keyClick(f.window.get(), Qt::Key_F, Qt::AltModifier);
        QMenu* fileMenu = f.window->menuBar()->actions().at(0)->menu();
        QTRY_VERIFY(fileMenu->isVisible());
        QTest::keyClick(fileMenu, Qt::Key_X);
    } else {
        f.window->close();
    }
    QTRY_VERIFY(!f.window->isVisible());
    // The whole file is compared byte for byte: empty From and SMTP keys are still written, the
    // ticked check as 1, and JPEG as Form1Option(0) =False.
    QCOMPARE(f.settingsBytes(), QByteArray("IniDataVersion =0\r\nMailAddress    =korv@example.jp\r\nFromAddress    =\r\n"
                                      "SMTPAddress    =\r\nForm1Check1    =1\r\nForm1Option(0) =False\r\n"));
}

void MainWindowStartupTest::selectOnFocus() {
    MainWindowFixture f;
    writeBytes(f.file("korvimag.ini"), "IniDataVersion =0\r\nMailAddress    =dev@example.jp\r\n");
    f.startShown();
    // The window first shows with the focus on the convert button, so nothing is selected yet.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.convertButton()));
    // The flag is only set when the box is arrived at, not when the window first shows.
    QVERIFY(!f.window->selectAllArmed());
    QVERIFY(!f.addressEdit()->hasSelectedText());

    QTest::keyClick(f.convertButton(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.addressEdit()));
    QCOMPARE(f.addressEdit()->selectedText(), QStringLiteral("dev@example.jp"));
    QVERIFY(f.window->selectAllArmed());

    // Leave and come back: all selected again.
    f.addressEdit()->deselect();
    QTest::keyClick(f.addressEdit(), Qt::Key_Tab);
    // Leaving the box clears the flag, and coming back with Shift+Tab from the transfer button
    // selects the whole text again.
    QVERIFY(!f.window->selectAllArmed());
    QTest::keyClick(f.transferButton(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.addressEdit()));
    QCOMPARE(f.addressEdit()->selectedText(), QStringLiteral("dev@example.jp"));

    // Any way of arriving selects all, not only the Tab key (which a text box handles itself).
    QTest::keyClick(f.addressEdit(), Qt::Key_Tab);
    // The cursor is placed mid-text first, so select-all on arrival is shown to come from the
    // focus change rather than from an earlier selection.
    f.addressEdit()->setCursorPosition(3);
    f.addressEdit()->setFocus(Qt::OtherFocusReason);
    QCOMPARE(f.addressEdit()->selectedText(), QStringLiteral("dev@example.jp"));

    // A context menu over the box, or a visit to another program, is neither leaving nor coming
    // back: the user's own selection stays.
    f.addressEdit()->setSelection(4, 7);
    for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason), in(QEvent::FocusIn, reason);
        QApplication::sendEvent(f.addressEdit(), &out);
        QApplication::sendEvent(f.addressEdit(), &in);
        QCOMPARE(f.addressEdit()->selectedText(), QStringLiteral("example"));
    }

    // A second arrival while the flag is still set never deletes the text.
    QFocusEvent again(QEvent::FocusIn, Qt::OtherFocusReason);
    // The flag was set by the arrival above, so this proves a repeated arrival does not clear or
    // replace the text.
    QApplication::sendEvent(f.addressEdit(), &again);
    QCOMPARE(f.addressEdit()->text(), QStringLiteral("dev@example.jp"));
    QCOMPARE(f.session->mailSettings().deviceAddress, QStringLiteral("dev@example.jp"));
}

void MainWindowStartupTest::settingsThatCannotBeWrittenAreReportedAndTheProgramStillEnds() {
    MainWindowFixture f;
    const QString gone = f.folder.filePath("program");
    QVERIFY(QDir().mkdir(gone));
    f.start(gone);
    f.window->show();
    // The folder the window started in is removed while it is shown, so the save at close has
    // nowhere to go.
    QVERIFY(QDir(gone).removeRecursively());  // nowhere left to write to
    f.window->close();
    QVERIFY(!f.window->isVisible());
    // Exactly one message, naming the full path of the settings file, and the window still closes.
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY(f.prompts.messages[0].contains(gone + "/korvimag.ini"));
    QVERIFY(f.prompts.messages[0].contains("保存できませんでした"));
}

void MainWindowStartupTest::aFullDiskAtTheEndKeepsTheSettingsFile() {
    SmallDisk disk;
    if (!disk.available()) QSKIP(qPrintable(disk.whyNot()));
    const QByteArray before = "IniDataVersion =0\r\nMailAddress    =old@example.jp\r\n";
    QVERIFY(writeBytes(disk.filePath("korvimag.ini"), before));
    MainWindowFixture f;
    f.startShown(disk.path());
    f.addressEdit()->setText(QStringLiteral("new@example.jp"));
    // The disk is filled after the edit, so only the write at close meets the full disk.
    disk.fill();
    f.window->close();
    QVERIFY(!f.window->isVisible());  // the program still ends
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY2(f.prompts.messages[0].contains(disk.filePath("korvimag.ini")), qPrintable(f.prompts.messages[0]));
    QVERIFY2(f.prompts.messages[0].contains("ディスクの空き領域が足りません"), qPrintable(f.prompts.messages[0]));
    // The old file survives byte for byte and nothing but the filler is left beside it, so no
    // partly written copy remains.
    QCOMPARE(readBytes(disk.filePath("korvimag.ini")), before);
    QCOMPARE(filesIn(disk.path()), (QStringList{"filler", "korvimag.ini"}));
}

void MainWindowStartupTest::aClickSelectsAllAndPastedLineEndsAreLeftOut() {
    MainWindowFixture f;
    writeBytes(f.file("korvimag.ini"), "IniDataVersion =0\r\nMailAddress    =dev@example.jp\r\n"
                                       "FromAddress    =me@example.jp\r\nSMTPAddress    =smtp.example.jp\r\n");
    f.startShown();
    // A single click inside the text, not a Tab, must also select the whole address.
    QTest::mouseClick(f.addressEdit(), Qt::LeftButton, {}, QPoint(20, f.addressEdit()->height() / 2));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.addressEdit()));
    QCOMPARE(f.addressEdit()->selectedText(), QStringLiteral("dev@example.jp"));

    // Pasted over the selection, as a user copies an address out of a mail: the line end goes.
    QApplication::clipboard()->setText(QStringLiteral("device@korvelin.example\r\n"));
    // The pasted text ends in CR LF; the box keeps only the address, and the session sees the
    // same.
    QTest::keyClick(f.addressEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.addressEdit()->text(), QStringLiteral("device@korvelin.example"));
    QCOMPARE(f.session->mailSettings().deviceAddress, QStringLiteral("device@korvelin.example"));
    f.window->close();
    // The From and SMTP values read at start are written back unchanged, with the default GIF
    // choice as Form1Option(0) =True and the unticked check as 0.
    QCOMPARE(f.settingsBytes(), QByteArray("IniDataVersion =0\r\nMailAddress    =device@korvelin.example\r\n"
                                           "FromAddress    =me@example.jp\r\nSMTPAddress    =smtp.example.jp\r\n"
                                           "Form1Check1    =0\r\nForm1Option(0) =True\r\n"));
}

void MainWindowStartupTest::theOptionsAreOneTabStopAtTheSelectedOne_data() {
    QTest::addColumn<bool>("gif");
    QTest::newRow("GIF selected") << true;
    QTest::newRow("JPEG selected") << false;
}

void MainWindowStartupTest::theOptionsAreOneTabStopAtTheSelectedOne() {
    QFETCH(bool, gif);
    MainWindowFixture f;
    f.startShown();
    QRadioButton* selected = gif ? f.gifOption() : f.jpegOption();
    selected->setChecked(true);
    // Shift+Tab from 変換実行 goes back round to the options, and lands on the selected one.
    f.convertButton()->setFocus();
    QTest::keyClick(f.convertButton(), Qt::Key_Backtab);
    // The two options share one stop: going backwards from the convert button lands on whichever
    // is selected, for both rows.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(selected));
    // Shift+Tab again leaves the options for the check box; Tab comes back to the selected one
    // and then leaves them for 変換実行.
    QTest::keyClick(selected, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.settingsDialogCheck()));
    QTest::keyClick(f.settingsDialogCheck(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(selected));
    QTest::keyClick(selected, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.convertButton()));
    // Moving through the options by Tab does not change which one is selected.
    QCOMPARE(selected->isChecked(), true);
}

// A settings file the program cannot read whole is said once the window is up, and left alone:
// the end of the program does not write it from what little was read.
void MainWindowStartupTest::aSettingsFileTooLargeToReadIsSaidAndKept() {
    MainWindowFixture f;
    // The address alone is 17 MiB of 'a', making a file the program will not read whole.
    const QByteArray huge = "IniDataVersion =0\r\nMailAddress    =" + QByteArray(17 * 1024 * 1024, 'a') + "\r\n";
    writeBytes(f.file("korvimag.ini"), huge);
    f.startShown();
    // QTRY_COMPARE because the message is given once the window is up, not while it is built.
    QTRY_COMPARE(f.prompts.messages.size(), 1);
    QVERIFY2(f.prompts.messages[0].contains("korvimag.ini") && f.prompts.messages[0].contains("大きすぎます"),
             qPrintable(f.prompts.messages[0]));
    f.window->close();
    // Closing adds a second message rather than writing, and the file keeps every original byte.
    QCOMPARE(f.prompts.messages.size(), 2);  // the end says it was not written
    QCOMPARE(f.settingsBytes(), huge);
}

// QTEST_MAIN builds the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(MainWindowStartupTest)
#include "main_window_startup_test.moc"

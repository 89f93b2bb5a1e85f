// What a screen reader finds in the windows: every control named, with the role it has, each box
// read by its caption, and the state of the work said as it changes.

#include "support/main_window_fixture.h"
#include "support/pictures.h"
#include "support/recording_converter.h"
#include "windows/account_window.h"
#include "windows/progress_window.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace korv;
using namespace korv::test;

namespace {

// Every accessible interface under `root`, by the object name of its widget.
QHash<QString, QAccessibleInterface*> accessibleTree(QWidget* root) {
    // The map is keyed by object name, so a later node whose widget has the same name replaces an
    // earlier one; nodes with unnamed objects are still walked but are not stored.
    QHash<QString, QAccessibleInterface*> found;
    // A breadth-first walk: the queue starts with the root's interface, and each node's children
    // are appended to its end.
    QList<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(root)};
    while (!todo.isEmpty()) {
        QAccessibleInterface* node = todo.takeFirst();
        // queryAccessibleInterface and child() may give null, and such entries are skipped rather
        // than dereferenced.
        if (!node) continue;
        if (node->object() && !node->object()->objectName().isEmpty()) found.insert(node->object()->objectName(), node);
        for (int i = 0; i < node->childCount(); ++i) todo << node->child(i);
    }
    return found;
}

// Whether a screen reader learns that `label` is the caption of `box`.
bool labels(QAccessibleInterface* box, QAccessibleInterface* label) {
    // Each relation pairs the other interface with its relation flags; only the partner's widget
    // is compared, by pointer, so a match holds whichever interface object Qt hands back.
    for (const auto& [other, relation] : box->relations(QAccessible::Label))
        if (other->object() == label->object()) return true;
    // A box that reports no Label relation at all, or none pointing at this widget, gives false.
    return false;
}

}  // namespace

// Each private slot is run by QtTest as its own test function, and each one builds its own
// MainWindowFixture, so no window or session state carries from one slot to the next.
class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void theMainWindowIsReadControlByControl();
    void theAccountWindowReadsEachBoxByItsCaption();
    void theProgressWindowSaysWhatIsGoingOn();
};

// A 300×200 picture is dropped and converted with the recording converter first, so the file-name
// and preview labels have something to describe before the tree is read.
void AccessibilityTest::theMainWindowIsReadControlByControl() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startReady();
    f.addressEdit()->setText(QStringLiteral("device@example.jp"));
    QTemporaryDir elsewhere;
    writeTestPicture(elsewhere.filePath("photo.jpg"), 300, 200);
    f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));
    // QVERIFY returns from the test on failure, so the tree is only read after a conversion that
    // succeeded.
    QVERIFY(f.convert());

    // This is a snapshot taken after the conversion; any control created later would not be found
    // by the name lookups below.
    const auto tree = accessibleTree(f.window.get());
    struct Expected {
        const char* name;
        QAccessible::Role role;
        QString text;
    };
    // Each entry gives an object name and the role and Name text a screen reader must get;
    // addressEdit and addressCaption expect the same Name, because the box is read by its caption.
    const Expected controls[] = {
        {"addressEdit", QAccessible::EditableText, QStringLiteral("Korvelinのメールアドレス")},
        {"convertButton", QAccessible::Button, QStringLiteral("変換実行 (画像確認のみ)")},
        {"transferButton", QAccessible::Button, QStringLiteral("Korvelinに転送")},
        {"pictureNameLabel", QAccessible::StaticText, QStringLiteral("変換する画像ファイル")},
        {"previewLabel", QAccessible::Graphic, QStringLiteral("変換結果画像")},
        {"settingsDialogCheck", QAccessible::CheckBox, QStringLiteral("変換前に設定ダイアログを表示する")},
        {"gifOption", QAccessible::RadioButton, QStringLiteral("GIFファイルを転送")},
        {"jpegOption", QAccessible::RadioButton, QStringLiteral("JPEGファイルを転送")},
        {"addressCaption", QAccessible::StaticText, QStringLiteral("Korvelinのメールアドレス")},
        {"wallpaperSizeLabel", QAccessible::StaticText, QStringLiteral("壁紙の形式と大きさ")},
    };
    for (const Expected& c : controls) {
        // value() gives null for a name that is not in the tree, and QVERIFY2 then stops the test
        // with that name as its message instead of crashing on the next line.
        QAccessibleInterface* node = tree.value(QString::fromLatin1(c.name));
        QVERIFY2(node, c.name);
        QCOMPARE(node->role(), c.role);
        QCOMPARE(node->text(QAccessible::Name), c.text);
    }
    // The box says what is in it, and the caption is known to be its caption.
    QCOMPARE(tree["addressEdit"]->text(QAccessible::Value), QStringLiteral("device@example.jp"));
    // Both names were checked non-null in the loop above, so operator[] cannot hand labels() a
    // null pointer here.
    QVERIFY(labels(tree["addressEdit"], tree["addressCaption"]));
    // The file chosen and the wallpaper made are told.
    QCOMPARE(tree["pictureNameLabel"]->text(QAccessible::Description), QStringLiteral("photo.jpg"));
    // Only the beginning is fixed (what it is, the 112×94 size and the GIF format); the rest of
    // the text is not checked, and the whole description is printed on failure.
    QVERIFY2(tree["previewLabel"]->text(QAccessible::Description).startsWith(QStringLiteral("変換結果の画像、112×94、GIF ")),
             qPrintable(tree["previewLabel"]->text(QAccessible::Description)));
    // Nothing that takes the focus is without a name.
    for (QWidget* w : f.window->findChildren<QWidget*>())
        if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            // This covers every visible descendant reachable by Tab, not only the listed ones; a
            // name made only of whitespace counts as missing, and the widget's object name is the
            // failure message.
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(node && !node->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(w->objectName()));
        }
}

void AccessibilityTest::theAccountWindowReadsEachBoxByItsCaption() {
    MainWindowFixture f;
    f.startShown();
    auto* account = f.openWindow<AccountWindow>("accountAction", "accountWindow");
    const auto tree = accessibleTree(account);
    const std::pair<const char*, const char*> pairs[] = {{"senderEdit", "senderCaption"}, {"serverEdit", "serverCaption"},
                                                         {"loginEdit", "loginCaption"}, {"passwordEdit", "passwordCaption"},
                                                         {"securityChoice", "securityCaption"}};
    // Both names must be present before operator[] is used, because on a const QHash a missing key
    // gives null and labels() would dereference it.
    for (const auto& [box, caption] : pairs) {
        QVERIFY2(tree.value(box) && tree.value(caption), box);
        QVERIFY2(labels(tree[box], tree[caption]), box);
        // On this desktop a drop-down is named by its choice and labelled by its caption.
        if (QByteArray(box) != "securityChoice")
            QCOMPARE(tree[box]->text(QAccessible::Name), tree[caption]->text(QAccessible::Name));
    }
    QCOMPARE(tree["securityChoice"]->role(), QAccessible::ComboBox);
    QCOMPARE(tree["okButton"]->text(QAccessible::Name), QStringLiteral("OK"));
    // Without a keyring, the password box tells so.
    QTRY_VERIFY(tree["passwordEdit"]->text(QAccessible::Description).contains(QStringLiteral("保存せず")));
    // With the window closed, the interfaces kept in tree belong to a closing window and are not
    // used again.
    account->close();
}

void AccessibilityTest::theProgressWindowSaysWhatIsGoingOn() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    // The gate keeps the recording converter's work pending, so the progress window is still up
    // while it is read; the Escape below is what ends the conversion.
    converter.gate.hold = true;
    f.startReady();
    QTemporaryDir elsewhere;
    writeTestPicture(elsewhere.filePath("photo.jpg"), 300, 200);
    f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));
    // The spy is made before the click, so a conversionFinished emitted at any later point is
    // counted.
    QSignalSpy ended(f.window.get(), &MainWindow::conversionFinished);
    f.window->onConvertClicked();
    // The progress window becomes the active modal widget only after the event loop has run, so it
    // is polled before the cast is used.
    QTRY_VERIFY(qobject_cast<ProgressWindow*>(QApplication::activeModalWidget()));
    auto* progress = qobject_cast<ProgressWindow*>(QApplication::activeModalWidget());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(progress);
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Korvelin Wallpaper Maker"));
    QCOMPARE(node->text(QAccessible::Description), QStringLiteral("変換中…"));
    QTest::keyClick(progress, Qt::Key_Escape);
    // The check passes if the signal has already arrived, and otherwise waits up to 5000 ms for
    // it.
    QVERIFY(!ended.isEmpty() || ended.wait(5000));
}

// QTEST_MAIN creates the application and runs every private slot; the moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"

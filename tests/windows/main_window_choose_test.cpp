// Choosing the picture: the open-file dialog and files dropped on the main window.

#include "support/main_window_fixture.h"
#include "support/pictures.h"
#include "support/recording_converter.h"
#include "windows/open_filter.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace korv;
using namespace korv::test;

namespace {

// Wraps each path as a local-file URL, in the order given, so a test can check that only the first
// is taken. The caller owns the result and must keep it alive while events that point at it are
// sent.
std::unique_ptr<QMimeData> files(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// What one drag-and-drop round reported: whether the enter event was accepted, the drop action the
// target set on it, and whether the drop was accepted as a copy.
struct DropOutcome {
    bool enterAccepted = false;
    Qt::DropAction shownAction = Qt::IgnoreAction;
    // Set only when the handler accepted the drop and also switched its action to CopyAction. An
    // accepted move counts as refused.
    bool dropAccepted = false;
};

// Drags the data over the target, then drops it there, as the window system would deliver it.
DropOutcome dragAndDrop(QWidget* target, const QMimeData* data) {
    // The point is in the target's own coordinates, the middle of its rectangle, and both events
    // use it.
    const QPoint at = target->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    DropOutcome outcome;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    // The event starts from MoveAction and is ignored, so any CopyAction and acceptance read
    // afterwards were set by the target's handler. A Qt event is created accepted, so without
    // ignore() every target would look as if it took the drag.
    enter.setDropAction(Qt::MoveAction);
    enter.ignore();
    QApplication::sendEvent(target, &enter);
    outcome.enterAccepted = enter.isAccepted();
    outcome.shownAction = enter.dropAction();
    // The drop is sent even when the enter was refused, so a test sees what each handler does on
    // its own.
    QDropEvent drop(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    drop.ignore();
    QApplication::sendEvent(target, &drop);
    outcome.dropAccepted = drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    return outcome;
}

}  // namespace

class MainWindowChooseTest : public QObject {
    Q_OBJECT
private slots:
    void everyDropTargetTakesTheFirstFile_data();
    void everyDropTargetTakesTheFirstFile();
    void droppedPathsBecomeTitles_data();
    void droppedPathsBecomeTitles();
    void dropsWithoutLocalFilesChangeNothing_data();
    void dropsWithoutLocalFilesChangeNothing();
    void aDropOfPictureDataIsTakenLikeAFile();
    void pasteTakesAPicture_data();
    void pasteTakesAPicture();
    void ctrlVPastesTextInTheBoxAndAPictureElsewhere();
    void dropOnTheAddressBoxOrAnOptionKeepsThem();
    void openDialogIsSetUpAlike();
    void filterFindsWhatItNames();
    void realDialogShowsTheDescriptions();
    void confirmingConvertsAtOnce();
    void confirmingWithABadAddressKeepsTheChoice();
    void cancelChangesNothing();
    void clickOnTheFileNameOpensTheDialog();
};

// Each row names a child widget by object name, and the test looks that name up in the window, so
// a renamed widget fails at the lookup.
void MainWindowChooseTest::everyDropTargetTakesTheFirstFile_data() {
    QTest::addColumn<QString>("target");
    for (const char* name : {"clientArea", "addressEdit", "pictureNameLabel", "addressCaption", "pictureCaption",
                             "previewCaption", "sentNotice", "transferButton", "convertButton", "settingsDialogCheck",
                             "gifOption", "jpegOption", "previewLabel"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void MainWindowChooseTest::everyDropTargetTakesTheFirstFile() {
    QFETCH(QString, target);
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    // An earlier wallpaper in the working folder gives the preview a pixmap. Its cache key is
    // compared after the drop to show it was not replaced.
    writeTestPicture(f.file("korvimag.gif"), 112, 94);
    f.startShown();
    f.addressEdit()->setText("k@x");
    f.sentNotice()->show();  // it takes drops while it is visible
    const qint64 previewBefore = f.previewLabel()->pixmap().cacheKey();
    // The dropped pictures sit outside the working folder. Finding both still there afterwards
    // shows they were only read where they lay.
    QTemporaryDir elsewhere;
    const QString first = elsewhere.filePath("first.png"), second = elsewhere.filePath("second.png");
    writeTestPicture(first, 40, 30);
    writeTestPicture(second, 40, 30);

    auto* widget = f.window->findChild<QWidget*>(target);
    QVERIFY(widget);
    // Two files in one drop, first.png and second.png, both 40 by 30. Only first.png may end up
    // chosen.
    const auto data = files({first, second});
    const DropOutcome outcome = dragAndDrop(widget, data.get());
    QVERIFY(outcome.enterAccepted);
    QCOMPARE(outcome.shownAction, Qt::CopyAction);
    QVERIFY(outcome.dropAccepted);

    // The session's path, its title and the label all follow the first URL. The title is the file
    // name without its folder.
    QCOMPARE(f.session->picture()->path, first);
    QCOMPARE(f.session->pictureTitle(), QStringLiteral("first.png"));
    QCOMPARE(f.pictureNameLabel()->text(), QStringLiteral("first.png"));
    // After a drop the focus moves to the convert button.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.convertButton()));
    // Only prepared: no conversion, the preview still shows the earlier wallpaper.
    QCOMPARE(converter.log.created, 0);
    QCOMPARE(f.previewLabel()->pixmap().cacheKey(), previewBefore);
    // The dropped files are only read, never moved.
    QVERIFY(QFile::exists(first) && QFile::exists(second));
}

// The rows pin how a title comes from a path. Spaces around the name after the last separator are
// trimmed. A path ending in a separator gives an empty title. A path with no separator is kept
// whole, its spaces included.
void MainWindowChooseTest::droppedPathsBecomeTitles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("ordinary") << "/pictures/photo.jpg"
                              << "photo.jpg";
    QTest::newRow("spaces around the name") << "/pictures/  my photo.jpg  "
                                            << "my photo.jpg";
    QTest::newRow("the root folder") << "/"
                                     << "";
    QTest::newRow("a folder") << "/pictures/summer/"
                              << "";
    QTest::newRow("no separator at all") << " photo.jpg "
                                         << " photo.jpg ";
}

void MainWindowChooseTest::droppedPathsBecomeTitles() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    MainWindowFixture f;
    f.startShown();
    // Calls the window's drop handling directly, so these paths need not exist on disk or pass
    // through drag events.
    f.window->takeDroppedFile(path);
    QCOMPARE(f.session->picture()->path, path);  // kept as it came, spaces included
    QCOMPARE(f.session->pictureTitle(), title);
    QCOMPARE(f.pictureNameLabel()->text(), title);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.convertButton()));
}

// The accepted column says whether each target accepts the drag. Plain text is refused outright,
// while any drop carrying a web address is accepted so that a message can be shown.
void MainWindowChooseTest::dropsWithoutLocalFilesChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("text") << "text" << false;
    QTest::newRow("a remote address") << "remote" << true;
    QTest::newRow("a remote address before a file") << "mixed" << true;
}

// Text is never taken; an address on the web is, to say that the program never downloads.
void MainWindowChooseTest::dropsWithoutLocalFilesChangeNothing() {
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    MainWindowFixture f;
    f.startShown();
    f.addressEdit()->setText("k@x");
    auto data = std::make_unique<QMimeData>();
    if (kind == "text") data->setText("/pictures/photo.jpg");
    if (kind == "remote") data->setUrls({QUrl("https://example.com/photo.jpg")});
    // In the mixed case the web address comes first and a local file follows. The row expects the
    // same outcome as a web address alone, so the first URL decides.
    if (kind == "mixed") data->setUrls({QUrl("https://example.com/photo.jpg"), QUrl::fromLocalFile("/tmp/a.jpg")});

    // The same data goes to the address box, the central widget and the preview, one round each.
    for (QWidget* target :
         {static_cast<QWidget*>(f.addressEdit()), f.window->centralWidget(), static_cast<QWidget*>(f.previewLabel())}) {
        const DropOutcome outcome = dragAndDrop(target, data.get());
        QCOMPARE(outcome.enterAccepted, accepted);
        QCOMPARE(outcome.dropAccepted, accepted);
    }
    QCOMPARE(f.session->pictureTitle(), kNotChosenMarker);
    QCOMPARE(f.addressEdit()->text(), QStringLiteral("k@x"));
    // An accepted drag gives one message per target, so three targets give three messages. A
    // refused drag shows none.
    QCOMPARE(f.prompts.messages.size(), accepted ? 3 : 0);
    for (const QString& message : f.prompts.messages)
        QVERIFY2(message.startsWith(QStringLiteral("インターネット上の画像は使えません。")), qPrintable(message));
}

// A picture dragged out of a browser as picture data is taken like a dropped file: chosen, kept in
// the working folder, not converted until 変換実行.
void MainWindowChooseTest::aDropOfPictureDataIsTakenLikeAFile() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startShown();
    f.addressEdit()->setText("k@x");
    // A 300 by 200 picture that exists only in memory, with no file behind it.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(220, 20, 20));
    auto data = std::make_unique<QMimeData>();
    data->setImageData(picture);
    // Confirms the data carries Qt's internal image format, so the drop is tested as picture data
    // and not as URLs or text.
    QVERIFY(data->hasFormat("application/x-qt-image"));
    const DropOutcome outcome = dragAndDrop(f.previewLabel(), data.get());
    QVERIFY(outcome.enterAccepted && outcome.dropAccepted);
    QCOMPARE(f.session->pictureTitle(), QStringLiteral("ドロップした画像"));
    QCOMPARE(f.pictureNameLabel()->text(), QStringLiteral("ドロップした画像"));
    // The window has written the picture to a file, and reading that file back gives the original
    // 300 by 200 size.
    QCOMPARE(QImage(f.session->picture()->path).size(), QSize(300, 200));
    QVERIFY(f.session->picture()->path.startsWith(f.folder.path() + "/"));
    QCOMPARE(converter.log.created, 0);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.convertButton()));
    // A later conversion reads that saved file, and the wallpaper file exists afterwards.
    QVERIFY(f.convert());
    QCOMPARE(converter.log.convertedPath, f.session->picture()->path);
    QVERIFY(QFile::exists(f.file("korvimag.gif")));
}

void MainWindowChooseTest::pasteTakesAPicture_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("picture data (a screenshot, a browser's copy image)") << "data";
    QTest::newRow("a copied file") << "file";
    QTest::newRow("text") << "text";
    QTest::newRow("an address on the web") << "remote";
}

// ﾌｧｲﾙ → クリップボードから貼り付け, with the real clipboard: a picture becomes the wallpaper at
// once, as a picture chosen in the open dialog does.
void MainWindowChooseTest::pasteTakesAPicture() {
    QFETCH(QString, what);
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startShown();
    f.addressEdit()->setText("k@x");
    QTemporaryDir elsewhere;
    const QString copied = elsewhere.filePath("夏の海.png");
    writeTestPicture(copied, 300, 200);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Each branch loads the real system clipboard with one kind of content. The clipboard takes
    // ownership of each QMimeData passed to setMimeData.
    if (what == "data") {
        clipboard->setImage(QImage(copied));
    } else if (what == "file") {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(copied)});
        clipboard->setMimeData(data);
    } else if (what == "text") {
        clipboard->setText(QStringLiteral("壁紙にしたい写真"));
    } else {
        auto* data = new QMimeData;
        data->setUrls({QUrl("https://example.com/photo.jpg")});
        clipboard->setMimeData(data);
    }
    // For a picture the paste action converts at once, so the trigger runs inside converting().
    // For text or a web address no conversion starts.
    if (what == "data" || what == "file")
        QVERIFY(f.converting([&] { f.action("pasteAction")->trigger(); }));
    else
        f.action("pasteAction")->trigger();  // nothing to convert

    if (what == "data" || what == "file") {
        QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
        // Pasted picture data gets a fixed title, while a copied file keeps its own name.
        QCOMPARE(f.session->pictureTitle(), what == "data" ? QStringLiteral("貼り付けた画像") : QStringLiteral("夏の海.png"));
        QCOMPARE(converter.log.created, 1);
        // The preview takes the converted wallpaper's size, 112 by 94, not the 300 by 200 of the
        // source.
        QCOMPARE(f.previewLabel()->size(), QSize(112, 94));
        // Pasted data is saved as a file of its own, and that file keeps the source's 300 by 200
        // size.
        if (what == "data") QCOMPARE(QImage(f.session->picture()->path).size(), QSize(300, 200));
    } else {
        // Exactly one message is shown, and its opening differs by case. Text gives the no-picture
        // message. A web address gives the same message as a dropped web address.
        QCOMPARE(f.prompts.messages.size(), 1);
        QVERIFY2(f.prompts.messages[0].startsWith(what == "text" ? QStringLiteral("クリップボードに画像がありません。")
                                                                 : QStringLiteral("インターネット上の画像は使えません。")),
                 qPrintable(f.prompts.messages[0]));
        QCOMPARE(converter.log.created, 0);
        QCOMPARE(f.session->pictureTitle(), kNotChosenMarker);
    }
}

// Ctrl+V takes a picture wherever the focus is, except in a text box, where it pastes text.
void MainWindowChooseTest::ctrlVPastesTextInTheBoxAndAPictureElsewhere() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startShown();
    // The box holds a partial address, and the clipboard text is then pasted after it.
    f.addressEdit()->setText("k@");
    QGuiApplication::clipboard()->setText(QStringLiteral("example.jp"));
    f.addressEdit()->setFocus();
    // Moves the cursor to the end without selecting, so Ctrl+V appends instead of replacing: "k@"
    // followed by the clipboard text.
    f.addressEdit()->end(false);
    QTest::keyClick(f.addressEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.addressEdit()->text(), QStringLiteral("k@example.jp"));
    QVERIFY(f.prompts.messages.isEmpty());

    // With the focus on a button, the same keys take the clipboard's picture and convert it at
    // once.
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(picture);
    f.convertButton()->setFocus();
    QVERIFY(f.converting([&] { QTest::keyClick(f.convertButton(), Qt::Key_V, Qt::ControlModifier); }));
    QCOMPARE(f.session->pictureTitle(), QStringLiteral("貼り付けた画像"));
    QCOMPARE(converter.log.created, 1);
}

void MainWindowChooseTest::dropOnTheAddressBoxOrAnOptionKeepsThem() {
    MainWindowFixture f;
    f.startShown();
    f.addressEdit()->setText("k@x");
    // The path need not exist, because the test only checks where the drop's effects land.
    const auto data = files({"/pictures/photo.jpg"});
    // The address box takes the drop as a file, not as text. Both its content and the session's
    // device address stay "k@x".
    dragAndDrop(f.addressEdit(), data.get());
    QCOMPARE(f.addressEdit()->text(), QStringLiteral("k@x"));
    QCOMPARE(f.session->mailSettings().deviceAddress, QStringLiteral("k@x"));
    // A drop on the JPEG option leaves the GIF option checked, and the dropped file is still
    // chosen as the picture.
    dragAndDrop(f.jpegOption(), data.get());
    QVERIFY(f.gifOption()->isChecked());
    QCOMPARE(f.session->pictureTitle(), QStringLiteral("photo.jpg"));
}

void MainWindowChooseTest::openDialogIsSetUpAlike() {
    // Pins the length of the filter constant, so any change to it fails here as well as in the
    // comparison below.
    QCOMPARE(kOpenDialogFilter.size(), 149);
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startShown();
    f.addressEdit()->setText("k@x");
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath("photo.png");
    writeTestPicture(picture, 40, 30);
    // There is one prepared answer. The first opening picks photo.png and converts. The second
    // finds no answer left and behaves as Cancel.
    f.prompts.openAnswers.push_back(OpenFileChoice{picture, "photo.png"});
    QVERIFY(f.converting([&] { f.window->onOpenTriggered(); }));
    f.window->onOpenTriggered();  // cancelled
    QCOMPARE(f.prompts.openRequests.size(), 2);
    for (const OpenFileRequest& request : f.prompts.openRequests) {
        // Each entry is a description followed by a bracketed glob list, and entries are joined by
        // ";;". Letters are written as [jJ]-style pairs so that names match in either case.
        QCOMPARE(request.filter,
                 QStringLiteral("JPEGﾌｧｲﾙ(*.jpg) (*.[jJ][pP][gG]);;BMPﾌｧｲﾙ(*.bmp) (*.[bB][mM][pP]);;"
                                "PNGﾌｧｲﾙ(*.png) (*.[pP][nN][gG]);;GIFﾌｧｲﾙ(*.gif) (*.[gG][iI][fF]);;"
                                "TIFFﾌｧｲﾙ(*.tif) (*.[tT][iI][fF]);;PhotoCDﾌｧｲﾙ(*.pcd) (*.[pP][cC][dD]);;"
                                "すべてのﾌｧｲﾙ(*.*) (*);;"
                                "スマホ・Webの画像ﾌｧｲﾙ(*.heic;*.heif;*.avif;*.webp;*.jxl) (*.[hH][eE][iI][cC] "
                                "*.[hH][eE][iI][fF] *.[aA][vV][iI][fF] *.[wW][eE][bB][pP] *.[jJ][xX][lL])"));
        QCOMPARE(request.fileName, QString());  // empty at every opening, even after a choice
        QVERIFY(request.fileMustExist);
    }
}

void MainWindowChooseTest::filterFindsWhatItNames() {
    QTemporaryDir dir;
    // Twelve one-byte files that mix upper and lower case, long and short extensions, and a name
    // without a dot.
    for (const char* name : {"a.jpg", "B.JPG", "c.jpeg", "d.tif", "e.tiff", "noextension", "f.pcd", "g.HEIC", "h.avif",
                              "i.webp", "j.jxl", "k.heif"})
        writeBytes(dir.filePath(name), "x");
    // Builds the same filter the window uses and splits it into entries, index 0 for JPEG through
    // index 7 for the phone and web formats.
    const QStringList filters = qtOpenFilter(kOpenDialogFilter + '|' + kModernPictureFilter).split(";;");
    auto matches = [&](int index) {
        const QString filter = filters.at(index);
        // Takes the text after the last '(' and drops the closing ')'. For "JPEGﾌｧｲﾙ(*.jpg)
        // (*.[jJ][pP][gG])" that gives "*.[jJ][pP][gG]", which splits on spaces into the glob list
        // QDir matches.
        const QString patterns = filter.mid(filter.lastIndexOf('(') + 1).chopped(1);
        return QDir(dir.path()).entryList(patterns.split(' '), QDir::Files, QDir::Name);
    };
    // QDir::Name sorts case-sensitively, so "B.JPG" comes before "a.jpg".
    QCOMPARE(matches(0), (QStringList{"B.JPG", "a.jpg"}));  // not .jpeg
    QCOMPARE(matches(4), QStringList{"d.tif"});             // not .tiff
    QCOMPARE(matches(5), QStringList{"f.pcd"});
    // Entry 6 has the single pattern "*", which matches all 12 files, noextension included.
    QCOMPARE(matches(6).size(), 12);  // everything, names without a dot too
    // Entry 7 has five patterns, each matching one file whatever its case, so g.HEIC is found.
    QCOMPARE(matches(7), (QStringList{"g.HEIC", "h.avif", "i.webp", "j.jxl", "k.heif"}));
}

void MainWindowChooseTest::realDialogShowsTheDescriptions() {
    // The request the window makes, applied to Qt's own dialog.
    MainWindowFixture f;
    // Starting without showing the window is enough, because only the recorded request is used.
    f.start();
    f.window->onOpenTriggered();
    QFileDialog dialog;
    // Forces the widget-based dialog, so its file-type combo box and file-name box can be found by
    // Qt's own object names.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Applies the first recorded request to the dialog, the same way the window would.
    setUpOpenDialog(dialog, f.prompts.openRequests.at(0));
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    // The combo lists only each entry's description, in filter order, without the trailing
    // bracketed patterns.
    QCOMPARE(shown, (QStringList{"JPEGﾌｧｲﾙ(*.jpg)", "BMPﾌｧｲﾙ(*.bmp)", "PNGﾌｧｲﾙ(*.png)", "GIFﾌｧｲﾙ(*.gif)",
                                 "TIFFﾌｧｲﾙ(*.tif)", "PhotoCDﾌｧｲﾙ(*.pcd)", "すべてのﾌｧｲﾙ(*.*)",
                                 "スマホ・Webの画像ﾌｧｲﾙ(*.heic;*.heif;*.avif;*.webp;*.jxl)"}));
    QCOMPARE(types->currentIndex(), 0);
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name);
    QCOMPARE(name->text(), QString());
}

void MainWindowChooseTest::confirmingConvertsAtOnce() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startShown();
    f.addressEdit()->setText("k@x");
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath("夏の海.png");
    writeTestPicture(picture, 300, 200);
    // Answering the dialog starts the conversion within the same call, so onOpenTriggered runs
    // inside converting().
    f.prompts.openAnswers.push_back(OpenFileChoice{picture, "夏の海.png"});
    QVERIFY(f.converting([&] { f.window->onOpenTriggered(); }));

    QCOMPARE(f.session->picture()->path, picture);
    QCOMPARE(f.session->pictureTitle(), QStringLiteral("夏の海.png"));
    QCOMPARE(f.pictureNameLabel()->text(), QStringLiteral("夏の海.png"));
    QCOMPARE(converter.log.created, 1);
    QCOMPARE(converter.log.convertedPath, picture);
    QVERIFY(f.prompts.messages.isEmpty());
    // The written wallpaper is 112 wide, and the preview takes the same 112 by 94.
    QCOMPARE(readPictureSize(f.file("korvimag.gif")).width, 112);
    QCOMPARE(f.previewLabel()->size(), QSize(112, 94));
}

void MainWindowChooseTest::confirmingWithABadAddressKeepsTheChoice() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startShown();
    // The address box was never filled, so the address check refuses after the file is chosen. The
    // path need not exist.
    f.prompts.openAnswers.push_back(OpenFileChoice{"/pictures/photo.jpg", "photo.jpg"});
    QVERIFY(f.converting([&] { f.window->onOpenTriggered(); }));
    QCOMPARE(f.prompts.messages, QStringList{"メールアドレスが不正です"});
    // The choice survives the refusal: title and label show photo.jpg, though nothing was
    // converted.
    QCOMPARE(f.session->pictureTitle(), QStringLiteral("photo.jpg"));
    QCOMPARE(f.pictureNameLabel()->text(), QStringLiteral("photo.jpg"));
    QCOMPARE(converter.log.created, 0);
}

void MainWindowChooseTest::cancelChangesNothing() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    // An existing wallpaper makes the session start with korvimag.gif as its title. Its bytes are
    // kept to compare after the cancel.
    writeTestPicture(f.file("korvimag.gif"), 112, 94);
    f.startShown();
    f.addressEdit()->setText("k@x");
    const QByteArray wallpaper = readBytes(f.file("korvimag.gif"));
    f.window->onOpenTriggered();  // no answer: Cancel
    // The dialog was asked for once and answered with nothing.
    QCOMPARE(f.prompts.openRequests.size(), 1);
    QCOMPARE(f.session->pictureTitle(), QStringLiteral("korvimag.gif"));
    QCOMPARE(f.pictureNameLabel()->text(), QStringLiteral("korvimag.gif"));
    QCOMPARE(converter.log.created, 0);
    QVERIFY(f.prompts.messages.isEmpty());
    QCOMPARE(readBytes(f.file("korvimag.gif")), wallpaper);
}

void MainWindowChooseTest::clickOnTheFileNameOpensTheDialog() {
    MainWindowFixture f;
    f.startShown();
    // A click on the name label opens the dialog with the window's usual combined filter.
    QTest::mouseClick(f.pictureNameLabel(), Qt::LeftButton);
    QCOMPARE(f.prompts.openRequests.size(), 1);
    QCOMPARE(f.prompts.openRequests[0].filter, qtOpenFilter(kOpenDialogFilter + u'|' + kModernPictureFilter));
}

QTEST_MAIN(MainWindowChooseTest)
#include "main_window_choose_test.moc"

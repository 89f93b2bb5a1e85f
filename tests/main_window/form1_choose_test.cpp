// Choosing the picture: the open-file dialog and files dropped on the main window.

#include "form1_fixture.h"
#include "recording_converter.h"

#include "main_window/open_filter.h"
#include "support/test_pictures.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace korv;
using namespace korv::testing;

namespace {

// Builds drag data listing each path as a file URL, in the given order, as a file manager offers
// dropped files; the returned pointer owns the data, which must outlive the events that refer to
// it.
std::unique_ptr<QMimeData> Files(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

struct DropOutcome {
    bool enterAccepted = false;
    Qt::DropAction shownAction = Qt::IgnoreAction;
    // Set only when the target accepted the drop and also turned the action into a copy.
    bool dropAccepted = false;
};

// Drags the data over the target, then drops it there, as the window system would deliver it.
DropOutcome DragAndDrop(QWidget* target, const QMimeData* data) {
    // The centre of the target's own rect, in its own coordinates, so the point lies on that
    // widget.
    const QPoint at = target->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    DropOutcome outcome;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    // Both events start with Move proposed and marked ignored, so acceptance and a CopyAction seen
    // afterwards can only come from the target's handler.
    enter.setDropAction(Qt::MoveAction);
    enter.ignore();
    QApplication::sendEvent(target, &enter);
    outcome.enterAccepted = enter.isAccepted();
    outcome.shownAction = enter.dropAction();
    QDropEvent drop(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    drop.ignore();
    QApplication::sendEvent(target, &drop);
    // Requiring CopyAction matters because an accepted move would let the drag source delete the
    // dropped file.
    outcome.dropAccepted = drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    return outcome;
}

}  // namespace

class Form1ChooseTest : public QObject {
    Q_OBJECT
private slots:
    void everyDropTargetTakesTheFirstFile_data();
    void everyDropTargetTakesTheFirstFile();
    void droppedPathsBecomeTitles_data();
    void droppedPathsBecomeTitles();
    void dropsWithoutLocalFilesChangeNothing_data();
    void dropsWithoutLocalFilesChangeNothing();
    void dropOnTheAddressBoxOrAnOptionKeepsThem();
    void openDialogIsSetUpAlike();
    void filterFindsWhatItNames();
    void realDialogShowsTheDescriptions();
    void confirmingConvertsAtOnce();
    void confirmingWithABadAddressKeepsTheChoice();
    void cancelChangesNothing();
    void clickOnTheFileNameOpensTheDialog();
};

// Thirteen widgets, looked up by object name, must each take a drop; the option buttons carry
// their index in the name.
void Form1ChooseTest::everyDropTargetTakesTheFirstFile_data() {
    QTest::addColumn<QString>("target");
    for (const char* name : {"ClientArea", "Text1", "Label1", "Label2", "Label3", "Label4", "Label5", "Command1",
                             "Command2", "Check1", "Option1(0)", "Option1(1)", "Image1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void Form1ChooseTest::everyDropTargetTakesTheFirstFile() {
    QFETCH(QString, target);
    RecordingConverterRegistration converter;
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    WriteTestPicture(f.file("korvimag.gif"), 112, 94);
    f.startShown();
    f.label5()->show();  // it takes drops while it is visible
    // The pixmap's cache key is kept to prove later that the preview was not replaced.
    const qint64 previewBefore = f.image1()->pixmap().cacheKey();
    QTemporaryDir elsewhere;
    // Two files outside the fixture folder; only the first may be taken.
    const QString first = elsewhere.filePath("first.png"), second = elsewhere.filePath("second.png");
    WriteTestPicture(first, 40, 30);
    WriteTestPicture(second, 40, 30);

    // Looked up by object name, so a renamed widget fails here rather than passing silently.
    auto* widget = f.form->findChild<QWidget*>(target);
    QVERIFY(widget);
    const auto data = Files({first, second});
    const DropOutcome outcome = DragAndDrop(widget, data.get());
    QVERIFY(outcome.enterAccepted);
    QCOMPARE(outcome.shownAction, Qt::CopyAction);
    QVERIFY(outcome.dropAccepted);

    QCOMPARE(f.form->SourcePath, first);
    QCOMPARE(f.form->SourceTitle, QStringLiteral("first.png"));
    QCOMPARE(f.label1()->text(), QStringLiteral("first.png"));
    // After a drop, focus moves to command2.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.command2()));
    // Only prepared: no conversion, the preview still shows the earlier wallpaper.
    QCOMPARE(converter.log.created, 0);
    QCOMPARE(f.image1()->pixmap().cacheKey(), previewBefore);
    // The dropped files are only read, never moved.
    QVERIFY(QFile::exists(first) && QFile::exists(second));
}

void Form1ChooseTest::droppedPathsBecomeTitles_data() {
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

void Form1ChooseTest::droppedPathsBecomeTitles() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    Form1Fixture f;
    f.startShown();
    // Called directly, without drag events, so only the path handling is under test.
    f.form->TakeSourceFile(path);
    QCOMPARE(f.form->SourcePath, path);  // kept as it came, spaces included
    QCOMPARE(f.form->SourceTitle, title);
    QCOMPARE(f.label1()->text(), title);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.command2()));
}

// None of these carries a local file as its first URL; "mixed" shows that a remote address ahead
// of a local file refuses the whole drop rather than picking out the file.
void Form1ChooseTest::dropsWithoutLocalFilesChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("text") << "text";
    QTest::newRow("a picture from a browser") << "image";
    QTest::newRow("a remote address") << "remote";
    QTest::newRow("a remote address before a file") << "mixed";
}

void Form1ChooseTest::dropsWithoutLocalFilesChangeNothing() {
    QFETCH(QString, kind);
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    f.startShown();
    auto data = std::make_unique<QMimeData>();
    if (kind == "text") data->setText("/pictures/photo.jpg");
    if (kind == "image") data->setImageData(QImage(8, 8, QImage::Format_RGB32));
    if (kind == "remote") data->setUrls({QUrl("https://example.com/photo.jpg")});
    if (kind == "mixed") data->setUrls({QUrl("https://example.com/photo.jpg"), QUrl::fromLocalFile("/tmp/a.jpg")});

    // The casts give the initializer list one element type; the centre, the address box and the
    // preview must all refuse.
    for (QWidget* target :
         {static_cast<QWidget*>(f.text1()), f.form->centralWidget(), static_cast<QWidget*>(f.image1())}) {
        const DropOutcome outcome = DragAndDrop(target, data.get());
        QVERIFY(!outcome.enterAccepted);
        QVERIFY(!outcome.dropAccepted);
    }
    // The not-chosen marker stays and the address box keeps its text.
    QCOMPARE(f.form->SourceTitle, kNotChosenMarker);
    QCOMPARE(f.text1()->text(), QStringLiteral("k@x"));
}

// A drop on the address box or an option button must not insert text or change the selection, yet
// the file is still chosen, even though the path does not exist on disk.
void Form1ChooseTest::dropOnTheAddressBoxOrAnOptionKeepsThem() {
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    f.startShown();
    const auto data = Files({"/pictures/photo.jpg"});
    DragAndDrop(f.text1(), data.get());
    QCOMPARE(f.text1()->text(), QStringLiteral("k@x"));
    QCOMPARE(Settings.MailAddress, QStringLiteral("k@x"));
    DragAndDrop(f.option(1), data.get());
    QVERIFY(f.option(0)->isChecked());
    QCOMPARE(f.form->SourceTitle, QStringLiteral("photo.jpg"));
}

void Form1ChooseTest::openDialogIsSetUpAlike() {
    // Any change to the stored filter's text makes this length check fail.
    QCOMPARE(kOpenDialogFilter.size(), 149);
    RecordingConverterRegistration converter;
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    f.startShown();
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath("photo.png");
    WriteTestPicture(picture, 40, 30);
    // One answer is queued; the second call finds none left and behaves as Cancel, which is why
    // two requests are recorded.
    f.prompts.openAnswers.push_back(OpenFileChoice{picture, "photo.png"});
    f.form->mnuOpen_Click();
    f.form->mnuOpen_Click();  // cancelled
    QCOMPARE(f.prompts.openRequests.size(), 2);
    for (const OpenFileRequest& request : f.prompts.openRequests) {
        // Entries are joined by ";;", and each description is followed by a pattern made of
        // bracket classes so either letter case matches.
        QCOMPARE(request.filter,
                 QStringLiteral("JPEGﾌｧｲﾙ(*.jpg) (*.[jJ][pP][gG]);;BMPﾌｧｲﾙ(*.bmp) (*.[bB][mM][pP]);;"
                                "PNGﾌｧｲﾙ(*.png) (*.[pP][nN][gG]);;GIFﾌｧｲﾙ(*.gif) (*.[gG][iI][fF]);;"
                                "TIFFﾌｧｲﾙ(*.tif) (*.[tT][iI][fF]);;PhotoCDﾌｧｲﾙ(*.pcd) (*.[pP][cC][dD]);;"
                                "すべてのﾌｧｲﾙ(*.*) (*)"));
        QCOMPARE(request.fileName, QString());  // empty at every opening, even after a choice
        QVERIFY(request.fileMustExist);
    }
}

// Files with assorted extensions; matches(index) keeps the text after the last '(' and drops the
// closing ')', so "JPEGﾌｧｲﾙ(*.jpg) (*.[jJ][pP][gG])" yields "*.[jJ][pP][gG]".
void Form1ChooseTest::filterFindsWhatItNames() {
    QTemporaryDir dir;
    for (const char* name : {"a.jpg", "B.JPG", "c.jpeg", "d.tif", "e.tiff", "noextension", "f.pcd"})
        WriteBytes(dir.filePath(name), "x");
    const QStringList filters = QtOpenFilter(kOpenDialogFilter).split(";;");
    auto matches = [&](int index) {
        const QString filter = filters.at(index);
        const QString patterns = filter.mid(filter.lastIndexOf('(') + 1).chopped(1);
        return QDir(dir.path()).entryList(patterns.split(' '), QDir::Files, QDir::Name);
    };
    // QDir::Name sorts with case, so "B.JPG" comes before "a.jpg".
    QCOMPARE(matches(0), (QStringList{"B.JPG", "a.jpg"}));  // not .jpeg
    QCOMPARE(matches(4), QStringList{"d.tif"});             // not .tiff
    QCOMPARE(matches(5), QStringList{"f.pcd"});
    // "*" matches all seven files, including the one with no dot.
    QCOMPARE(matches(6).size(), 7);  // everything, names without a dot too
}

void Form1ChooseTest::realDialogShowsTheDescriptions() {
    // The request the window makes, applied to Qt's own dialog.
    Form1Fixture f;
    f.start();
    f.form->mnuOpen_Click();
    QFileDialog dialog;
    // The non-native dialog builds Qt widgets, so its children can be found by object name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    SetUpOpenDialog(dialog, f.prompts.openRequests.at(0));
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    // "fileTypeCombo" and "fileNameEdit" are the object names Qt gives the widgets in its own
    // dialog.
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    // The list shows only each description; the bracket patterns that follow it stay hidden.
    QCOMPARE(shown, (QStringList{"JPEGﾌｧｲﾙ(*.jpg)", "BMPﾌｧｲﾙ(*.bmp)", "PNGﾌｧｲﾙ(*.png)", "GIFﾌｧｲﾙ(*.gif)",
                                 "TIFFﾌｧｲﾙ(*.tif)", "PhotoCDﾌｧｲﾙ(*.pcd)", "すべてのﾌｧｲﾙ(*.*)"}));
    QCOMPARE(types->currentIndex(), 0);
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name);
    QCOMPARE(name->text(), QString());
}

// Unlike a drop, confirming a file in the dialog converts at once: one converter is created for
// the chosen path, and both the written wallpaper and the preview come out at 112 by 94 from a 300
// by 200 picture.
void Form1ChooseTest::confirmingConvertsAtOnce() {
    RecordingConverterRegistration converter;
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    f.startShown();
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath("夏の海.png");
    WriteTestPicture(picture, 300, 200);
    f.prompts.openAnswers.push_back(OpenFileChoice{picture, "夏の海.png"});
    f.form->mnuOpen_Click();

    QCOMPARE(f.form->SourcePath, picture);
    QCOMPARE(f.form->SourceTitle, QStringLiteral("夏の海.png"));
    QCOMPARE(f.label1()->text(), QStringLiteral("夏の海.png"));
    QCOMPARE(converter.log.created, 1);
    QCOMPARE(converter.log.convertedPath, picture);
    QVERIFY(f.prompts.messages.isEmpty());
    QCOMPARE(ReadPictureSize(f.file("korvimag.gif")).width, 112);
    QCOMPARE(f.image1()->size(), QSize(112, 94));
}

// With no mail address set, the error message is shown and the choice is still recorded, but
// nothing is converted.
void Form1ChooseTest::confirmingWithABadAddressKeepsTheChoice() {
    RecordingConverterRegistration converter;
    Form1Fixture f;
    f.startShown();
    f.prompts.openAnswers.push_back(OpenFileChoice{"/pictures/photo.jpg", "photo.jpg"});
    f.form->mnuOpen_Click();
    QCOMPARE(f.prompts.messages, QStringList{"メールアドレスが不正です"});
    QCOMPARE(f.form->SourceTitle, QStringLiteral("photo.jpg"));
    QCOMPARE(f.label1()->text(), QStringLiteral("photo.jpg"));
    QCOMPARE(converter.log.created, 0);
}

// With no queued answer the request acts as Cancel: the title stays that of the current wallpaper
// and its bytes are unchanged.
void Form1ChooseTest::cancelChangesNothing() {
    RecordingConverterRegistration converter;
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    WriteTestPicture(f.file("korvimag.gif"), 112, 94);
    f.startShown();
    const QByteArray wallpaper = ReadBytes(f.file("korvimag.gif"));
    f.form->mnuOpen_Click();  // no answer: Cancel
    QCOMPARE(f.prompts.openRequests.size(), 1);
    QCOMPARE(f.form->SourceTitle, QStringLiteral("korvimag.gif"));
    QCOMPARE(f.label1()->text(), QStringLiteral("korvimag.gif"));
    QCOMPARE(converter.log.created, 0);
    QVERIFY(f.prompts.messages.isEmpty());
    QCOMPARE(ReadBytes(f.file("korvimag.gif")), wallpaper);
}

// A click on the file name opens the dialog with the Qt form of the stored filter.
void Form1ChooseTest::clickOnTheFileNameOpensTheDialog() {
    Form1Fixture f;
    f.startShown();
    QTest::mouseClick(f.label1(), Qt::LeftButton);
    QCOMPARE(f.prompts.openRequests.size(), 1);
    QCOMPARE(f.prompts.openRequests[0].filter, QtOpenFilter(kOpenDialogFilter));
}

// The moc include is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(Form1ChooseTest)
#include "form1_choose_test.moc"

// The framing window, driven as a person would, on real pictures through the real converter.

#include "automation/converter_class.h"
#include "support/files.h"
#include "support/main_window_fixture.h"
#include "support/pictures.h"
#include "windows/framing_window.h"

#include <QImage>
#include <QLabel>
#include <QLineF>
#include <QScreen>
#include <QWheelEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace korv;
using namespace korv::test;

namespace {

// An 800 × 600 photo-like picture: the top-left quarter red, the rest blue.
QString redCornerPicture(const QTemporaryDir& dir) {
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 200));
    QPainter(&picture).fillRect(0, 0, 400, 300, QColor(220, 30, 30));
    const QString path = dir.filePath("corner.jpg");
    picture.save(path, "JPEG", 92);
    return path;
}

// One bright object on a plain dark background, away from the centre.
QString brightObjectPicture(const QTemporaryDir& dir) {
    QImage picture(1200, 800, QImage::Format_RGB32);
    picture.fill(QColor(40, 40, 45));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 220, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(1000, 620), 90, 90);
    painter.end();
    const QString path = dir.filePath("object.png");
    picture.save(path, "PNG");
    return path;
}

// Share of the wallpaper's pixels that are clearly red.
double redShare(const QString& wallpaper) {
    const QImage image(wallpaper);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 150 && c.blue() < 110;
        }
    return double(red) / (image.width() * image.height());
}

// A main window ready to convert through the real converter, with a picture of the test's chosen.
struct FramingFixture : MainWindowFixture {
    QTemporaryDir pictures;
    explicit FramingFixture(const std::function<QString(const QTemporaryDir&)>& picture) {
        useRealConverter();
        startReady();
        window->takeDroppedFile(picture(pictures));
    }
};

// Opens the framing window (from the menu, unless `open` says otherwise) and does `inside` with
// it while it waits for the user; then waits for the conversion its OK starts.
void withFramingWindow(MainWindowFixture& f, const std::function<void(FramingWindow&)>& inside,
                       const std::function<void()>& open = {}) {
    bool ran = false;
    // The window opens once the picture has been decoded on another thread, in a loop of its own.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QPointer<FramingWindow> window = qobject_cast<FramingWindow*>(QApplication::activeModalWidget());
        if (!window || ran) return;
        ran = true;
        watch.stop();
        QApplication::setActiveWindow(window);
        (void)QTest::qWaitForWindowActive(window);
        inside(*window);
        // A check that failed half-way leaves the window open: it must not wait for ever.
        if (window && window->isVisible()) window->reject();
    });
    watch.start(10);
    if (open)
        open();
    else
        f.action("frameAction")->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(ran, "the framing window did not open", 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isConverting(), 20'000);
}

}  // namespace

class FramingWindowTest : public QObject {
    Q_OBJECT
private slots:
    void framedWithTheKeysTheWallpaperShowsThatPart();
    void centreGivesTodaysFrame();
    void autoFindsTheBrightObject();
    void escapeChangesNothing();
    void aDoubleClickOnThePreviewOpensIt();
    void itFitsTheScreenItOpensOn();
    void aClickOutsideTheFrameAndTheWheelMoveAndResizeIt();
    void onlyAPictureLargerThanTheWallpaperIsFramed();
    void theMainWindowSaysAFrameIsInForce();
    void turningThePictureTurnsTheWallpaper_data();
    void turningThePictureTurnsTheWallpaper();
};

void FramingWindowTest::framedWithTheKeysTheWallpaperShowsThatPart() {
    FramingFixture f(redCornerPicture);

    withFramingWindow(f, [&](FramingWindow& w) {
        QCOMPARE(w.windowTitle(), QStringLiteral("範囲の選択"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.view()));  // the picture has the keys
        QVERIFY(w.frameGeometry().width() <= 1366 && w.frameGeometry().height() <= 768);
        // Smaller, then into the top-left corner, where the red is.
        for (int i = 0; i < 20; ++i) QTest::keyClick(w.view(), Qt::Key_Minus);
        for (int i = 0; i < 40; ++i) QTest::keyClick(w.view(), Qt::Key_Left, Qt::ShiftModifier);
        for (int i = 0; i < 40; ++i) QTest::keyClick(w.view(), Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(w.view()->frame().topLeft(), QPointF(0, 0));  // the frame never leaves the picture
        QVERIFY(w.view()->frame().width() < w.view()->width() / 2);
        QTest::keyClick(w.view(), Qt::Key_Return);  // OK
    });
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QVERIFY(f.session->frame().has_value());
    QVERIFY2(redShare(f.file("korvimag.gif")) > 0.9, "the framed corner is red");
    // The frame stays with the picture: 変換実行 uses it as well.
    QFile::remove(f.file("korvimag.gif"));
    QVERIFY(f.convert());
    QVERIFY(redShare(f.file("korvimag.gif")) > 0.9);
}

void FramingWindowTest::centreGivesTodaysFrame() {
    FramingFixture f(redCornerPicture);
    QVERIFY(f.convert());  // today's conversion, unframed
    QVERIFY(redShare(f.file("korvimag.gif")) < 0.5);

    withFramingWindow(f, [&](FramingWindow& w) {
        for (int i = 0; i < 10; ++i) QTest::keyClick(w.view(), Qt::Key_Minus);
        QTest::mouseClick(w.findChild<QPushButton*>("centreButton"), Qt::LeftButton);
        QCOMPARE(w.view()->frame(), w.view()->centredFrame());
        QTest::mouseClick(w.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    QVERIFY(redShare(f.file("korvimag.gif")) < 0.5);
    QCOMPARE(QImage(f.file("korvimag.gif")).size(), QSize(112, 94));
}

void FramingWindowTest::autoFindsTheBrightObject() {
    FramingFixture f(brightObjectPicture);
    QRectF chosen;
    withFramingWindow(f, [&](FramingWindow& w) {
        QTest::mouseClick(w.findChild<QPushButton*>("autoButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.isSearching());
        chosen = w.chosenFrame().region;
        QTest::keyClick(w.view(), Qt::Key_Return);
    });
    QVERIFY2(
        chosen.contains(QPointF(1000.0 / 1200, 620.0 / 800)),
        qPrintable(
            QStringLiteral("%1 %2 %3 %4").arg(chosen.x()).arg(chosen.y()).arg(chosen.width()).arg(chosen.height())));
    QVERIFY(QFile::exists(f.file("korvimag.gif")));
}

void FramingWindowTest::escapeChangesNothing() {
    FramingFixture f(redCornerPicture);
    withFramingWindow(f, [&](FramingWindow& w) {
        for (int i = 0; i < 10; ++i) QTest::keyClick(w.view(), Qt::Key_Minus);
        QTest::keyClick(w.view(), Qt::Key_Escape);
    });
    QVERIFY(!f.session->frame().has_value());
    QVERIFY(!QFile::exists(f.file("korvimag.gif")));
    QVERIFY(f.prompts.messages.isEmpty());
}

void FramingWindowTest::aDoubleClickOnThePreviewOpensIt() {
    FramingFixture f(redCornerPicture);
    bool opened = false;
    withFramingWindow(
        f,
        [&](FramingWindow& w) {
            opened = true;
            w.reject();
        },
        [&] { QTest::mouseDClick(f.previewLabel(), Qt::LeftButton); });
    QVERIFY(opened);
}

// Whatever the screen (the tests run it on 1280 × 1024 magnified twice and on 1024 × 768 as
// well), the whole window, its buttons included, is on it.
void FramingWindowTest::itFitsTheScreenItOpensOn() {
    FramingFixture f(redCornerPicture);
    withFramingWindow(f, [&](FramingWindow& w) {
        const QRect screen = w.screen()->availableGeometry();
        QVERIFY2(screen.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("window %1×%2 at %3,%4 on a screen of %5×%6")
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(screen.width())
                                .arg(screen.height())));
        for (const char* name : {"centreButton", "autoButton", "okButton", "cancelButton", "turnLeftButton",
                                 "turnRightButton", "hintLabel"}) {
            auto* control = w.findChild<QWidget*>(name);
            QVERIFY2(control && control->isVisible(), name);
            QVERIFY2(screen.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())), name);
        }
        // The hint says how it works in one line.
        auto* hint = w.findChild<QLabel*>("hintLabel");
        QVERIFY(!hint->text().isEmpty());
        QVERIFY(hint->height() < 2 * hint->fontMetrics().height());
        QVERIFY(hint->fontMetrics().horizontalAdvance(hint->text()) <= hint->width());
        w.reject();
    });
}

void FramingWindowTest::aClickOutsideTheFrameAndTheWheelMoveAndResizeIt() {
    FramingFixture f(redCornerPicture);
    withFramingWindow(f, [&](FramingWindow& w) {
        FrameView* view = w.view();
        for (int i = 0; i < 20; ++i) QTest::keyClick(view, Qt::Key_Minus);
        view->setFrame(view->centredFrame().adjusted(0, 0, -view->width() / 2.0, -view->height() / 2.0));
        // A click outside the frame brings it there.
        const QPoint target =
            QPointF(view->width() - view->frame().width() / 2 - 2, view->height() - view->frame().height() / 2 - 2)
                .toPoint();
        QVERIFY(!view->frame().contains(target));
        QTest::mouseClick(view, Qt::LeftButton, {}, target);
        QVERIFY2(QLineF(view->frame().center(), target).length() < 2,
                 qPrintable(QStringLiteral("%1,%2").arg(view->frame().center().x()).arg(view->frame().center().y())));
        // The wheel: a notch up makes it larger, a notch down smaller, around its centre.
        const auto notch = [&](int delta) {
            QWheelEvent wheel(QPointF(target), view->mapToGlobal(QPointF(target)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        };
        const double before = view->frame().width();
        notch(-120);
        QVERIFY(view->frame().width() < before);
        notch(120);
        notch(120);
        QVERIFY(view->frame().width() > before);
        w.reject();
    });
}

// Right after start-up the chosen picture is the earlier wallpaper itself: framing it would only
// blow it up. A small picture is not offered either.
void FramingWindowTest::onlyAPictureLargerThanTheWallpaperIsFramed() {
    MainWindowFixture f;
    f.useRealConverter();
    writeTestPicture(f.file("korvimag.gif"), 112, 94);
    f.startReady();
    QVERIFY(f.session->isPictureChosen());
    QVERIFY(!f.action("frameAction")->isEnabled());
    QTemporaryDir pictures;
    writeTestPicture(pictures.filePath("small.png"), 100, 80);
    f.window->takeDroppedFile(pictures.filePath("small.png"));
    QVERIFY(!f.action("frameAction")->isEnabled());
    writeTestPicture(pictures.filePath("tall.png"), 60, 200);
    f.window->takeDroppedFile(pictures.filePath("tall.png"));
    QVERIFY(f.action("frameAction")->isEnabled());
}

void FramingWindowTest::theMainWindowSaysAFrameIsInForce() {
    FramingFixture f(redCornerPicture);
    QVERIFY(f.convert());
    QVERIFY(!f.wallpaperSizeLabel()->text().contains("範囲指定"));
    withFramingWindow(f, [&](FramingWindow& w) {
        for (int i = 0; i < 10; ++i) QTest::keyClick(w.view(), Qt::Key_Minus);
        QTest::keyClick(w.view(), Qt::Key_Return);
    });
    QVERIFY2(
        f.wallpaperSizeLabel()->text().startsWith("GIF ") && f.wallpaperSizeLabel()->text().endsWith(" KB・範囲指定"),
        qPrintable(f.wallpaperSizeLabel()->text()));
    // Until another picture is chosen.
    writeTestPicture(f.pictures.filePath("other.png"), 300, 200);
    f.window->takeDroppedFile(f.pictures.filePath("other.png"));
    QVERIFY(f.wallpaperSizeLabel()->text().endsWith(" KB"));
}

void FramingWindowTest::turningThePictureTurnsTheWallpaper_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("⟳") << "button";
    QTest::newRow("]") << "key";
    QTest::newRow("⟲ three times") << "left";
}

// A photo whose orientation tag is missing: its left half red, turned a quarter clockwise, gives a
// wallpaper whose top half is red. The turn stays with the frame for this picture.
void FramingWindowTest::turningThePictureTurnsTheWallpaper() {
    QFETCH(QString, how);
    FramingFixture f([](const QTemporaryDir& dir) {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(QColor(30, 60, 200));
        QPainter(&picture).fillRect(0, 0, 400, 600, QColor(220, 30, 30));
        const QString path = dir.filePath("sideways.jpg");
        picture.save(path, "JPEG", 92);
        return path;
    });
    withFramingWindow(f, [&](FramingWindow& w) {
        const QSize before = w.view()->size();
        if (how == "button")
            QTest::mouseClick(w.findChild<QPushButton*>("turnRightButton"), Qt::LeftButton);
        else if (how == "key")
            QTest::keyClick(w.view(), Qt::Key_BracketRight);
        else
            for (int i = 0; i < 3; ++i) QTest::mouseClick(w.findChild<QPushButton*>("turnLeftButton"), Qt::LeftButton);
        QCOMPARE(w.turn(), 90);
        QVERIFY(w.view()->width() < before.width() && w.view()->height() > before.height());  // upright now
        QVERIFY(w.view()->accessibleDescription().contains(QStringLiteral("右に 90° 回転")));
        QTest::keyClick(w.view(), Qt::Key_Return);
    });
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QCOMPARE(f.session->frame()->turn, 90);
    const QImage wallpaper(f.file("korvimag.gif"));
    QCOMPARE(wallpaper.size(), QSize(112, 94));
    const auto red = [&](int y) {
        const QColor c = wallpaper.pixelColor(56, y);
        return c.red() > 150 && c.blue() < 110;
    };
    QVERIFY(red(10) && red(35));
    QVERIFY(!red(60) && !red(85));
    // Opened again, the window shows the picture turned as it was left.
    withFramingWindow(f, [&](FramingWindow& w) {
        QCOMPARE(w.turn(), 90);
        w.reject();
    });
}

QTEST_MAIN(FramingWindowTest)
#include "framing_window_test.moc"

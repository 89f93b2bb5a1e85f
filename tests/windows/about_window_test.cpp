// The version window: what it shows, and that every way of closing gives the main window back.

#include "support/main_window_fixture.h"
#include "version.h"
#include "windows/about_window.h"
#include "windows/program_info.h"
#include "windows/window_common.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

using namespace korv;
using namespace korv::test;

namespace {

struct OpenAboutWindow {
    AboutWindow* window;
    QLabel* label(const char* name) const { return window->findChild<QLabel*>(QString::fromLatin1(name)); }
    QPushButton* okButton() const { return window->findChild<QPushButton*>("okButton"); }
};

OpenAboutWindow openAboutWindow(MainWindowFixture& f) {
    return {f.openWindow<AboutWindow>("aboutAction", "aboutWindow")};
}

// The heights of the blank stretches between rows of drawn text in a picture of a label.
QList<int> gapsBetweenTextRows(const QImage& picture, QRgb background) {
    QList<int> gaps;
    int blank = -1;  // blank rows since the last row with text; -1 before the first
    for (int y = 0; y < picture.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < picture.width() && !ink; ++x) ink = picture.pixel(x, y) != background;
        if (!ink) {
            if (blank >= 0) ++blank;
        } else {
            if (blank > 0) gaps << blank;
            blank = 0;
        }
    }
    return gaps;
}

}  // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT
private slots:
    void versionTextNumbers_data();
    void versionTextNumbers();
    void layoutAndTexts();
    void descriptionShowsEachCarriageReturnAsANewLine();
    void everyWayOfClosing_data();
    void everyWayOfClosing();
};

void AboutWindowTest::versionTextNumbers_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.1.0") << 1 << 1 << 0 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.01.0");
    QTest::newRow("two-digit minor") << 1 << 10 << 0 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.10.0");
    QTest::newRow("three-digit minor: last two digits") << 1 << 123 << 0 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.23.0");
    QTest::newRow("major and revision without zeros") << 10 << 5 << 205 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 10.05.205");
}

void AboutWindowTest::versionTextNumbers() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, text);
    QCOMPARE(korv::versionText(major, minor, revision), text);
}

void AboutWindowTest::layoutAndTexts() {
    MainWindowFixture f;
    f.startShown();
    const OpenAboutWindow w = openAboutWindow(f);
    QVERIFY(!f.window->isEnabled());
    QVERIFY(!f.mainWindowTakesInput());

    QCOMPARE(w.window->windowTitle(), QStringLiteral("Korvelin Wallpaper Maker のﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(w.label("titleLabel")->text(), QStringLiteral("Korvelin Wallpaper Maker"));
    QCOMPARE(w.label("versionLabel")->text(), korv::versionText(kVersionMajor, kVersionMinor, kVersionRevision));
    const QChar cr = QLatin1Char('\r');
    QCOMPARE(w.label("descriptionLabel")->text(),
             QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの説明") + cr + cr +
                 QStringLiteral("　コルヴェリン用の壁紙を作成して、コルヴェリンに送信するプログラムです。") + cr + cr +
                 kCopyrightLine + cr + kHomePage + cr);
    QVERIFY(!w.label("descriptionLabel")->text().contains(QLatin1Char('\n')));
    QVERIFY(w.label("descriptionLabel")->text().endsWith(kHomePage + cr));

    // A fixed dialog: no minimise or maximise box, a close box.
    QCOMPARE(w.window->minimumSize(), QSize(342, 169));
    QCOMPARE(w.window->maximumSize(), QSize(342, 169));
    QCOMPARE(w.window->windowType(), Qt::Dialog);
    QVERIFY(!(w.window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(w.window->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(w.window->pos(), f.centred(w.window));
    QCOMPARE(w.window->windowIcon().cacheKey(), programIcon().cacheKey());
    // Not a child of the main window (which is disabled), but standing over it for the window
    // system, so it gets no task-bar button of its own.
    QVERIFY(!w.window->parentWidget());
    QVERIFY(w.window->isEnabled());
    QCOMPARE(w.window->windowHandle()->transientParent(), f.window->windowHandle());

    QCOMPARE(w.label("iconLabel")->geometry(), QRect(16, 16, 36, 36));  // 540 × 540 twips
    QCOMPARE(w.label("iconLabel")->pixmap().deviceIndependentSize(), QSizeF(32, 32));
    QCOMPARE(w.label("titleLabel")->geometry(), twipsRect(1050, 240, 2565, 240));
    QCOMPARE(w.label("versionLabel")->geometry(), twipsRect(3600, 240, 1725, 225));
    QCOMPARE(w.label("descriptionLabel")->geometry(), twipsRect(1050, 600, 3885, 1530));
    QCOMPARE(w.okButton()->geometry(), twipsRect(3600, 2160, 1380, 345));
    QCOMPARE(w.okButton()->text(), QStringLiteral("OK"));
    QVERIFY(w.okButton()->isDefault());
    // No font is set anywhere in this window.
    QVERIFY(!w.window->testAttribute(Qt::WA_SetFont));
    for (QWidget* child : w.window->findChildren<QWidget*>())
        QVERIFY2(!child->testAttribute(Qt::WA_SetFont), qPrintable(child->objectName()));

    // OK has the focus at opening; the icon comes next.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.okButton()));
    QCOMPARE(tabOrder(w.okButton()), (QStringList{"okButton", "iconLabel"}));

    // Moved by the user, closed, opened again: centred again, everything made afresh.
    w.window->move(0, 0);
    QPointer<AboutWindow> first = w.window;
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    QTRY_VERIFY(first.isNull());
    const OpenAboutWindow again = openAboutWindow(f);
    QCOMPARE(again.window->pos(), f.centred(again.window));
    again.window->close();
}

void AboutWindowTest::descriptionShowsEachCarriageReturnAsANewLine() {
    MainWindowFixture f;
    f.startShown();
    const OpenAboutWindow w = openAboutWindow(f);
    QLabel* description = w.label("descriptionLabel");
    const QImage picture = description->grab().toImage();
    const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
    const QList<int> gaps = gapsBetweenTextRows(picture, background);

    // The two empty lines (after the heading, after the description) are the only gaps a line
    // high; a "\r" drawn as a space would leave none.
    const int lineHeight = description->fontMetrics().height();
    QList<int> emptyLines;
    for (int i = 0; i < gaps.size(); ++i)
        if (gaps[i] >= lineHeight) emptyLines << i;
    QCOMPARE(emptyLines.size(), 2);
    QCOMPARE(emptyLines.first(), 0);  // the heading stands alone on the first line
    // Copyright line and address: two rows after the second empty line, nothing cut off below.
    QCOMPARE(gaps.size() - emptyLines.last(), 2);
    QVERIFY(picture.pixel(0, picture.height() - 1) == background);
    w.window->close();
}

void AboutWindowTest::everyWayOfClosing_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("OK clicked") << "click";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Enter with the focus on the icon") << "icon-enter";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

void AboutWindowTest::everyWayOfClosing() {
    QFETCH(QString, way);
    MainWindowFixture f;
    f.startShown();
    const OpenAboutWindow w = openAboutWindow(f);
    QPointer<AboutWindow> window = w.window;
    QVERIFY(!f.window->isEnabled());
    QVERIFY(!f.mainWindowTakesInput());

    if (way == "click") {
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
    } else if (way == "enter") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else if (way == "icon-enter") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.label("iconLabel")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else if (way == "esc") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        f.closeByWindowSystem(w.window);
    }

    QTRY_VERIFY(window.isNull());
    QVERIFY(f.window->isEnabled());
    QVERIFY(f.mainWindowTakesInput());
}

QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"

// The version window: what it shows, and that every way of closing gives the main window back.

#include "secondary_window_fixture.h"

#include "dialogs/frm_about.h"
#include "dialogs/program_info.h"
#include "dialogs/window_common.h"
#include "version.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

using namespace korv;
using namespace korv::testing;

namespace {

struct VersionWindow {
    frmAbout* form;
    QLabel* label(const char* name) const { return form->findChild<QLabel*>(QString::fromLatin1(name)); }
    QPushButton* cmdOK() const { return form->findChild<QPushButton*>("cmdOK"); }
};

VersionWindow OpenVersionWindow(SecondaryWindowFixture& f) {
    return {f.open<frmAbout>("MnuAbout", "frmAbout")};
}

// The heights of the blank stretches between rows of drawn text in a picture of a label.
QList<int> GapsBetweenTextRows(const QImage& picture, QRgb background) {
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

class VersionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void versionText_data();
    void versionText();
    void layoutAndTexts();
    void descriptionShowsEachCarriageReturnAsANewLine();
    void everyWayOfClosing_data();
    void everyWayOfClosing();
};

void VersionWindowTest::versionText_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.1.0") << 1 << 1 << 0 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.01.0");
    QTest::newRow("two-digit minor") << 1 << 10 << 0 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.10.0");
    QTest::newRow("three-digit minor: last two digits") << 1 << 123 << 0 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.23.0");
    QTest::newRow("major and revision without zeros") << 10 << 5 << 205 << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 10.05.205");
}

void VersionWindowTest::versionText() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, text);
    QCOMPARE(VersionText(major, minor, revision), text);
}

void VersionWindowTest::layoutAndTexts() {
    SecondaryWindowFixture f;
    f.startShown();
    const VersionWindow w = OpenVersionWindow(f);
    QVERIFY(!f.form->isEnabled());
    QVERIFY(!f.mainWindowTakesInput());

    QCOMPARE(w.form->windowTitle(), QStringLiteral("Korvelin Wallpaper Maker のﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(w.label("lblTitle")->text(), QStringLiteral("Korvelin Wallpaper Maker"));
    QCOMPARE(w.label("lblVersion")->text(), VersionText(kVersionMajor, kVersionMinor, kVersionRevision));
    const QChar cr = QLatin1Char('\r');
    QCOMPARE(w.label("lblDescription")->text(),
             QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの説明") + cr + cr +
                 QStringLiteral("　コルヴェリン用の壁紙を作成して、コルヴェリンに送信するプログラムです。") + cr + cr +
                 kCopyrightLine + cr + kHomePage + cr);
    QVERIFY(!w.label("lblDescription")->text().contains(QLatin1Char('\n')));
    QVERIFY(w.label("lblDescription")->text().endsWith(kHomePage + cr));

    // A fixed dialog: no minimise or maximise box, a close box.
    QCOMPARE(w.form->minimumSize(), QSize(342, 169));
    QCOMPARE(w.form->maximumSize(), QSize(342, 169));
    QCOMPARE(w.form->windowType(), Qt::Dialog);
    QVERIFY(!(w.form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(w.form->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(w.form->pos(), f.centred(w.form));
    QCOMPARE(w.form->windowIcon().cacheKey(), ProgramIcon().cacheKey());
    // Not a child of the main window (which is disabled), but standing over it for the window
    // system, so it gets no task-bar button of its own.
    QVERIFY(!w.form->parentWidget());
    QVERIFY(w.form->isEnabled());
    QCOMPARE(w.form->windowHandle()->transientParent(), f.form->windowHandle());

    QCOMPARE(w.label("picIcon")->geometry(), QRect(16, 16, 36, 36));  // 540 × 540 twips
    QCOMPARE(w.label("picIcon")->pixmap().deviceIndependentSize(), QSizeF(32, 32));
    QCOMPARE(w.label("lblTitle")->geometry(), TwipsRect(1050, 240, 2565, 240));
    QCOMPARE(w.label("lblVersion")->geometry(), TwipsRect(3600, 240, 1725, 225));
    QCOMPARE(w.label("lblDescription")->geometry(), TwipsRect(1050, 600, 3885, 1530));
    QCOMPARE(w.cmdOK()->geometry(), TwipsRect(3600, 2160, 1380, 345));
    QCOMPARE(w.cmdOK()->text(), QStringLiteral("OK"));
    QVERIFY(w.cmdOK()->isDefault());
    // No font is set anywhere in this window.
    QVERIFY(!w.form->testAttribute(Qt::WA_SetFont));
    for (QWidget* child : w.form->findChildren<QWidget*>())
        QVERIFY2(!child->testAttribute(Qt::WA_SetFont), qPrintable(child->objectName()));

    // OK has the focus at opening; the icon comes next.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cmdOK()));
    QCOMPARE(TabOrder(w.cmdOK()), (QStringList{"cmdOK", "picIcon"}));

    // Moved by the user, closed, opened again: centred again, everything made afresh.
    w.form->move(0, 0);
    QPointer<frmAbout> first = w.form;
    QTest::mouseClick(w.cmdOK(), Qt::LeftButton);
    QTRY_VERIFY(first.isNull());
    const VersionWindow again = OpenVersionWindow(f);
    QCOMPARE(again.form->pos(), f.centred(again.form));
    again.form->close();
}

void VersionWindowTest::descriptionShowsEachCarriageReturnAsANewLine() {
    SecondaryWindowFixture f;
    f.startShown();
    const VersionWindow w = OpenVersionWindow(f);
    QLabel* description = w.label("lblDescription");
    const QImage picture = description->grab().toImage();
    const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
    const QList<int> gaps = GapsBetweenTextRows(picture, background);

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
    w.form->close();
}

void VersionWindowTest::everyWayOfClosing_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("OK clicked") << "click";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Enter with the focus on the icon") << "icon-enter";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

void VersionWindowTest::everyWayOfClosing() {
    QFETCH(QString, way);
    SecondaryWindowFixture f;
    f.startShown();
    const VersionWindow w = OpenVersionWindow(f);
    QPointer<frmAbout> window = w.form;
    QVERIFY(!f.form->isEnabled());
    QVERIFY(!f.mainWindowTakesInput());

    if (way == "click") {
        QTest::mouseClick(w.cmdOK(), Qt::LeftButton);
    } else if (way == "enter") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else if (way == "icon-enter") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.label("picIcon")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else if (way == "esc") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        f.closeByWindowSystem(w.form);
    }

    QTRY_VERIFY(window.isNull());
    QVERIFY(f.form->isEnabled());
    QVERIFY(f.mainWindowTakesInput());
}

QTEST_MAIN(VersionWindowTest)
#include "version_window_test.moc"

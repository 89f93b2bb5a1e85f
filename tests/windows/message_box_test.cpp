// The program's message boxes as a person sees them: the title whole, the reason in sight whatever
// the file's name.

#include "windows/program_info.h"
#include "windows/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace korv;

namespace {

// Shows a message with the real box and hands the box to `look` while it is open.
void withMessageBox(const QString& text, const QString& details, const std::function<void(QMessageBox&)>& look) {
    bool looked = false;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        looked = true;
        look(*box);
        box->button(QMessageBox::Ok)->click();
    });
    DialogPrompts prompts;
    prompts.message(nullptr, text, details);
    QVERIFY(looked);
}

}  // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void aShortMessageStillShowsTheWholeTitle();
    void aLongNameLeavesTheReasonInSight();
};

void MessageBoxTest::aShortMessageStillShowsTheWholeTitle() {
    withMessageBox(QStringLiteral("画像ファイルを選んでください"), {}, [](QMessageBox& box) {
        QCOMPARE(box.windowTitle(), kProgramTitle);
        // The title, the window menu and the close box fit in the frame the window manager draws.
        QVERIFY2(box.width() >= QFontMetrics(box.font()).horizontalAdvance(kProgramTitle) + 120,
                 qPrintable(QString::number(box.width())));
    });
}

void MessageBoxTest::aLongNameLeavesTheReasonInSight() {
    const QString name = QStringLiteral("/home/taro/ピクチャ/") + QString(80, QChar(u'写')) + QStringLiteral("x.jpg");
    const QString text = QStringLiteral("画像ファイル「%1」を読み込めません（読み取る権限がありません）。"
                                        "ファイルの読み取り権限を確認してください。")
                             .arg(name);
    withMessageBox(text, {}, [&](QMessageBox& box) {
        QVERIFY2(box.text().endsWith(QStringLiteral("ファイルの読み取り権限を確認してください。")), qPrintable(box.text()));
        QVERIFY(box.text().contains(QStringLiteral("/home/taro/")));  // the name's start and end stay
        QVERIFY(box.text().contains(QStringLiteral("写x.jpg」")));
        QVERIFY(box.detailedText().contains(name));  // and the whole of it under the details
        QVERIFY(box.width() <= box.screen()->availableGeometry().width());
    });
}

QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"

// ConvertSettingUI: the component's dialog shows this conversion's settings, and what the user
// confirms with OK (and only then) is what the conversion uses.

#include "fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace korv::converter::test;

class SettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startImageLibraries(); }

    // Both rows type quality 20 and differ only in the button pressed, so only OK should change
    // what the conversion uses.
    void dialogDecidesTheJpegQuality_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("quality");        // typed into the dialog
        QTest::addColumn<bool>("answer");        // ConvertSettingUI's result
        QTest::addColumn<int>("lumaQuantiser");  // first entry of the written JPEG's table

        // With the standard libjpeg quality scaling, the base luminance table's first entry of 16
        // becomes 16×50/100 = 8 at quality 75 and 16×250/100 = 40 at quality 20, so the written
        // JPEG shows which quality was used.
        QTest::newRow("cancel keeps 75") << "cancelButton" << 20 << false << 8;
        QTest::newRow("OK takes 20") << "okButton" << 20 << true << 40;
    }

    void dialogDecidesTheJpegQuality() {
        QFETCH(QString, button);
        QFETCH(int, quality);
        QFETCH(bool, answer);
        QFETCH(int, lumaQuantiser);

        QTemporaryDir folder;
        const QString picture = folder.filePath("photo.png");
        writePicture(grainyColour(300, 200, kOrange), picture, PictureFormat::Png);
        auto converter = makeConverter(folder.path(), "jpeg");

        bool sawDialog = false;
        QString shown;
        // invoke blocks while the modal dialog runs, so this zero-delay timer fires from inside
        // the dialog's event loop; it reads the controls, types the quality and presses the
        // button.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // If there is no modal widget, or it is another one, sawDialog stays false and the
            // check below fails.
            if (!dialog || dialog->objectName() != "ConvertSettingDialog") return;
            sawDialog = true;
            auto* width = dialog->findChild<QSpinBox*>("cxImage");
            auto* height = dialog->findChild<QSpinBox*>("cyImage");
            auto* zoom = dialog->findChild<QComboBox*>("ImageZoom");
            auto* jpeg = dialog->findChild<QSpinBox*>("JpegQuality");
            auto* sharpen = dialog->findChild<QCheckBox*>("IsFilterEffective");
            auto* filter = dialog->findChild<QComboBox*>("Filter");
            auto* dither = dialog->findChild<QCheckBox*>("Dither");
            // If any control is missing, shown stays empty and fails the comparison with the
            // defaults, but the button is still pressed so the dialog closes.
            if (width && height && zoom && jpeg && sharpen && filter && dither) {
                shown = QString("%1x%2 zoom %3 q%4 filter %5/%6 dither %7")
                            .arg(width->value())
                            .arg(height->value())
                            .arg(zoom->currentIndex())
                            .arg(jpeg->value())
                            .arg(sharpen->isChecked())
                            .arg(filter->currentIndex())
                            .arg(dither->isChecked());
                jpeg->setValue(quality);
            }
            // If the named button is not found, the dialog is closed instead.
            if (auto* press = dialog->findChild<QPushButton*>(button))
                press->click();
            else
                dialog->close();
        });
        const auto result = converter->invoke("ConvertSettingUI");
        QVERIFY(result.ok());

        QVERIFY(sawDialog);
        // The string holds the values the dialog opened with, before the quality was typed: 112 by
        // 94, zoom index 1, quality 75, IsFilterEffective checked with Filter index 6, Dither
        // checked.
        QCOMPARE(shown, QString("112x94 zoom 1 q75 filter 1/6 dither 1"));
        QCOMPARE(result->toBool(), answer);
        // The conversion runs after the dialog, so the JPEG's quantiser reflects whatever quality
        // the dialog left set.
        QCOMPARE(convert(*converter, picture), QString());
        const QByteArray written = readBytes(folder.filePath("photo.jpg"));
        QCOMPARE(jpegStructure(written).firstLumaQuantiser, lumaQuantiser);
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"

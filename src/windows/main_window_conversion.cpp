// The conversion, as the main window starts it and shows its result.

#include "core/session.h"
#include "windows/framing_window.h"
#include "windows/main_window.h"
#include "windows/prompts.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>

namespace korv {
namespace {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// "GIF 8.8 KB": what the wallpaper will weigh in the mail.
QString sizeText(const Wallpaper& wallpaper) {
    const QString kind = wallpaper.kind == WallpaperKind::Gif ? QStringLiteral("GIF") : QStringLiteral("JPEG");
    return QStringLiteral("%1 %2 KB").arg(kind, QLocale::c().toString(wallpaper.bytes / 1024.0, 'f', 1));
}

}  // namespace

void MainWindow::onConvertClicked() {
    convert();
}

bool MainWindow::convert() {
    if (const Outcome ready = session_.checkConvertible(); !ready) {
        prompts_.message(this, ready.failure().reason);
        return false;
    }
    transferButton_->setFocus();
    convertButton_->setEnabled(false);
    sentNotice_->hide();

    Result<Wallpaper> converted = [&] {
        WaitCursor busy;
        ConversionHooks hooks;
        // A person is asked something while the converter's settings dialog is open.
        hooks.settingsDialog = [](bool asking) {
            if (asking)
                QApplication::restoreOverrideCursor();
            else
                QApplication::setOverrideCursor(Qt::WaitCursor);
        };
        return session_.convert(hooks);
    }();
    if (converted) showWallpaper(*converted);
    // On failure the earlier wallpaper and preview stay; convert-then-transfer stops here.
    else prompts_.message(this, converted.failure().reason, converted.failure().details);
    convertButton_->setEnabled(true);
    return converted.ok();
}

void MainWindow::onFrameTriggered() {
    if (!session_.isPictureChosen()) return;
    FramingWindow window(session_, prompts_, this);
    if (!window.load() || window.exec() != QDialog::Accepted) return;
    // The frame stays with the picture, so 変換実行 and a transfer use it too.
    session_.setFrame(window.frameFraction());
    onConvertClicked();
}

void MainWindow::showWallpaper(const Wallpaper& wallpaper) {
    // The preview takes the size of its picture; nothing is stretched.
    previewLabel_->setPixmap(QPixmap::fromImage(wallpaper.image));
    previewLabel_->resize(wallpaper.image.size());
    wallpaperSizeLabel_->setText(sizeText(wallpaper));
}

}  // namespace korv

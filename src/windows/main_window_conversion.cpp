// The conversion, as the main window starts it, waits for it and shows its result.

#include "core/session.h"
#include "windows/busy_work.h"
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

// "GIF 8.8 KB": what the wallpaper will weigh in the mail.
QString sizeText(const Wallpaper& wallpaper) {
    const QString kind = wallpaper.kind == WallpaperKind::Gif ? QStringLiteral("GIF") : QStringLiteral("JPEG");
    return QStringLiteral("%1 %2 KB").arg(kind, QLocale::c().toString(double(wallpaper.bytes) / 1024.0, 'f', 1));
}

}  // namespace

void MainWindow::onConvertClicked() {
    convert();
}

void MainWindow::convert(std::function<void()> then) {
    if (isConverting() || isSending()) return;
    if (const Outcome ready = session_.checkConvertible(); !ready) {
        prompts_.message(this, ready.failure().reason);
        emit conversionFinished();
        return;
    }
    // A conversion stopped by the user leaves the focus, the buttons and the notice as a refusal
    // does: as they were before.
    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    const bool noticeBefore = sentNotice_->isVisible();
    transferButton_->setFocus();
    convertButton_->setEnabled(false);
    sentNotice_->hide();

    auto started = [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ConversionHooks hooks;
        // A person is asked something while the converter's settings dialog is open.
        hooks.settingsDialog = [](bool asking) {
            if (asking)
                QApplication::restoreOverrideCursor();
            else
                QApplication::setOverrideCursor(Qt::WaitCursor);
        };
        auto task = session_.startConversion(hooks);
        QApplication::restoreOverrideCursor();
        return task;
    }();
    if (!started) {
        // The earlier wallpaper and preview stay; convert-then-transfer stops here.
        prompts_.message(this, started.failure().reason, started.failure().details);
        convertButton_->setEnabled(true);
        emit conversionFinished();
        return;
    }
    auto* task = started->get();
    converting_ = std::move(*started);
    busy_ = std::make_unique<BusyWork>(this, QStringLiteral("変換中…"));
    connect(busy_.get(), &BusyWork::cancelRequested, task, [task] { task->cancel(); });
    connect(task, &ConverterTask::finished, this, [this, task, then = std::move(then)] {
        const Result<ConversionResult> converted = static_cast<Session::ConversionTask*>(task)->result();
        finishConverting();
        if (converted)
            showWallpaper(converted->wallpaper);
        else
            prompts_.message(this, converted.failure().reason, converted.failure().details);
        emit conversionFinished();
        if (converted && then) then();
    });
    connect(task, &ConverterTask::cancelled, this, [this, focusBefore, noticeBefore] {
        finishConverting();
        sentNotice_->setVisible(noticeBefore);
        if (focusBefore) focusBefore->setFocus();
        emit conversionFinished();
    });
}

void MainWindow::finishConverting() {
    busy_.reset();
    // The task has delivered its answer; it goes once this signal has been handled.
    converting_.release()->deleteLater();
    convertButton_->setEnabled(true);
}

void MainWindow::onFrameTriggered() {
    if (!frameAction_->isEnabled() || isConverting() || isSending()) return;
    auto preview = session_.startPreview(FramingWindow::previewSize(this));
    auto* task = preview.get();
    converting_ = std::move(preview);
    busy_ = std::make_unique<BusyWork>(this, QStringLiteral("画像を読み込んでいます…"));
    connect(busy_.get(), &BusyWork::cancelRequested, task, [task] { task->cancel(); });
    connect(task, &ConverterTask::cancelled, this, [this] {
        busy_.reset();
        converting_.release()->deleteLater();
    });
    connect(task, &ConverterTask::finished, this, [this, task] {
        const Result<QImage> shown = static_cast<Session::PreviewTask*>(task)->result();
        busy_.reset();
        converting_.release()->deleteLater();
        if (!shown) {
            prompts_.message(this, shown.failure().reason, shown.failure().details);
            return;
        }
        FramingWindow window(session_, prompts_, *shown, this);
        if (window.exec() != QDialog::Accepted) return;
        // The frame stays with the picture, so 変換実行 and a transfer use it too.
        session_.setFrame(window.chosenFrame());
        showWallpaperSize();
        onConvertClicked();
    });
}

void MainWindow::showWallpaper(const Wallpaper& wallpaper) {
    // The preview takes the size of its picture; nothing is stretched.
    previewLabel_->setPixmap(QPixmap::fromImage(wallpaper.image));
    previewLabel_->resize(wallpaper.image.size());
    shownWallpaperSize_ = sizeText(wallpaper);
    showWallpaperSize();
    previewLabel_->setAccessibleDescription(QStringLiteral("変換結果の画像、%1×%2、%3")
                                                .arg(wallpaper.image.width())
                                                .arg(wallpaper.image.height())
                                                .arg(shownWallpaperSize_));
}

void MainWindow::showWallpaperSize() {
    // While a frame chosen by hand is in force, the window says so: 変換実行 uses it too.
    const bool framed = session_.frame().has_value() && !shownWallpaperSize_.isEmpty();
    wallpaperSizeLabel_->setText(shownWallpaperSize_ + (framed ? QStringLiteral("・範囲指定") : QString()));
}

}  // namespace korv

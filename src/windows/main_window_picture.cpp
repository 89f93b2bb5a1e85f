// Choosing the picture to convert: the open-file dialog, files dropped on the window, and the
// picture named when the program was started.

#include "core/pictures.h"
#include "core/session.h"
#include "windows/main_window.h"
#include "windows/messages.h"
#include "windows/open_filter.h"
#include "windows/prompts.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

namespace korv {
namespace {

// What a drop or the clipboard offers as a picture: the first of its files when that is a file on
// this computer, else picture data (a browser's "copy image", a screenshot), else an address on the
// web, which the program never fetches. Text alone is none of these.
struct OfferedPicture {
    enum class Kind { None, File, Data, Remote } kind = Kind::None;
    QString file;
    QImage image;
};

OfferedPicture offeredPicture(const QMimeData* data) {
    if (!data) return {};
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    if (!urls.isEmpty() && urls.constFirst().isLocalFile()) return {OfferedPicture::Kind::File, urls.constFirst().toLocalFile(), {}};
    if (data->hasImage()) return {OfferedPicture::Kind::Data, {}, qvariant_cast<QImage>(data->imageData())};
    if (!urls.isEmpty() && !urls.constFirst().scheme().isEmpty()) return {OfferedPicture::Kind::Remote, {}, {}};
    return {};
}

}  // namespace

void MainWindow::onOpenTriggered() {
    OpenFileRequest request;
    request.filter = qtOpenFilter(kOpenDialogFilter + u'|' + kModernPictureFilter);
    request.fileName = QString();  // the name box is empty at every opening
    request.fileMustExist = true;
    const std::optional<OpenFileChoice> choice = prompts_.openFile(this, request);
    if (!choice) return;  // Cancel changes nothing and converts nothing

    session_.choosePicture(choice->fileName, choice->fileTitle);
    showPicture();
    show();
    convertButton_->setFocus();
    onConvertClicked();
}

void MainWindow::showPicture() {
    pictureNameLabel_->setText(session_.pictureTitle());
    pictureNameLabel_->setAccessibleDescription(session_.pictureTitle());
    // Framing needs a picture to frame, and one larger than the wallpaper: the wallpaper itself,
    // chosen at start-up, would only be blown up to a blur.
    frameAction_->setEnabled(session_.isPictureChosen() && isLargerThanWallpaper(session_.picture()->path));
    showWallpaperSize();
}

void MainWindow::takeDroppedFile(const QString& path) {
    session_.chooseDroppedFile(path);
    showPicture();
    show();
    convertButton_->setFocus();
}

void MainWindow::onPasteTriggered() {
    if (isConverting() || isSending()) return;
    const OfferedPicture offered = offeredPicture(QGuiApplication::clipboard()->mimeData());
    switch (offered.kind) {
        case OfferedPicture::Kind::None:
            prompts_.message(this, messages::noPictureOnClipboard());
            return;
        case OfferedPicture::Kind::Remote:
            prompts_.message(this, messages::picturesOnTheWebRefused());
            return;
        case OfferedPicture::Kind::File:
            session_.choosePicture(offered.file, QFileInfo(offered.file).fileName());
            break;
        case OfferedPicture::Kind::Data:
            if (const Outcome kept = session_.choosePictureData(offered.image, QStringLiteral("貼り付けた画像")); !kept) {
                prompts_.message(this, kept.failure().reason, kept.failure().details);
                return;
            }
            break;
    }
    // As a picture confirmed in the open dialog: shown, then converted at once.
    showPicture();
    convertButton_->setFocus();
    onConvertClicked();
}

void MainWindow::takeDroppedData(const QImage& image) {
    if (const Outcome kept = session_.choosePictureData(image, QStringLiteral("ドロップした画像")); !kept) {
        prompts_.message(this, kept.failure().reason, kept.failure().details);
        return;
    }
    showPicture();
    show();
    convertButton_->setFocus();
}

void MainWindow::openPictureAtStart(const QString& path) {
    takeDroppedFile(path);
    onConvertClicked();
}

void MainWindow::acceptDropsOn(QWidget* target) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Every drop target answers for itself, so the address box never takes dragged text.
            auto* drag = static_cast<QDropEvent*>(event);
            if (offeredPicture(drag->mimeData()).kind != OfferedPicture::Kind::None) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const OfferedPicture offered = offeredPicture(drop->mimeData());
            if (offered.kind == OfferedPicture::Kind::None) {
                drop->ignore();
                return true;
            }
            // Only the path is read; the dropped file itself is never moved or changed.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (offered.kind == OfferedPicture::Kind::File)
                takeDroppedFile(offered.file);
            else if (offered.kind == OfferedPicture::Kind::Data)
                takeDroppedData(offered.image);
            else
                prompts_.message(this, messages::picturesOnTheWebRefused());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (watched == pictureNameLabel_) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton &&
                    pictureNameLabel_->rect().contains(mouse->position().toPoint())) {
                    onOpenTriggered();
                    return true;
                }
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (watched == previewLabel_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                onFrameTriggered();
                return true;
            }
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace korv

// Choosing the picture to convert: the open-file dialog, files dropped on the window, and the
// picture named when the program was started.

#include "core/pictures.h"
#include "core/session.h"
#include "windows/main_window.h"
#include "windows/open_filter.h"
#include "windows/prompts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

namespace korv {
namespace {

// The first file of a drop, when the drop carries local files; empty otherwise (text, a picture
// dragged out of a browser, a remote address).
QString firstDroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile()) return QString();
    return urls.constFirst().toLocalFile();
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
            if (!firstDroppedFile(drag->mimeData()).isEmpty()) {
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
            const QString path = firstDroppedFile(drop->mimeData());
            if (path.isEmpty()) {
                drop->ignore();
                return true;
            }
            // Only the path is read; the dropped file itself is never moved or changed.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            takeDroppedFile(path);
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

// Choosing the picture to convert: the open-file dialog and files dropped on the window.

#include "main_window/form1.h"
#include "main_window/open_filter.h"

#include "dialogs/prompts.h"
#include "settings/settings.h"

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
QString FirstDroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile()) return QString();
    return urls.constFirst().toLocalFile();
}

}  // namespace

void Form1::mnuOpen_Click() {
    OpenFileRequest request;
    request.filter = QtOpenFilter(kOpenDialogFilter);
    request.fileName = QString();  // the name box is empty at every opening
    request.fileMustExist = true;
    const std::optional<OpenFileChoice> choice = CurrentPrompts().openFile(this, request);
    if (!choice) return;  // Cancel changes nothing and converts nothing

    SourcePath = choice->fileName;
    SourceTitle = choice->fileTitle;
    Label1->setText(SourceTitle);
    show();
    Command2->setFocus();
    Command2_Click();
}

void Form1::Label1_Click() {
    mnuOpen_Click();
}

void Form1::TakeSourceFile(const QString& path) {
    SourcePath = path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    SourceTitle = slash < 0 ? path : TrimSpaces(path.mid(slash + 1));
    Label1->setText(SourceTitle);
    show();
    Command2->setFocus();
}

void Form1::AcceptDropsOn(QWidget* target) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Every drop target answers for itself, so the address box never takes dragged text.
            auto* drag = static_cast<QDropEvent*>(event);
            if (!FirstDroppedFile(drag->mimeData()).isEmpty()) {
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
            const QString path = FirstDroppedFile(drop->mimeData());
            if (path.isEmpty()) {
                drop->ignore();
                return true;
            }
            // Only the path is read; the dropped file itself is never moved or changed.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            TakeSourceFile(path);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (watched == Label1) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton && Label1->rect().contains(mouse->position().toPoint())) {
                    Label1_Click();
                    return true;
                }
            }
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace korv

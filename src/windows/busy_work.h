#pragma once

#include "windows/progress_window.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace korv {

class InputHold;

// While work runs on another thread for `window` (a conversion, a send, a preview): what the user
// does to the window is dropped rather than queued (one click, one conversion, one mail), the
// cursor says the program is busy, and once the work has taken half a second a progress window
// shows `text` with 中止. The window itself keeps painting and can be moved. It all ends when this
// object goes.
class BusyWork : public QObject {
    Q_OBJECT
public:
    BusyWork(QWidget* window, QString text);
    ~BusyWork() override;

    // What the progress window says, now or once it shows.
    void setText(const QString& text);
    // The progress window once it is shown; null before.
    ProgressWindow* progressWindow() const { return progress_; }

signals:
    // 中止, Esc or the progress window's close box.
    void cancelRequested();

private:
    QWidget* window_;
    QString text_;
    std::unique_ptr<InputHold> hold_;
    QPointer<ProgressWindow> progress_;
};

}  // namespace korv

#include "windows/busy_work.h"

#include "windows/input_hold.h"
#include "windows/progress_window.h"

#include <QApplication>
#include <QTimer>

namespace korv {
namespace {

// Work that ends within this shows no progress window at all.
constexpr int kProgressDelayMs = 500;

}  // namespace

BusyWork::BusyWork(QWidget* window, QString text)
    : window_(window), text_(std::move(text)), hold_(std::make_unique<InputHold>(window)) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QTimer::singleShot(kProgressDelayMs, this, [this] {
        progress_ = new ProgressWindow(window_, text_);
        connect(progress_, &ProgressWindow::cancelRequested, this, &BusyWork::cancelRequested);
        // A person now looks at the progress window, which has a cursor of its own.
        QApplication::restoreOverrideCursor();
        progress_->open();
    });
}

BusyWork::~BusyWork() {
    if (progress_) {
        progress_->done(QDialog::Accepted);
        progress_->deleteLater();
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void BusyWork::setText(const QString& text) {
    text_ = text;
    if (progress_) progress_->setText(text);
}

}  // namespace korv

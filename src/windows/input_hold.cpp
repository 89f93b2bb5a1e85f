/*
 * Drops the user's clicks, keys, shortcuts, wheel turns, context menus and drag-and-drop aimed at
 * one window for as long as an InputHold lives; every other event, painting and moving included,
 * passes.
 */
#include "windows/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace korv {

InputHold::InputHold(QWidget* window) : window_(window) {
    // An application-wide filter sees each event before any widget of the window does, children
    // included.
    qApp->installEventFilter(this);
}

InputHold::~InputHold() {
    qApp->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
    // Objects that are not widgets, and widgets in other windows, are never held.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // Returning true discards the event rather than delaying it.
            return true;
        default:
            return false;
    }
}

}  // namespace korv

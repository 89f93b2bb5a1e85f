#include "dialogs/window_common.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <cmath>

static void InitIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace korv {

QFont ProgramFont(qreal pointSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("MS PGothic"), QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QIcon ProgramIcon() {
    static const QIcon icon = [] {
        InitIconResources();
        QIcon i;
        for (int size : {16, 32, 48, 256})
            i.addFile(QStringLiteral(":/korvimag/icon-%1.png").arg(size), QSize(size, size));
        return i;
    }();
    return icon;
}

QPoint CentredTopLeft(const QSize& screen, const QSize& outerWindow) {
    // In twips, in floating point, as the windows have always done it; back to pixels at the end.
    const double top = screen.height() * 15.0 / 2 - outerWindow.height() * 15.0 / 2;
    const double left = screen.width() * 15.0 / 2 - outerWindow.width() * 15.0 / 2;
    return QPoint(static_cast<int>(std::lround(left / 15)), static_cast<int>(std::lround(top / 15)));
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    window->move(CentredTopLeft(screen->geometry().size(), window->frameGeometry().size()) +
                 screen->geometry().topLeft());
}

void CentreOnScreen(QWidget* window, const QWidget* framed) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QSize outer = window->frameGeometry().size();
    if (framed && framed->isVisible() && outer == window->size())
        outer += framed->frameGeometry().size() - framed->size();
    window->move(CentredTopLeft(screen->geometry().size(), outer) + screen->geometry().topLeft());
}

void SelectOnFocus::add(QLineEdit* box) {
    box->installEventFilter(this);
}

bool SelectOnFocus::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)) return false;
    // A context menu opening over the box, or the user switching to another program and back,
    // neither leaves the box nor comes back to it: the selection stays as the user made it.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
    if (event->type() == QEvent::FocusIn) {
        // A second arrival while still armed selects all again; it never deletes the text.
        box->setSelection(0, static_cast<int>(box->text().size()));
        armed_ = true;
    } else if (event->type() == QEvent::FocusOut) {
        armed_ = false;
    }
    return false;
}

}  // namespace korv

#pragma once

// A main window started in a program folder of its own, from whose menu bar the account window
// and the version window are opened.

#include "main_window/form1_fixture.h"

#include "dialogs/window_common.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace korv::testing {

struct SecondaryWindowFixture : Form1Fixture {
    // A test that stops early may leave a window open; it must not outlive its test.
    ~SecondaryWindowFixture() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Form2") || w->objectName() == QLatin1String("frmAbout")) delete w;
    }

    // Chooses one of the main window's menu commands and returns the window it opened, once that
    // window is active. The secondary windows have no parent, so the new one is looked for among
    // the top-level windows.
    template <typename T>
    T* open(const char* menuItem, const char* windowName) {
        const QWidgetList before = QApplication::topLevelWidgets();
        find<QAction>(menuItem)->trigger();
        T* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->objectName() == QLatin1String(windowName) && w->isVisible())
                window = qobject_cast<T*>(w);
        if (!window) qFatal("no new %s open", windowName);
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window)) qWarning("%s did not become active", windowName);
        return window;
    }

    // Whether typing into the main window's address box reaches it.
    bool mainWindowTakesInput() {
        const QString before = text1()->text();
        QTest::keyClicks(text1(), "k");
        return text1()->text() != before;
    }

    // Where the shared centring rule puts a window on the screen it is on.
    static QPoint centred(const QWidget* window) {
        const QRect screen = window->screen()->geometry();
        return CentredTopLeft(screen.size(), window->frameGeometry().size()) + screen.topLeft();
    }

    // The window system closing a window: the close box, the window menu's Close, Alt+F4.
    static void closeByWindowSystem(QWidget* window) { window->windowHandle()->close(); }
};

// The names of the controls in the keyboard's tab order, starting from `first`.
inline QStringList TabOrder(QWidget* first) {
    QStringList order;
    QWidget* w = first;
    do {
        if (w->isVisibleTo(first->window()) && (w->focusPolicy() & Qt::TabFocus)) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return order;
}

}  // namespace korv::testing

#pragma once

// A main window on a session of its own, working in a folder of its own, with a registry the
// test fills and prompts the test answers.

#include "automation/converter_class.h"
#include "automation/registry.h"
#include "core/session.h"
#include "support/files.h"
#include "support/recording_prompts.h"
#include "windows/main_window.h"
#include "windows/window_common.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

namespace korv::test {

struct MainWindowFixture {
    QTemporaryDir folder;
    automation::Registry registry;
    RecordingPrompts prompts;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;

    ~MainWindowFixture() {
        // A test that stops early may leave a window of its own open; it must not outlive the test.
        window.reset();
        // Deleting one may delete others (its pop-ups are windows too): each is looked at only
        // while it still lives.
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets()) left << w;
        for (const QPointer<QWidget>& w : left)
            if (w && (w->objectName() == QLatin1String("accountWindow") || w->objectName() == QLatin1String("aboutWindow")))
                delete w.data();
    }

    // Starts the window on a session working in `workingFolder` (the fixture's own by default).
    MainWindow& start(const QString& workingFolder = QString()) {
        session = std::make_unique<Session>(WorkingFolder(workingFolder.isNull() ? folder.path() : workingFolder),
                                            registry);
        window = std::make_unique<MainWindow>(*session, prompts);
        return *window;
    }
    MainWindow& startShown(const QString& workingFolder = QString()) {
        start(workingFolder);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get())) qWarning("the main window did not become active");
        return *window;
    }

    // The converter found where the program finds it, rather than a stand-in.
    void useRealConverter() {
        registry.registerModule(automation::kConverterProgId, automation::kConverterModuleFile);
    }
    // Started, shown, and with a device address a conversion accepts.
    MainWindow& startReady(const QString& workingFolder = QString()) {
        startShown(workingFolder);
        addressEdit()->setText(QStringLiteral("k@x"));
        return *window;
    }

    template <typename T>
    T* find(const char* name) const {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control named %s", name);
        return w;
    }
    QLineEdit* addressEdit() const { return find<QLineEdit>("addressEdit"); }
    QLabel* pictureNameLabel() const { return find<QLabel>("pictureNameLabel"); }
    QLabel* sentNotice() const { return find<QLabel>("sentNotice"); }
    QLabel* previewLabel() const { return find<QLabel>("previewLabel"); }
    QLabel* wallpaperSizeLabel() const { return find<QLabel>("wallpaperSizeLabel"); }
    QPushButton* transferButton() const { return find<QPushButton>("transferButton"); }
    QPushButton* convertButton() const { return find<QPushButton>("convertButton"); }
    QCheckBox* settingsDialogCheck() const { return find<QCheckBox>("settingsDialogCheck"); }
    QRadioButton* gifOption() const { return find<QRadioButton>("gifOption"); }
    QRadioButton* jpegOption() const { return find<QRadioButton>("jpegOption"); }
    QAction* action(const char* name) const { return find<QAction>(name); }

    // Chooses one of the main window's menu commands and returns the window it opened, once that
    // window is active. The secondary windows have no parent, so the new one is looked for among
    // the top-level windows.
    template <typename T>
    T* openWindow(const char* action, const char* windowName) {
        const QWidgetList before = QApplication::topLevelWidgets();
        find<QAction>(action)->trigger();
        T* opened = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->objectName() == QLatin1String(windowName) && w->isVisible())
                opened = qobject_cast<T*>(w);
        if (!opened) qFatal("no new %s open", windowName);
        QApplication::setActiveWindow(opened);
        if (!QTest::qWaitForWindowActive(opened)) qWarning("%s did not become active", windowName);
        return opened;
    }

    // Does `act`, which starts a conversion (or is refused), and waits until the conversion has
    // ended: made, refused, failed or cancelled. False when it did not end in time.
    bool converting(const std::function<void()>& act, int timeoutMs = 60'000) {
        QSignalSpy ended(window.get(), &MainWindow::conversionFinished);
        act();
        return !ended.isEmpty() || ended.wait(timeoutMs);
    }
    bool convert() {
        return converting([this] { window->onConvertClicked(); });
    }

    // Whether typing into the main window's address box reaches it.
    bool mainWindowTakesInput() {
        const QString before = addressEdit()->text();
        QTest::keyClicks(addressEdit(), "k");
        return addressEdit()->text() != before;
    }

    // Where the shared centring rule puts a window on the screen it is on.
    static QPoint centred(const QWidget* w) {
        const QRect screen = w->screen()->geometry();
        return centredTopLeft(screen.size(), w->frameGeometry().size()) + screen.topLeft();
    }

    // The window system closing a window: the close box, the window menu's Close, Alt+F4.
    static void closeByWindowSystem(QWidget* w) { w->windowHandle()->close(); }

    QString file(const QString& name) const { return folder.filePath(name); }
    QByteArray settingsBytes() const { return readBytes(file(QStringLiteral("korvimag.ini"))); }
    bool previewEmpty() const { return previewLabel()->pixmap().isNull(); }
};

// Whether a font is drawn in one of the proportional Japanese Gothic faces the windows name.
inline bool isJapaneseGothic(const QFont& font) {
    const QString face = QFontInfo(font).family();
    return QStringList{"MS PGothic", "ＭＳ Ｐゴシック", "IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP"}.contains(face);
}

// The names of the controls in the keyboard's tab order, starting from `first`.
inline QStringList tabOrder(QWidget* first) {
    QStringList order;
    QWidget* w = first;
    do {
        if (w->isVisibleTo(first->window()) && (w->focusPolicy() & Qt::TabFocus)) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return order;
}

}  // namespace korv::test

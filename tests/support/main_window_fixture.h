#pragma once

// A main window on a session of its own, working in a folder of its own, with a registry the
// test fills and prompts the test answers.

#include "automation/registry.h"
#include "core/session.h"
#include "support/files.h"
#include "support/recording_prompts.h"
#include "windows/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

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
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("accountWindow") || w->objectName() == QLatin1String("aboutWindow"))
                delete w;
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

    QString file(const QString& name) const { return folder.filePath(name); }
    QByteArray settingsBytes() const { return readBytes(file(QStringLiteral("korvimag.ini"))); }
    bool previewEmpty() const { return previewLabel()->pixmap().isNull(); }
};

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

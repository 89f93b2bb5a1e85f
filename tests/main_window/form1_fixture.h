/*
 * Builds one main window per test over a temporary program folder and reaches its controls by
 * object name. The constructor clears the program-wide Settings, so a test presets any Settings
 * field only after building the fixture. start() creates Form1 over the temporary folder or a
 * given one; startShown() also shows and activates it for focus and key tests. prompts holds the
 * messages the tests read back.
 */
#pragma once

// A main window started from a program folder of its own, with fresh program-wide state.

#include "main_window/form1.h"
#include "settings/settings.h"
#include "support/recording_prompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace korv::testing {

struct Form1Fixture {
    QTemporaryDir folder;
    RecordingPrompts prompts;
    std::unique_ptr<Form1> form;

    Form1Fixture() { Settings = {}; }

    Form1& start(const QString& programFolder = QString()) {
        // A null string selects the temporary folder. Tests pass other folders, such as "/proc/",
        // explicitly.
        form = std::make_unique<Form1>(programFolder.isNull() ? folder.path() : programFolder);
        return *form;
    }
    Form1& startShown() {
        start();
        form->show();
        QApplication::setActiveWindow(form.get());
        if (!QTest::qWaitForWindowActive(form.get())) qWarning("the main window did not become active");
        return *form;
    }

    template <typename T>
    T* find(const char* name) const {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        // A missing control aborts the whole run instead of failing one check.
        if (!w) qFatal("no control named %s", name);
        return w;
    }
    QLineEdit* text1() const { return find<QLineEdit>("Text1"); }
    QLabel* label1() const { return find<QLabel>("Label1"); }
    QLabel* label5() const { return find<QLabel>("Label5"); }
    QLabel* image1() const { return find<QLabel>("Image1"); }
    QPushButton* command1() const { return find<QPushButton>("Command1"); }
    QPushButton* command2() const { return find<QPushButton>("Command2"); }
    QCheckBox* check1() const { return find<QCheckBox>("Check1"); }
    QRadioButton* option(int i) const { return find<QRadioButton>(i == 0 ? "Option1(0)" : "Option1(1)"); }

    QString file(const QString& name) const { return folder.filePath(name); }
    QByteArray iniBytes() const {
        QFile f(file(QStringLiteral("korvimag.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The preview counts as empty when Image1 holds a null pixmap.
    bool previewEmpty() const { return image1()->pixmap().isNull(); }
};

}  // namespace korv::testing

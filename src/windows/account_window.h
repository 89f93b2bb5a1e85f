#pragma once

#include "core/session.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korv {

class MailJob;
class Prompts;
class SelectOnFocus;

// The mail account window: the sender's address, the SMTP server, the login, its password and
// how the connection is protected, with a test of the connection. OK keeps the edits (and writes
// what changed at once); any other way of closing drops them.
//
// It is a window of its own, with its own task-bar button and no owner. The main window is
// disabled while it is open and enabled again when it closes, whichever way that happens; the
// window deletes itself on closing, so every opening starts from the stored values.
class AccountWindow : public QWidget {
    Q_OBJECT
public:
    // mainWindow is the window to enable again at closing. It is not made the parent.
    AccountWindow(Session& session, Prompts& prompts, QWidget* mainWindow);
    ~AccountWindow() override;

    bool selectAllArmed() const;
    void onOkClicked();
    void onTestClicked();

signals:
    // A connection test ended and its report was shown.
    void connectionTested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void load();
    void showPasswordNote();
    void showSecurityWarning();
    Session::AccountEdit edited() const;

    Session& session_;
    Prompts& prompts_;
    QLineEdit* senderEdit_ = nullptr;
    QLineEdit* serverEdit_ = nullptr;
    QLineEdit* loginEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLabel* passwordNote_ = nullptr;
    QComboBox* securityChoice_ = nullptr;
    QLabel* securityWarning_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QPushButton* okButton_ = nullptr;

    SelectOnFocus* selectOnFocus_ = nullptr;
    std::unique_ptr<MailJob> testing_;
    bool passwordTyped_ = false;
    QList<TrustedKey> trustedKeys_;  // as stored, and those trusted during a connection test
    QPointer<QWidget> mainWindow_;
};

}  // namespace korv

#pragma once

#include "mail/mail_service.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace korv {

// A small window that tells which step a send has reached, with 中止 to stop it. Esc stops it
// too; closing it by its close box does the same.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent);

    void showStep(mail::Step step);
    static QString stepText(mail::Step step);

signals:
    void cancelRequested();

protected:
    void reject() override;

private:
    QLabel* stepLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace korv

#pragma once

#include "core/transfer_types.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace korv {

// A small window that tells what the program is busy with (a conversion, the step a send has
// reached and with which server), with 中止 to stop it. Esc stops it too; so does its close box.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    ProgressWindow(QWidget* parent, const QString& text);

    void setText(const QString& text);
    QString text() const;
    // "接続中…", "送信中…": the step a send has reached.
    static QString stepText(TransferStep step);

signals:
    void cancelRequested();

protected:
    void reject() override;

private:
    void announce();

    QLabel* textLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace korv

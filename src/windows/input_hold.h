#pragma once

#include <QObject>

class QWidget;

namespace korv {

// While a transfer is on its way, what the user does to the main window is dropped, not queued
// for later: one click, one mail. The window still paints and moves.
class InputHold : public QObject {
public:
    explicit InputHold(QWidget* window);
    ~InputHold() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};

}  // namespace korv


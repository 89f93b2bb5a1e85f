#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace korv {

// The version window: the program's icon, title and version, and a few lines about it.
//
// A fixed dialog without minimise or maximise box. It keeps no owner in the program's sense (the
// main window is disabled while it is open, not blocked by modality), but it stands over the main
// window for the window system, which keeps it out of the task bar. Enter, Esc, OK, the close box
// and the window menu all close it, and each way enables the main window again. It deletes itself
// on closing, so every opening computes its texts and its place afresh.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    // mainWindow is the window to enable again at closing, and the one this window stands over.
    explicit AboutWindow(QWidget* mainWindow);
    ~AboutWindow() override;

private:
    void buildControls();
    void load();
    void unload();

    QLabel* iconLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QLabel* descriptionLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;

    QPointer<QWidget> mainWindow_;
};

}  // namespace korv

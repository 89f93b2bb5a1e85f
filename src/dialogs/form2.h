#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korv {

class SelectOnFocus;

// The mail account window: the sender's address and the SMTP server. OK keeps the edits (and
// writes the settings file when something changed); any other way of closing drops them.
//
// It is a window of its own, with its own task-bar button and no owner. The main window is
// disabled while it is open and enabled again when it closes, whichever way that happens; the
// window deletes itself on closing, so every opening starts from the stored values.
class Form2 : public QWidget {
    Q_OBJECT
public:
    // mainWindow is the window to enable again at closing. It is not made the parent.
    explicit Form2(QWidget* mainWindow);
    ~Form2() override;

    // The texts as edited so far; they follow the boxes on every change.
    QString EditedFrom;
    QString EditedServer;
    bool selectAllArmed() const;

    void Command1_Click();  // OK

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void Form_Load();

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;

    SelectOnFocus* selectOnFocus_ = nullptr;
    QPointer<QWidget> mainWindow_;
};

}  // namespace korv

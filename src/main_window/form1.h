#pragma once

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korv {

class SelectOnFocus;

// Stands for "no picture chosen" in SourceTitle and Label1.
inline const QString kNotChosenMarker = QStringLiteral("指定されていません");

// The main window: the device's address, the picture to convert, the preview of the wallpaper,
// the convert and transfer buttons and the two stored choices. Closing it ends the program.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    // The six texts of a transfer in, "" when sent or the reason out.
    using MailSender =
        std::function<QString(const QString& smtpServer, const QString& recipient, const QString& sender,
                              const QString& subject, const QString& body, const QString& attachmentPath)>;

    // programFolder is the folder of the program file; the working files live there.
    explicit Form1(const QString& programFolder, QWidget* parent = nullptr);
    ~Form1() override;

    // Main window state.
    QString SourcePath;
    QString SourceTitle;
    std::int16_t ConvertRefused = 0;
    bool selectAllArmed() const;

    // The mail sender used by transfers; the mail library unless replaced.
    void setMailSender(MailSender sender) { sendMail_ = std::move(sender); }

    // Handlers, named after their control and event.
    void mnuOpen_Click();
    void Label1_Click();
    void Command2_Click();  // the conversion
    void Command1_Click();  // the transfer
    void mnuTrans_Click();  // conversion, then transfer
    void mnuAcount_Click();
    void MnuAbout_Click();
    void mnuExit_Click();
    // A file dropped on the window or one of its drop targets becomes the picture to convert.
    void TakeSourceFile(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void Form_Load(const QString& programFolder);
    bool LoadPreview(const QString& path);
    void AcceptDropsOn(QWidget* target);
    void CentreOnceFramed();
    QString Convert(bool gif);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QCheckBox* Check1 = nullptr;
    QRadioButton* Option1[2] = {nullptr, nullptr};
    QLabel* Image1 = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuTrans = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuAcount = nullptr;
    QAction* MnuAbout = nullptr;

    SelectOnFocus* selectOnFocus_ = nullptr;
    MailSender sendMail_;
    bool unloaded_ = false;
    bool centredWithFrame_ = false;
};

}  // namespace korv

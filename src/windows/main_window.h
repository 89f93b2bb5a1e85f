#pragma once

#include "core/transfer_types.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QImage;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korv {

class AddressCompleter;
class BusyWork;
class ConverterTask;
class MailJob;
class Prompts;
class SelectOnFocus;
class Session;
struct Wallpaper;

// The main window: the device's address, the picture to convert, the preview of the wallpaper,
// the convert and transfer buttons and the two stored choices. It shows the session's state and
// hands the user's actions to it; closing it ends the program.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Session& session, Prompts& prompts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the user can do, as the menus and buttons do it.
    void onOpenTriggered();                // ファイル → 画像ファイルを開く, or a click on the picture's name
    void onPasteTriggered();               // ファイル → クリップボードから貼り付け, or Ctrl+V
    void onFrameTriggered();               // ファイル → 画像の範囲を選択, or a double click on the preview
    void onConvertClicked();               // 変換実行: the conversion
    void onTransferClicked();              // Korvelinに転送: the transfer
    void onConvertAndTransferTriggered();  // ファイル → 変換実行→Korvelin転送
    void onAccountTriggered();             // ｱｶｳﾝﾄ設定
    void onAboutTriggered();               // ﾊﾞｰｼﾞｮﾝ情報
    void onExitTriggered();                // ファイル → 終了
    // A file dropped on the window or one of its drop targets becomes the picture to convert.
    void takeDroppedFile(const QString& path);
    // Picture data dropped (dragged out of a browser): kept and taken up the same way.
    void takeDroppedData(const QImage& image);
    // A picture named when the program was started: chosen and converted, as a drop and a click
    // on 変換実行 would.
    void openPictureAtStart(const QString& path);

    // Whether a transfer is on its way (input to this window is held back meanwhile).
    bool isSending() const { return sending_ != nullptr; }
    // Whether a conversion, or the preview for the framing window, is being made.
    bool isConverting() const { return converting_ != nullptr; }
    bool selectAllArmed() const;

signals:
    // A transfer ended: sent, failed, or cancelled. For those who wait on it (tests, benchmarks).
    void transferFinished();
    // A conversion ended: made, refused, failed, or cancelled.
    void conversionFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void startUp();
    void acceptDropsOn(QWidget* target);
    void centreOnceFramed();
    void showWallpaper(const Wallpaper& wallpaper);
    void showPicture();
    void showWallpaperSize();
    // Starts the conversion; `then` runs once it has made the wallpaper. A refusal or a failure
    // is told, and `then` does not run.
    void convert(std::function<void()> then = {});
    void finishConverting();
    void sendAgain();  // the transfer itself, also after a certificate was trusted
    void finishSending();
    void endTransfer();
    void storeChoices();

    Session& session_;
    Prompts& prompts_;

    QLineEdit* addressEdit_ = nullptr;
    QPushButton* convertButton_ = nullptr;
    QLabel* pictureNameLabel_ = nullptr;
    QPushButton* transferButton_ = nullptr;
    QLabel* previewLabel_ = nullptr;
    QLabel* wallpaperSizeLabel_ = nullptr;
    QCheckBox* settingsDialogCheck_ = nullptr;
    QRadioButton* gifOption_ = nullptr;
    QRadioButton* jpegOption_ = nullptr;
    QLabel* sentNotice_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QAction* frameAction_ = nullptr;
    QAction* convertAndTransferAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* accountAction_ = nullptr;
    QAction* aboutAction_ = nullptr;

    SelectOnFocus* selectOnFocus_ = nullptr;
    AddressCompleter* addressCompleter_ = nullptr;
    std::unique_ptr<MailJob> sending_;
    std::unique_ptr<ConverterTask> converting_;
    std::unique_ptr<BusyWork> busy_;
    bool transferHadFocus_ = false;
    QString shownWallpaperSize_;  // "GIF 8.8 KB" of the wallpaper in the preview
    bool unloaded_ = false;
    bool centredWithFrame_ = false;
};

}  // namespace korv

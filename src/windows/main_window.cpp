// The main window: layout, menus, start-up and shutdown.

#include "windows/main_window.h"

#include "core/session.h"
#include "windows/about_window.h"
#include "windows/address_completer.h"
#include "windows/busy_work.h"
#include "windows/account_window.h"
#include "windows/program_info.h"
#include "windows/prompts.h"
#include "windows/window_common.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

namespace korv {
namespace {

// The preview frame: four lines, each 2 pixels wide, around the place of the wallpaper. They
// lie behind the picture, which is 10 pixels taller than the frame.
class ClientArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
        const QPoint topLeft(twips(240), twips(1800)), bottomRight(twips(1920), twips(3060));
        painter.drawLine(topLeft, QPoint(bottomRight.x(), topLeft.y()));                          // top
        painter.drawLine(QPoint(bottomRight.x(), bottomRight.y()), QPoint(bottomRight.x(), topLeft.y()));  // right
        painter.drawLine(QPoint(topLeft.x(), bottomRight.y()), bottomRight);                      // bottom
        painter.drawLine(topLeft, QPoint(topLeft.x(), bottomRight.y()));                          // left
    }
};

// A click ticks an unticked or greyed box and unticks a ticked one; only the settings file can
// grey it.
class SettingsDialogCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

Qt::CheckState checkStateFor(SettingsDialogChoice choice) {
    switch (choice) {
        case SettingsDialogChoice::Ticked:
            return Qt::Checked;
        case SettingsDialogChoice::Greyed:
            return Qt::PartiallyChecked;
        default:
            return Qt::Unchecked;
    }
}

SettingsDialogChoice choiceFor(Qt::CheckState state) {
    switch (state) {
        case Qt::Checked:
            return SettingsDialogChoice::Ticked;
        case Qt::PartiallyChecked:
            return SettingsDialogChoice::Greyed;
        default:
            return SettingsDialogChoice::Unticked;
    }
}

}  // namespace

MainWindow::MainWindow(Session& session, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), session_(session), prompts_(prompts) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(kProgramTitle);
    setWindowIcon(programIcon());
    buildControls();
    buildMenus();
    startUp();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    auto* client = new ClientArea(this);
    client->setObjectName(QStringLiteral("clientArea"));
    client->setFont(programFont());
    client->setFixedSize(twips(5505), twips(3345));
    setCentralWidget(client);

    auto* addressCaption = placeControl(new QLabel(QStringLiteral("Korvelinのメールアドレス"), client), "addressCaption",
                                        twipsRect(240, 120, 2655, 255));
    addressEdit_ = placeControl(new QLineEdit(QStringLiteral("Mail Address of Korvelin"), client), "addressEdit",
                                twipsRect(240, 360, 3255, 270));
    convertButton_ = placeControl(new QPushButton(QStringLiteral("変換実行"), client), "convertButton",
                                  twipsRect(3720, 120, 1635, 735));
    auto* pictureCaption = placeControl(new QLabel(QStringLiteral("変換する画像ファイル"), client), "pictureCaption",
                                        twipsRect(240, 840, 2655, 255));
    pictureNameLabel_ = placeControl(new QLabel(client), "pictureNameLabel", twipsRect(240, 1080, 3255, 255));
    transferButton_ = placeControl(new QPushButton(QStringLiteral("Korvelinに転送"), client), "transferButton",
                                   twipsRect(3720, 1080, 1635, 735));
    auto* previewCaption = placeControl(new QLabel(QStringLiteral("変換結果画像"), client), "previewCaption",
                                        twipsRect(240, 1560, 1575, 255));
    previewLabel_ = placeControl(new QLabel(client), "previewLabel", twipsRect(240, 1800, 255, 255));
    settingsDialogCheck_ =
        placeControl(new SettingsDialogCheckBox(QStringLiteral("変換前に設定ダイアログを表示する"), client),
                     "settingsDialogCheck", twipsRect(2160, 2040, 3375, 255));
    gifOption_ = placeControl(new QRadioButton(QStringLiteral("GIFファイルを転送"), client), "gifOption",
                              twipsRect(2160, 2520, 3015, 255));
    jpegOption_ = placeControl(new QRadioButton(QStringLiteral("JPEGファイルを転送"), client), "jpegOption",
                               twipsRect(2160, 2760, 3015, 255));
    sentNotice_ =
        placeControl(new QLabel(QStringLiteral("送信完了"), client), "sentNotice", twipsRect(360, 2640, 1335, 375));

    pictureNameLabel_->setTextFormat(Qt::PlainText);  // a file name is never markup
    pictureNameLabel_->setAutoFillBackground(true);
    QPalette white = pictureNameLabel_->palette();
    white.setColor(QPalette::Window, Qt::white);
    pictureNameLabel_->setPalette(white);
    pictureNameLabel_->setFrameShape(QFrame::Box);
    pictureNameLabel_->setLineWidth(1);
    pictureNameLabel_->setCursor(Qt::PointingHandCursor);

    sentNotice_->setFont(programFont(15.75, true));
    QPalette red = sentNotice_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    sentNotice_->setPalette(red);
    sentNotice_->setAttribute(Qt::WA_TranslucentBackground);
    sentNotice_->setAutoFillBackground(false);
    sentNotice_->hide();

    previewLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // What a screen reader says. Each caption is its box's buddy, so the box is read by it; the
    // rest say what they are for where their text alone would not.
    addressCaption->setBuddy(addressEdit_);
    addressEdit_->setAccessibleName(addressCaption->text());
    addressEdit_->setAccessibleDescription(QStringLiteral("壁紙を送る先の、Korvelinのメールアドレスです。"));
    pictureCaption->setBuddy(pictureNameLabel_);
    pictureNameLabel_->setAccessibleName(pictureCaption->text());
    previewCaption->setBuddy(previewLabel_);
    previewLabel_->setAccessibleName(previewCaption->text());
    convertButton_->setAccessibleName(QStringLiteral("変換実行 (画像確認のみ)"));
    convertButton_->setAccessibleDescription(QStringLiteral("選んだ画像を壁紙に変換して表示します。送信はしません。"));
    transferButton_->setAccessibleDescription(QStringLiteral("壁紙をKorvelinにメールで送ります。"));
    settingsDialogCheck_->setAccessibleName(settingsDialogCheck_->text());
    gifOption_->setAccessibleName(gifOption_->text());
    jpegOption_->setAccessibleName(jpegOption_->text());
    sentNotice_->setAccessibleName(sentNotice_->text());

    // The wallpaper's kind and size, under the client area so that nothing the window always had
    // moves: devices limit the size of the mail they take.
    wallpaperSizeLabel_ = new QLabel(this);
    wallpaperSizeLabel_->setObjectName(QStringLiteral("wallpaperSizeLabel"));
    wallpaperSizeLabel_->setFont(programFont());
    // As tall empty as with its text, so that the window does not grow at the first conversion.
    wallpaperSizeLabel_->setMinimumHeight(wallpaperSizeLabel_->fontMetrics().height() + 2);
    wallpaperSizeLabel_->setAccessibleName(QStringLiteral("壁紙の形式と大きさ"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(wallpaperSizeLabel_);

    // Enter clicks the focused button, as on the desktop the program comes from; none is default.
    transferButton_->setAutoDefault(true);
    convertButton_->setAutoDefault(true);

    gifOption_->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{convertButton_, transferButton_, settingsDialogCheck_,
                                                      gifOption_, jpegOption_})
        w->setFocusPolicy(Qt::StrongFocus);
    QWidget::setTabOrder(convertButton_, addressEdit_);
    QWidget::setTabOrder(addressEdit_, transferButton_);
    QWidget::setTabOrder(transferButton_, settingsDialogCheck_);
    QWidget::setTabOrder(settingsDialogCheck_, gifOption_);
    QWidget::setTabOrder(gifOption_, jpegOption_);

    selectOnFocus_ = new SelectOnFocus(this);
    selectOnFocus_->add(addressEdit_);
    addressEdit_->setValidator(new NoControlCharacters(addressEdit_));

    // The device's address follows the box on every change, typed, pasted or set by the program.
    connect(addressEdit_, &QLineEdit::textChanged, this, [this](const QString& text) { session_.setDeviceAddress(text); });
    connect(settingsDialogCheck_, &QCheckBox::stateChanged, this, [this] { storeChoices(); });
    connect(gifOption_, &QRadioButton::toggled, this, [this] { storeChoices(); });
    connect(convertButton_, &QPushButton::clicked, this, &MainWindow::onConvertClicked);
    connect(transferButton_, &QPushButton::clicked, this, &MainWindow::onTransferClicked);
    pictureNameLabel_->installEventFilter(this);
    previewLabel_->installEventFilter(this);

    for (QWidget* target : std::initializer_list<QWidget*>{
             client, addressEdit_, pictureNameLabel_, addressCaption, pictureCaption, previewCaption, sentNotice_,
             transferButton_, convertButton_, settingsDialogCheck_, gifOption_, jpegOption_, previewLabel_})
        acceptDropsOn(target);
}

void MainWindow::buildMenus() {
    // The menus speak Japanese: the Japanese face from the start, rather than a Latin default that
    // would have to search every font for the katakana.
    menuBar()->setFont(programFont());
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->setFont(programFont());
    openAction_ = fileMenu->addAction(QStringLiteral("画像ファイルを開く(&O)"), this, &MainWindow::onOpenTriggered);
    openAction_->setObjectName(QStringLiteral("openAction"));
    // Ctrl+V takes a picture while the focus is anywhere but in a text box, which pastes text.
    pasteAction_ = fileMenu->addAction(QStringLiteral("クリップボードから貼り付け(&V)"), this, &MainWindow::onPasteTriggered);
    pasteAction_->setObjectName(QStringLiteral("pasteAction"));
    pasteAction_->setShortcut(QKeySequence::Paste);
    frameAction_ = fileMenu->addAction(QStringLiteral("画像の範囲を選択(&R)..."), this, &MainWindow::onFrameTriggered);
    frameAction_->setObjectName(QStringLiteral("frameAction"));
    frameAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    convertAndTransferAction_ = fileMenu->addAction(QStringLiteral("変換実行→Korvelin転送(&T)"), this,
                                                    &MainWindow::onConvertAndTransferTriggered);
    convertAndTransferAction_->setObjectName(QStringLiteral("convertAndTransferAction"));
    fileMenu->addSeparator();
    exitAction_ = fileMenu->addAction(QStringLiteral("終了(&X)"), this, &MainWindow::onExitTriggered);
    exitAction_->setObjectName(QStringLiteral("exitAction"));
    accountAction_ = menuBar()->addAction(QStringLiteral("ｱｶｳﾝﾄ設定(&A)"), this, &MainWindow::onAccountTriggered);
    accountAction_->setObjectName(QStringLiteral("accountAction"));
    aboutAction_ = menuBar()->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&V)"), this, &MainWindow::onAboutTriggered);
    aboutAction_->setObjectName(QStringLiteral("aboutAction"));
}

void MainWindow::startUp() {
    setWindowTitle(mainWindowCaption());
    adjustSize();
    centreOnScreen(this);

    const StartUp found = session_.startUp();
    addressEdit_->setText(session_.mailSettings().deviceAddress);
    const StoredChoices choices = session_.choices();
    settingsDialogCheck_->setCheckState(checkStateFor(choices.settingsDialog));
    (choices.wallpaperKind == WallpaperKind::Gif ? gifOption_ : jpegOption_)->setChecked(true);
    transferButton_->setText(QStringLiteral("Korvelinに転送"));
    convertButton_->setText(QStringLiteral("　　変換実行\r\n 画像確認のみ"));
    sentNotice_->hide();

    if (found.earlierWallpaper) showWallpaper(*found.earlierWallpaper);
    showPicture();
    selectOnFocus_->disarm();
    // The addresses sent to before, offered under the box.
    addressCompleter_ = new AddressCompleter(addressEdit_, session_);
    convertButton_->setFocus();
    // A settings file that could not be read whole is said once the window is up.
    if (!found.problems.isEmpty())
        QTimer::singleShot(0, this, [this, problems = found.problems] {
            for (const Failure& problem : problems) prompts_.message(this, problem.reason, problem.details);
        });
}

// The two options are one stop for Tab and Shift+Tab, entered at the selected one, as the arrow
// keys move between them.
bool MainWindow::focusNextPrevChild(bool next) {
    const bool fromOption = focusWidget() == gifOption_ || focusWidget() == jpegOption_;
    if (!QMainWindow::focusNextPrevChild(next)) return false;
    QWidget* landed = focusWidget();
    if (landed != gifOption_ && landed != jpegOption_) return true;
    if (fromOption) return QMainWindow::focusNextPrevChild(next);  // leaving: past the other option
    QRadioButton* selected = gifOption_->isChecked() ? gifOption_ : jpegOption_;
    if (landed != selected) selected->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainWindow::storeChoices() {
    session_.setSettingsDialogChoice(choiceFor(settingsDialogCheck_->checkState()));
    session_.setWallpaperKind(gifOption_->isChecked() ? WallpaperKind::Gif : WallpaperKind::Jpeg);
}

bool MainWindow::selectAllArmed() const {
    return selectOnFocus_->armed();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A disabled window takes no input, its close box included, while a secondary window is open;
    // nor does it while a transfer or a conversion is on its way (its progress window offers 中止).
    if ((!isEnabled() || isSending() || isConverting()) && event->spontaneous()) {
        event->ignore();
        return;
    }
    event->accept();
    if (unloaded_) return;
    unloaded_ = true;
    if (const Outcome written = session_.writeSettings(); !written)
        prompts_.message(this, written.failure().reason, written.failure().details);
    // Ending the program closes every other window too.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible()) window->hide();
    QCoreApplication::quit();
}

// The frame of a window is known only once it is shown and the window manager has put one
// around it (which comes as a move); the window is then centred again, once, by its outer size.
void MainWindow::centreOnceFramed() {
    if (!centredWithFrame_ && isVisible() && frameGeometry().size() != size()) {
        centredWithFrame_ = true;
        centreOnScreen(this);
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    centreOnceFramed();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    centreOnceFramed();
}

void MainWindow::onExitTriggered() {
    close();
}

// The account window and the version window are shown without modality while this window is
// disabled; each enables it again when it closes, however it is closed, and deletes itself.
void MainWindow::onAccountTriggered() {
    setEnabled(false);
    (new AccountWindow(session_, prompts_, this))->show();
}

void MainWindow::onAboutTriggered() {
    setEnabled(false);
    (new AboutWindow(this))->show();
}

}  // namespace korv

// The main window: layout, menus, start-up and shutdown.

#include "main_window/form1.h"

#include "dialogs/program_info.h"
#include "dialogs/prompts.h"
#include "dialogs/window_common.h"
#include "mail/send_mail.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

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
        const QPoint topLeft(Twips(240), Twips(1800)), bottomRight(Twips(1920), Twips(3060));
        painter.drawLine(topLeft, QPoint(bottomRight.x(), topLeft.y()));  // Line1, top
        painter.drawLine(QPoint(bottomRight.x(), bottomRight.y()),
                         QPoint(bottomRight.x(), topLeft.y()));               // Line2, right
        painter.drawLine(QPoint(topLeft.x(), bottomRight.y()), bottomRight);  // Line3, bottom
        painter.drawLine(topLeft, QPoint(topLeft.x(), bottomRight.y()));      // Line4, left
    }
};

// A click ticks an unticked or greyed box and unticks a ticked one; only the settings file can
// grey it.
class CheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

}  // namespace

Form1::Form1(const QString& programFolder, QWidget* parent) : QMainWindow(parent), sendMail_(&mail::SendMail) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kProgramTitle);
    setWindowIcon(ProgramIcon());
    BuildControls();
    BuildMenus();
    Form_Load(programFolder);
}

Form1::~Form1() = default;

void Form1::BuildControls() {
    auto* client = new ClientArea(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFont(ProgramFont());
    client->setFixedSize(Twips(5505), Twips(3345));
    setCentralWidget(client);

    Label2 =
        Place(new QLabel(QStringLiteral("Korvelinのメールアドレス"), client), "Label2", TwipsRect(240, 120, 2655, 255));
    Text1 = Place(new QLineEdit(QStringLiteral("Mail Address of Korvelin"), client), "Text1",
                  TwipsRect(240, 360, 3255, 270));
    Command2 = Place(new QPushButton(QStringLiteral("変換実行"), client), "Command2", TwipsRect(3720, 120, 1635, 735));
    Label3 =
        Place(new QLabel(QStringLiteral("変換する画像ファイル"), client), "Label3", TwipsRect(240, 840, 2655, 255));
    Label1 = Place(new QLabel(client), "Label1", TwipsRect(240, 1080, 3255, 255));
    Command1 =
        Place(new QPushButton(QStringLiteral("Korvelinに転送"), client), "Command1", TwipsRect(3720, 1080, 1635, 735));
    Label4 = Place(new QLabel(QStringLiteral("変換結果画像"), client), "Label4", TwipsRect(240, 1560, 1575, 255));
    Image1 = Place(new QLabel(client), "Image1", TwipsRect(240, 1800, 255, 255));
    Check1 = Place(new CheckBox(QStringLiteral("変換前に設定ダイアログを表示する"), client), "Check1",
                   TwipsRect(2160, 2040, 3375, 255));
    Option1[0] = Place(new QRadioButton(QStringLiteral("GIFファイルを転送"), client), "Option1(0)",
                       TwipsRect(2160, 2520, 3015, 255));
    Option1[1] = Place(new QRadioButton(QStringLiteral("JPEGファイルを転送"), client), "Option1(1)",
                       TwipsRect(2160, 2760, 3015, 255));
    // Drawn after the preview, so it lies in front of the picture; no background of its own.
    Label5 = Place(new QLabel(QStringLiteral("送信完了"), client), "Label5", TwipsRect(360, 2640, 1335, 375));

    Label1->setTextFormat(Qt::PlainText);  // a file name is never markup
    Label1->setAutoFillBackground(true);
    QPalette white = Label1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Label1->setPalette(white);
    Label1->setFrameShape(QFrame::Box);
    Label1->setLineWidth(1);
    Label1->setCursor(Qt::PointingHandCursor);

    Label5->setFont(ProgramFont(15.75, true));
    QPalette red = Label5->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label5->setPalette(red);
    Label5->setAttribute(Qt::WA_TranslucentBackground);
    Label5->setAutoFillBackground(false);
    Label5->hide();

    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Enter clicks the focused button, as on the desktop the program comes from; none is default.
    Command1->setAutoDefault(true);
    Command2->setAutoDefault(true);

    Option1[0]->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(Command2), static_cast<QWidget*>(Command1), static_cast<QWidget*>(Check1),
                       static_cast<QWidget*>(Option1[0]), static_cast<QWidget*>(Option1[1])})
        w->setFocusPolicy(Qt::StrongFocus);
    QWidget::setTabOrder(Command2, Text1);
    QWidget::setTabOrder(Text1, Command1);
    QWidget::setTabOrder(Command1, Check1);
    QWidget::setTabOrder(Check1, Option1[0]);
    QWidget::setTabOrder(Option1[0], Option1[1]);

    selectOnFocus_ = new SelectOnFocus(this);
    selectOnFocus_->add(Text1);

    // MailAddress follows the box on every change, typed, pasted or set by the program.
    connect(Text1, &QLineEdit::textChanged, this, [](const QString& text) { Settings.MailAddress = text; });
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    Label1->installEventFilter(this);

    for (QWidget* target :
         {static_cast<QWidget*>(client), static_cast<QWidget*>(Text1), static_cast<QWidget*>(Label1),
          static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4),
          static_cast<QWidget*>(Label5), static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command2),
          static_cast<QWidget*>(Check1), static_cast<QWidget*>(Option1[0]), static_cast<QWidget*>(Option1[1]),
          static_cast<QWidget*>(Image1)})
        AcceptDropsOn(target);

    BindStoredChoices({Check1, Option1[0], Option1[1]});
}

void Form1::BuildMenus() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuOpen = mnuFile->addAction(QStringLiteral("画像ファイルを開く(&O)"), this, &Form1::mnuOpen_Click);
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    mnuTrans = mnuFile->addAction(QStringLiteral("変換実行→Korvelin転送(&T)"), this, &Form1::mnuTrans_Click);
    mnuTrans->setObjectName(QStringLiteral("mnuTrans"));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuSep1"));
    mnuExit = mnuFile->addAction(QStringLiteral("終了(&X)"), this, &Form1::mnuExit_Click);
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuAcount = menuBar()->addAction(QStringLiteral("ｱｶｳﾝﾄ設定(&A)"), this, &Form1::mnuAcount_Click);
    mnuAcount->setObjectName(QStringLiteral("mnuAcount"));
    MnuAbout = menuBar()->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&V)"), this, &Form1::MnuAbout_Click);
    MnuAbout->setObjectName(QStringLiteral("MnuAbout"));
}

void Form1::Form_Load(const QString& programFolder) {
    setWindowTitle(MainWindowCaption());
    adjustSize();
    CentreOnScreen(this);

    AppFolder = ChooseAppFolder(programFolder);
    ReadSettings();
    Text1->setText(Settings.MailAddress);
    Command1->setText(QStringLiteral("Korvelinに転送"));
    Command2->setText(QStringLiteral("　　変換実行\r\n 画像確認のみ"));
    Label5->hide();

    // A wallpaper made in an earlier run is both the preview and the picture to convert.
    QString name = kNotChosenMarker;
    for (const QString& candidate : {QStringLiteral("korvimag.gif"), QStringLiteral("korvimag.jpg")}) {
        QString path = AppFile(candidate);
        if (FileExists(path)) {
            name = candidate;
            LoadPreview(path);  // a damaged one leaves the preview empty
            break;
        }
    }
    SourcePath = AppFile(name);
    SourceTitle = name;
    Label1->setText(name);
    selectOnFocus_->disarm();
    Command2->setFocus();
}

bool Form1::selectAllArmed() const {
    return selectOnFocus_->armed();
}

bool Form1::LoadPreview(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    // The preview takes the size of its picture; nothing is stretched.
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->resize(image.size());
    return true;
}

void Form1::closeEvent(QCloseEvent* event) {
    // A disabled window takes no input, its close box included, while a secondary window is open.
    if (!isEnabled() && event->spontaneous()) {
        event->ignore();
        return;
    }
    event->accept();
    if (unloaded_) return;
    unloaded_ = true;
    WriteSettingsOrWarn(this);
    // Ending the program closes every other window too.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible()) window->hide();
    QCoreApplication::quit();
}

// The frame of a window is known only once it is shown and the window manager has put one
// around it (which comes as a move); the window is then centred again, once, by its outer size.
void Form1::CentreOnceFramed() {
    if (!centredWithFrame_ && isVisible() && frameGeometry().size() != size()) {
        centredWithFrame_ = true;
        CentreOnScreen(this);
    }
}

void Form1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    CentreOnceFramed();
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    CentreOnceFramed();
}

void Form1::mnuExit_Click() {
    close();
}

}  // namespace korv

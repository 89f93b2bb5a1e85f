// The version window.

#include "dialogs/frm_about.h"

#include "dialogs/program_info.h"
#include "dialogs/window_common.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

namespace korv {
namespace {

// The description's lines are separated by carriage returns alone, and its text() keeps them
// so. A plain QLabel would draw a lone "\r" as a space, so this one draws each "\r" as a line
// break; the text itself is never altered.
class CarriageReturnLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFrame(&painter);
        QString shown = text();
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        int flags = QStyle::visualAlignment(layoutDirection(), alignment());
        if (wordWrap()) flags |= Qt::TextWordWrap;
        const int m = margin();
        style()->drawItemText(&painter, contentsRect().adjusted(m, m, -m, -m), flags, palette(), isEnabled(), shown,
                              foregroundRole());
    }
};

// The heading, an empty line, what the program does, an empty line, then who made it and where to
// find it; every line, the last one too, ends with a carriage return.
QString Description() {
    const QChar cr = QLatin1Char('\r');
    return QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの説明") + cr + cr +
           QStringLiteral("　コルヴェリン用の壁紙を作成して、コルヴェリンに送信するプログラムです。") + cr + cr +
           kCopyrightLine + cr + kHomePage + cr;
}

}  // namespace

frmAbout::frmAbout(QWidget* mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(ProgramIcon());
    // No font is set here: the window and everything in it use the default font.
    setFixedSize(Twips(5130), Twips(2535));
    BuildControls();
    // Enter, Esc, OK and the close box all end in finished().
    connect(this, &QDialog::finished, this, &frmAbout::Form_Unload);
    Form_Load();

    // A dialog with no window under it would get a task-bar button of its own; standing over the
    // main window keeps it out of the task bar (an owned window on Windows, a transient one on
    // X11). It is still not modal and not the main window's child: the main window is disabled
    // while this one is open, and a child of a disabled window would be disabled too.
    if (mainWindow_ && mainWindow_->window()->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(mainWindow_->window()->windowHandle());
    }
}

frmAbout::~frmAbout() = default;

void frmAbout::BuildControls() {
    // The 32 × 32 icon in a sunken frame two pixels wide that fits round it: 36 × 36 in all. The
    // background is the colour of window contents.
    picIcon = Place(new QLabel(this), "picIcon", QRect(QPoint(Twips(240), Twips(240)), QSize()));
    picIcon->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    picIcon->setPixmap(ProgramIcon().pixmap(QSize(32, 32)));
    picIcon->setBackgroundRole(QPalette::Base);
    picIcon->setAutoFillBackground(true);
    picIcon->resize(QSize(32, 32) + QSize(2 * picIcon->frameWidth(), 2 * picIcon->frameWidth()));
    picIcon->setFocusPolicy(Qt::TabFocus);

    lblTitle = Place(new QLabel(this), "lblTitle", TwipsRect(1050, 240, 2565, 240));
    lblVersion = Place(new QLabel(this), "lblVersion", TwipsRect(3600, 240, 1725, 225));
    lblDescription = Place(new CarriageReturnLabel(this), "lblDescription", TwipsRect(1050, 600, 3885, 1530));
    lblDescription->setWordWrap(true);
    for (QLabel* label : {lblTitle, lblVersion, lblDescription}) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* label : {lblTitle, lblDescription}) {
        QPalette black = label->palette();
        black.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(black);
    }

    cmdOK = Place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", TwipsRect(3600, 2160, 1380, 345));
    // Both the default button (Enter) and, through QDialog's own Esc handling, the cancel button.
    cmdOK->setDefault(true);
    cmdOK->setFocusPolicy(Qt::StrongFocus);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    // OK first, so it has the focus when the window opens; then the icon.
    QWidget::setTabOrder(cmdOK, picIcon);
}

void frmAbout::Form_Load() {
    CentreOnScreen(this, mainWindow_);
    setWindowTitle(kProgramTitle + QStringLiteral(" のﾊﾞｰｼﾞｮﾝ情報"));
    lblVersion->setText(VersionText());
    lblTitle->setText(kProgramTitle);
    lblDescription->setText(Description());
    cmdOK->setFocus();
}

void frmAbout::Form_Unload() {
    if (mainWindow_) {
        mainWindow_->setEnabled(true);
        mainWindow_->activateWindow();
    }
}

}  // namespace korv

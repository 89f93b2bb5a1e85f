// The version window.

#include "windows/about_window.h"

#include "windows/program_info.h"
#include "windows/window_common.h"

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
QString description() {
    const QChar cr = QLatin1Char('\r');
    return QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの説明") + cr + cr +
           QStringLiteral("　コルヴェリン用の壁紙を作成して、コルヴェリンに送信するプログラムです。") + cr + cr +
           kCopyrightLine + cr + kHomePage + cr;
}

}  // namespace

AboutWindow::AboutWindow(QWidget* mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("aboutWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(programIcon());
    // No font is set here: the window and everything in it use the default font.
    setFixedSize(twips(5130), twips(2535));
    buildControls();
    // Enter, Esc, OK and the close box all end in finished().
    connect(this, &QDialog::finished, this, &AboutWindow::unload);
    load();

    // A dialog with no window under it would get a task-bar button of its own; standing over the
    // main window keeps it out of the task bar (an owned window on Windows, a transient one on
    // X11). It is still not modal and not the main window's child: the main window is disabled
    // while this one is open, and a child of a disabled window would be disabled too.
    if (mainWindow_ && mainWindow_->window()->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(mainWindow_->window()->windowHandle());
    }
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::buildControls() {
    // The 32 × 32 icon in a sunken frame two pixels wide that fits round it: 36 × 36 in all. The
    // background is the colour of window contents.
    iconLabel_ = placeControl(new QLabel(this), "iconLabel", QRect(QPoint(twips(240), twips(240)), QSize()));
    iconLabel_->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    iconLabel_->setPixmap(programIcon().pixmap(QSize(32, 32)));
    iconLabel_->setBackgroundRole(QPalette::Base);
    iconLabel_->setAutoFillBackground(true);
    iconLabel_->resize(QSize(32, 32) + QSize(2 * iconLabel_->frameWidth(), 2 * iconLabel_->frameWidth()));
    iconLabel_->setFocusPolicy(Qt::TabFocus);

    titleLabel_ = placeControl(new QLabel(this), "titleLabel", twipsRect(1050, 240, 2565, 240));
    versionLabel_ = placeControl(new QLabel(this), "versionLabel", twipsRect(3600, 240, 1725, 225));
    descriptionLabel_ = placeControl(new CarriageReturnLabel(this), "descriptionLabel", twipsRect(1050, 600, 3885, 1530));
    descriptionLabel_->setWordWrap(true);
    for (QLabel* label : {titleLabel_, versionLabel_, descriptionLabel_}) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* label : {titleLabel_, descriptionLabel_}) {
        QPalette black = label->palette();
        black.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(black);
    }

    okButton_ = placeControl(new QPushButton(QStringLiteral("OK"), this), "okButton", twipsRect(3600, 2160, 1380, 345));
    // Both the default button (Enter) and, through QDialog's own Esc handling, the cancel button.
    okButton_->setDefault(true);
    okButton_->setFocusPolicy(Qt::StrongFocus);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    // OK first, so it has the focus when the window opens; then the icon.
    QWidget::setTabOrder(okButton_, iconLabel_);
}

void AboutWindow::load() {
    centreOnScreen(this, mainWindow_);
    setWindowTitle(kProgramTitle + QStringLiteral(" のﾊﾞｰｼﾞｮﾝ情報"));
    versionLabel_->setText(versionText());
    titleLabel_->setText(kProgramTitle);
    descriptionLabel_->setText(description());
    okButton_->setFocus();
}

void AboutWindow::unload() {
    if (mainWindow_) {
        mainWindow_->setEnabled(true);
        mainWindow_->activateWindow();
    }
}

}  // namespace korv

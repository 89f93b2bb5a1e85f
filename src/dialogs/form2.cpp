// The mail account window.

#include "dialogs/form2.h"

#include "dialogs/prompts.h"
#include "dialogs/window_common.h"
#include "settings/settings.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace korv {

Form2::Form2(QWidget* mainWindow) : QWidget(nullptr), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("メールアカウント設定"));
    setWindowIcon(ProgramIcon());
    setFont(ProgramFont());
    // The client area; the frame is the window system's ordinary resizable one, and the controls
    // keep their places whatever size the user gives the window.
    resize(Twips(4995), Twips(1770));
    BuildControls();
    Form_Load();
}

Form2::~Form2() = default;

void Form2::BuildControls() {
    Label1 = Place(new QLabel(QStringLiteral("Formのメールアドレス"), this), "Label1", TwipsRect(120, 240, 2055, 255));
    Text1 = Place(new QLineEdit(this), "Text1", TwipsRect(2040, 240, 2655, 270));
    Label2 = Place(new QLabel(QStringLiteral("SMTPサーバ名"), this), "Label2", TwipsRect(120, 720, 2055, 255));
    Text2 = Place(new QLineEdit(this), "Text2", TwipsRect(2040, 720, 2655, 270));
    Command1 = Place(new QPushButton(QStringLiteral("OK"), this), "Command1", TwipsRect(1890, 1200, 1215, 375));

    // Addresses and server names of any length; a long stored value must not be cut short, or
    // OK would take the cut as a change.
    for (QLineEdit* box : {Text1, Text2}) box->setMaxLength(std::numeric_limits<int>::max());

    // Labels take no focus; the keyboard goes Text1, Text2, OK.
    Command1->setFocusPolicy(Qt::StrongFocus);
    Command1->setAutoDefault(true);  // Enter clicks OK while it has the focus
    QWidget::setTabOrder(Text1, Text2);
    QWidget::setTabOrder(Text2, Command1);

    selectOnFocus_ = new SelectOnFocus(this);
    selectOnFocus_->add(Text1);
    selectOnFocus_->add(Text2);

    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& text) { EditedFrom = text; });
    connect(Text2, &QLineEdit::textChanged, this, [this](const QString& text) { EditedServer = text; });
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
}

void Form2::Form_Load() {
    CentreOnScreen(this, mainWindow_);
    Text1->setText(Settings.FromAddress);
    Text2->setText(Settings.SMTPAddress);
    EditedFrom = Settings.FromAddress;
    EditedServer = Settings.SMTPAddress;
    // The window opens with OK focused, so neither box selects anything until the user moves in.
    Command1->setFocus();
    selectOnFocus_->disarm();
}

bool Form2::selectAllArmed() const {
    return selectOnFocus_->armed();
}

void Form2::Command1_Click() {
    // Letter case counts: "Smtp.example.jp" is a change from "smtp.example.jp".
    if (EditedFrom != Settings.FromAddress || EditedServer != Settings.SMTPAddress) {
        // Both are stored together, even when only one of them changed.
        Settings.FromAddress = EditedFrom;
        Settings.SMTPAddress = EditedServer;
        // When the file cannot be written the user is told; the values stay in Settings and go
        // into the file at the next write that succeeds.
        WriteSettingsOrWarn(this);
    }
    close();
}

void Form2::closeEvent(QCloseEvent* event) {
    // Every way of closing ends here: OK, the close box, the window menu, Alt+F4. Unsaved edits go
    // with the window.
    event->accept();
    if (mainWindow_) {
        mainWindow_->setEnabled(true);
        mainWindow_->activateWindow();
    }
}

}  // namespace korv

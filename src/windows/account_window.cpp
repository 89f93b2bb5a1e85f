// The mail account window.

#include "windows/account_window.h"

#include "core/session.h"
#include "windows/certificate_question.h"
#include "windows/messages.h"
#include "windows/progress_window.h"
#include "windows/prompts.h"
#include "windows/window_common.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace korv {

namespace {

// In the order of ConnectionSecurity.
const QStringList kSecurityChoices{QStringLiteral("自動 (STARTTLSがあれば使用)"), QStringLiteral("STARTTLS必須"),
                                   QStringLiteral("SSL/TLS"), QStringLiteral("なし")};

// The security choice, as wide as the boxes above it. Closed, it shows the choice's name without
// the explanation in parentheses when the whole does not fit; the list shows every choice whole.
class ChoiceBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        if (fontMetrics().horizontalAdvance(option.currentText) > room.width()) {
            const qsizetype explanation = option.currentText.indexOf(QStringLiteral(" ("));
            if (explanation > 0) option.currentText = option.currentText.left(explanation);
        }
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

}  // namespace

AccountWindow::AccountWindow(Session& session, Prompts& prompts, QWidget* mainWindow)
    : QWidget(nullptr), session_(session), prompts_(prompts), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("accountWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("メールアカウント設定"));
    setWindowIcon(programIcon());
    setFont(programFont());
    // The client area; the frame is the window system's ordinary resizable one, and the controls
    // keep their places whatever size the user gives the window.
    resize(twips(4995), twips(4695));
    buildControls();
    load();
}

AccountWindow::~AccountWindow() = default;

void AccountWindow::buildControls() {
    auto* senderCaption = placeControl(new QLabel(QStringLiteral("Formのメールアドレス"), this), "senderCaption",
                                       twipsRect(120, 240, 2055, 255));
    senderEdit_ = placeControl(new QLineEdit(this), "senderEdit", twipsRect(2040, 240, 2655, 270));
    auto* serverCaption =
        placeControl(new QLabel(QStringLiteral("SMTPサーバ名"), this), "serverCaption", twipsRect(120, 720, 2055, 255));
    serverEdit_ = placeControl(new QLineEdit(this), "serverEdit", twipsRect(2040, 720, 2655, 270));
    auto* loginCaption =
        placeControl(new QLabel(QStringLiteral("ユーザー名"), this), "loginCaption", twipsRect(120, 1200, 2055, 255));
    loginEdit_ = placeControl(new QLineEdit(this), "loginEdit", twipsRect(2040, 1200, 2655, 270));
    auto* passwordCaption =
        placeControl(new QLabel(QStringLiteral("パスワード"), this), "passwordCaption", twipsRect(120, 1680, 2055, 255));
    passwordEdit_ = placeControl(new QLineEdit(this), "passwordEdit", twipsRect(2040, 1680, 2655, 270));
    // The new fields follow the rows of the two the window always had, every 480 twips, in the
    // same two columns; the notes sit under their field, across both columns.
    passwordNote_ = placeControl(new QLabel(this), "passwordNote", twipsRect(120, 1965, 4755, 660));
    auto* securityCaption =
        placeControl(new QLabel(QStringLiteral("接続の保護"), this), "securityCaption", twipsRect(120, 2640, 2055, 255));
    securityChoice_ = placeControl(new ChoiceBox(this), "securityChoice", twipsRect(2040, 2640, 2655, 300));
    securityWarning_ = placeControl(new QLabel(this), "securityWarning", twipsRect(120, 2940, 4755, 645));
    testButton_ =
        placeControl(new QPushButton(QStringLiteral("接続テスト"), this), "testButton", twipsRect(3240, 3600, 1455, 375));
    okButton_ = placeControl(new QPushButton(QStringLiteral("OK"), this), "okButton", twipsRect(1890, 4080, 1215, 375));

    passwordEdit_->setEchoMode(QLineEdit::Password);
    // A screen reader reads each box by its caption, and the notes under them with them.
    const std::pair<QLabel*, QWidget*> buddies[] = {{senderCaption, senderEdit_}, {serverCaption, serverEdit_},
                                                    {loginCaption, loginEdit_}, {passwordCaption, passwordEdit_},
                                                    {securityCaption, securityChoice_}};
    for (const auto& [caption, box] : buddies) {
        caption->setBuddy(box);
        box->setAccessibleName(caption->text());
    }
    testButton_->setAccessibleDescription(QStringLiteral("入力した設定でSMTPサーバーに接続してみます。メールは送りません。"));
    securityChoice_->addItems(kSecurityChoices);
    for (int i = 0; i < kSecurityChoices.size(); ++i) securityChoice_->setItemData(i, kSecurityChoices[i], Qt::ToolTipRole);
    // The list, when open, shows every choice whole.
    securityChoice_->view()->setMinimumWidth(securityChoice_->sizeHint().width());
    for (QLabel* note : {passwordNote_, securityWarning_}) {
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Saying that no keyring answers is a note, not an error; sending a password in the clear is
    // a warning.
    QPalette red = securityWarning_->palette();
    red.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    securityWarning_->setPalette(red);

    // Addresses and server names of any length; a long stored value must not be cut short, or
    // OK would take the cut as a change. Line ends and control characters never get in.
    for (QLineEdit* box : {senderEdit_, serverEdit_, loginEdit_, passwordEdit_}) {
        box->setMaxLength(std::numeric_limits<int>::max());
        if (box != passwordEdit_) box->setValidator(new NoControlCharacters(box));
    }

    // Labels take no focus; the keyboard goes sender, server, login, password, security, test, OK.
    for (QWidget* w : std::initializer_list<QWidget*>{okButton_, testButton_, securityChoice_})
        w->setFocusPolicy(Qt::StrongFocus);
    okButton_->setAutoDefault(true);  // Enter clicks OK while it has the focus
    testButton_->setAutoDefault(true);
    QWidget::setTabOrder(senderEdit_, serverEdit_);
    QWidget::setTabOrder(serverEdit_, loginEdit_);
    QWidget::setTabOrder(loginEdit_, passwordEdit_);
    QWidget::setTabOrder(passwordEdit_, securityChoice_);
    QWidget::setTabOrder(securityChoice_, testButton_);
    QWidget::setTabOrder(testButton_, okButton_);

    selectOnFocus_ = new SelectOnFocus(this);
    for (QLineEdit* box : {senderEdit_, serverEdit_, loginEdit_, passwordEdit_}) selectOnFocus_->add(box);

    connect(passwordEdit_, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });
    connect(securityChoice_, &QComboBox::currentIndexChanged, this, &AccountWindow::showSecurityWarning);
    connect(okButton_, &QPushButton::clicked, this, &AccountWindow::onOkClicked);
    connect(testButton_, &QPushButton::clicked, this, &AccountWindow::onTestClicked);
    connect(&session_.secrets(), &SecretStore::passwordLoaded, this, [this] {
        // The stored password arrived after the window opened; what the user typed meanwhile wins.
        if (!passwordTyped_) passwordEdit_->setText(session_.secrets().password());
        showPasswordNote();
    });
    connect(&session_.secrets(), &SecretStore::stateChanged, this, &AccountWindow::showPasswordNote);
}

void AccountWindow::load() {
    centreOnScreen(this, mainWindow_);
    const Session::AccountEdit stored = session_.accountEdit();
    trustedKeys_ = stored.trustedKeys;
    senderEdit_->setText(stored.senderAddress);
    serverEdit_->setText(stored.smtpServer);
    loginEdit_->setText(stored.login);
    passwordEdit_->setText(stored.password);
    securityChoice_->setCurrentIndex(static_cast<int>(stored.security));
    // Whether the desktop's secret store answers is learnt by asking it.
    session_.secrets().load();
    showPasswordNote();
    showSecurityWarning();
    // The window opens with OK focused, so no box selects anything until the user moves in.
    okButton_->setFocus();
    selectOnFocus_->disarm();
}

void AccountWindow::showPasswordNote() {
    const bool noStore = session_.secrets().state() == SecretStore::State::Unavailable;
    passwordNote_->setText(noStore ? wrappedAtPhrases(QStringLiteral("キーリングが使えないため、パスワードは保存せず、"
                                                                     "終了するまで覚えておきます。"),
                                                      passwordNote_->font(), passwordNote_->width())
                                   : QString());
    passwordEdit_->setAccessibleDescription(passwordNote_->text().remove(u'\n'));
}

void AccountWindow::showSecurityWarning() {
    const bool plain = securityChoice_->currentIndex() == static_cast<int>(ConnectionSecurity::None);
    securityWarning_->setText(plain ? wrappedAtPhrases(QStringLiteral("暗号化しません。ログインすると"
                                                                      "パスワードがそのまま送られます。"),
                                                       securityWarning_->font(), securityWarning_->width())
                                    : QString());
    securityChoice_->setAccessibleDescription(securityWarning_->text().remove(u'\n'));
}

Session::AccountEdit AccountWindow::edited() const {
    return Session::AccountEdit{senderEdit_->text(),
                                serverEdit_->text(),
                                loginEdit_->text(),
                                passwordEdit_->text(),
                                static_cast<ConnectionSecurity>(securityChoice_->currentIndex()),
                                trustedKeys_};
}

bool AccountWindow::selectAllArmed() const {
    return selectOnFocus_->armed();
}

void AccountWindow::onOkClicked() {
    const Session::AccountEdit edit = edited();
    // When a file cannot be written the user is told; the values stay in the session and go into
    // the file at the next write that succeeds.
    if (const Outcome stored = session_.applyAccountEdit(edit); !stored)
        prompts_.message(this, stored.failure().reason, stored.failure().details);
    close();
}

void AccountWindow::onTestClicked() {
    if (testing_) return;
    const Session::AccountEdit edit = edited();
    testButton_->setEnabled(false);
    testButton_->setText(QStringLiteral("テスト中…"));
    testing_ = session_.startConnectionTest(edit);
    connect(testing_.get(), &MailJob::stepReached, this,
            [this](TransferStep step) { testButton_->setText(ProgressWindow::stepText(step)); });
    connect(testing_.get(), &MailJob::tested, this, [this, edit](const ConnectionReport& report) {
        testing_.release()->deleteLater();
        testButton_->setText(QStringLiteral("接続テスト"));
        testButton_->setEnabled(true);
        prompts_.message(this, messages::connectionReport(report, !edit.login.isEmpty()),
                         report.failure ? report.failure->details : QString());
        if (report.failure && report.failure->certificate &&
            prompts_.ask(this, certificateQuestion(*report.failure), QStringLiteral("信頼する"),
                         QStringLiteral("信頼しない"))) {
            // Trusted with the window's other edits: kept by OK, dropped by any other closing.
            Session::trust(trustedKeys_, *report.failure->certificate);
            onTestClicked();  // once more, now with the key trusted
            return;
        }
        emit connectionTested();
    });
}

void AccountWindow::closeEvent(QCloseEvent* event) {
    // Every way of closing ends here: OK, the close box, the window menu, Alt+F4. Unsaved edits go
    // with the window, and a connection test still running is stopped.
    event->accept();
    testing_.reset();
    if (mainWindow_) {
        mainWindow_->setEnabled(true);
        mainWindow_->activateWindow();
    }
}

}  // namespace korv

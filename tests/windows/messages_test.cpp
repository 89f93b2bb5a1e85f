// Every message the windows build themselves, made in process: each ends with what the user can
// do and holds no Latin-letter word but a name (a server, a certificate's names, what the server
// said). A failed transfer keeps the form the program has always shown, "エラー" and at once the
// reason; a connection test's report ends with its reason, and so with the reason's advice. The
// reasons in them are the mail module's own, every one of them.

#include "mail/reason_texts.h"
#include "reason_rules.h"
#include "windows/certificate_question.h"
#include "windows/messages.h"

#include <QTest>

#include <cerrno>

using namespace korv;
using namespace korv::test;
using namespace korv::mail::detail;

namespace {

const QString kServer = QStringLiteral("mail.example.jp");

QString wrongWith(const QString& text, const QStringList& names = {}) {
    return wrongWithReason(text, kWindowReasonRules, names);
}

}  // namespace

class MessagesTest : public QObject {
    Q_OBJECT
private slots:
    void picturesOfferedAndRefused();
    void everyMailReasonAsATransferAndAConnectionTestShowIt();
    void theCertificateQuestionSaysWhenToTrust_data();
    void theCertificateQuestionSaysWhenToTrust();
};

void MessagesTest::picturesOfferedAndRefused() {
    for (const QString& text : {messages::noPictureOnClipboard(), messages::picturesOnTheWebRefused()})
        QVERIFY2(wrongWith(text).isEmpty(), qPrintable(wrongWith(text) + ": " + text));
}

void MessagesTest::everyMailReasonAsATransferAndAConnectionTestShowIt() {
    ReasonFacts facts{.server = kServer + ":587",
                      .address = QStringLiteral("device@korvelin.example"),
                      .character = QStringLiteral("<"),
                      .port = QStringLiteral("x25"),
                      .file = QStringLiteral("/home/taro/korvimag.gif"),
                      .systemError = EACCES,
                      .size = 11 * 1024 * 1024,
                      .limit = std::chrono::seconds(30),
                      .login = QStringLiteral("taro"),
                      .reply = QStringLiteral("535 5.7.8 Authentication failed"),
                      .loginMethods = {QStringLiteral("CRAM-MD5")}};
    ConnectionReport report{.greeting = QStringLiteral("220 mail.example.jp ESMTP Postfix"),
                            .tlsVersion = QStringLiteral("TLSv1.3"),
                            .loginMethods = {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")}};
    const QStringList names{
        facts.server,    facts.address, facts.file,      facts.login,       facts.reply,
        facts.character, facts.port,    report.greeting, report.tlsVersion, QStringLiteral("PLAIN LOGIN CRAM-MD5")};
    const QString readAdvice = readErrorAdvice(EACCES);
    for (int p = 0; p < int(Problem::Count); ++p) {
        const Problem problem = Problem(p);
        const QString reason = reasonText(problem, facts);
        // The window adds nothing between "エラー" and the reason.
        QCOMPARE(messages::transferFailed(reason), QStringLiteral("エラー") + reason);
        // A cancel is shown alone, and a connection test is never shown cancelled (only closing
        // its window stops it).
        if (problem == Problem::SendCancelled || problem == Problem::TestCancelled) continue;
        const QString shown = messages::transferFailed(reason);
        QVERIFY2(wrongWithReason(shown, kWindowReasonRules, names, readAdvice).isEmpty(),
                 qPrintable(wrongWithReason(shown, kWindowReasonRules, names, readAdvice) + ": " + shown));
        report.failedStep = TransferStep::LoggingIn;
        report.failure = TransferFailure{.reason = reason};
        const QString text = messages::connectionReport(report, true);
        QVERIFY2(text.endsWith(QStringLiteral("「ログイン」で失敗しました:\n") + reason), qPrintable(text));
        QVERIFY2(wrongWithReason(text, kWindowReasonRules, names, readAdvice).isEmpty(),
                 qPrintable(wrongWithReason(text, kWindowReasonRules, names, readAdvice) + ": " + text));
    }
}

void MessagesTest::theCertificateQuestionSaysWhenToTrust_data() {
    QTest::addColumn<bool>("changed");
    QTest::newRow("a certificate that cannot be verified") << false;
    QTest::newRow("a trusted server's key changed") << true;
}

void MessagesTest::theCertificateQuestionSaysWhenToTrust() {
    QFETCH(bool, changed);
    const ServerCertificate certificate{kServer,
                                        587,
                                        QStringLiteral("CN=mail.example.jp, O=Example Home"),
                                        QStringLiteral("CN=Example Home CA"),
                                        QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                                        QDateTime(QDate(2027, 1, 1), QTime(0, 0)),
                                        QByteArray(32, '\xAB')};
    TransferFailure failure;
    failure.kind = changed ? TransferFailure::Kind::CertificateChanged : TransferFailure::Kind::CertificateUntrusted;
    failure.certificate = certificate;
    const QString question = certificateQuestion(failure);
    QVERIFY2(question.contains(QStringLiteral("mail.example.jp:587")) && question.contains(QStringLiteral("AB:AB")) &&
                 question.contains(QStringLiteral("このサーバーについて、この証明書を信頼しますか？\n")),
             qPrintable(question));
    const QString wrong = wrongWith(question, {certificate.host, certificate.subject, certificate.issuer, "AB"});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + ": " + question));
}

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"

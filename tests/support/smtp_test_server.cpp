/*
 * Runs the Python SMTP server script as a child process, with a temporary folder as its store, and
 * turns each set option into a command-line flag. The child announces its port on its first output
 * line as "PORT n". What it received is read back by running a second script over the same folder
 * and parsing the JSON array it prints into ReceivedMail. Connection and command counts come from
 * log files in that folder. stop closes the child's input and kills it if it has not ended; the
 * destructor calls stop.
 */
#include "support/smtp_test_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace korv::test {

namespace {

// A value that is not a string becomes an empty string.
QMap<QString, QString> stringMap(const QJsonObject& object) {
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it) map.insert(it.key(), it.value().toString());
    return map;
}

QStringList stringList(const QJsonArray& array) {
    QStringList list;
    for (const QJsonValue& v : array) list.append(v.toString());
    return list;
}

// A key the script left out gives the field's empty default: an empty string or list, false or 0.
ReceivedMail fromJson(const QJsonObject& m) {
    ReceivedMail mail;
    const QJsonObject envelope = m[u"envelope"].toObject();
    mail.envelopeFrom = envelope[u"mail_from"].toString();
    mail.envelopeTo = stringList(envelope[u"rcpt_tos"].toArray());
    mail.login = envelope[u"login"].toString();
    mail.headers = stringMap(m[u"headers"].toObject());
    mail.rawHeaders = stringMap(m[u"raw_headers"].toObject());
    // An absent or non-numeric date gives NaN, so it is not mistaken for 1970.
    mail.dateEpoch =
        m[u"date_epoch"].isDouble() ? m[u"date_epoch"].toDouble() : std::numeric_limits<double>::quiet_NaN();
    mail.contentType = m[u"content_type"].toString();
    mail.defects = stringList(m[u"defects"].toArray());
    mail.asciiOnly = m[u"raw_ascii_only"].toBool();
    mail.maxLineLength = m[u"raw_max_line"].toInt();
    mail.bareLineFeed = m[u"raw_bare_lf"].toBool();
    const QJsonObject body = m[u"body"].toObject();
    mail.bodyText = body[u"text"].toString();
    mail.bodyCharset = body[u"charset"].toString();
    mail.bodyTransferEncoding = body[u"cte"].toString();
    for (const QJsonValue& v : m[u"attachments"].toArray()) {
        const QJsonObject a = v.toObject();
        // The fields go in the order Attachment declares them; the data arrives as base64 and is
        // decoded here.
        mail.attachments.append({a[u"filename"].toString(), a[u"content_type"].toString(), a[u"disposition"].toString(),
                                 a[u"cte"].toString(),
                                 QByteArray::fromBase64(a[u"data_base64"].toString().toLatin1())});
    }
    return mail;
}

}  // namespace

QString debianPython() {
    return QStringLiteral("/usr/bin/python3");
}

QString supportFile(const QString& name) {
    return QStringLiteral(KORV_TEST_SUPPORT_DIR "/") + name;
}

SmtpTestServer::SmtpTestServer(Options options) : options_(std::move(options)) {}

SmtpTestServer::~SmtpTestServer() {
    stop();
}

bool SmtpTestServer::start() {
    // A second call starts nothing new and only reports whether the first one got a port.
    if (process_) return port_ != 0;
    if (!store_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + store_.errorString();
        return false;
    }
    // Script path, store folder and host come first; each flag follows only when set. For example,
    // rejectRecipients {"a", "b"} adds "--reject-rcpt a --reject-rcpt b".
    QStringList args{supportFile(QStringLiteral("smtp_server.py")), store_.path(), QStringLiteral("--host"),
                     options_.host};
    for (const QString& r : options_.rejectRecipients) args << QStringLiteral("--reject-rcpt") << r;
    if (!options_.startTlsCert.isEmpty())
        args << QStringLiteral("--starttls") << options_.startTlsCert << options_.startTlsKey;
    if (options_.requireStartTls) args << QStringLiteral("--require-starttls");
    if (!options_.implicitTlsCert.isEmpty())
        args << QStringLiteral("--implicit-tls") << options_.implicitTlsCert << options_.implicitTlsKey;
    if (options_.silent) args << QStringLiteral("--silent");
    if (!options_.login.isEmpty()) args << QStringLiteral("--login") << options_.login << options_.password;
    if (options_.authOverPlain) args << QStringLiteral("--auth-over-plain");
    for (const QString& m : options_.authMechanisms) args << QStringLiteral("--auth-mechanism") << m;
    if (options_.refuseStartTls) args << QStringLiteral("--refuse-starttls");
    if (options_.stallInData) args << QStringLiteral("--stall-in-data");
    if (options_.stallAfterData) args << QStringLiteral("--stall-after-data");
    if (options_.stallAfterQuit) args << QStringLiteral("--stall-after-quit");
    if (options_.refusalLines > 0) args << QStringLiteral("--refusal-lines") << QString::number(options_.refusalLines);

    process_ = std::make_unique<ChildProcess>();
    if (!process_->start(debianPython(), args)) {
        error_ = QStringLiteral("cannot run %1: %2").arg(debianPython(), process_->errorString());
        // Dropped so that a later start can try again.
        process_.reset();
        return false;
    }
    // Up to 30 s for the server's first line.
    const QDeadlineTimer deadline(30'000);
    const QByteArray line = process_->readLine(deadline);
    if (line.startsWith("PORT ")) {
        // "PORT 2525\n" gives 2525; text that is no number gives 0, which counts as failure below.
        port_ = quint16(line.mid(5).trimmed().toUInt());
        if (port_ != 0) return true;
    }
    // Gives the child a second to exit so its whole output and errors can go into the message.
    process_->waitForFinished(QDeadlineTimer(1000));
    error_ = QStringLiteral("SMTP test server did not start: ") +
             QString::fromUtf8(process_->output() + process_->errors()).trimmed();
    stop();
    return false;
}

void SmtpTestServer::stop() {
    if (!process_) return;
    // The server ends when its input closes; a stuck one is killed.
    process_->closeInput();
    // Waits up to 10 s before killing.
    if (!process_->waitForFinished(QDeadlineTimer(10'000))) process_->kill();
    process_.reset();
}

QString SmtpTestServer::address() const {
    // An IPv6 host is bracketed so its colons stay apart from the port: "::1" and 2525 give
    // "[::1]:2525".
    return (options_.host.contains(u':') ? u'[' + options_.host + u']' : options_.host) + u':' + QString::number(port_);
}

QList<ReceivedMail> SmtpTestServer::mails() {
    QByteArray output, errors;
    if (!ChildProcess::run(debianPython(), {supportFile(QStringLiteral("read_mail.py")), store_.path()},
                           QDeadlineTimer(60'000), &output, &errors)) {
        error_ = QStringLiteral("read_mail.py failed: ") + QString::fromUtf8(errors);
        // An empty list also means no mail, so errorString tells the two apart.
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(output, &parseError);
    if (!doc.isArray()) {
        error_ = QStringLiteral("read_mail.py gave no JSON array: ") + parseError.errorString();
        return {};
    }
    QList<ReceivedMail> mails;
    for (const QJsonValue& v : doc.array()) mails.append(fromJson(v.toObject()));
    return mails;
}

int SmtpTestServer::connectionCount() const {
    QFile log(store_.filePath(QStringLiteral("connections.log")));
    if (!log.open(QIODevice::ReadOnly)) return 0;
    // One line per connection; a missing log counts as none.
    return int(log.readAll().count('\n'));
}

QStringList SmtpTestServer::commands() const {
    QFile log(store_.filePath(QStringLiteral("commands.log")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    // Empty lines, including the one after the final newline, are dropped.
    return QString::fromLatin1(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace korv::test

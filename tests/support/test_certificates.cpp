/*
 * Makes every certificate in a temporary folder by running the openssl command. make creates a
 * self-signed CA, then issue writes a key and request for a name and has the CA sign it with an
 * extension file, and selfSign makes standalone certificates. The steps are chained with &&, so
 * the first failing command stops the rest and leaves its command line and output in error(). The
 * accessors only build paths in the folder by name. publicKeySha256 extracts the public key first
 * as PEM, then as DER, and hashes the DER bytes.
 */
#include "support/test_certificates.h"

#include "support/child_process.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace korv::test {

namespace {
// Each key is a new EC key on P-256, written unencrypted (-nodes).
const QStringList kNewKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
// Shared by the server certificate and both self-signed ones.
const QString kLoopbackNames = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
}  // namespace

bool TestCertificates::openssl(const QStringList& args) {
    QByteArray output, errors;
    if (!ChildProcess::run(QStringLiteral("openssl"), args, QDeadlineTimer(30'000), &output, &errors)) {
        // The full command line and everything it printed, so a failure can be traced from the
        // test output.
        error_ = QStringLiteral("openssl %1: %2").arg(args.join(u' '), QString::fromUtf8(output + errors));
        return false;
    }
    return true;
}

bool TestCertificates::issue(const QString& name, const QString& altNames) {
    QFile ext(path(name + QStringLiteral(".ext")));
    // Returns false here without setting error_.
    if (!ext.open(QIODevice::WriteOnly)) return false;
    ext.write((altNames + QStringLiteral("\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")).toUtf8());
    ext.close();
    // First a new key and a request with CN set to the name, then the CA signs the request for two
    // days. -CAcreateserial creates the serial file on the first signing and reuses it afterwards.
    return openssl(QStringList{QStringLiteral("req")} + kNewKey +
                   QStringList{QStringLiteral("-keyout"), path(name + QStringLiteral(".key")), QStringLiteral("-out"),
                               path(name + QStringLiteral(".csr")), QStringLiteral("-subj"),
                               QStringLiteral("/CN=") + name}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    path(name + QStringLiteral(".csr")), QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
                    path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), ext.fileName(), QStringLiteral("-out"),
                    path(name + QStringLiteral(".pem"))});
}

// Each call makes a fresh key, which is why "self" and "replacement" carry the same names but
// different keys.
bool TestCertificates::selfSign(const QString& name) {
    return openssl(
        QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2")} +
        kNewKey +
        QStringList{QStringLiteral("-keyout"), path(name + QStringLiteral(".key")), QStringLiteral("-out"),
                    path(name + QStringLiteral(".pem")), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-addext"), kLoopbackNames});
}

// The CA must come first because issue signs with ca.pem and ca.key. When the folder could not be
// made, QTemporaryDir's own error is reported.
bool TestCertificates::make() {
    if (!dir_.isValid()) {
        error_ = dir_.errorString();
        return false;
    }
    const QStringList selfSignedArgs{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"),
                                     QStringLiteral("2")};
    // The critical CA:TRUE and keyCertSign usages let a client accept the CA as an issuer.
    return openssl(selfSignedArgs + kNewKey +
                   QStringList{QStringLiteral("-keyout"), path(QStringLiteral("ca.key")), QStringLiteral("-out"),
                               caFile(), QStringLiteral("-subj"), QStringLiteral("/CN=Korvimag Test CA"),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
           issue(QStringLiteral("server"), kLoopbackNames) &&
           issue(QStringLiteral("wrongname"), QStringLiteral("subjectAltName=DNS:mail.example.invalid")) &&
           selfSign(QStringLiteral("self")) && selfSign(QStringLiteral("replacement"));
}

QString TestCertificates::caFile() const {
    return path(QStringLiteral("ca.pem"));
}
KeyPair TestCertificates::server() const {
    return {path(QStringLiteral("server.pem")), path(QStringLiteral("server.key"))};
}
KeyPair TestCertificates::wrongName() const {
    return {path(QStringLiteral("wrongname.pem")), path(QStringLiteral("wrongname.key"))};
}
KeyPair TestCertificates::selfSigned() const {
    return {path(QStringLiteral("self.pem")), path(QStringLiteral("self.key"))};
}
KeyPair TestCertificates::replacement() const {
    return {path(QStringLiteral("replacement.pem")), path(QStringLiteral("replacement.key"))};
}

QByteArray TestCertificates::publicKeySha256(const KeyPair& pair) {
    // Named by the certificate's base name, so "server.pem" gives "server.pub.pem" and
    // "server.pub.der" beside it.
    const QString pem = path(QFileInfo(pair.cert).baseName() + QStringLiteral(".pub.pem"));
    const QString der = path(QFileInfo(pair.cert).baseName() + QStringLiteral(".pub.der"));
    if (!openssl({QStringLiteral("x509"), QStringLiteral("-in"), pair.cert, QStringLiteral("-pubkey"),
                  QStringLiteral("-noout"), QStringLiteral("-out"), pem}) ||
        !openssl({QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-in"), pem,
                  QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), der}))
        return {};
    QFile f(der);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The 32 raw bytes of the digest, not hex.
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace korv::test

#pragma once

// Certificates made with the openssl command for the TLS tests: a test CA, a server
// certificate from it for 127.0.0.1 and localhost, one from it for another name, and two
// self-signed ones for 127.0.0.1 with keys of their own that nobody trusts.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace korv::test {

struct KeyPair {
    QString cert;
    QString key;
};

class TestCertificates {
public:
    bool make();  // false with error() when openssl failed
    QString error() const { return error_; }

    QString caFile() const;
    KeyPair server() const;       // from the CA; names 127.0.0.1 and localhost
    KeyPair wrongName() const;    // from the CA; names only mail.example.invalid
    KeyPair selfSigned() const;   // names 127.0.0.1 and localhost, signed by itself
    KeyPair replacement() const;  // the same, with another key: what a changed server shows

    // SHA-256 of the certificate's SubjectPublicKeyInfo in DER, as the openssl command finds it.
    QByteArray publicKeySha256(const KeyPair& pair);

private:
    bool openssl(const QStringList& args);
    bool issue(const QString& name, const QString& altNames);
    bool selfSign(const QString& name);
    QString path(const QString& file) const { return dir_.filePath(file); }

    QTemporaryDir dir_;
    QString error_;
};

}  // namespace korv::test

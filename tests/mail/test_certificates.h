#pragma once

// Certificates made with the openssl command for the TLS tests: a test CA, a server
// certificate from it for 127.0.0.1 and localhost, one from it for another name, and a
// self-signed one for 127.0.0.1 that nobody trusts.

#include <QString>
#include <QTemporaryDir>

namespace korv::mailtest {

struct KeyPair {
    QString cert;
    QString key;
};

class TestCertificates {
public:
    bool make();  // false with error() when openssl failed
    QString error() const { return error_; }

    QString caFile() const;
    KeyPair server() const;      // from the CA; names 127.0.0.1 and localhost
    KeyPair wrongName() const;   // from the CA; names only mail.example.invalid
    KeyPair selfSigned() const;  // names 127.0.0.1 and localhost, signed by itself

private:
    bool openssl(const QStringList& args);
    bool issue(const QString& name, const QString& altNames);
    QString path(const QString& file) const { return dir_.filePath(file); }

    QTemporaryDir dir_;
    QString error_;
};

}  // namespace korv::mailtest

#pragma once

// A server's certificate as the user is shown it, read with OpenSSL.

#include "mail/mail_service.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace korv::mail::detail {

// The certificate in DER, presented by host:port. Nothing of it is checked here: this only
// describes what the server showed. nullopt when it cannot be read as a certificate.
std::optional<Certificate> describeCertificate(const QByteArray& der, const QString& host, int port);

// What libcurl's CURLOPT_PINNEDPUBLICKEY takes for these key hashes: "sha256//…;sha256//…".
QByteArray pinnedKeyOption(const QList<QByteArray>& sha256s);

}  // namespace korv::mail::detail

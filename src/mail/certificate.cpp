/*
 * Turns the DER certificate a server presented into a Certificate record for the user, and builds
 * libcurl's pin string from key hashes. describeCertificate parses once, then fills the subject,
 * issuer, dates and key hash through the helpers; a helper that cannot read its part yields an
 * empty value rather than failing the whole description. The deleters free the OpenSSL objects on
 * every return path.
 */
#include "mail/certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

namespace korv::mail::detail {

namespace {

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};

// "CN=mail.example.jp,O=Example" with non-ASCII names kept as UTF-8.
QString nameText(const X509_NAME* name) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    // RFC 2253 form with ASN1_STRFLGS_ESC_MSB cleared, so bytes above 0x7F stay as UTF-8 instead
    // of being escaped; a print error gives an empty name.
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QString::fromUtf8(data, qsizetype(size));
}

QDateTime timeOf(const ASN1_TIME* time) {
    struct tm t {};
    if (!time || ASN1_TIME_to_tm(time, &t) != 1) return {};
    // timegm reads the broken-down time as UTC, so no local time zone shifts it.
    return QDateTime::fromSecsSinceEpoch(qint64(timegm(&t)), Qt::UTC);
}

// SHA-256 of the SubjectPublicKeyInfo in DER: what a pin holds, and what libcurl compares.
QByteArray publicKeySha256(X509* cert) {
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
    if (length <= 0) return {};
    // Sized for the largest digest, then cut to digestLength, which is 32 for SHA-256.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int digestLength = 0;
    const bool ok = EVP_Digest(der, size_t(length), reinterpret_cast<unsigned char*>(digest.data()), &digestLength,
                               EVP_sha256(), nullptr) == 1;
    // i2d allocated der; it is freed whether or not hashing succeeded.
    OPENSSL_free(der);
    return ok ? digest.left(digestLength) : QByteArray();
}

}  // namespace

std::optional<Certificate> describeCertificate(const QByteArray& der, const QString& host, int port) {
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<X509, X509Deleter> cert(d2i_X509(nullptr, &data, long(der.size())));
    if (!cert) return std::nullopt;
    Certificate c;
    c.host = host;
    c.port = port;
    c.subject = nameText(X509_get_subject_name(cert.get()));
    c.issuer = nameText(X509_get_issuer_name(cert.get()));
    c.validFrom = timeOf(X509_get0_notBefore(cert.get()));
    c.validTo = timeOf(X509_get0_notAfter(cert.get()));
    c.publicKeySha256 = publicKeySha256(cert.get());
    return c;
}

QByteArray pinnedKeyOption(const QList<QByteArray>& sha256s) {
    QList<QByteArray> parts;
    // Each 32-byte hash becomes 44 Base64 characters after "sha256//"; an empty list gives an
    // empty option.
    for (const QByteArray& key : sha256s) parts.append("sha256//" + key.toBase64());
    return parts.join(';');
}

}  // namespace korv::mail::detail

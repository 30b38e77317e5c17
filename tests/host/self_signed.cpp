/*
 * Makes a P-256 key and a certificate signed with that same key through OpenSSL, then hands both
 * to Qt as PEM text. The OpenSSL objects created here are each held by a unique_ptr with the
 * matching free function.
 */
#include "self_signed.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace ov::test {

namespace {
template <auto Fn>
struct Free {
    template <typename T>
    void operator()(T *p) const { Fn(p); }
};

QByteArray pem(const std::function<int(BIO *)> &write) {
    std::unique_ptr<BIO, Free<BIO_free>> bio(BIO_new(BIO_s_mem()));
    write(bio.get());
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // Copies the bytes: they belong to the BIO, which is freed on return.
    return QByteArray(data, size);
}
}  // namespace

std::pair<QSslCertificate, QSslKey> selfSignedCertificate() {
    std::unique_ptr<EVP_PKEY, Free<EVP_PKEY_free>> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    std::unique_ptr<X509, Free<X509_free>> cert(X509_new());
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    // Points into the certificate, which keeps ownership, so it is not freed here.
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    std::unique_ptr<X509_EXTENSION, Free<X509_EXTENSION_free>> san(
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1"));
    X509_add_ext(cert.get(), san.get(), -1);
    // Signs last, because the signature covers every field and extension set above.
    X509_sign(cert.get(), key.get(), EVP_sha256());

    const QByteArray certPem = pem([&](BIO *b) { return PEM_write_bio_X509(b, cert.get()); });
    const QByteArray keyPem =
        pem([&](BIO *b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return {QSslCertificate(certPem, QSsl::Pem), QSslKey(keyPem, QSsl::Ec, QSsl::Pem)};
}

}  // namespace ov::test

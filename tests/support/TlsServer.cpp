#include "TlsServer.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CertFree
{
    void operator()(X509 *x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

bool AddExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key` named `name`, signed by the issuer (itself when none).
Cert MakeCert(EVP_PKEY *key, const char *name, long serial, X509 *issuer, EVP_PKEY *issuerKey)
{
    Cert cert(X509_new());
    X509 *x = cert.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 2 * 86400);
    X509_set_pubkey(x, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(name), -1, -1, 0);
    const bool ca = !issuer;
    X509 *signer = ca ? x : issuer;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    bool ok = AddExtension(x, signer, NID_subject_key_identifier, "hash");
    if (ca) {
        ok = ok && AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && AddExtension(x, signer, NID_authority_key_identifier, "keyid") &&
             AddExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExtension(x, signer, NID_key_usage, "critical,digitalSignature") &&
             AddExtension(x, signer, NID_ext_key_usage, "serverAuth") &&
             AddExtension(x, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    if (!ok || X509_sign(x, ca ? key : issuerKey, EVP_sha256()) <= 0)
        return nullptr;
    return cert;
}

bool WritePem(const QString &path, X509 *cert, EVP_PKEY *key)
{
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "w");
    if (!f)
        return false;
    const bool ok = cert ? PEM_write_X509(f, cert) == 1
                         : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(f) == 0 && ok;
}

} // namespace

TlsServer::TlsServer(Handler onPost) : m_onPost(std::move(onPost))
{
    Key caKey(EVP_EC_gen("P-256"));
    Key key(EVP_EC_gen("P-256"));
    if (!caKey || !key)
        return;
    const Cert ca = MakeCert(caKey.get(), "Korvant test CA", 1, nullptr, nullptr);
    const Cert cert = ca ? MakeCert(key.get(), "127.0.0.1", 2, ca.get(), caKey.get()) : nullptr;
    if (!cert)
        return;
    WritePem(m_dir.filePath("ca.pem"), ca.get(), nullptr);
    WritePem(m_dir.filePath("cert.pem"), cert.get(), nullptr);
    WritePem(m_dir.filePath("key.pem"), nullptr, key.get());
}

TlsServer::~TlsServer()
{
    Stop();
}

int TlsServer::Start()
{
    if (m_server)
        return m_port;
    m_server = std::make_unique<httplib::SSLServer>(m_dir.filePath("cert.pem").toLocal8Bit().constData(),
                                                    m_dir.filePath("key.pem").toLocal8Bit().constData());
    if (!m_server->is_valid()) {
        m_server.reset();
        return 0;
    }
    m_server->Post(".*", [this](const httplib::Request &req, httplib::Response &res) {
        ++m_posts;
        m_bytes += qint64(req.body.size());
        m_onPost(req, res);
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        m_server.reset();
        return m_port = 0;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void TlsServer::Stop()
{
    if (!m_server)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

QString TlsServer::Url(const QString &path, const QString &host) const
{
    return QStringLiteral("https://%1:%2%3").arg(host).arg(m_port).arg(path);
}

QString TlsServer::CaFile() const
{
    return m_dir.filePath("ca.pem");
}

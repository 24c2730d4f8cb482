#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}

// An HTTPS server on 127.0.0.1 with an ephemeral port, in process. Its
// certificate (for 127.0.0.1 and localhost) is signed by a certificate
// authority made for this server alone; a client trusts it only when told
// to through CaFile().
class TlsServer
{
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    // Every POST goes to the handler (on the server's threads).
    explicit TlsServer(Handler onPost);
    ~TlsServer();

    // Starts listening; returns the port (0 when the server could not start).
    int Start();
    void Stop();
    QString Url(const QString &path = QStringLiteral("/kvp"), const QString &host = QStringLiteral("127.0.0.1")) const;
    // The PEM file of the certificate authority that signed the server's certificate.
    QString CaFile() const;
    // POSTs received, with what they carried.
    int Posts() const { return m_posts.load(); }
    qint64 BytesPosted() const { return m_bytes.load(); }

private:
    QTemporaryDir m_dir;
    Handler m_onPost;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_posts{0};
    std::atomic<qint64> m_bytes{0};
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;

// Packs an HTML page and the local files it shows (pictures) into one MIME HTML
// file: a multipart/related message whose first part is the page in UTF-8 at
// the location "file:///" and whose further parts are the files, each at its
// FileUrl and with a Content-ID, so the page's addresses of those files
// (PageUrl) resolve inside the message.
class MhtCreator
{
public:
    MhtCreator() = default;
    virtual ~MhtCreator() = default;

    // The address a page uses for a local file and the part's location in the
    // message: "file:///" and the path with '\' turned into '/' ("C:\a\b.jpg"
    // gives "file:///C:/a/b.jpg", "/home/a.jpg" gives "file:///home/a.jpg"),
    // blanks and other characters a URL cannot hold percent-encoded.
    static QString FileUrl(const QString &path);
    // The address the page itself uses for an attached file: "cid:" and the
    // part's Content-ID (the path percent-encoded whole, as the hot deal sheet
    // writes it), which the web engine resolves inside the message (it will not
    // show file: addresses from a saved page).
    static QString PageUrl(const QString &path);

    // The message read piece by piece and made as it is read: the page and
    // the parts' heads are kept (they are small), each file is read and
    // encoded a piece at a time, so no file and no whole message is ever
    // held. Its size is known before its first byte, and every reading of
    // it (a copy's too) gives the same bytes while the files stay as they
    // were when it was made (one boundary, one date).
    class Stream
    {
    public:
        Stream(const QString &html, const QStringList &files);
        // The same message, read from its start.
        Stream(const Stream &other);
        ~Stream();
        Stream &operator=(const Stream &) = delete;

        // False (Error says why) when a file could not be read.
        bool IsValid() const;
        QString Error() const { return m_error; }
        qint64 Size() const;
        // The size with each run of the heads and the page measured by
        // `measure` (what it takes escaped, say); the files' lines count as
        // base64, which no escape touches, and one "\r\n" each.
        qint64 SizeAs(const std::function<qint64(const char *, qsizetype)> &measure) const;
        // Copies up to `max` of the next bytes; 0 at the end, -1 when a file
        // can no longer be read as it was measured (Error says why).
        qint64 Read(char *out, qint64 max);
        // Reads again from the start.
        void Rewind();

    private:
        struct Layout;
        std::shared_ptr<const Layout> m_layout;
        qsizetype m_segment = 0;
        qsizetype m_at = 0;
        std::unique_ptr<QFile> m_file;
        qint64 m_fileRead = 0;
        QByteArray m_piece;
        QByteArray m_encoded;
        QString m_error;
    };

    // Takes the message piece by piece; false stops the writing.
    using Sink = std::function<bool(const char *data, qsizetype size)>;
    // The message into the sink as it is made; false and the reason when a
    // file cannot be read (or false when the sink refused a piece).
    bool Write(const QString &html, const QStringList &files, const Sink &sink, QString *error = nullptr) const;
    // The whole message; false and the reason when a file cannot be read.
    bool BuildMessage(const QString &html, const QStringList &files, QByteArray *message,
                      QString *error = nullptr) const;
    // Builds the message and writes it to the target; nothing is written when a
    // step fails.
    bool SaveToFile(const QString &html, const QStringList &files, const QString &target,
                    QString *error = nullptr) const;
};

#include "MhtCreator.h"

#include <QDateTime>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>

#include <cstring>
#include <functional>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Bytes per 76-character line.
constexpr qsizetype LineBytes = 57;
// Pictures are read and written in pieces of this many bytes (whole lines).
constexpr qsizetype PieceBytes = LineBytes * 16384;

using Sink = MhtCreator::Sink;

// The encoded size of n bytes in lines of 76 characters, each ended by CR LF.
qsizetype Base64LinesSize(qsizetype n)
{
    return (n + LineBytes - 1) / LineBytes * 2 + (n + 2) / 3 * 4;
}

// Base64 in lines of 76 characters, as MIME bodies are written, straight into
// `out`, which has room for Base64LinesSize(n); returns the end.
char *EncodeLines(const unsigned char *in, qsizetype n, char *out)
{
    while (n > 0) {
        const qsizetype line = qMin(n, LineBytes);
        qsizetype i = 0;
        for (; i + 3 <= line; i += 3) {
            const unsigned bits = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
            *out++ = Alphabet[bits >> 18];
            *out++ = Alphabet[(bits >> 12) & 63];
            *out++ = Alphabet[(bits >> 6) & 63];
            *out++ = Alphabet[bits & 63];
        }
        if (i < line) {
            const bool two = line - i == 2;
            const unsigned bits = (unsigned(in[i]) << 16) | (two ? unsigned(in[i + 1]) << 8 : 0u);
            *out++ = Alphabet[bits >> 18];
            *out++ = Alphabet[(bits >> 12) & 63];
            *out++ = two ? Alphabet[(bits >> 6) & 63] : '=';
            *out++ = '=';
        }
        *out++ = '\r';
        *out++ = '\n';
        in += line;
        n -= line;
    }
    return out;
}

QByteArray NewBoundary()
{
    // '-', '=' and '_' never occur in base64 lines, so no body can hold the
    // boundary. Always as long, so every message of a page has one size.
    return "----=_NextPart_Korvant_" +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
}

// The path, '\' as '/', percent-encoded but for letters, digits and "-_.!~*'()":
// what the hot deal page's sheet writes with str:encode-uri.
QByteArray ContentId(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return QUrl::toPercentEncoding(p, "!*'()");
}

} // namespace

QString MhtCreator::FileUrl(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    while (p.startsWith(u'/'))
        p.remove(0, 1);
    return QStringLiteral("file:///") + QString::fromLatin1(QUrl::toPercentEncoding(p, "/:"));
}

QString MhtCreator::PageUrl(const QString &path)
{
    return QStringLiteral("cid:") + QString::fromLatin1(ContentId(path));
}

// The message as runs of bytes made once (the heads, the page) and files
// encoded as they are read.
struct MhtCreator::Stream::Layout
{
    struct Segment
    {
        QByteArray bytes;  // a run made once, or
        QString path;      // a file of `fileSize` bytes, encoded as read
        qint64 fileSize = 0;
    };
    QList<Segment> segments;
    qint64 size = 0;
    QString error;
};

MhtCreator::Stream::Stream(const QString &html, const QStringList &files)
{
    auto layout = std::make_shared<Layout>();
    const QByteArray boundary = NewBoundary();
    QByteArray head;
    head += "From: <Saved by Korvant>\r\n";
    head += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"" + boundary + "\"\r\n";
    head += "\r\nThis is a multi-part message in MIME format.\r\n";
    head += "\r\n--" + boundary + "\r\n";
    head += "Content-Type: text/html; charset=\"utf-8\"\r\n";
    head += "Content-Transfer-Encoding: base64\r\n";
    head += "Content-Location: file:///\r\n\r\n";
    const QByteArray page = html.toUtf8();
    const qsizetype headSize = head.size();
    head.resize(headSize + Base64LinesSize(page.size()));
    char *end = EncodeLines(reinterpret_cast<const unsigned char *>(page.constData()), page.size(),
                            head.data() + headSize);
    head.resize(end - head.constData());

    QMimeDatabase types;
    for (const QString &path : files) {
        // The type is told by the name and the first piece, as the file is then read.
        QFile file(path);
        QByteArray first;
        if (file.open(QIODevice::ReadOnly))
            first = file.read(PieceBytes);
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            layout->error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
            break;
        }
        head += "\r\n--" + boundary + "\r\n";
        head += "Content-Type: " + types.mimeTypeForFileNameAndData(path, first).name().toLatin1() + "\r\n";
        head += "Content-Transfer-Encoding: base64\r\n";
        head += "Content-Location: " + MhtCreator::FileUrl(path).toLatin1() + "\r\n";
        head += "Content-ID: <" + ContentId(path) + ">\r\n\r\n";
        layout->segments.append({head, QString(), 0});
        layout->segments.append({QByteArray(), path, file.size()});
        layout->size += head.size() + Base64LinesSize(file.size());
        head.clear();
    }
    head += "\r\n--" + boundary + "--\r\n";
    layout->segments.append({head, QString(), 0});
    layout->size += head.size();
    m_error = layout->error;
    m_layout = std::move(layout);
}

MhtCreator::Stream::Stream(const Stream &other) : m_layout(other.m_layout), m_error(other.m_layout->error)
{
}

MhtCreator::Stream::~Stream() = default;

bool MhtCreator::Stream::IsValid() const
{
    return m_layout->error.isEmpty();
}

qint64 MhtCreator::Stream::Size() const
{
    return m_layout->size;
}

qint64 MhtCreator::Stream::SizeAs(const std::function<qint64(const char *, qsizetype)> &measure) const
{
    const qint64 lineEnd = measure("\r\n", 2);
    qint64 size = 0;
    for (const Layout::Segment &s : m_layout->segments) {
        if (s.path.isEmpty()) {
            size += measure(s.bytes.constData(), s.bytes.size());
        } else {
            const qint64 lines = (s.fileSize + LineBytes - 1) / LineBytes;
            size += Base64LinesSize(s.fileSize) - 2 * lines + lineEnd * lines;
        }
    }
    return size;
}

void MhtCreator::Stream::Rewind()
{
    m_segment = 0;
    m_at = 0;
    m_file.reset();
    m_fileRead = 0;
    m_encoded.clear();
    m_error = m_layout->error;
}

qint64 MhtCreator::Stream::Read(char *out, qint64 max)
{
    if (!m_error.isEmpty())
        return -1;
    const auto fail = [&](const QString &path, const QString &why) {
        m_error = QStringLiteral("Cannot read %1: %2").arg(path, why);
        m_file.reset();
        return qint64(-1);
    };
    qint64 n = 0;
    while (n < max && m_segment < m_layout->segments.size()) {
        const Layout::Segment &s = m_layout->segments[m_segment];
        if (s.path.isEmpty() || m_at < m_encoded.size()) {
            const QByteArray &from = s.path.isEmpty() ? s.bytes : m_encoded;
            const qint64 take = qMin(qint64(from.size() - m_at), max - n);
            std::memcpy(out + n, from.constData() + m_at, size_t(take));
            m_at += qsizetype(take);
            n += take;
            if (s.path.isEmpty() && m_at == from.size()) {
                ++m_segment;
                m_at = 0;
            }
            continue;
        }
        if (!m_file) {
            m_file = std::make_unique<QFile>(s.path);
            if (!m_file->open(QIODevice::ReadOnly))
                return fail(s.path, m_file->errorString());
            m_fileRead = 0;
        }
        if (m_fileRead == s.fileSize) {
            // Grown since it was measured: the part would no longer be the file.
            char more;
            if (m_file->read(&more, 1) != 0)
                return fail(s.path, QStringLiteral("it changed while the page was sent"));
            m_file.reset();
            m_encoded.clear();
            m_at = 0;
            ++m_segment;
            continue;
        }
        // Every piece but the last is whole lines, so the lines run on across pieces.
        const qint64 want = qMin(qint64(PieceBytes), s.fileSize - m_fileRead);
        m_piece.resize(qsizetype(want));
        qint64 got = 0;
        while (got < want) {
            const qint64 r = m_file->read(m_piece.data() + got, want - got);
            if (r < 0)
                return fail(s.path, m_file->errorString());
            if (r == 0)
                return fail(s.path, QStringLiteral("it changed while the page was sent"));
            got += r;
        }
        m_fileRead += want;
        m_encoded.resize(Base64LinesSize(want));
        EncodeLines(reinterpret_cast<const unsigned char *>(m_piece.constData()), want, m_encoded.data());
        m_at = 0;
    }
    return n;
}

// One pass: each file is read in pieces of whole lines and each piece is
// encoded once, then handed to the sink.
static bool WriteMessage(MhtCreator::Stream &message, const Sink &sink, QString *error)
{
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = message.Read(piece.data(), piece.size());
        if (n < 0) {
            if (error)
                *error = message.Error();
            return false;
        }
        if (n == 0)
            return true;
        if (!sink(piece.constData(), n))
            return false;
    }
}

static bool WriteMessage(const QString &html, const QStringList &files, const Sink &sink, QString *error)
{
    MhtCreator::Stream message(html, files);
    return WriteMessage(message, sink, error);
}

bool MhtCreator::Write(const QString &html, const QStringList &files, const Sink &sink, QString *error) const
{
    return WriteMessage(html, files, sink, error);
}

bool MhtCreator::BuildMessage(const QString &html, const QStringList &files, QByteArray *message,
                              QString *error) const
{
    Stream stream(html, files);
    QByteArray out;
    // Room for the whole message at once: it is never grown and copied.
    out.reserve(qsizetype(stream.Size()));
    const bool ok = WriteMessage(stream, [&](const char *data, qsizetype n) {
        out.append(data, n);
        return true;
    }, error);
    if (ok && message)
        *message = out;
    return ok;
}

bool MhtCreator::SaveToFile(const QString &html, const QStringList &files, const QString &target,
                            QString *error) const
{
    // Written as it is made: the pictures are never held whole.
    QSaveFile file(target);
    const auto cannotWrite = [&] {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(target, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return cannotWrite();
    bool writeFailed = false;
    const bool ok = WriteMessage(html, files, [&](const char *data, qsizetype n) {
        writeFailed = file.write(data, n) != n;
        return !writeFailed;
    }, error);
    if (writeFailed)
        return cannotWrite();
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return cannotWrite();
    return true;
}

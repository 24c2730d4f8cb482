/*
 * Turns "app:" command addresses and urlencoded form bodies into key-value maps. It also decides,
 * by scheme, host and port, whether a page may run commands and whether a navigation keeps the
 * session inside its origin. Decode serves both parsers, DefaultPort evens out implicit ports, and
 * Carries and SameAddress feed KeepsSession.
 */
#include "AppUrl.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Ports are compared through this default, so an https page with no port matches a server address
// naming 443; for other schemes only an explicit port tells two addresses apart.
int DefaultPort(const QString &scheme)
{
    if (scheme == u"http")
        return 80;
    if (scheme == u"https")
        return 443;
    return -1;
}

// The id counts when found in the fully encoded address or in its decoded form; an empty id or an
// invalid address never carries.
bool Carries(const QUrl &url, const QString &text)
{
    if (text.isEmpty() || !url.isValid())
        return false;
    const QByteArray full = url.toString(QUrl::FullyEncoded).toUtf8();
    return full.contains(QUrl::toPercentEncoding(text)) || QUrl::fromPercentEncoding(full).contains(text);
}

bool SameAddress(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(DefaultPort(scheme)) == b.port(DefaultPort(scheme));
}

} // namespace

QString AppUrl::Decode(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both hex digits must be present and valid: "%4" at the end or "%zz" stays as literal
        // text.
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return QString::fromUtf8(bytes);
}

bool AppUrl::ParseAppUrl(const QString &url, QString *command, AppParams *params)
{
    if (!url.startsWith(QLatin1String("app:"), Qt::CaseInsensitive))
        return false;
    // Worked example: "app:open?id=5&x=a%26b" gives the command "open" and the params id "5" and x
    // "a&b", because "%26" is decoded only after the split on "&".
    const QString rest = url.mid(4);
    const qsizetype mark = rest.indexOf(u'?');
    if (command)
        *command = mark < 0 ? rest : rest.left(mark);
    if (mark < 0 || !params)
        return true;

    // Split the raw query first, then decode each key and value, so an encoded
    // "&" or "=" stays inside its value.
    const QByteArray query = rest.mid(mark).toUtf8();
    enum { None, Key, Value } state = None;
    QByteArray key;
    QByteArray value;
    auto store = [&] { params->insert(Decode(key), Decode(value)); };
    for (qsizetype i = 0; i < query.size(); ++i) {
        const char c = query[i];
        // A pair is stored at its closing "&" or at the query's last character; a key still being
        // read at the end, or one whose "=" is the last character, is never stored.
        const bool last = i == query.size() - 1;
        switch (state) {
        case None:
            if (c == '?' || c == '&') {
                state = Key;
                key.clear();
            }
            break;
        case Key:
            // In the Key state an "&" stays part of the key, so "?a&b=1" gives the key "a&b".
            if (c == '=') {
                state = Value;
                value.clear();
            } else {
                key += c;
            }
            break;
        case Value:
            if (c == '&') {
                store();
                state = Key;
                key.clear();
            } else {
                value += c;
                if (last)
                    store();
            }
            break;
        }
    }
    return true;
}

void AppUrl::ParsePostData(const QByteArray &body, AppParams *params)
{
    if (!params)
        return;
    // Example: "a=1&b=&c=x+y" adds a as "1", skips b and adds c as "x y"; "+" becomes a blank
    // before decoding, so "%2B" still gives a literal "+".
    for (const QByteArray &piece : body.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0)
            continue;
        QByteArray value = piece.mid(eq + 1);
        if (value.isEmpty())
            continue;
        value.replace('+', ' ');
        const QString key = Decode(piece.left(eq));
        // The first value for a key wins, whether it came from the address or from earlier in the
        // body.
        if (!params->contains(key))
            params->insert(key, Decode(value));
    }
}

bool AppUrl::CommandsAllowed(const QUrl &pageUrl, bool mainFrame, const QString &ownScheme, const QString &serverUrl)
{
    if (!mainFrame || !pageUrl.isValid())
        return false;
    const QString scheme = pageUrl.scheme().toLower();
    if (!ownScheme.isEmpty() && scheme == ownScheme.toLower())
        return true;
    const QUrl server(serverUrl.trimmed());
    const QString serverScheme = server.scheme().toLower();
    if (!server.isValid() || server.host().isEmpty() || (serverScheme != u"http" && serverScheme != u"https"))
        return false;
    return scheme == serverScheme && pageUrl.host().compare(server.host(), Qt::CaseInsensitive) == 0
           && pageUrl.port(DefaultPort(scheme)) == server.port(DefaultPort(serverScheme));
}

bool AppUrl::KeepsSession(const QUrl &from, const QUrl &to, bool typed, const QString &sessionId, bool toMayCarry)
{
    // With an empty session id nothing carries it, so every navigation is kept; when only `from`
    // carries it, an untyped move to another host returns false.
    if (Carries(to, sessionId) && !toMayCarry)
        return false;
    return typed || !Carries(from, sessionId) || SameAddress(from, to);
}

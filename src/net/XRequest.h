#pragma once

#include "XmlUtil.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// One exchange with the marketplace server: a "kv_request" document posted
// over HTTP and its answer. Built as a local object by the thread that sends
// it; only Cancel() may be called from another thread.
class XRequest
{
public:
    explicit XRequest(const QString &operation, const QString &url = QString());
    ~XRequest();
    XRequest(const XRequest &) = delete;
    XRequest &operator=(const XRequest &) = delete;

    // Appends <name>value</name> to the request root; the caller may add children to it.
    XmlNode AddParam(const QString &name, const QString &value = QString());

    // The element (empty) is posted holding the source's text, read as the
    // body goes out instead of being held in the tree (a hot deal's page);
    // the tree, GetRequestXml and the trace show it empty.
    void SetStreamedText(const XmlNode &element, std::shared_ptr<XmlTextSource> source);
    // Work that needs nothing of the answer (the saved copies of a large
    // request), run on its own thread while the first attempt's body goes
    // out and awaited before that attempt returns; run in place when the
    // request is never sent.
    void RunBeside(std::function<void()> work);

    bool Send();
    // Send, and after result code 4 one re-login and one more attempt.
    bool SendWithRelogin();

    bool IsSuccess() const { return m_resultCode == 0; }
    int GetResultCode() const { return m_resultCode; }
    int GetWarningCode() const { return m_warningCode; }
    QString GetStatusText() const { return m_statusText; }
    QString GetErrorMessage() const { return m_errorMessage; }

    QString GetResponseText(const QString &path) const;
    // A child of the root (or a path below one). In the list-at-a-time mode a
    // large list is parsed when asked for and kept until another is.
    XmlNode GetResponseNode(const QString &path) const;
    // Whether the answer holds `list` below its root: no list is parsed for it.
    bool HasResponseList(const QString &list) const;
    // Where a large list's runs of items are parsed: on a thread of their own,
    // ahead of the items handed over, or in place (a caller that reads the
    // items off its storing thread already).
    enum class RunsParsed { Ahead, InPlace };
    // Calls `each` with every child named `item` of the first `list` below the
    // root, in order. In the list-at-a-time mode a large list is read one item
    // at a time (an item that cannot be read throws XmlError).
    void ForEachResponseItem(const QString &list, const QString &item, const std::function<void(const XmlNode &)> &each,
                             RunsParsed runs = RunsParsed::Ahead) const;
    // As ForEachResponseItem, in the order of GetChildDate(item, dateElement)
    // (a plain child name; ties in document order). In the list-at-a-time
    // mode only the dates are held, never the items' trees: an item whose
    // text holds its date plainly is not parsed for it, any other is read
    // once for its date and again when its turn comes.
    void ForEachResponseItemByDate(const QString &list, const QString &item, const char *dateElement,
                                   const std::function<void(const XmlNode &)> &each) const;
    XmlTime GetResponseDate(const QString &path) const;
    // The text of the first child element `name` of the element written in
    // `text`, read without parsing it; nothing where the parser could read it
    // otherwise (a comment, CDATA, a processing instruction, an attribute, a
    // prefix, a reference or a carriage return on the way). The text must be
    // one well-formed element; a missing child reads as an empty text.
    static std::optional<QString> PlainChildText(QByteArrayView text, const char *name);
    XmlNode GetResponseRoot() const;
    const XmlDoc &GetResponseDocument() const;
    QByteArray GetResponseBody() const { return m_responseBody; }

    XmlNode GetRequestRoot() const { return m_request.Root(); }
    // The body as posted: the request root without an XML declaration.
    QByteArray GetRequestXml() const { return m_request.ToXml(false); }
    QString GetOperation() const { return m_operation; }
    QString GetUrl() const { return m_url; }

    // The answer's large lists are parsed one at a time, when asked for through
    // GetResponseNode or ForEachResponseItem, instead of the whole answer at
    // once: a big answer then needs memory for its text and its largest list,
    // not for its whole tree. On unless set otherwise, but for the request
    // trace (log level 5), which writes the whole parsed answer. A reader of
    // the whole answer (GetResponseRoot, GetResponseDocument, a text inside
    // such a list) has it parsed whole when it asks; in the poll, which sets
    // this on, the other readers see the answer less those lists.
    void SetListsParsedOnDemand(bool on) { m_listsOnDemand = on; }
    // A request the server may see twice without harm (the poll) goes over
    // the connection the thread's last request left open: curl sends it again
    // on a new one, unasked, when that one was closed under it. Any other
    // opens a connection of its own and closes it after.
    void SetRepeatable(bool on) { m_repeatable = on; }
    // Lists this size or larger are left to GetResponseNode in that mode,
    // in answers of at least WholeAnswerBytes: a smaller answer is parsed
    // whole, its tree being a few megabytes at most, as one parse costs less
    // than the outline pass and a parse of each list's items.
    static constexpr qsizetype OnDemandListBytes = 64 * 1024;
    static constexpr qsizetype WholeAnswerBytes = 1024 * 1024;

    // Time-outs of this request in milliseconds (0 keeps the default).
    void SetTimeouts(int connectMs, int totalMs);
    // Defaults for requests built from now on (tests shorten them).
    static void SetDefaultTimeouts(int connectMs, int totalMs);
    // A transfer that moves less than one byte a second for this long is aborted.
    static void SetLowSpeedTime(int seconds);

    // Aborts this request's transfer (any thread).
    void Cancel() { m_cancel.store(true); }
    // Whether it was aborted so (itself, or with the others in flight).
    bool IsCancelled() const { return m_cancel.load(); }
    // Aborts every transfer in progress and every later one until cleared
    // (set at exit, so no worker hangs on the network).
    static void CancelAll(bool on = true);
    static bool IsCancelAll();
    // Aborts every transfer running now, on any thread, and no later one
    // (exit: what the member waits for ends, the logout still goes out).
    // Returns how many there were.
    static int CancelInFlight();

    // After a failure: whether the whole body went out and no whole answer
    // came back, so the server may have the record. A body cut midway (a
    // Cancel) cannot have been taken; an error status that arrived whole
    // (HTTP 500) says the server did not take it.
    bool MayHaveReachedServer() const { return m_bodySent; }
    // The HTTP status of the last answer that arrived whole; 0 without one.
    int GetHttpStatus() const { return m_httpStatus; }

    // The status texts the request sets.
    static QString NetworkErrorText(const QString &description);
    static QString AnswerTooLargeText() { return QStringLiteral("The server's answer was too large."); }
    static QString CancelledText() { return QStringLiteral("The request was cancelled."); }
    static QString WebPageText()
    {
        return QStringLiteral("The server answered with a web page instead of its data. It may be down for "
                              "maintenance or a proxy may stand in the way; please try again later.");
    }

    // The largest answer accepted: many times the largest real poll, small
    // enough that reading and parsing it stay within memory and seconds.
    static constexpr qsizetype MaxAnswerBytes = qsizetype(64) * 1024 * 1024;
    // Status and error texts are cut to this many characters; the log keeps more.
    static constexpr int MaxShownChars = 500;

    // A text no field names as the log's last net keeps it: passwords,
    // security codes, card expiry, payment accounts and sessions hidden,
    // cards laid out as printed down to their last four digits
    // (SecretText::MaskText).
    static QString MaskSecrets(const QString &xml);
    // A parsed document as the trace writes it, chosen by each element's
    // and attribute's name: secrets hidden, free text described by what it
    // is and its length, plain values as they are (SecretText::TraceValue).
    static QString MaskedDocument(const XmlNode &root);
    // One such element's text as it may be kept ("cc_number", "password", ...).
    static QString MaskedValue(const QString &element, const QString &value);

    // True when a request to this address would travel unencrypted beyond
    // this machine: not https, and not to a loopback address.
    static bool SendsInClear(const QString &url);
    // Where a request goes unless given an address: the settings' server.
    static QString ServerUrl();
    // The address as the member's agreement names it: "scheme://host:port".
    static QString ServerAddress(const QString &url);
    // Whether the password and the session may go to this address: it is
    // encrypted or on this machine, or the member agreed to send them there
    // in clear (AllowInClear).
    static bool MayCarryLogin(const QString &url);
    // The member's agreement for this address, kept in the settings (saved
    // with them).
    static void AllowInClear(const QString &url);
    // The addresses ("scheme://host:port") the member agreed to, in the order agreed.
    static QStringList AgreedInClear();
    // Keeps only these of the agreed addresses (the member withdrew the rest).
    static void KeepAgreedInClear(const QStringList &addresses);
    // The session id as it may be written into an address (a marketplace
    // page): empty where it may not go (MayCarryLogin).
    static QString SessionIdFor(const QString &url);
    // Why a request carrying the password or the session was not sent to
    // this address.
    static QString NotAgreedText(const QString &url);
    // Whether the answer to this operation holds card data ("getOrder").
    static bool AsksForCardData(const QString &operation);
    // Certificate authorities trusted in place of the system's (a test's own
    // CA); empty restores the system's.
    static void SetCaFile(const QString &path);

    // How long a send waits for another thread's re-login.
    static constexpr int ReloginWaitMs = 120000;

private:
    bool SendRequest();
    bool SendWithReloginHere();
    bool Transfer(XmlReadStream &body, QByteArray &answer);
    void Fail(const QString &statusText, const QString &logged = QString());
    void SetStatusShown(const QString &text, const QString &logged = QString());

    QString m_operation;
    QString m_url;
    QList<std::pair<XmlNode, std::shared_ptr<XmlTextSource>>> m_streamed;
    std::function<void()> m_beside;
    XmlDoc m_request;
    mutable XmlDoc m_response;
    QByteArray m_responseBody;
    // Parses the whole answer in place of its outline (a reader needs it whole).
    void MakeWhole() const;

    std::optional<bool> m_listsOnDemand;
    bool m_repeatable = false;
    bool m_wholeOnRequest = false;
    mutable QList<XmlDoc::Part> m_listParts;
    mutable XmlDoc m_listDoc;
    mutable qsizetype m_listIndex = -1;
    QString m_statusText = QStringLiteral("Initialization");
    QString m_errorMessage;
    QString m_httpReason;
    int m_resultCode = -1;
    int m_warningCode = 0;
    int m_httpStatus = 0;
    int m_connectTimeoutMs;
    int m_totalTimeoutMs;
    quint64 m_sentGeneration = 0;
    std::atomic<bool> m_cancel{false};
    bool m_bodySent = false;
    qint64 m_bodySize = 0;

    friend struct XRequestCurl;
};

/*
 * Collects helper routines: lenient number parsing that stops at the first non-digit and falls
 * back to zero, C-locale number and money formatting with thousands separators, small text fixes,
 * and XSL transformation through libxml2 and libxslt. Compiled style sheets are cached per path in
 * one process-wide XslGlobals behind a mutex, checked against the file's existence, time and size,
 * and failed loads are cached as well. TransformXml parses the text, loads the sheet from the
 * application's XSL folder and hands both to ApplyXslSheet. Messages routed through CollectError
 * while an ErrorScope is open on the thread are gathered there and become the text of an error
 * message box.
 */
#include "Utils.h"

#include "AppCore.h"
#include "Interfaces.h"
#include "XVersionInfo.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringDecoder>

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/imports.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The C isspace set, tested on UTF-16 units, so no other Unicode space counts.
bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

} // namespace

// --- numbers and money ------------------------------------------------------------

int Utils::StrToInt(const QString &text)
{
    // Reads like atoi but cannot overflow: leading whitespace, one optional sign, then digits up
    // to the first other character; no digits gives 0, so "12abc" gives 12 and "" gives 0.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Clamping at INT_MAX + 1 lets "-2147483648" come out exactly as INT_MIN, and any longer
        // run of digits also ends as INT_MIN or INT_MAX, e.g. "  -2147483649x" gives INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;  // saturated; keep reading the digits
    }
    if (negative)
        return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

double Utils::StrToDouble(const QString &text)
{
    // Works on the UTF-8 bytes because std::from_chars needs chars; the parse is
    // locale-independent, so "1,5" reads as 1 and trailing text is ignored.
    const QByteArray bytes = text.toUtf8();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    // from_chars rejects a leading '+', so it is skipped here; "+-5" would then parse as -5, so
    // that form is refused and gives 0.
    if (p < end && *p == '+') {
        ++p;
        if (p < end && *p == '-')
            return 0.0;
    }
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    // No number, a value out of range, or the "inf" and "nan" that the general format accepts all
    // come out as 0.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return value;
}

int Utils::CompareNumbers(const QString &a, const QString &b)
{
    // Compares as integers after StrToInt, so "10" is above "9" and text without digits equals 0.
    const int x = StrToInt(a);
    const int y = StrToInt(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int Utils::StrToRating(const QString &text)
{
    if (text.isEmpty() || text == u"0")
        return 0;
    const int value = StrToInt(text);
    // Values above 5 are clamped, e.g. "7" gives 5.
    return value > 5 ? 5 : value;
}

bool Utils::IsNumeric(const QString &text)
{
    // Only ASCII digits pass after trimming; a sign, a point or a separator makes it false.
    const QString trimmed = text.trimmed();
    for (const QChar c : trimmed) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString Utils::FormatNumber(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    // Beyond this every digit of a normal double is already zero.
    if (decimals > 340)
        decimals = 340;
    // Zero, subnormal, infinite and NaN values are all printed as zero.
    const double magnitude = std::fabs(value);
    if (!std::isfinite(value) || magnitude > DBL_MAX || magnitude < DBL_MIN)
        value = 0.0;

    // C-locale fixed notation, like "%.*f" in the "C" locale.
    std::vector<char> buffer(size_t(DBL_MAX_10_EXP + decimals + 8));
    // The buffer holds up to 308 integer digits plus sign, point and the decimals, so to_chars has
    // room for any finite value at the clamped precision.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    const QString printed = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());

    // Splits "-1234567.89" into integer "-1234567" and fraction "89"; the fraction is the last
    // `decimals` characters of the printed text.
    QString integer = printed;
    QString fraction;
    if (decimals > 0) {
        const qsizetype dot = printed.indexOf(u'.');
        integer = dot >= 0 ? printed.left(dot) : printed;
        fraction = printed.right(decimals);
    }
    bool negative = false;
    // A leading non-digit can only be the minus sign; it is taken off here and added back after
    // grouping.
    if (!integer.isEmpty() && !integer[0].isDigit()) {
        integer.remove(0, 1);
        // An amount that rounds to zero prints as zero, never "-0".
        const auto nonZero = [](const QString &digits) {
            return std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c != u'0'; });
        };
        negative = nonZero(integer) || nonZero(fraction);
    }
    // Inserts commas from the right every three digits: "1234567" gets one at 4, then at 1, giving
    // "1,234,567". So -1234567.891 with 2 decimals prints "-1,234,567.89", while -0.004 prints
    // "0.00".
    if (integer.size() >= 4) {
        for (qsizetype pos = integer.size() - 3; pos > 0; pos -= 3)
            integer.insert(pos, u',');
    }
    QString text = negative ? u'-' + integer : integer;
    if (decimals > 0)
        text += u'.' + fraction;
    return text;
}

QString Utils::FormatMoney(double value, int decimals)
{
    // FormatNumber(-1.5, 2) gives "-1.50", and the dollar sign goes after the minus: "-$1.50".
    QString text = FormatNumber(value, decimals);
    // Decided on the printed text: a tiny negative value that prints as 0 has no sign.
    text.insert(text.startsWith(u'-') ? 1 : 0, u'$');
    return text;
}

QString Utils::NormalizeMoney(const QString &text, int decimals)
{
    // Accepts what FormatMoney writes, so "  -$1,234.5" becomes "-1234.5" and then "-$1,234.50"
    // with 2 decimals; unreadable text becomes zero dollars.
    QString money = text;
    qsizetype start = 0;
    while (start < money.size() && IsSpace(money[start]))
        ++start;
    money.remove(0, start);
    if (!money.isEmpty()) {
        if (money.startsWith(u'$'))
            money.remove(0, 1);
        else if (money.startsWith(u"-$"))
            money.remove(1, 1);  // what FormatMoney writes for a negative amount
        money.remove(u',');
    }
    return FormatMoney(StrToDouble(money), decimals);
}

// --- texts ---------------------------------------------------------------------------

QString Utils::EscapeSqlQuotes(const QString &text)
{
    // Doubles every single quote so the text can sit inside a '...' SQL literal: it's becomes
    // it''s.
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return out;
}

QString Utils::ToCrLf(const QString &text)
{
    QString out;
    // Reserves one extra unit per line feed, the most carriage returns that can be added.
    out.reserve(text.size() + text.count(u'\n'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only a bare line feed gets a carriage return, so existing pairs stay single: "a\r\nb\nc"
        // becomes "a\r\nb\r\nc".
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += u'\r';
        out += text[i];
    }
    return out;
}

QString Utils::AddHttpPrefix(const QString &url)
{
    if (url.isEmpty() || url.startsWith(u"http://", Qt::CaseInsensitive)
        || url.startsWith(u"https://", Qt::CaseInsensitive))
        return url;
    return QStringLiteral("http://") + url;
}

// --- version, time, random ----------------------------------------------------------

QString Utils::GetClientVersion()
{
    XVersionInfo info;
    // Product version and build are read through XVersionInfo after Open and joined with a dot.
    info.Open();
    return info.GetProductVersion() + u'.' + info.GetProductBuild();
}

QString Utils::GetCurrentYear()
{
    const QDate today = QDate::currentDate();
    // Gives "0" when the system date cannot be read.
    return today.isValid() ? QString::number(today.year()) : QStringLiteral("0");
}

QString Utils::GenerateRandomDigits(bool reseed)
{
    Q_UNUSED(reseed);
    // Eight characters, each a value below 9 from the shared QRandomGenerator added to '0'.
    QString digits;
    for (int i = 0; i < 8; ++i)
        digits += QChar(u'0' + QRandomGenerator::global()->bounded(9));
    return digits;
}

// --- XSL -------------------------------------------------------------------------------

namespace {

constexpr char kXslErrorCaption[] = "Error of XSL transformation";

// libxml2 and libxslt report through printf-like callbacks. The texts of the
// current thread's transformation go to its own sink; anything else keeps
// going to stderr as before.
thread_local QByteArray *t_errorSink = nullptr;

// Formats into a fixed 2048-byte buffer, so longer messages are cut; the text goes to the sink of
// whichever ErrorScope is open on this thread.
void CollectError(void *, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (t_errorSink)
        t_errorSink->append(text);
    else
        std::fputs(text, stderr);
}

// Opens a per-thread error collection for one parse or transformation; scopes nest because the
// previous sink and libxml2 handler are put back on destruction.
class ErrorScope
{
public:
    ErrorScope() : m_previous(t_errorSink)
    {
        t_errorSink = &errors;
        // libxml2's generic handler is per thread.
        m_savedFunc = xmlGenericError;
        m_savedContext = xmlGenericErrorContext;
        xmlSetGenericErrorFunc(nullptr, &CollectError);
    }
    ~ErrorScope()
    {
        xmlSetGenericErrorFunc(m_savedContext, m_savedFunc);
        t_errorSink = m_previous;
    }
    ErrorScope(const ErrorScope &) = delete;
    ErrorScope &operator=(const ErrorScope &) = delete;

    // All collected messages as one trimmed string, empty when nothing was reported.
    QString Text() const { return QString::fromUtf8(errors).trimmed(); }
    QByteArray errors;

private:
    QByteArray *m_previous;
    xmlGenericErrorFunc m_savedFunc;
    void *m_savedContext;
};

// Built once on first use by Xsl(): sets up the parser, EXSLT and the global libxslt error
// handler, and builds security preferences that forbid writing files, creating folders and any
// network access; ApplyXslSheet attaches them to each transform context.
struct XslGlobals
{
    XslGlobals()
    {
        xmlInitParser();
        xsltInit();
        // The EXSLT functions (str:encode-uri and the rest) for every sheet.
        exsltRegisterAll();
        xsltSetGenericErrorFunc(nullptr, &CollectError);
        security = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(security, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(security, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(security, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(security, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    }
    ~XslGlobals() { xsltFreeSecurityPrefs(security); }

    // A failed load is kept too, with its reason, so that a missing or broken
    // file is neither read nor reported again until it changes.
    struct Sheet
    {
        // exists, modified and size form the signature a cached entry is checked against on the
        // next load.
        bool exists = false;
        QDateTime modified;
        qint64 size = -1;
        // Null when loading failed; error then holds the reason.
        std::shared_ptr<xsltStylesheet> style;
        QString error;
        // Every file the compiled sheet was read from (its imports and
        // includes too) with its bytes then.
        QList<QPair<QString, QByteArray>> sources;
    };

    xsltSecurityPrefsPtr security = nullptr;
    // Guards sheets; LoadSheet holds it while compiling, so a path is compiled by one thread at a
    // time.
    QMutex mutex;
    QHash<QString, Sheet> sheets;
};

XslGlobals &Xsl()
{
    // A function-local static, initialised once even when several threads call first.
    static XslGlobals globals;
    return globals;
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, so a vanished source differs from its stored bytes
    // unless those were empty too.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SheetFiles(xsltStylesheetPtr style, QStringList &files)
{
    // Walks the sheet, its sibling imports through next, the documents each one includes, and
    // recursively each one's imports, collecting every document URL.
    for (; style; style = style->next) {
        if (style->doc && style->doc->URL)
            files << QString::fromUtf8(reinterpret_cast<const char *>(style->doc->URL));
        for (xsltDocumentPtr d = style->docList; d; d = d->next) {
            if (d->doc && d->doc->URL)
                files << QString::fromUtf8(reinterpret_cast<const char *>(d->doc->URL));
        }
        SheetFiles(style->imports, files);
    }
}

QList<QPair<QString, QByteArray>> SheetSources(xsltStylesheetPtr style)
{
    QStringList files;
    SheetFiles(style, files);
    QList<QPair<QString, QByteArray>> sources;
    for (const QString &file : files)
        sources.append({file, FileBytes(file)});
    return sources;
}

// The compiled sheet of the file, compiled again when the file has changed
// or when the caller asks for a fresh read: then only when the bytes of a
// file it was read from differ (an edit within the same second counts). A failure is remembered until the
// file changes; *known tells that it was met before.
std::shared_ptr<xsltStylesheet> LoadSheet(const QString &path, QString &error, bool fresh, bool *known = nullptr)
{
    XslGlobals &g = Xsl();
    const QFileInfo info(path);
    // The lock covers the lookup and the compilation, so a racing call waits and then finds the
    // new entry.
    QMutexLocker lock(&g.mutex);
    const auto found = g.sheets.constFind(path);
    // Cache hit without a fresh read: same existence, modification time and size as at the last
    // load. A stored failure comes back as null with its reason and sets *known.
    if (!fresh && found != g.sheets.constEnd() && found->exists == info.exists()
        && found->modified == info.lastModified() && found->size == info.size()) {
        if (!found->style) {
            error = found->error;
            if (known)
                *known = true;
        }
        return found->style;
    }
    // A fresh read reuses the compiled sheet only when each source file still holds the bytes
    // stored at compile time; any difference, a failed entry or an entry without sources compiles
    // again.
    if (fresh && found != g.sheets.constEnd() && found->style && !found->sources.isEmpty()
        && std::all_of(found->sources.cbegin(), found->sources.cend(),
                       [](const auto &source) { return FileBytes(source.first) == source.second; }))
        return found->style;
    // Records the failure under the file's current signature, so it is neither retried nor
    // reported again until the file changes.
    const auto failed = [&](const QString &reason) {
        error = reason;
        g.sheets.insert(path, {info.exists(), info.lastModified(), info.size(), nullptr, reason, {}});
        return nullptr;
    };
    if (!info.exists())
        return failed(QStringLiteral("Cannot load %1").arg(path));

    ErrorScope scope;
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    // An allocation failure is not cached, so the next call tries again.
    if (!parser) {
        error = QStringLiteral("Out of memory.");
        return nullptr;
    }
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDocPtr doc = xmlCtxtReadFile(parser, QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET);
    if (!doc) {
        const xmlError *e = xmlCtxtGetLastError(parser);
        // Prefers the parser context's last error message, then the collected text, then a generic
        // one.
        QString reason = e && e->message ? QString::fromUtf8(e->message).trimmed() : scope.Text();
        if (reason.isEmpty())
            reason = QStringLiteral("Cannot load %1").arg(path);
        xmlFreeParserCtxt(parser);
        return failed(reason);
    }
    xmlFreeParserCtxt(parser);
    xsltStylesheetPtr style = xsltParseStylesheetDoc(doc);  // owns doc on success
    // Compilation errors counted in style->errors make it a failure even when a sheet object came
    // back.
    if (!style || style->errors > 0) {
        // Freeing the sheet frees doc with it; doc is freed directly only when no sheet was built.
        if (style)
            xsltFreeStylesheet(style);
        else
            xmlFreeDoc(doc);
        QString reason = scope.Text();
        if (reason.isEmpty())
            reason = QStringLiteral("Invalid style sheet %1").arg(path);
        return failed(reason);
    }
    // The cache and the caller share ownership, so a sheet dropped from the cache stays alive
    // while a caller still holds it.
    std::shared_ptr<xsltStylesheet> shared(style, &xsltFreeStylesheet);
    g.sheets.insert(path, {true, info.lastModified(), info.size(), shared, QString(), SheetSources(style)});
    return shared;
}

QString DecodeOutput(const xmlChar *bytes, int size, xsltStylesheetPtr style)
{
    const auto *data = reinterpret_cast<const char *>(bytes);
    const xmlChar *encoding = nullptr;
    // Looks up the xsl:output encoding through the sheet and its imports.
    XSLT_GET_IMPORT_PTR(encoding, style, encoding);
    // Output in another encoding that Qt can decode is decoded with it; UTF-8, no encoding or one
    // Qt does not know is read as UTF-8.
    if (encoding && xmlStrcasecmp(encoding, BAD_CAST "UTF-8") != 0) {
        QStringDecoder decoder(reinterpret_cast<const char *>(encoding));
        if (decoder.isValid())
            return decoder.decode(QByteArrayView(data, size));
    }
    return QString::fromUtf8(data, size);
}

QString Fail(const QString &text)
{
    // Without an application object the message is dropped; either way the caller gets an empty
    // string.
    if (AppCore *app = theAppIfAny())
        app->ShowMessageBox(text, QString::fromLatin1(kXslErrorCaption), MsgBox::IconError);
    return QString();
}

} // namespace

QString Utils::TransformXml(const QByteArray &xmlText, const QString &sheetName)
{
    // Builds the globals first, so xmlInitParser has run before this thread parses.
    Xsl();
    QString parseError;
    xmlDocPtr doc = nullptr;
    {
        // This scope closes before the transformation, which opens its own.
        ErrorScope scope;
        xmlParserCtxtPtr parser = xmlNewParserCtxt();
        if (parser) {
            // Server text: no network, no external entities, no DTD loading.
            doc = xmlCtxtReadMemory(parser, xmlText.constData(), int(qMin<qsizetype>(xmlText.size(), INT_MAX)),
                                    nullptr, nullptr, XML_PARSE_NONET);
            if (!doc) {
                const xmlError *e = xmlCtxtGetLastError(parser);
                parseError = e && e->message ? QString::fromUtf8(e->message).trimmed() : scope.Text();
            }
            xmlFreeParserCtxt(parser);
        }
    }
    // A parse failure with no message of its own gets a generic one.
    if (!doc)
        return Fail(parseError.isEmpty() ? QStringLiteral("The document is not well-formed XML.") : parseError);
    const QString result = TransformXml(doc, sheetName);
    // The parsed document is owned here and freed after the transformation, whatever its outcome.
    xmlFreeDoc(doc);
    return result;
}

QString Utils::TransformXml(xmlDocPtr document, const QString &sheetName)
{
    if (!document)
        return Fail(QStringLiteral("No document to transform."));
    AppCore *app = theAppIfAny();
    // Sheets are looked up in the application's XSL folder; without an application the path is "/"
    // plus the name.
    const QString path = (app ? app->GetXslFolder() : QString()) + u'/' + sheetName;
    QString error;
    bool known = false;
    const XslSheet style = LoadSheet(path, error, false, &known);
    // A failure already met for this unchanged file returns empty without another message box, so
    // a broken sheet is reported once until it is edited.
    if (!style)
        return known ? QString() : Fail(error);
    // Any error text from the run goes to Fail, so the user sees it and the result is empty.
    const QString text = ApplyXslSheet(style, document, &error);
    if (!error.isEmpty())
        return Fail(error);
    return text;
}

Utils::XslSheet Utils::LoadXslSheet(const QString &path, QString *error, bool fresh)
{
    QString reason;
    // Unlike TransformXml this shows nothing; the reason, empty on success, goes to the caller
    // only when asked for.
    XslSheet style = LoadSheet(path, reason, fresh);
    if (error)
        *error = reason;
    return style;
}

QString Utils::ApplyXslSheet(const XslSheet &style, xmlDocPtr document, QString *error)
{
    XslGlobals &g = Xsl();
    QString failure;
    QString text;
    // A null sheet or document fails with the same message as a missing document.
    if (!style || !document) {
        failure = QStringLiteral("No document to transform.");
    } else {
        ErrorScope scope;
        AppCore *app = theAppIfAny();
        const QString folder = app ? app->GetXslFolder() : QString();
        // xsl:strip-space edits the source in place: work on a copy then.
        xmlDocPtr input = document;
        // The deep copy is freed at the end; if copying fails, input is null and the call ends as
        // out of memory.
        if (style->stripSpaces)
            input = xmlCopyDoc(document, 1);
        xsltTransformContextPtr ctxt = input ? xsltNewTransformContext(style.get(), input) : nullptr;
        if (ctxt) {
            // Each context gets the shared security preferences, its own error callback, and NONET
            // for documents the sheet loads while running.
            xsltSetCtxtSecurityPrefs(g.security, ctxt);
            xsltSetTransformErrorFunc(ctxt, nullptr, &CollectError);
            xsltSetCtxtParseOptions(ctxt, XSLT_PARSE_OPTIONS | XML_PARSE_NONET);
            const QByteArray folderUtf8 = folder.toUtf8();
            // The XSL folder is passed as the parameter xsl-path; xsltQuoteOneUserParam passes it
            // as a string literal, so it is not evaluated as an XPath expression.
            bool ok = xsltQuoteOneUserParam(ctxt, BAD_CAST "xsl-path", BAD_CAST folderUtf8.constData()) == 0;
            xmlDocPtr result = ok ? xsltApplyStylesheetUser(style.get(), input, nullptr, nullptr, nullptr, ctxt) : nullptr;
            // A result tree alone is not success: errors during the run change the context state.
            ok = result && ctxt->state == XSLT_STATE_OK;
            if (ok) {
                xmlChar *bytes = nullptr;
                int size = 0;
                // Serialises with the sheet's output settings; empty output leaves bytes null and
                // the text empty, which still counts as success.
                if (xsltSaveResultToString(&bytes, &size, result, style.get()) == 0) {
                    if (bytes)
                        text = DecodeOutput(bytes, size, style.get());
                } else {
                    ok = false;
                }
                xmlFree(bytes);
            }
            if (result)
                xmlFreeDoc(result);
            xsltFreeTransformContext(ctxt);
            // The collected text becomes the failure, or a generic message when there is none;
            // messages from a successful run are dropped.
            if (!ok)
                failure = scope.Text().isEmpty() ? QStringLiteral("The transformation failed.") : scope.Text();
        } else {
            failure = QStringLiteral("Out of memory.");
        }
        if (input && input != document)
            xmlFreeDoc(input);
    }
    if (error)
        *error = failure;
    // On failure the text is discarded and the result is empty; *error is set to an empty string
    // on success.
    return failure.isEmpty() ? text : QString();
}

void Utils::ClearXslCache()
{
    XslGlobals &g = Xsl();
    QMutexLocker lock(&g.mutex);
    // Every path is loaded and compiled again on its next use, failures included.
    g.sheets.clear();
}

QString Utils::FromUtf8Text(const char *bytes, qsizetype size)
{
    if (!bytes)
        return {};
    // A negative size means bytes is NUL-terminated.
    if (size < 0)
        size = qsizetype(qstrlen(bytes));
    // With a UTF-8 byte-order mark, the decoder keeps it as a U+FEFF character at the start of the
    // result, as ConvertInitialBom asks.
    if (size >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF') {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(bytes, size));
    }
    return QString::fromUtf8(bytes, size);
}

#include "SecretText.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace SecretText {

namespace {

QString LocalName(QStringView name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    return name.mid(colon + 1).toString().toCaseFolded();
}

const QSet<QString> &CardNumberNames()
{
    static const QSet<QString> names = {"cc_number", "ccnumber", "cc_num", "card_number", "cardnumber", "card_no"};
    return names;
}

const QSet<QString> &OtherSecretNames()
{
    static const QSet<QString> names = {
        "password",      "passwd",         "cc_v_number",  "cvv",          "cvv2",         "cvc",
        "cvc2",          "security_code",  "securitycode", "cc_month",     "cc_year",      "cc_exp",
        "cc_expiry",     "exp_month",      "exp_year",     "expiry",       "expiry_month", "expiry_year",
        "expiration",    "expiration_date", "payment_account", "account_number", "session_id",   "sessionid",
    };
    return names;
}

// The names above as alternatives of a pattern (matched without case): the
// patterns below stop only where a secret name stands, not at every tag.
QString NamesPattern()
{
    QStringList names = CardNumberNames().values() + OtherSecretNames().values();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    for (QString &name : names)
        name = QRegularExpression::escape(name);
    return QStringLiteral("(?:%1)").arg(names.join(u'|'));
}

// Any of the names above may be in the text: only then are tags looked at.
// Each match of a pattern checks the whole text for valid UTF-16 unless told
// not to: on a long trace, one check per tag made masking quadratic. The text
// is checked once here instead (a lone surrogate, which no log line keeps
// anyway, becomes U+FFFD) and every match skips the check.
constexpr auto Checked = QRegularExpression::DontCheckSubjectStringMatchOption;

QString ValidUtf16(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *data = text.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (data[i].isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate())
            ++i;
        else if (data[i].isSurrogate())
            break;
    }
    if (i == n)
        return text;
    QString valid = text;
    for (; i < n; ++i) {
        if (valid[i].isHighSurrogate() && i + 1 < n && valid[i + 1].isLowSurrogate())
            ++i;
        else if (valid[i].isSurrogate())
            valid[i] = QChar::ReplacementCharacter;
    }
    return valid;
}

bool MayHoldSecretName(const QString &text)
{
    static const QRegularExpression stems(
        QStringLiteral("pass|cc_|card|cvv|cvc|secur|exp|account|session"), QRegularExpression::CaseInsensitiveOption);
    return stems.match(text, 0, QRegularExpression::NormalMatch, Checked).hasMatch();
}

// Markup's angle brackets, also as escaped text (a server's error quoting the
// request, once or twice escaped).
#define KV_LT "(?:<|&(?:amp;)*lt;)"
#define KV_GT "(?:>|&(?:amp;)*gt;)"

// Secret elements: the value up to the element's end tag (or, unclosed, up to
// the next end tag of any element) is masked whole, nested markup included.
QString MaskElements(const QString &text)
{
    static const QRegularExpression open(
        QStringLiteral(KV_LT "\\s*((?:[A-Za-z_][\\w.-]*:)?(%1))(?=[\\s/>&])(?:\\s[^<>]*?)?(/?)" KV_GT)
            .arg(NamesPattern()),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyClose(
        QStringLiteral(KV_LT "/\\s*(?:[A-Za-z_][\\w.-]*:)?([A-Za-z_][\\w.-]*)\\s*" KV_GT));
    QString out;
    qsizetype from = 0;
    qsizetype searchFrom = 0;
    bool changed = false;
    while (true) {
        const QRegularExpressionMatch m = open.match(text, searchFrom, QRegularExpression::NormalMatch, Checked);
        if (!m.hasMatch())
            break;
        searchFrom = m.capturedEnd(0);
        const QString name = m.captured(2);
        if (!m.captured(3).isEmpty() || !IsSecretName(name))
            continue;
        const qsizetype valueStart = m.capturedEnd(0);
        // Its own end tag, else the first end tag of any element.
        qsizetype valueEnd = -1;
        qsizetype firstEnd = -1;
        for (auto it = anyClose.globalMatch(text, valueStart, QRegularExpression::NormalMatch, Checked); it.hasNext();) {
            const QRegularExpressionMatch end = it.next();
            if (firstEnd < 0)
                firstEnd = end.capturedStart(0);
            if (end.capturedView(1).compare(name, Qt::CaseInsensitive) == 0) {
                valueEnd = end.capturedStart(0);
                break;
            }
        }
        if (valueEnd < 0)
            valueEnd = firstEnd >= 0 ? firstEnd : text.size();
        if (valueEnd == valueStart)
            continue;
        out += QStringView(text).mid(from, valueStart - from);
        out += MaskValue(name, text.mid(valueStart, valueEnd - valueStart));
        from = valueEnd;
        searchFrom = valueEnd;
        changed = true;
    }
    if (!changed)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

// A quoted value keeps its quotes (escaped ones too) around the stand-in.
QString HiddenLike(QStringView value)
{
    for (QLatin1String quote : {QLatin1String("&quot;"), QLatin1String("&apos;")}) {
        if (value.startsWith(quote))
            return quote + QLatin1String(Hidden) + quote;
    }
    if (value.startsWith(u'"') || value.startsWith(u'\''))
        return u'"' + QLatin1String(Hidden) + u'"';
    return QLatin1String(Hidden);
}

bool IsEmptyQuoted(QStringView value)
{
    return value == u"\"\"" || value == u"''" || value == u"&quot;&quot;" || value == u"&apos;&apos;";
}

// Secret attributes (escaped ones too), name=value pairs in plain text and
// JSON members ("cvv":"123").
QString MaskAttributes(const QString &text)
{
    static const QRegularExpression pair(
        QStringLiteral("(?<![\\w.:-])((?:[A-Za-z_][\\w.-]*:)?(%1)\\s*=\\s*)"
                       "(\"[^\"]*\"|'[^']*'|&quot;.*?&quot;|&apos;.*?&apos;|[^\\s\"'<>&,;()]+)"
                       "|(?:\"|&quot;)(%1)(?:\"|&quot;)\\s*:\\s*"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"|&quot;.*?&quot;|[^\\s\"'<>&,;:{}\\[\\]]+)")
            .arg(NamesPattern()),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    bool changed = false;
    for (auto it = pair.globalMatch(text, 0, QRegularExpression::NormalMatch, Checked); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int valueGroup = m.capturedStart(3) >= 0 ? 3 : 5;
        if (!IsSecretName(m.capturedView(valueGroup - 1)))
            continue;
        const QStringView value = m.capturedView(valueGroup);
        if (IsEmptyQuoted(value))
            continue;
        out += QStringView(text).mid(from, m.capturedStart(valueGroup) - from);
        out += HiddenLike(value);
        from = m.capturedEnd(valueGroup);
        changed = true;
    }
    if (!changed)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// What may stand between the groups of a card's digits as people type them.
bool IsSeparator(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'-':
    case u'.':
    case u'/':
        return true;
    default:
        return false;
    }
}

// Runs of digit groups with separators between them: every stretch of whole
// groups holding 13 to 19 digits that passes the Luhn check is a card number
// and keeps only its last four digits. A card typed beside an expiry, a
// security code or a quantity is such a stretch; a stretch never cuts a
// group, so a long id made of one group is judged whole.
void MaskCardNumbers(QString &text)
{
    struct Group
    {
        qsizetype from;
        qsizetype to;
    };
    std::vector<Group> groups;
    std::vector<std::pair<size_t, size_t>> cards;  // first and last group of each
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar *data = text.constData();
        if (!IsAsciiDigit(data[i])) {
            ++i;
            continue;
        }
        groups.clear();
        qsizetype digits = 0;
        qsizetype j = i;
        while (true) {
            const qsizetype from = j;
            while (j < n && IsAsciiDigit(data[j]))
                ++j;
            groups.push_back({from, j});
            digits += j - from;
            qsizetype k = j;
            while (k < n && IsSeparator(data[k]))
                ++k;
            if (k == j || k >= n || !IsAsciiDigit(data[k]))
                break;
            j = k;
        }
        i = j;
        if (digits < 13)
            continue;
        // The Luhn sum runs from a stretch's last digit: for each last group,
        // the stretches ending there are summed growing leftwards.
        cards.clear();
        for (size_t last = groups.size(); last-- > 0;) {
            int sum = 0;
            int count = 0;
            for (size_t first = last + 1; first-- > 0 && count <= 19;) {
                for (qsizetype p = groups[first].to; p-- > groups[first].from && count <= 19;) {
                    int d = data[p].unicode() - u'0';
                    if (count % 2 == 1) {
                        d *= 2;
                        if (d > 9)
                            d -= 9;
                    }
                    sum += d;
                    ++count;
                }
                if (count >= 13 && count <= 19 && sum % 10 == 0)
                    cards.emplace_back(first, last);
            }
        }
        for (const auto &[first, last] : cards) {
            int kept = 0;
            for (size_t g = last + 1; g-- > first;) {
                for (qsizetype p = groups[g].to; p-- > groups[g].from;) {
                    if (kept < 4)
                        ++kept;
                    else
                        text[p] = u'*';
                }
            }
        }
    }
}

} // namespace

bool IsCardNumberName(QStringView name)
{
    return CardNumberNames().contains(LocalName(name));
}

bool IsPasswordName(QStringView name)
{
    const QString local = LocalName(name);
    return local == u"password" || local == u"passwd";
}

bool IsPaymentName(QStringView name)
{
    const QString local = LocalName(name);
    return CardNumberNames().contains(local) ||
           (OtherSecretNames().contains(local) && local != u"password" && local != u"passwd" &&
            local != u"session_id" && local != u"sessionid");
}

bool IsSecretName(QStringView name)
{
    const QString local = LocalName(name);
    return CardNumberNames().contains(local) || OtherSecretNames().contains(local);
}

QString MaskCardNumber(const QString &value)
{
    // Stars: a number masked before keeps its shape.
    static const QRegularExpression plain(QStringLiteral("^[0-9* -]*$"));
    if (!plain.match(value).hasMatch())
        return QLatin1String(Hidden);
    QString masked = value;
    int kept = 0;
    for (qsizetype i = masked.size() - 1; i >= 0; --i) {
        if (!masked[i].isDigit())
            continue;
        if (kept < 4)
            ++kept;
        else
            masked[i] = u'*';
    }
    return masked;
}

QString MaskValue(QStringView name, const QString &value)
{
    if (value.isEmpty())
        return value;
    return IsCardNumberName(name) ? MaskCardNumber(value) : QString(QLatin1String(Hidden));
}

bool PassesLuhn(QStringView digits)
{
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].unicode() - '0';
        if (d < 0 || d > 9)
            return false;
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return !digits.isEmpty() && sum % 10 == 0;
}

QString MaskText(const QString &text)
{
    QString out = ValidUtf16(text);
    if (MayHoldSecretName(out))
        out = MaskAttributes(MaskElements(out));
    MaskCardNumbers(out);
    return out;
}

} // namespace SecretText

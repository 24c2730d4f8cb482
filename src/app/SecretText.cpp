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

const QSet<QString> &PasswordNames()
{
    static const QSet<QString> names = {"password", "passwd", "pass", "pwd"};
    return names;
}

const QSet<QString> &OtherSecretNames()
{
    static const QSet<QString> names = {
        "password",        "passwd",          "pass",            "pwd",             "cc_v_number",     "cvv",
        "cvv2",            "cvc",             "cvc2",            "security_code",   "securitycode",    "cc_month",
        "cc_year",         "cc_exp",          "cc_expiry",       "exp_month",       "exp_year",        "expiry",
        "expiry_month",    "expiry_year",     "expiration",      "expiration_date", "payment_account", "account_number",
        "session_id",      "sessionid",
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
    static const QRegularExpression stems(QStringLiteral("pass|pwd|cc_|card|cvv|cvc|secur|exp|account|session"),
                                          QRegularExpression::CaseInsensitiveOption);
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

// What may stand between the groups of a card's digits as people type them,
// or as an editor or a mail program turns their blanks.
bool IsSeparator(char32_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'-':
    case u'.':
    case u'/':
    case u'+':
    case 0x00A0:  // no-break space
    case 0x2007:  // figure space
    case 0x2009:  // thin space
    case 0x2011:  // no-break hyphen
    case 0x2013:  // en dash
    case 0x202F:  // narrow no-break space
        return true;
    default:
        return false;
    }
}

// One character of a card's text as a log line may hold it: itself, a
// character reference of markup (escaped again or not), a blank of a web
// address, or the start or end of a CDATA section, which the parsed text
// does not keep.
struct Unit
{
    enum Kind : quint8 { Other, Digit, Separator, Break };
    Kind kind = Other;
    qsizetype length = 1;
    int digit = 0;
};

Unit OfCode(char32_t c, qsizetype length)
{
    if (c >= u'0' && c <= u'9')
        return {Unit::Digit, length, int(c - u'0')};
    if (c == u'\n' || c == u'\r')
        return {Unit::Break, length, 0};
    return {IsSeparator(c) ? Unit::Separator : Unit::Other, length, 0};
}

bool At(QStringView text, qsizetype i, QLatin1StringView what)
{
    return text.mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// "&#52;", "&#x34;", "&amp;#52;", "&nbsp;": the character it stands for.
Unit EntityAt(QStringView text, qsizetype i)
{
    qsizetype j = i + 1;
    for (int escaped = 0; escaped < 3 && At(text, j, QLatin1StringView("amp;")); ++escaped)
        j += 4;
    if (At(text, j, QLatin1StringView("nbsp;")))
        return {Unit::Separator, j + 5 - i, 0};
    if (j >= text.size() || text[j] != u'#')
        return {};
    ++j;
    const bool hex = j < text.size() && (text[j] == u'x' || text[j] == u'X');
    if (hex)
        ++j;
    char32_t code = 0;
    const qsizetype digitsFrom = j;
    for (; j < text.size() && j - digitsFrom < 7; ++j) {
        const char16_t c = text[j].unicode();
        const char16_t lower = c | 0x20;
        if (c >= u'0' && c <= u'9')
            code = code * (hex ? 16 : 10) + (c - u'0');
        else if (hex && lower >= u'a' && lower <= u'f')
            code = code * 16 + (lower - u'a' + 10);
        else
            break;
    }
    if (j == digitsFrom || j >= text.size() || text[j] != u';')
        return {};
    return OfCode(code, j + 1 - i);
}

Unit UnitAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    switch (c) {
    case u'&':
        return EntityAt(text, i);
    case u'%':
        for (QLatin1StringView blank : {QLatin1StringView("%20"), QLatin1StringView("%2B"), QLatin1StringView("%2D"),
                                        QLatin1StringView("%C2%A0")}) {
            if (At(text, i, blank))
                return {Unit::Separator, blank.size(), 0};
        }
        return {};
    case u'<':
        return At(text, i, QLatin1StringView("<![CDATA[")) ? Unit{Unit::Separator, 9, 0} : Unit{};
    case u']':
        return At(text, i, QLatin1StringView("]]>")) ? Unit{Unit::Separator, 3, 0} : Unit{};
    case u'\r':
        return {Unit::Break, i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1, 0};
    default:
        return OfCode(c, 1);
    }
}

// After a card number's unquoted value, the rest of its digit groups
// ("cc_number=5105 1051 0510 5100"): the value's end.
qsizetype CardValueEnd(const QString &text, qsizetype end)
{
    const QStringView view(text);
    while (true) {
        qsizetype k = end;
        Unit u;
        while (k < view.size() && (u = UnitAt(view, k)).kind == Unit::Separator)
            k += u.length;
        if (k == end || k >= view.size() || UnitAt(view, k).kind != Unit::Digit)
            return end;
        while (k < view.size() && (u = UnitAt(view, k)).kind == Unit::Digit)
            k += u.length;
        end = k;
    }
}

// Secret attributes (escaped ones too), name=value and "name: value" pairs
// in plain text (dotted names too: "login.password=") and JSON members
// ("cvv":"123").
QString MaskAttributes(const QString &text)
{
    static const QRegularExpression pair(
        QStringLiteral("(?<![\\w.:-])((?:[A-Za-z_][\\w-]*+[.:])*(%1)(?:\\s*=\\s*|[ \\t]*:[ \\t]*))"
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
        const QStringView name = m.capturedView(valueGroup - 1);
        if (m.capturedStart(0) < from || !IsSecretName(name))
            continue;
        const QStringView value = m.capturedView(valueGroup);
        if (IsEmptyQuoted(value))
            continue;
        const QString hidden = HiddenLike(value);
        const bool bare = hidden == QLatin1String(Hidden);
        const qsizetype valueEnd =
            bare && IsCardNumberName(name) ? CardValueEnd(text, m.capturedEnd(valueGroup)) : m.capturedEnd(valueGroup);
        out += QStringView(text).mid(from, m.capturedStart(valueGroup) - from);
        out += hidden;
        from = valueEnd;
        changed = true;
    }
    if (!changed)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

// Runs of digit groups with separators between them (one line break at most
// between two groups): every stretch of whole groups holding 13 to 19 digits
// that passes the Luhn check is a card number and keeps only its last four
// digits. A card typed beside an expiry, a security code or a quantity is
// such a stretch; a stretch never cuts a group, so a long id made of one
// group is judged whole.
void MaskCardNumbers(QString &text)
{
    struct Digit
    {
        qsizetype from;
        qsizetype length;
        int value;
        bool hidden;
    };
    std::vector<Digit> digits;
    std::vector<std::pair<size_t, size_t>> groups;  // digits [first, end) of each
    std::vector<std::pair<size_t, size_t>> cards;   // first and last group of each
    std::vector<std::pair<qsizetype, qsizetype>> references;  // hidden digits written as more than one character
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QStringView view(text);
        const Unit start = UnitAt(view, i);
        if (start.kind != Unit::Digit) {
            i += start.length;
            continue;
        }
        digits.clear();
        groups.clear();
        qsizetype j = i;
        while (true) {
            const size_t first = digits.size();
            for (Unit u; j < n && (u = UnitAt(view, j)).kind == Unit::Digit; j += u.length)
                digits.push_back({j, u.length, u.digit, false});
            groups.emplace_back(first, digits.size());
            qsizetype k = j;
            int breaks = 0;
            Unit u;
            while (k < n && ((u = UnitAt(view, k)).kind == Unit::Separator || (u.kind == Unit::Break && breaks++ == 0)))
                k += u.length;
            if (k == j || k >= n || UnitAt(view, k).kind != Unit::Digit)
                break;
            j = k;
        }
        i = j;
        if (digits.size() < 13)
            continue;
        // The Luhn sum runs from a stretch's last digit: for each last group,
        // the stretches ending there are summed growing leftwards.
        cards.clear();
        for (size_t last = groups.size(); last-- > 0;) {
            int sum = 0;
            int count = 0;
            for (size_t first = last + 1; first-- > 0 && count <= 19;) {
                for (size_t p = groups[first].second; p-- > groups[first].first && count <= 19;) {
                    int d = digits[p].value;
                    if (count % 2 == 1) {
                        d *= 2;
                        if (d > 9)
                            d -= 9;
                    }
                    sum += d;
                    ++count;
                }
                if (count >= 13 && count <= 19 && sum % 10 == 0)
                    cards.emplace_back(groups[first].first, groups[last].second);
            }
        }
        for (const auto &[first, end] : cards) {
            for (size_t p = end - std::min<size_t>(4, end - first); p-- > first;)
                digits[p].hidden = true;
        }
        for (const Digit &d : digits) {
            if (!d.hidden)
                continue;
            if (d.length == 1)
                text[d.from] = u'*';
            else
                references.emplace_back(d.from, d.length);
        }
    }
    if (references.empty())
        return;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const auto &[at, length] : references) {
        out += QStringView(text).mid(from, at - from);
        out += u'*';
        from = at + length;
    }
    out += QStringView(text).mid(from);
    text = out;
}

} // namespace

bool IsCardNumberName(QStringView name)
{
    return CardNumberNames().contains(LocalName(name));
}

bool IsPasswordName(QStringView name)
{
    return PasswordNames().contains(LocalName(name));
}

bool IsPaymentName(QStringView name)
{
    const QString local = LocalName(name);
    return CardNumberNames().contains(local) ||
           (OtherSecretNames().contains(local) && !PasswordNames().contains(local) && local != u"session_id" &&
            local != u"sessionid");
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

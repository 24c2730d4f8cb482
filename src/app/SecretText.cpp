#include "SecretText.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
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

// The words of a name: split at anything but letters and digits and where
// a capital follows a small letter or a digit ("cvv2Value", "j_password",
// "CardSecurityCode"), folded to small letters.
QStringList Words(QStringView name)
{
    QStringList words;
    QString word;
    QChar previous;
    for (const QChar c : name) {
        if (!c.isLetterOrNumber()) {
            if (!word.isEmpty())
                words << std::exchange(word, QString());
            previous = QChar();
            continue;
        }
        if (c.isUpper() && (previous.isLower() || previous.isDigit()) && !word.isEmpty())
            words << std::exchange(word, QString());
        word += c.toLower();
        previous = c;
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

// Words that make a name secret wherever they stand in it.
const QSet<QString> &SecretWords()
{
    static const QSet<QString> words = {
        "password", "passwd", "passphrase", "pwd", "pw", "pass", "pin", "cvv", "cvv2", "cvc", "cvc2", "cvn",
        "csc", "cvd", "session", "sessionid", "jsessionid", "phpsessid", "sid", "token", "secret", "expiry",
        "expiration", "exp", "iban",
    };
    return words;
}

// What a name's words joined may hold ("userpassword", "cardsecuritycode").
constexpr const char *SecretStems[] = {
    "password", "passwd", "passphrase", "securitycode", "cardcode", "cardnumber", "cardno",
    "cardcvv", "sessionid", "sessiontoken", "paymentaccount", "accountnumber", "billinginfo", "expdate",
};

// A secret name may be in the text: only then are names looked at.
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



bool MayHoldSecretName(const QString &text);

// Markup's angle brackets, also as escaped text (a server's error quoting the
// request, once or twice escaped).
#define KV_LT "(?:<|&(?:amp;)*lt;)"
#define KV_GT "(?:>|&(?:amp;)*gt;)"
// A name that may be secret: the patterns stop only at names holding one of
// these, and IsSecretName decides.
#define KV_NAME "[\\w-]*?(?:pass|pwd|pw|pin|cvv|cvc|cvn|csc|cvd|cc|card|secur|exp|account|session|sid|token|secret|iban|billing)[\\w-]*"

// Secret elements: the value up to the element's end tag (or, unclosed, up to
// the next end tag of any element) is masked whole, nested markup included.
QString MaskElements(const QString &text)
{
    static const QRegularExpression open(
        QStringLiteral(KV_LT "\\s*((?:[A-Za-z_][\\w.-]*:)?(" KV_NAME "))(?=[\\s/>&])(?:\\s[^<>]*?)?(/?)" KV_GT),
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
// or as an editor, a mail program or an encoder turns their blanks, with the
// kind it counts as: a blank (' '), a dash ('-'), itself, or nothing at all
// (0: invisible, the digits on both sides are one group).
struct Unit
{
    enum Kind : quint8 { Other, Digit, Separator, Break };
    Kind kind = Other;
    qsizetype length = 1;
    int digit = 0;
    char sort = 0;
};

Unit Sep(qsizetype length, char sort)
{
    return {Unit::Separator, length, 0, sort};
}

Unit OfCode(char32_t c, qsizetype length)
{
    if (c >= u'0' && c <= u'9')
        return {Unit::Digit, length, int(c - u'0'), 0};
    switch (c) {
    case u'\n':
    case u'\r':
        return {Unit::Break, length, 0, ' '};
    case u' ':
    case u'\t':
    case 0x00A0:  // no-break space
    case 0x2002:  // en space
    case 0x2003:  // em space
    case 0x2007:  // figure space
    case 0x2008:  // punctuation space
    case 0x2009:  // thin space
    case 0x200A:  // hair space
    case 0x202F:  // narrow no-break space
    case 0x3000:  // ideographic space
        return Sep(length, ' ');
    case u'-':
    case 0x2010:  // hyphen
    case 0x2011:  // no-break hyphen
    case 0x2012:  // figure dash
    case 0x2013:  // en dash
    case 0x2014:  // em dash
    case 0x2212:  // minus
        return Sep(length, '-');
    case u'.':
    case u'/':
    case u'+':
    case u',':
    case u'"':
    case u'\'':
        return Sep(length, char(c));
    case 0x00AD:  // soft hyphen
    case 0x200B:  // zero-width space
    case 0x200C:  // zero-width non-joiner
    case 0x200D:  // zero-width joiner
    case 0x2060:  // word joiner
    case 0xFEFF:  // zero-width no-break space
        return Sep(length, 0);
    default:
        return {Unit::Other, length, 0, 0};
    }
}

bool At(QStringView text, qsizetype i, QLatin1StringView what)
{
    return text.mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// "&#52;", "&#x34;", "&amp;#52;", "&nbsp;", "&ndash;": the character it stands for.
Unit EntityAt(QStringView text, qsizetype i)
{
    qsizetype j = i + 1;
    for (int escaped = 0; escaped < 3 && At(text, j, QLatin1StringView("amp;")); ++escaped)
        j += 4;
    static const std::pair<QLatin1StringView, char32_t> named[] = {
        {QLatin1StringView("nbsp;"), 0x00A0},   {QLatin1StringView("ensp;"), 0x2002},
        {QLatin1StringView("emsp;"), 0x2003},   {QLatin1StringView("thinsp;"), 0x2009},
        {QLatin1StringView("hairsp;"), 0x200A}, {QLatin1StringView("numsp;"), 0x2007},
        {QLatin1StringView("puncsp;"), 0x2008}, {QLatin1StringView("ndash;"), 0x2013},
        {QLatin1StringView("mdash;"), 0x2014},  {QLatin1StringView("minus;"), 0x2212},
        {QLatin1StringView("hyphen;"), 0x2010}, {QLatin1StringView("shy;"), 0x00AD},
        {QLatin1StringView("zwsp;"), 0x200B},   {QLatin1StringView("zwnj;"), 0x200C},
        {QLatin1StringView("zwj;"), 0x200D},    {QLatin1StringView("quot;"), u'"'},
        {QLatin1StringView("apos;"), u'\''},    {QLatin1StringView("ZeroWidthSpace;"), 0x200B},
    };
    for (const auto &[name, code] : named) {
        if (At(text, j, name))
            return OfCode(code, j + name.size() - i);
    }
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

// A short tag or comment between two groups ("4111 <b>1111</b>") counts as
// a blank: a reader of the page sees the digits side by side.
Unit MarkupAt(QStringView text, qsizetype i)
{
    if (At(text, i, QLatin1StringView("<![CDATA[")))
        return Sep(9, 0);
    if (At(text, i, QLatin1StringView("<!--"))) {
        const qsizetype end = text.mid(i, 80).indexOf(QLatin1StringView("-->"));
        return end > 0 ? Sep(end + 3, ' ') : Unit{};
    }
    qsizetype j = i + 1;
    if (j < text.size() && text[j] == u'/')
        ++j;
    if (j >= text.size() || !text[j].isLetter())
        return {};
    for (; j < text.size() && j - i < 48; ++j) {
        if (text[j] == u'>')
            return Sep(j + 1 - i, ' ');
        if (text[j] == u'<')
            return {};
    }
    return {};
}

Unit UnitAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    switch (c) {
    case u'&':
        return EntityAt(text, i);
    case u'%': {
        // A web address's blanks, encoded once or twice.
        static const std::pair<QLatin1StringView, char32_t> encoded[] = {
            {QLatin1StringView("%20"), u' '},          {QLatin1StringView("%2520"), u' '},
            {QLatin1StringView("%2B"), u'+'},          {QLatin1StringView("%252B"), u'+'},
            {QLatin1StringView("%2D"), u'-'},          {QLatin1StringView("%2C"), u','},
            {QLatin1StringView("%22"), u'"'},          {QLatin1StringView("%09"), u' '},
            {QLatin1StringView("%C2%A0"), 0x00A0},     {QLatin1StringView("%E2%80%8B"), 0x200B},
            {QLatin1StringView("%E2%80%89"), 0x2009}, {QLatin1StringView("%E2%80%93"), 0x2013},
        };
        for (const auto &[what, code] : encoded) {
            if (At(text, i, what))
                return OfCode(code, what.size());
        }
        return {};
    }
    case u'=':
        // Quoted-printable blanks of a mail.
        for (QLatin1StringView blank : {QLatin1StringView("=20"), QLatin1StringView("=C2=A0"),
                                        QLatin1StringView("=09")}) {
            if (At(text, i, blank))
                return Sep(blank.size(), ' ');
        }
        return {};
    case u'\\':
        // An escaped blank of JSON or of a program's source.
        for (QLatin1StringView blank : {QLatin1StringView("\\u0020"), QLatin1StringView("\\u00a0"),
                                        QLatin1StringView("\\u200b"), QLatin1StringView("\\x20"),
                                        QLatin1StringView("\\t"), QLatin1StringView("\\u002d")}) {
            if (At(text, i, blank))
                return Sep(blank.size(), blank.endsWith(QLatin1StringView("2d")) ? '-' : ' ');
        }
        return {};
    case u'<':
        return MarkupAt(text, i);
    case u']':
        return At(text, i, QLatin1StringView("]]>")) ? Sep(3, 0) : Unit{};
    case u'\r':
        return {Unit::Break, i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1, 0, ' '};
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


bool IsPasswordLike(QStringView name)
{
    for (const QString &word : Words(name)) {
        if (word.contains(u"pass") || word == u"pwd" || word == u"pw" || word == u"secret" || word == u"pin")
            return true;
    }
    return false;
}

// A password written bare may hold blanks, quotes, commas, semicolons or
// "&amp;": it runs to the end of its line, to markup, or to the next
// "name=" or "name:" pair.
qsizetype PasswordValueEnd(const QString &text, qsizetype from)
{
    static const QRegularExpression end(QStringLiteral("[\\r\\n<]|[\\s,;&]+[A-Za-z_][\\w.-]*[ \\t]*[=:]"));
    const QRegularExpressionMatch m = end.match(text, from, QRegularExpression::NormalMatch, Checked);
    return m.hasMatch() ? m.capturedStart() : text.size();
}

// Secret attributes (escaped ones too), name=value and "name: value" pairs
// in plain text (dotted names too: "login.password=") and JSON members
// ("cvv":"123", 'cvv': '123'). A password's value runs to the end of its
// line: it may hold blanks, quotes, commas or semicolons.
QString MaskAttributes(const QString &text)
{
    static const QRegularExpression pair(
        QStringLiteral("(?<![\\w.:-])((?:[A-Za-z_][\\w-]*+[.:])*(" KV_NAME ")(?:\\s*=\\s*|[ \\t]*:[ \\t]*))"
                       "(\"[^\"]*\"|'[^']*'|&quot;.*?&quot;|&apos;.*?&apos;|[^\\s\"'<>&,;()]+)"
                       "|(?:\"|'|&quot;|&apos;)(" KV_NAME ")(?:\"|'|&quot;|&apos;)\\s*:\\s*"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"|'(?:[^'\\\\]|\\\\.)*'|&quot;.*?&quot;|&apos;.*?&apos;|[^\\s\"'<>&,;:{}\\[\\]]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    qsizetype at = 0;
    bool changed = false;
    while (at < text.size()) {
        const QRegularExpressionMatch m = pair.match(text, at, QRegularExpression::NormalMatch, Checked);
        if (!m.hasMatch())
            break;
        const int valueGroup = m.capturedStart(3) >= 0 ? 3 : 5;
        const QStringView name = m.capturedView(valueGroup - 1);
        if (!IsSecretName(name)) {
            // What followed a harmless name may hold a secret pair itself.
            at = m.capturedEnd(valueGroup - 1);
            continue;
        }
        at = m.capturedEnd(valueGroup);
        const QStringView value = m.capturedView(valueGroup);
        if (IsEmptyQuoted(value))
            continue;
        const QString hidden = HiddenLike(value);
        const bool bare = hidden == QLatin1String(Hidden);
        qsizetype valueEnd = m.capturedEnd(valueGroup);
        if (IsPasswordLike(name) && (bare || (valueEnd < text.size() && text[valueEnd].isLetterOrNumber()))) {
            valueEnd = PasswordValueEnd(text, valueEnd);
        } else if (bare && IsCardNumberName(name)) {
            valueEnd = CardValueEnd(text, valueEnd);
        }
        out += QStringView(text).mid(from, m.capturedStart(valueGroup) - from);
        out += hidden;
        from = valueEnd;
        at = std::max(at, valueEnd);
        changed = true;
    }
    if (!changed)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

// Pieces of a text named by what stands before them: a form's field
// (<input name="cvv" value="737">), an address's password
// (http://member:secret@host), a security code after its words ("CVV code
// 738").
QString MaskNamedPieces(const QString &text)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("(?:<|&lt;)input\\b[^<>]*?\\b(?:name|id|type)\\s*=\\s*[\"']?(" KV_NAME
                                          ")[\"']?[^<>]*?\\bvalue\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"'<>]+)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("(?:<|&lt;)input\\b[^<>]*?\\bvalue\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"'<>]+)"
                                          "[^<>]*?\\b(?:name|id|type)\\s*=\\s*[\"']?(" KV_NAME ")"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\b[a-z][a-z0-9+.-]*://[^\\s/?#@:]*:([^/?#@\\r\\n]{1,128})@"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\b(cvv2?|cvc2?|cvn|csc|cvd|cid|security\\s+code|card\\s+code|pin)\\b"
                                          "(?:\\W{0,3}(?:code|number|no|value|is|was|=)\\b)*\\W{0,3}(\\d{3,4})\\b"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    static const int valueGroups[] = {2, 1, 1, 2};
    static const int nameGroups[] = {1, 2, 0, 1};
    QString out = text;
    for (int p = 0; p < 4; ++p) {
        QString next;
        qsizetype from = 0;
        for (auto it = patterns[p].globalMatch(out, 0, QRegularExpression::NormalMatch, Checked); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (nameGroups[p] && p < 2 && !IsSecretName(m.capturedView(nameGroups[p])) &&
                m.capturedView(nameGroups[p]).compare(u"password", Qt::CaseInsensitive) != 0)
                continue;
            const int g = valueGroups[p];
            next += QStringView(out).mid(from, m.capturedStart(g) - from);
            next += HiddenLike(m.capturedView(g));
            from = m.capturedEnd(g);
        }
        if (from == 0)
            continue;
        next += QStringView(out).mid(from);
        out = next;
    }
    return out;
}

// The layouts of card numbers as printed: groups of four and a last shorter
// one, 4-6-5 and 4-6-4, or one group of 13 to 19 digits.
bool IsCardLayout(const std::vector<int> &sizes, size_t first, size_t last)
{
    if (first == last)
        return sizes[first] >= 13 && sizes[first] <= 19;
    const size_t count = last - first + 1;
    if (count == 3 && sizes[first] == 4 && sizes[first + 1] == 6 && (sizes[last] == 4 || sizes[last] == 5))
        return true;
    for (size_t g = first; g < last; ++g) {
        if (sizes[g] != 4)
            return false;
    }
    return sizes[last] >= 1 && sizes[last] <= 4;
}

// A stretch with a group of four beside it, joined alike, in a chain of
// such groups of more than 20 digits is part of a longer number (a
// tracking number); a card beside a year is not.
bool InLongerNumber(const std::vector<int> &sizes, const std::vector<std::string> &gaps, size_t first, size_t last)
{
    if (first == last)
        return false;
    const std::string &gap = gaps[first];
    size_t from = first;
    size_t to = last;
    while (from > 0 && gaps[from - 1] == gap)
        --from;
    while (to < gaps.size() && gaps[to] == gap)
        ++to;
    const bool fourBeside = (from < first && sizes[first - 1] == 4) || (to > last && sizes[last + 1] == 4);
    int digits = 0;
    for (size_t g = from; g <= to; ++g)
        digits += sizes[g];
    return fourBeside && digits > 20;
}

// Runs of digit groups with separators between them (one line break at most
// between two groups): every stretch of whole groups laid out as a card is
// printed, the same kind of separator between each two, holding 13 to 19
// digits that pass the Luhn check, keeps only its last four digits. A stretch
// with another group of four beside it is part of a longer number (a
// tracking number), not a card; a card beside an expiry, a security code or
// a quantity is still found. Dates, prices, phone numbers and times are laid
// out otherwise and stay as written.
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
    std::vector<int> sizes;
    std::vector<std::string> gaps;                  // the separators' kinds after each group
    std::vector<std::pair<qsizetype, qsizetype>> references;  // hidden digits written as more than one character
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Only a digit or a character reference starts a run.
        const char16_t c = text.constData()[i].unicode();
        if (c != u'&' && (c < u'0' || c > u'9') && c < 0x80) {
            ++i;
            continue;
        }
        const QStringView view(text);
        const Unit start = UnitAt(view, i);
        if (start.kind != Unit::Digit) {
            i += start.length;
            continue;
        }
        digits.clear();
        groups.clear();
        gaps.clear();
        qsizetype j = i;
        while (true) {
            const size_t first = digits.size();
            for (Unit u; j < n;) {
                u = UnitAt(view, j);
                if (u.kind == Unit::Digit) {
                    digits.push_back({j, u.length, u.digit, false});
                    j += u.length;
                } else if (u.kind == Unit::Separator && u.sort == 0 && j + u.length < n &&
                           UnitAt(view, j + u.length).kind == Unit::Digit) {
                    j += u.length;  // invisible: the group goes on
                } else {
                    break;
                }
            }
            groups.emplace_back(first, digits.size());
            qsizetype k = j;
            int breaks = 0;
            int units = 0;
            std::string gap;
            Unit u;
            while (k < n && units < 4 &&
                   ((u = UnitAt(view, k)).kind == Unit::Separator || (u.kind == Unit::Break && breaks++ == 0))) {
                if (u.sort && !(u.sort == ' ' && !gap.empty() && gap.back() == ' '))
                    gap += u.sort;
                k += u.length;
                ++units;
            }
            if (k == j || k >= n || UnitAt(view, k).kind != Unit::Digit)
                break;
            gaps.push_back(gap);
            j = k;
        }
        i = j;
        if (digits.size() < 13)
            continue;
        sizes.clear();
        for (const auto &[first, end] : groups)
            sizes.push_back(int(end - first));
        for (size_t first = 0; first < groups.size(); ++first) {
            int count = 0;
            for (size_t last = first; last < groups.size(); ++last) {
                if (last > first && gaps[last - 1] != gaps[first])
                    break;
                count += sizes[last];
                if (count > 19)
                    break;
                if (count < 13 || !IsCardLayout(sizes, first, last))
                    continue;
                if (InLongerNumber(sizes, gaps, first, last))
                    continue;
                int sum = 0;
                int place = 0;
                for (size_t p = groups[last].second; p-- > groups[first].first; ++place) {
                    int d = digits[p].value;
                    if (place % 2 == 1) {
                        d *= 2;
                        if (d > 9)
                            d -= 9;
                    }
                    sum += d;
                }
                if (sum % 10 != 0)
                    continue;
                const size_t end = groups[last].second;
                for (size_t p = end - std::min<size_t>(4, end - groups[first].first); p-- > groups[first].first;)
                    digits[p].hidden = true;
            }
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
    std::sort(references.begin(), references.end());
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
    if (CardNumberNames().contains(local) || OtherSecretNames().contains(local))
        return true;
    const QStringList words = Words(name);
    if (words.isEmpty())
        return false;
    // "cc_" is the protocol's prefix of card data ("cc_v_number", "cc_month").
    static const QSet<QString> cardParts = {"number", "num", "no", "v", "cvv", "month", "year", "exp", "expiry", "code"};
    if (words.first() == u"cc" && words.size() > 1 && cardParts.contains(words[1]))
        return true;
    for (const QString &word : words) {
        if (SecretWords().contains(word))
            return true;
    }
    const QString joined = words.join(QString());
    for (const char *stem : SecretStems) {
        if (joined.contains(QLatin1String(stem)))
            return true;
    }
    return false;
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
        out = MaskAttributes(MaskElements(MaskNamedPieces(out)));
    MaskCardNumbers(out);
    return out;
}


// --- what the log writes, by field -------------------------------------------

namespace {

// Names whose last word says a person or a server wrote the text, and what
// the log calls it.
QString FreeTextKindOf(const QStringList &words)
{
    if (words.isEmpty())
        return {};
    const QString &last = words.last();
    if (words.first() == u"error" && (last == u"message" || last == u"text" || last == u"description"))
        return QStringLiteral("server's error text");
    if (last == u"message" || last == u"msg" || last == u"body")
        return QStringLiteral("message body");
    if (last == u"comment" || last == u"comments")
        return QStringLiteral("comment");
    if (last == u"description" || last == u"desc")
        return QStringLiteral("description");
    if (last == u"note" || last == u"notes" || last == u"memo" || last == u"remark" || last == u"remarks")
        return QStringLiteral("note");
    if (last == u"text" || last == u"reason" || last == u"subject" || last == u"details" || last == u"answer" ||
        last == u"question" || last == u"reply" || last == u"content")
        return words.join(u' ');
    return {};
}

// Whether `c` is one of the few characters of `set`: checked for every
// character of every traced value, where a general search costs a call each.
constexpr bool IsOneOf(QChar c, std::u16string_view set)
{
    for (const char16_t s : set) {
        if (c.unicode() == s)
            return true;
    }
    return false;
}

// "2024-05-03", "2024-05-03 10:15", "2024-05-03T10:15:00.123+02:00".
bool IsDateTime(QStringView text)
{
    qsizetype i = 0;
    const auto digits = [&](int count) {
        for (int k = 0; k < count; ++k, ++i) {
            if (i >= text.size() || text[i].unicode() < u'0' || text[i].unicode() > u'9')
                return false;
        }
        return true;
    };
    const auto is = [&](std::u16string_view chars) {
        if (i >= text.size() || !IsOneOf(text[i], chars))
            return false;
        ++i;
        return true;
    };
    if (!(digits(4) && is(u"-") && digits(2) && is(u"-") && digits(2)))
        return false;
    if (i == text.size())
        return true;
    if (!(is(u" T") && digits(2) && is(u":") && digits(2)))
        return false;
    if (is(u":")) {
        if (!digits(2))
            return false;
        if (is(u".")) {
            int fraction = 0;
            while (i < text.size() && text[i].isDigit() && fraction < 6)
                ++i, ++fraction;
            if (fraction == 0)
                return false;
        }
    }
    if (is(u"Z"))
        return i == text.size();
    if (is(u"+-")) {
        if (!digits(2))
            return false;
        is(u":");
        if (!digits(2))
            return false;
    }
    return i == text.size();
}

// Whether a word may name a secret: only then is it looked at closely. One
// pass, each place tried only against the stems starting with its letter.
bool MayBeSecretWord(QStringView word)
{
    const auto at = [&](qsizetype i, const char *stem) {
        for (qsizetype k = 0; stem[k]; ++k) {
            if (i + k >= word.size() || (word[i + k].unicode() | 0x20) != stem[k])
                return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode() | 0x20;
        const char *const *stems = nullptr;
        static const char *const p[] = {"pass", "pwd", "pw", "pin", nullptr};
        static const char *const cs[] = {"cvv", "cvc", "cvn", "csc", "cvd", "cid", "cc", "card", nullptr};
        static const char *const ss[] = {"secur", "session", "sid", "secret", nullptr};
        static const char *const e[] = {"exp", nullptr};
        static const char *const a[] = {"account", nullptr};
        static const char *const t[] = {"token", nullptr};
        static const char *const ib[] = {"iban", nullptr};
        static const char *const b[] = {"billing", nullptr};
        switch (c) {
        case u'p': stems = p; break;
        case u'c': stems = cs; break;
        case u's': stems = ss; break;
        case u'e': stems = e; break;
        case u'a': stems = a; break;
        case u't': stems = t; break;
        case u'i': stems = ib; break;
        case u'b': stems = b; break;
        default: continue;
        }
        for (; *stems; ++stems) {
            if (at(i, *stems))
                return true;
        }
    }
    return false;
}

// Any name a pattern below stops at, or an address, may be in the text:
// only then are the patterns run.
bool MayHoldSecretName(const QString &text)
{
    return MayBeSecretWord(text) || text.contains(QLatin1StringView("://"));
}

// An id, a code, a count or a date of the protocol, named so, is written as
// it is when it is one token: long ids have more digits than plain text may.
bool IsStructuredValue(QStringView value)
{
    if (value.size() > 64)
        return false;
    for (const QChar c : value) {
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || IsOneOf(c, u"_.:/+-")))
            return false;
    }
    return true;
}

} // namespace

NameRule RuleOf(QStringView name)
{
    NameRule rule;
    if (IsSecretName(name)) {
        rule.field = Field::Secret;
        return rule;
    }
    const QStringList words = Words(name);
    rule.kind = FreeTextKindOf(words);
    rule.field = rule.kind.isEmpty() ? Field::Value : Field::FreeText;
    static const QSet<QString> structured = {"id", "ids", "no", "num", "number", "code", "count", "qty", "quantity",
                                             "date", "time", "price", "amount", "total", "year", "month", "day",
                                             "status", "type", "kind", "version", "operation", "result", "level"};
    rule.structured = !words.isEmpty() && structured.contains(words.last());
    if (rule.kind.isEmpty())
        rule.kind = QStringLiteral("text");
    rule.kindUtf8 = rule.kind.toUtf8();
    return rule;
}

Field FieldOf(QStringView name)
{
    return RuleOf(name).field;
}

QString FreeTextKind(QStringView name)
{
    return RuleOf(name).kind;
}

QString Described(QStringView what, qsizetype length)
{
    QString text;
    text.reserve(what.size() + 32);
    text += u'[';
    text += what;
    text += QLatin1StringView(", ");
    text += QString::number(length);
    text += QLatin1StringView(" characters]");
    return text;
}

QString Described(QStringView what, QStringView text)
{
    return Described(what, text.size());
}

bool IsWrittenValue(const NameRule &rule, QStringView value)
{
    return rule.field == Field::Value && (IsPlainValue(value) || (rule.structured && IsStructuredValue(value)));
}

bool IsPlainValue(QStringView text)
{
    if (text.size() > 64)
        return false;
    if (IsDateTime(text))
        return true;
    int digits = 0;
    QChar previous = u' ';
    for (const QChar c : text) {
        if (c.isDigit()) {
            // Up to twelve digits: no card fits, whatever stands between them.
            if (c.unicode() > 0x7f || ++digits > 12)
                return false;
        } else if (c == u' ') {
            if (previous == u' ')
                return false;
        } else if (!(c.isLetter() && c.unicode() < 0x250) && !IsOneOf(c, u"_.,:/+-()#@")) {
            return false;
        }
        previous = c;
    }
    if (text.startsWith(u' ') || text.endsWith(u' '))
        return false;
    // An address may carry a password ("http://member:secret@host").
    if (text.contains(QLatin1StringView("://")))
        return false;
    // A word that names a secret ("pin 1234", "CVV 737") makes the text one
    // that may hold it.
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsOneOf(text[i], u" ,:/+()#"))
            continue;
        const QStringView word = text.mid(from, i - from);
        if (!word.isEmpty() && MayBeSecretWord(word) && IsSecretName(word))
            return false;
        from = i + 1;
    }
    return true;
}

QString TraceValue(const NameRule &rule, const QString &value)
{
    if (value.isEmpty())
        return value;
    switch (rule.field) {
    case Field::Secret:
        return QLatin1String(Hidden);
    case Field::FreeText:
        return Described(rule.kind, value);
    case Field::Value:
        break;
    }
    return IsPlainValue(value) || (rule.structured && IsStructuredValue(value)) ? value : Described(u"text", value);
}

QString TraceValue(QStringView name, const QString &value)
{
    return TraceValue(RuleOf(name), value);
}

QString WrittenFreeText(QStringView what, const QString &text)
{
    bool digit = false;
    for (const QChar c : text)
        digit = digit || c.isDigit();
    return !digit && IsPlainValue(text) ? text : Described(what, text);
}

QString PlainFields(const QString &line)
{
    // Masked whole first: a card laid across fields is one to the net.
    const QString masked = MaskText(line);
    static const QRegularExpression field(QStringLiteral("[^\\t,;|]+"));
    QString out;
    qsizetype from = 0;
    for (auto it = field.globalMatch(masked); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(masked).mid(from, m.capturedStart() - from);
        QStringView value = m.capturedView();
        QStringView inner = value.trimmed();
        if (inner.size() >= 2 && inner.front() == u'"' && inner.back() == u'"')
            inner = inner.mid(1, inner.size() - 2);
        out += inner.isEmpty() || IsPlainValue(inner) ? value.toString() : Described(u"text", inner);
        from = m.capturedEnd();
    }
    out += QStringView(masked).mid(from);
    return out;
}

} // namespace SecretText

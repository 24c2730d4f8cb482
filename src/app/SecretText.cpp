#include "SecretText.h"

#include <QRegularExpression>
#include <QSet>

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
        "expiration",    "expiration_date", "payment_account", "account_number",
    };
    return names;
}

// Any of the names above may be in the text: only then are tags looked at.
bool MayHoldSecretName(const QString &text)
{
    static const QRegularExpression stems(
        QStringLiteral("pass|cc_|card|cvv|cvc|secur|exp|account"), QRegularExpression::CaseInsensitiveOption);
    return stems.match(text).hasMatch();
}

// Secret elements: the value up to the element's end tag (or, unclosed, up to
// the next end tag of any element) is masked whole, nested markup included.
QString MaskElements(const QString &text)
{
    static const QRegularExpression open(
        QStringLiteral("<\\s*((?:[A-Za-z_][\\w.-]*:)?([A-Za-z_][\\w.-]*))(?:\\s[^<>]*?)?(/?)>"));
    QString out;
    qsizetype from = 0;
    qsizetype searchFrom = 0;
    bool changed = false;
    while (true) {
        const QRegularExpressionMatch m = open.match(text, searchFrom);
        if (!m.hasMatch())
            break;
        searchFrom = m.capturedEnd(0);
        const QString name = m.captured(2);
        if (!m.captured(3).isEmpty() || !IsSecretName(name))
            continue;
        const qsizetype valueStart = m.capturedEnd(0);
        const QRegularExpression close(QStringLiteral("</\\s*(?:[A-Za-z_][\\w.-]*:)?%1\\s*>")
                                           .arg(QRegularExpression::escape(name)),
                                       QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch end = close.match(text, valueStart);
        qsizetype valueEnd = end.hasMatch() ? end.capturedStart(0) : text.indexOf(QStringLiteral("</"), valueStart);
        if (valueEnd < 0)
            valueEnd = text.size();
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

// Secret attributes, and name=value pairs in plain text.
QString MaskAttributes(const QString &text)
{
    static const QRegularExpression pair(QStringLiteral(
        "((?:[A-Za-z_][\\w.-]*:)?([A-Za-z_][\\w.-]*)\\s*=\\s*)(\"[^\"]*\"|'[^']*'|[^\\s\"'<>&,;()]+)"));
    QString out;
    qsizetype from = 0;
    bool changed = false;
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!IsSecretName(m.captured(2)))
            continue;
        const QString value = m.captured(3);
        const bool quoted = value.startsWith(u'"') || value.startsWith(u'\'');
        if (quoted && value.size() == 2)
            continue;
        out += QStringView(text).mid(from, m.capturedStart(3) - from);
        out += quoted ? u'"' + QLatin1String(Hidden) + u'"' : QLatin1String(Hidden);
        from = m.capturedEnd(3);
        changed = true;
    }
    if (!changed)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

bool IsSeparator(QChar c)
{
    return c == u' ' || c == u'-';
}

// Masks the digits at these positions but the last four.
void MaskDigits(QString &text, const std::vector<qsizetype> &positions, size_t first, size_t count)
{
    for (size_t k = first; k + 4 < first + count; ++k)
        text[positions[k]] = u'*';
}

// Runs of digits with single blanks or dashes between them: any group-aligned
// stretch of 13 to 19 digits that passes the Luhn check is a card number.
void MaskCardNumbers(QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!text[i].isDigit() || text[i].unicode() > 127) {
            ++i;
            continue;
        }
        std::vector<qsizetype> positions;
        std::vector<size_t> groupStarts{0};
        qsizetype j = i;
        while (j < n) {
            if (text[j].isDigit() && text[j].unicode() <= 127) {
                positions.push_back(j);
                ++j;
            } else if (IsSeparator(text[j]) && j + 1 < n && text[j + 1].isDigit() && text[j + 1].unicode() <= 127) {
                groupStarts.push_back(positions.size());
                ++j;
            } else {
                break;
            }
        }
        i = j;
        const size_t total = positions.size();
        if (total < 13)
            continue;
        QString digits;
        digits.reserve(qsizetype(total));
        for (qsizetype p : positions)
            digits += text[p];
        if (total <= 19) {
            if (PassesLuhn(digits))
                MaskDigits(text, positions, 0, total);
            continue;
        }
        // A longer run: a card beside other numbers, as groups allow.
        std::vector<size_t> bounds = groupStarts;
        bounds.push_back(total);
        size_t maskedUpTo = 0;
        for (size_t a = 0; a + 1 < bounds.size(); ++a) {
            if (bounds[a] < maskedUpTo)
                continue;
            for (size_t b = bounds.size() - 1; b > a; --b) {
                const size_t count = bounds[b] - bounds[a];
                if (count < 13 || count > 19)
                    continue;
                if (PassesLuhn(QStringView(digits).mid(qsizetype(bounds[a]), qsizetype(count)))) {
                    MaskDigits(text, positions, bounds[a], count);
                    maskedUpTo = bounds[b];
                    break;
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
    QString out = text;
    if (MayHoldSecretName(text))
        out = MaskAttributes(MaskElements(text));
    MaskCardNumbers(out);
    return out;
}

} // namespace SecretText

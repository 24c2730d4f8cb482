#pragma once

// Secrets in the shapes they reach the program's texts (a buyer's message, a
// server's error text, a web page, an import line), and a check that a
// written text keeps none of them, however it is encoded.

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace SecretShapes {

enum class Kind { Card, Code, Password, Session };

struct Shape
{
    const char *name;
    Kind kind;
    // "{v}" stands for the secret, "{g1}" ... "{g4}" for a card's groups of four.
    const char *text;
};

inline const QList<Shape> &All()
{
    static const QList<Shape> shapes = {
        {"password with blanks", Kind::Password, "login failed: password={v} (retry)"},
        {"new_password", Kind::Password, "new_password={v}"},
        {"confirm_password", Kind::Password, "confirm_password: {v}"},
        {"oldPassword", Kind::Password, "{\"oldPassword\": \"{v}\"}"},
        {"userPassword", Kind::Password, "userPassword='{v}'"},
        {"j_password", Kind::Password, "j_username=member&j_password={v}"},
        {"pw", Kind::Password, "user=member pw={v}"},
        {"passphrase", Kind::Password, "passphrase: {v}"},
        {"address with a password", Kind::Password, "GET http://member:{v}@market.example/kvp failed"},
        {"password element", Kind::Password, "<login><Password>{v}</Password></login>"},
        {"python dict", Kind::Code, "{'cvv': '{v}', 'name': 'x'}"},
        {"cvv in words", Kind::Code, "CVV code {v} was refused"},
        {"card_cvv", Kind::Code, "card_cvv={v}&amount=10"},
        {"cvv2Value", Kind::Code, "{\"cvv2Value\":\"{v}\"}"},
        {"cardCode", Kind::Code, "cardCode: {v}"},
        {"CardSecurityCode", Kind::Code, "<CardSecurityCode>{v}</CardSecurityCode>"},
        {"Pin", Kind::Code, "Pin={v}"},
        {"cvn", Kind::Code, "cvn={v}"},
        {"csc", Kind::Code, "csc: {v}"},
        {"cvd", Kind::Code, "{\"cvd\": \"{v}\"}"},
        {"form field", Kind::Code, "<input type=\"text\" name=\"cvv\" value=\"{v}\">"},
        {"sid", Kind::Session, "/page?sid={v}&x=1"},
        {"session", Kind::Session, "session={v}"},
        {"sessionToken", Kind::Session, "{\"sessionToken\":\"{v}\"}"},
        {"JSESSIONID", Kind::Session, "Cookie: JSESSIONID={v}; Path=/"},
        {"session element", Kind::Session, "<session>{v}</session>"},
        {"zero-width spaces", Kind::Card, "card {g1}\u200B{g2}\u200B{g3}\u200B{g4} ok"},
        {"quoted-printable", Kind::Card, "card {g1}=20{g2}=20{g3}=20{g4}"},
        {"split by tags", Kind::Card, "<p>card {g1} <b>{g2}</b> {g3} {g4}</p>"},
        {"thin spaces", Kind::Card, "{g1}&thinsp;{g2}&thinsp;{g3}&thinsp;{g4}"},
        {"en dashes", Kind::Card, "{g1}&ndash;{g2}&ndash;{g3}&ndash;{g4}"},
        {"blanks encoded twice", Kind::Card, "/msg?text={g1}%2520{g2}%2520{g3}%2520{g4}"},
        {"json array", Kind::Card, "{\"card\": [\"{g1}\",\"{g2}\",\"{g3}\",\"{g4}\"]}"},
        {"json escapes", Kind::Card, "{\"n\": \"{g1}\\u0020{g2}\\u0020{g3}\\u0020{g4}\"}"},
        {"split by a comment", Kind::Card, "card {g1} {g2}<!-- x --> {g3} {g4}"},
        {"plain", Kind::Card, "Card {v} declined"},
        {"dashed in json", Kind::Card, "{\"pan\":\"{g1}-{g2}-{g3}-{g4}\"}"},
        {"escaped element", Kind::Card, "bad &lt;cc_number&gt;{g1} {g2} {g3} {g4}&lt;/cc_number&gt;"},
        {"pair, spaced", Kind::Card, "cc_number={g1} {g2} {g3} {g4} rejected"},
        {"payment block", Kind::Card, "<billing_info><cc_number>{v}</cc_number></billing_info>"},
    };
    return shapes;
}

inline QString LuhnCard(const QString &first15)
{
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        int d = first15[14 - i].digitValue();
        if (i % 2 == 0) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return first15 + QString::number((10 - sum % 10) % 10);
}

inline QStringList Values(Kind kind)
{
    switch (kind) {
    case Kind::Card:
        return {LuhnCard("492973930811604"), LuhnCard("537613498820551")};
    case Kind::Code:
        return {"738", "4921"};
    case Kind::Password:
        return {"tiger9quartz", "horse battery staple", "quo\"te'pass7", "semi;colon77", "com,ma88word",
                "amp&amp;ersand5"};
    case Kind::Session:
        return {"Sx7Kq2ZpLm9WvT", "0a1b2c3d4e5f6a7b8c9d"};
    }
    return {};
}

inline QString Expand(const Shape &shape, const QString &value)
{
    QString text = QString::fromUtf8(shape.text);
    text.replace("{v}", value);
    for (int g = 0; g < 4; ++g)
        text.replace(QString("{g%1}").arg(g + 1), value.mid(g * 4, 4));
    return text;
}

// The text as a reader would decode it: character references, web-address
// escapes (twice), quoted-printable and JSON escapes undone.
inline QString Decoded(QString text)
{
    for (int round = 0; round < 3; ++round) {
        static const QRegularExpression reference("&(#x?[0-9a-fA-F]+|[a-zA-Z]+);");
        QString out;
        qsizetype from = 0;
        for (auto it = reference.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QString name = m.captured(1);
            QString c;
            if (name.startsWith("#x"))
                c = QChar(name.mid(2).toUInt(nullptr, 16));
            else if (name.startsWith('#'))
                c = QChar(name.mid(1).toUInt());
            else if (name == "amp")
                c = "&";
            else if (name == "lt")
                c = "<";
            else if (name == "gt")
                c = ">";
            else if (name == "quot")
                c = "\"";
            else if (name == "apos")
                c = "'";
            else
                c = " ";
            out += text.mid(from, m.capturedStart() - from) + c;
            from = m.capturedEnd();
        }
        text = out + text.mid(from);
        text = QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
        text = QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8(), '='));
        static const QRegularExpression escape("\\\\u([0-9a-fA-F]{4})");
        QString unescaped;
        from = 0;
        for (auto it = escape.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            unescaped += text.mid(from, m.capturedStart() - from) + QChar(m.captured(1).toUInt(nullptr, 16));
            from = m.capturedEnd();
        }
        text = unescaped + text.mid(from);
    }
    // What the log writes in place of a text ("[note, 43 characters]") is no part of it.
    static const QRegularExpression described("\\[[^\\[\\]]*, \\d+ characters\\]");
    text.remove(described);
    return text;
}

// The part of the secret the written text keeps; empty when it keeps none.
inline QString Leaked(const QString &written, Kind kind, const QString &value)
{
    const QString text = Decoded(written);
    switch (kind) {
    case Kind::Card: {
        // Any six of the digits a masked card hides, whatever stands between them.
        QString digits;
        for (const QChar c : text) {
            if (c.isDigit())
                digits += c;
        }
        for (int i = 0; i + 6 <= 12; ++i) {
            if (digits.contains(value.mid(i, 6)))
                return value.mid(i, 6);
        }
        return {};
    }
    case Kind::Code: {
        const QRegularExpression code("(?<!\\d)" + value + "(?!\\d)");
        return text.contains(code) ? value : QString();
    }
    case Kind::Password: {
        const QString plain = Decoded(value);
        if (text.contains(plain))
            return plain;
        static const QRegularExpression run("[A-Za-z0-9]{4,}");
        for (auto it = run.globalMatch(plain); it.hasNext();) {
            const QString piece = it.next().captured();
            if (text.contains(piece))
                return piece;
        }
        return {};
    }
    case Kind::Session:
        return text.contains(value.left(8)) ? value.left(8) : QString();
    }
    return {};
}

// Lines a log holds every day, which no masking may touch: dotted dates,
// price lists, phone numbers, log timestamps, part and tracking numbers,
// order ids; `perFamily` random ones of each (a fixed seed) after the named.
inline QStringList OrdinaryLines(int perFamily)
{
    QStringList lines = {
        "delivered 12.03.2024, shipped 13.03.2024, paid 14.03.2024",
        "prices 959.00 412.50 377.12 25.47",
        "call +1 555 123 4567 or (555) 987-6543",
        "555-123-4567 / 555-987-6543",
        "2024-03-12 13:45:12 poll started; 2024-03-12 13:46:01 poll done",
        "parts 1K0-615-301AA, 12345-678-90 and 4711-0815 x2",
        "tracking 9400 1000 0000 0000 0000 00",
        "tracking 1Z999AA10123456784",
        "order 100234567 shipped, order 100234568 pending",
        "Poll: 97 queries, 13 quotes stored in 1234 ms",
        "total 1,234,567.89 for 12 items",
    };
    QRandomGenerator random(20240312);
    const auto n = [&](int low, int high) { return int(random.bounded(low, high + 1)); };
    const auto pad = [](int v, int width) { return QString("%1").arg(v, width, 10, QChar('0')); };
    for (int i = 0; i < perFamily; ++i) {
        QString dates = "dates";
        for (int k = 0; k < 3; ++k)
            dates += QString(" %1.%2.%3").arg(pad(n(1, 28), 2), pad(n(1, 12), 2)).arg(n(1990, 2035));
        QString prices = "prices";
        for (int k = 0; k < 4; ++k)
            prices += QString(" %1.%2").arg(n(1, 9999)).arg(pad(n(0, 99), 2));
        const QString phones = QString("phones %1-%2-%3, +1 %4 %5 %6")
                                   .arg(n(200, 999)).arg(n(100, 999)).arg(pad(n(0, 9999), 4))
                                   .arg(n(200, 999)).arg(n(100, 999)).arg(pad(n(0, 9999), 4));
        QString stamps = "stamps";
        for (int k = 0; k < 2; ++k)
            stamps += QString(" %1-%2-%3 %4:%5:%6")
                          .arg(n(2000, 2035)).arg(pad(n(1, 12), 2), pad(n(1, 28), 2), pad(n(0, 23), 2),
                                                  pad(n(0, 59), 2), pad(n(0, 59), 2));
        const QString parts = QString("parts %1-%2-%3, %4-%5")
                                  .arg(pad(n(0, 99999), 5), pad(n(0, 999), 3), pad(n(0, 99), 2),
                                       pad(n(0, 9999), 4), pad(n(0, 9999), 4));
        const QString orders = QString("orders %1 and %2").arg(n(10000000, 999999999)).arg(n(10000000, 999999999));
        lines << dates << prices << phones << stamps << parts << orders;
    }
    return lines;
}

} // namespace SecretShapes

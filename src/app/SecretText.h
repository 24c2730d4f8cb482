#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Card data, passwords and sessions kept out of every text the program
// writes down (log lines, traces). What is written is chosen by the field a
// text comes from (RuleOf, TraceValue); MaskText is the last net under every
// other line, for texts no field names.
namespace SecretText {

// What stands in for a hidden value.
inline constexpr char Hidden[] = "*****";

// True for an element or attribute name (any case, any namespace prefix)
// that holds a password, a card number, a security code, an expiry, a
// payment account, the payment block or a session, by its words too
// ("new_password", "cvv2Value", "CardSecurityCode", "JSESSIONID").
bool IsSecretName(QStringView name);
// True when the name holds a card number (its last four digits may show).
bool IsCardNumberName(QStringView name);
// True for a password's name ("password", "passwd").
bool IsPasswordName(QStringView name);
// True for card or payment data (number, security code, expiry, account).
bool IsPaymentName(QStringView name);

// A card number keeps its last four digits and its layout; anything else in
// its place is hidden whole.
QString MaskCardNumber(const QString &value);
// A secret field's value as a trace shows it (empty stays empty).
QString MaskValue(QStringView name, const QString &value);

// True when the digits pass the Luhn check.
bool PassesLuhn(QStringView digits);

// Masks any text, markup or not: in a run of digit groups (blanks, tabs,
// dashes, dots or slashes between them), every stretch of whole groups of 13
// to 19 digits that passes the Luhn check keeps only its last four digits;
// the values of secret elements (closed, unclosed, holding markup, or escaped
// as text), attributes, name=value pairs and JSON members are hidden.
QString MaskText(const QString &text);

// What a field's text is to the log: a secret (never written), free text a
// member or a server wrote (written as what it is and its length), or a
// value of the protocol (an id, a code, a date, an amount, a count).
enum class Field { Secret, FreeText, Value };
// What a name's field is, decided once for all its values.
struct NameRule
{
    Field field = Field::Value;
    QString kind;             // what the log calls its text
    QByteArray kindUtf8;
    bool structured = false;  // an id, code, count, date, amount, ... by its name
};
NameRule RuleOf(QStringView name);
Field FieldOf(QStringView name);
// What the log calls a free text field's text ("message body", "note").
QString FreeTextKind(QStringView name);
// "[message body, 214 characters]".
QString Described(QStringView what, QStringView text);
QString Described(QStringView what, qsizetype length);
// True for a text that cannot carry a secret: a date, or at most 64
// characters of letters, at most twelve digits, single blanks and
// "_.,:/+-()#@", with no word that names a secret and no address.
bool IsPlainValue(QStringView text);
// A field's text as the trace writes it: a secret hidden, free text
// described, a value as it is when plain, else described.
QString TraceValue(QStringView name, const QString &value);
QString TraceValue(const NameRule &rule, const QString &value);
// Whether a value of that name is written as it is.
bool IsWrittenValue(const NameRule &rule, QStringView value);
// A free text from outside (a server's error text or reason phrase) as the
// log writes it: as it is when plain and without digits, else described.
QString WrittenFreeText(QStringView what, const QString &text);
// A delimited line (an import's) as the log writes it: masked whole, then
// each field as it is when plain, else described.
QString PlainFields(const QString &line);

} // namespace SecretText

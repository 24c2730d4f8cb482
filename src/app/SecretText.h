#pragma once

#include <QString>
#include <QStringView>

// Card data and passwords kept out of every text the program writes down
// (log lines, traces), whatever shape they arrive in.
namespace SecretText {

// What stands in for a hidden value.
inline constexpr char Hidden[] = "*****";

// True for an element or attribute name (any case, any namespace prefix)
// that holds a password, a card number, a security code, an expiry, a
// payment account or the session's id.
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

} // namespace SecretText

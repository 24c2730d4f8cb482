#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// The buyer's payment data kept at rest on the seller's computer: sealed with
// libsodium's secretbox (XSalsa20-Poly1305) under a key of this computer.
// The key lives in the desktop keyring; where no keyring answers, in a file
// of the settings folder readable by the user alone ("payment.key"), never in
// the data folder, so a backup carries no key. A key file is moved into the
// keyring once one answers. A value sealed under another computer's key (a
// backup restored elsewhere, a lost keyring) does not open.
namespace PaymentVault {

// A sealed value: this prefix, then base64 of the nonce and the box.
inline constexpr char Prefix[] = "kvs1:";
// What the member reads where a sealed value does not open here.
inline constexpr char NotAvailableText[] = "Not available on this computer";

class VaultError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool IsSealed(const QString &stored);
// Seals a value (empty stays empty). Throws VaultError when no key could be
// made or kept on this computer.
QString Seal(const QString &clear);
// Opens a sealed value; a value that is not sealed comes back as it stands.
// Empty when no key of this computer opens it (or it was altered).
std::optional<QString> Open(const QString &stored);

// Loads this computer's keys (the keyring is asked once per run). The
// settings folder is the one of theSettings unless set here.
void Load();
void SetKeyFolder(const QString &folder);
// Forgets the keys loaded (tests, and a keyring that came back).
void Forget();
// Where the key file is (or would be).
QString KeyFilePath();

// The name of the key in the keyring.
inline constexpr char KeyringKey[] = "payment-data-key";

} // namespace PaymentVault

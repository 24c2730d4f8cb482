#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// The buyer's payment data kept at rest on the seller's computer: sealed with
// libsodium's secretbox (XSalsa20-Poly1305) under a key of this computer.
// Every key ever made is kept, each in a keyring entry of its own named by
// the key's id, and each sealed value names the key it was sealed with: an
// entry is never written over with another key, so a value opens as long as
// its key is somewhere. Where no Secret Service is on the session bus, new
// keys go into a file of the settings folder readable by the user alone
// ("payment.key", one key a line), never into the data folder, so a backup
// carries no key; the file's keys are copied into the keyring once one
// answers. A locked keyring is not an empty one: no key is made while the
// keys of stored sealed values may be behind a lock.
namespace PaymentVault {

// A sealed value: this prefix, the key's id, ':', then base64 of the nonce and the box.
inline constexpr char Prefix[] = "kvs2:";
// Sealed by earlier versions: no key named; any key of this computer may open it.
inline constexpr char LegacyPrefix[] = "kvs1:";
// What the member reads where a sealed value does not open here.
inline constexpr char NotAvailableText[] = "Not available on this computer";

class VaultError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool IsSealed(const QString &stored);
// Seals a value (empty stays empty). Throws VaultError when no key could be
// made or kept on this computer, or the keyring is locked.
QString Seal(const QString &clear);
// Throws VaultError when Seal could not seal now: asked before fetching
// what must be sealed, so nothing fetched once is lost.
void CheckCanSeal();
// Opens a sealed value; a value that is not sealed comes back as it stands.
// Empty when no key of this computer opens it (or it was altered). A key
// not found is asked for again a few seconds later (a keyring unlocked meanwhile).
std::optional<QString> Open(const QString &stored);
// The id of the key a value names (empty: none named, or not sealed).
QString KeyIdOf(const QString &stored);

// What the stored data holds sealed: asked before a key is made.
struct Stored
{
    bool any = false;         // some value is sealed
    QStringList keyIds;       // the keys the values name
};
// Installed by the database layer; without one nothing is known to be stored.
void SetStoredProbe(std::function<Stored()> probe);

// Loads this computer's keys. The settings folder is the one of theSettings unless set here.
void Load();
void SetKeyFolder(const QString &folder);
// Forgets the keys loaded and the answers remembered (tests, and a keyring that came back).
void Forget();
// Where the key file is (or would be).
QString KeyFilePath();

// The keyring entry of earlier versions (one key, read only), and the entry of a key by its id.
inline constexpr char KeyringKey[] = "payment-data-key";
QString KeyringEntry(const QString &keyId);

} // namespace PaymentVault

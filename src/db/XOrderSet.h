#pragma once

#include "XBaseSet.h"

#include "app/PaymentVault.h"
#include "net/XmlUtil.h"

#include <QString>

#include <optional>

class XRequest;

// Purchase orders the member sent (outgoing) or received as a seller
// (incoming), with the seller's order update folded into the same row.
// A received order's card, security code, expiry and payment account are
// kept sealed (PaymentVault): the seller needs them, but never in clear at
// rest. The member's own orders keep only masked copies (the order form).
class XOrderSet : public XBaseSet
{
public:
    // Navigator folders of the order lists.
    enum Folder : int { SalesInProgress = 195, PurchasesInProgress = 196, SalesCompleted = 198, PurchasesCompleted = 199 };
    // What BuildDetailXml builds: the view, the print copy, the copy for the recipient.
    enum DetailMode : int { DetailView = 0, DetailPrint = 1, DetailPrintRecipient = 2 };

    // `extraColumns`: further columns of the table to read and write beside
    // the order's own.
    explicit XOrderSet(KVDatabase *database = nullptr, const QStringList &extraColumns = {});

    SqlExpr GetFolderFilter(int folderId) override;
    QString GetIdText() const override;

    // Orders placed from one record (a quote).
    static int CountByContext(const QString &contextId, const QString &contextType, KVDatabase *database = nullptr);

    // Fill the current row; the caller calls AddNew (or Edit) before and Update after.
    void ReadOrderXml(const XRequest *request, const XmlNode &orderNode);
    void ReadOrderUpdateXml(const XRequest *request, const XmlNode &updateNode);
    // False (nothing changed) when the element holds no "billing_info". The
    // secret payment columns are stored sealed; throws PaymentVault::VaultError
    // when they cannot be. A value the block holds empty or masked leaves the
    // row's value as it is.
    bool ReadBillingInfoXml(const XmlNode &orderNode);
    // The row's payment column in clear; empty when it was sealed on another computer.
    std::optional<QString> OpenPayment(const char *column) const;
    // True when every sealed payment column of the row opens here.
    bool PaymentOpensHere() const;
    // Reduces the sent orders' payment columns still stored in clear to what
    // the order form keeps, seals the received orders' (a database written
    // before they were sealed), and rewrites the file so that no clear value
    // is left in it. It runs off the window's thread under its one wait
    // (Cancel, Exit and signals stop the rewrite). When no key can be kept
    // now, the received rows are sealed once the keyring reads again: after
    // the next keyring call of the run that finds it readable, at the poll
    // that finds it unlocked, or at the program's end (SealBeforeEnd).
    // Returns the received rows sealed.
    static int SealStoredPayments(KVDatabase *database = nullptr);
    // Whether received rows wait for the keyring to be sealed.
    static bool SealingWaits();
    // At the program's end: rows that wait are sealed if the keyring is
    // open, within `boundMs`.
    static void SealBeforeEnd(int boundMs);
    // What the orders hold sealed (PaymentVault asks before it makes a key).
    static PaymentVault::Stored StoredSealed(KVDatabase *database = nullptr);
    static constexpr const char *SealedPaymentColumns[] = {"PAYMENT_ACCOUNT", "CC_NUMBER", "CC_MONTH", "CC_YEAR",
                                                           "CC_V_NUMBER"};
    // Moves to the order an "order_update" names and stores the update; false
    // (nothing changed) when no such order is stored.
    bool StoreOrderUpdateXml(const XRequest *request, const XmlNode &updateNode);

    // Moves to the order with this id (bound, never pasted); false when none.
    bool SelectById(const QString &id);

    // Append the request elements of "newOrder" / "newOrderUpdate" built from the row.
    // Building an order sets the row's live time to the one an order travels with.
    void BuildOrderXml(XRequest &request);
    void BuildOrderUpdateXml(XRequest &request) const;

    // The detail XML the order views render, into a root the caller created.
    void BuildDetailXml(XmlNode root, int mode, bool searchView = false);
    // One "message" element per message about the record (owner empty: every thread).
    static void AddContextMessagesXml(const QString &contextType, const QString &contextId, const QString &ownerId,
                                      XmlNode parent, KVDatabase *database = nullptr);

    static constexpr int OrderLiveTime = 14;

private:
    static int SealStored(KVDatabase &db, bool (*stop)(), int boundMs);
    static void SealRows(SqlConnection &c, int *sealed, int *reduced, bool *later);
};

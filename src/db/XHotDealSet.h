#pragma once

#include "XBaseSet.h"

#include "net/XmlUtil.h"

#include <QString>

class XRequest;

// Hot deals: offers with a limited live time published to the whole market,
// received from the server (incoming) or the member's own (outgoing). A
// deal's price and quantity are free texts.
class XHotDealSet : public XBaseSet
{
public:
    enum Folder : int { Received = 130, Own = 131 };
    static constexpr int DefaultLiveTime = 90;
    // The member's own deal from the moment the server has it: "New" (0)
    // once paid; before, not a live deal of the member's: awaiting the
    // payment page, being withdrawn, or not withdrawn (the server kept it, or
    // the withdrawal did not finish and the member was told).
    static constexpr int AwaitingPayment = 3;
    static constexpr int Withdrawing = 4;
    static constexpr int NotWithdrawn = 5;
    // The server removed it; its row could not be removed here then.
    static constexpr int Withdrawn = 6;
    static QString StatusText(int code);
    // Marks the own deals whose payment or withdrawal did not finish (the
    // program ended first) "Not withdrawn": their ids, for the member to be
    // told. Rows of deals the server removed go quietly.
    static QStringList TakeUnfinishedWithdrawals(KVDatabase *database = nullptr);

    // How one withdrawal of an own deal ended.
    struct Withdrawal
    {
        enum Outcome { Removed, Refused, NoAnswer, Ended };
        Outcome outcome = NoAnswer;
        QString why;                  // the server's words, else the transfer's status
        bool mayHaveReached = false;  // NoAnswer: the request went out whole
        bool cancelled = false;       // NoAnswer: stopped by Cancel or the command's bound
    };
    // Every road that withdraws an own deal: "Withdrawing" while the server
    // is asked ("removeDeal"); removed once it says so ("Withdrawn" if the
    // row cannot go now); "Not withdrawn" when it refused or did not answer;
    // left "Withdrawing" when the program's end cut it short, for the next
    // start to tell. Runs on the window's thread, as a wait.
    static Withdrawal Withdraw(const QString &id);

    // `extraColumns`: further columns of the table to read and write beside
    // the deal's own.
    explicit XHotDealSet(KVDatabase *database = nullptr, const QStringList &extraColumns = {});

    SqlExpr GetFolderFilter(int folderId) override;
    QString GetIdText() const override;
    // A new deal starts with the default live time.
    void AddNew() override;

    // Moves to the deal with this id (bound, never pasted); false when none.
    bool SelectById(const QString &id);

    // Fills the current row from a "deal" element (AddNew before, Update after).
    void ReadDealXml(const XRequest *request, const XmlNode &dealNode);
    // Appends the "deal" element of "newDeal"; a deal always goes to the whole market.
    void BuildDealXml(XRequest &request) const;
    // The detail XML of the deal views, into a root the caller created.
    void BuildDetailXml(XmlNode root, bool withMhtUrl = false, const QString &mhtUrl = QString());
};

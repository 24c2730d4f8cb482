#pragma once

#include "XBaseSet.h"

#include "net/XmlUtil.h"

#include <QString>

#include <utility>

class XRequest;

// Messages between members, kept as threads: the messages about one context
// record (query, quote, car query, car quote, hot deal, order, broadcast)
// exchanged with one other member. The first stored message of a thread is
// its parent row, which carries the thread's counters and state; the context
// record carries the counts of its threads (MESS_TOTAL_COUNT, MESS_NEW_COUNT).
class XMessageSet : public XBaseSet
{
public:
    explicit XMessageSet(KVDatabase *database = nullptr);

    SqlExpr GetFolderFilter(int folderId) override;
    // Messages are not searched by words.
    void AddFieldSearch(SqlExpr &list, const QString &value) const override;
    QString GetIdText() const override;

    // The filter of a thread's parent row.
    static SqlExpr FormatParentFilter(const QString &contextId, const QString &contextType, const QString &ownerId);
    // Number of threads about one record.
    static int CountByContext(const QString &contextId, const QString &contextType, KVDatabase *database = nullptr);

    bool IsCarsContext() const;
    // MARKET_ID / MARKET_NAME of the current row from its context record.
    void SetMarketFromContext();

    // The context table of a context type; empty for "broadcast" and any
    // type this program does not know (server text never names a table).
    static QString ContextTable(const QString &contextType);
    // Recounts the record's threads into its MESS_NEW_COUNT / MESS_TOTAL_COUNT
    // and, except for orders, marks it "Replied".
    static void MarkContextReplied(const QString &contextId, const QString &contextType,
                                   KVDatabase *database = nullptr);
    // The record's thread counts as RefreshContextCounters writes them:
    // (MESS_TOTAL_COUNT, MESS_NEW_COUNT).
    static std::pair<int, int> ContextThreadCounts(const QString &contextId, const QString &contextType,
                                                   KVDatabase *database = nullptr);
    // Recounts the record's threads only: its status stays as it is (used
    // after marking or deleting messages).
    static void RefreshContextCounters(const QString &contextId, const QString &contextType,
                                       KVDatabase *database = nullptr);

    // Fills the current row from a "message" element (the caller calls AddNew
    // before and Update after). The thread's parent and the context record's
    // counters are written by that Update, in the same transaction as the row.
    void ReadMessageXml(const XRequest *request, const XmlNode &messageNode);
    // Stores the row; a row read by ReadMessageXml also updates its thread
    // and its context record, all or nothing.
    bool Update() override;
    void AddNew() override;

    void BuildMessageXml(XRequest &request) const;
    // The thread of the current parent row, for the message detail view.
    void BuildThreadXml(XmlNode root);
    // Appends one "message" element per row of the filter, newest first;
    // messages of the same second in the order they were stored here.
    static void AppendMessagesXml(XmlNode parent, const SqlExpr &filter, KVDatabase *database = nullptr);

    // A sent message whose send ended without the server's answer, though
    // the server may have it: kept in its thread under an id of our own
    // making, shown as not confirmed.
    static QString NewUnconfirmedId();
    static bool IsUnconfirmedId(const QString &id);

    // The two messages a new member finds in the inbox.
    void AddWelcomeMessages();

private:
    struct PendingThread
    {
        bool active = false;
        QString contextId, contextType, ownerId;
        // The context record was "Replied" when its market was read. The poll
        // reads and stores a message in one transaction, so marking it again
        // would be an UPDATE that finds nothing to change.
        bool contextReplied = false;
    };
    // The parent rows of a context: all, new, and the sender's (and of those
    // the ones not new).
    struct Threads
    {
        int total = 0, fresh = 0, senders = 0, sendersNotNew = 0;
    };
    Threads CountThreads(const PendingThread &thread);

    PendingThread m_pending;
    bool m_contextReplied = false;  // as SetMarketFromContext found the context record
};

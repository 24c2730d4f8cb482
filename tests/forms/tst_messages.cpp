// The message form: threads (parent row, replies counted on it), the
// broadcast's context id, bound ids, the store's single transaction, and the
// dialog's Submit and Subject rules.

#include "FormsFixture.h"

#include "forms/MessageForm.h"
#include "forms/NewMessageDlg.h"

#include "app/ThreadWait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

// Cases either drive MessageForm directly through a SubmitPipeline bound to the fixture's host, or
// drive NewMessageDlg with real keys and clicks. They then check the Messages and Queries rows,
// the posts and the logged boxes.
class TestMessages : public QObject
{
    Q_OBJECT

    static FormOutcome Send(FormsFixture &f, const QString &contextId, const QString &type = "query",
                            const QString &answerId = "M-9", const QByteArray &time = "2009-03-04 05:06:07")
    {
        // Scripts the newMessage answer with the given id and creation time, then submits a filled
        // message to P2000. The id and time go into the stored row, so callers give a second send
        // in the same thread its own id, such as M-10.
        f.server.Script("newMessage", Answer(0, "<message_id>" + answerId.toUtf8() + "</message_id><create_time>" +
                                                    time + "</create_time>"));
        MessageForm form;
        form.contextId = contextId;
        form.contextType = type;
        form.recipientId = "P2000";
        form.recipientName = "Lee Seller";
        form.subject = "Your quote";
        form.body = "Is it still available?";
        // The pipeline gets the fixture's host, which is where a refusal asks to show the market
        // subscription.
        SubmitPipeline pipeline(&f.host);
        return form.Submit(pipeline);
    }

    // The dialog shown, addressed as a broadcast to one member.
    static void OpenBroadcast(NewMessageDlg &dlg)
    {
        dlg.SetContextType("broadcast");
        dlg.SetRecipientId("00000001");
        dlg.SetRecipientName("Korvant, LLC");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    }

    static void AddQuery(const QString &id)
    {
        // This is an outgoing query in status New with market MP-100. A message sent in its
        // context takes MARKET_ID from this row and sets its STATUS to Replied.
        theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, STATUS, STATUS_CODE, MARKET_ID, MARKET_NAME) "
                              "VALUES (?, 0, 'New', 0, 'MP-100', 'National Parts Exchange')",
                              {id});
    }

private slots:
    void firstMessageOpensTheThreadAndARepliesCountsOnIt()
    {
        FormsFixture f;
        AddQuery("Q-1");
        QCOMPARE(Send(f, "Q-1"), FormOutcome::Sent);
        // The first message of a context becomes the thread's parent row. It counts itself as one
        // outgoing and no incoming message.
        QCOMPARE(f.Count("SELECT COUNT(*) FROM Messages WHERE IS_PARENT = 1"), 1);
        QCOMPARE(f.Count("SELECT OUTCOMING_COUNT FROM Messages WHERE IS_PARENT = 1"), 1);
        QCOMPARE(f.Count("SELECT INCOMING_COUNT FROM Messages WHERE IS_PARENT = 1"), 0);
        QCOMPARE(f.Text("SELECT MARKET_ID FROM Messages"), QString("MP-100"));
        QCOMPARE(f.Text("SELECT STATUS FROM Queries WHERE ID = 'Q-1'"), QString("Replied"));
        // The recipient id goes out in the posted body as passport_id.
        QVERIFY(f.LastBody("newMessage").contains("<passport_id>P2000</passport_id>"));

        // The thread is set back to New so the reply below can be seen to set the parent to
        // Read/1.
        theDatabase().Execute("UPDATE Messages SET STATUS = 'New', STATUS_CODE = 0");
        QCOMPARE(Send(f, "Q-1", "query", "M-10", "2009-03-05 10:11:12"), FormOutcome::Sent);
        QCOMPARE(f.Count("SELECT COUNT(*) FROM Messages"), 2);
        // The reply is a row of its own, not a parent. The parent's outgoing count goes to 2, and
        // its latest post date takes the reply's creation time from the server's answer.
        QCOMPARE(f.Count("SELECT COUNT(*) FROM Messages WHERE IS_PARENT = 0 AND ID = 'M-10'"), 1);
        QCOMPARE(f.Count("SELECT OUTCOMING_COUNT FROM Messages WHERE IS_PARENT = 1"), 2);
        QCOMPARE(f.Text("SELECT STATUS || '/' || STATUS_CODE FROM Messages WHERE IS_PARENT = 1"), QString("Read/1"));
        QCOMPARE(f.Text("SELECT LATEST_POST_DATE FROM Messages WHERE IS_PARENT = 1"), QString("2009-03-05 10:11:12"));
    }

    void contextIdWithAQuoteIsBound()
    {
        FormsFixture f;
        // The apostrophe makes the id work only when it is passed as a bound value. The second
        // send must find the same thread, so its count is 2; the check binds the id as well.
        AddQuery("Q'1");
        QCOMPARE(Send(f, "Q'1"), FormOutcome::Sent);
        QCOMPARE(Send(f, "Q'1", "query", "M-10"), FormOutcome::Sent);
        QCOMPARE(f.Count("SELECT OUTCOMING_COUNT FROM Messages WHERE IS_PARENT = 1 AND CONTEXT_ID = ?", {"Q'1"}), 2);
    }

    void broadcastGetsEightDigitId()
    {
        FormsFixture f;
        // A broadcast sent with no context id stores a CONTEXT_ID made at send, which must match
        // the whole eight-character pattern. The market columns become PERSONAL and the
        // recipient's name.
        QCOMPARE(Send(f, QString(), "broadcast"), FormOutcome::Sent);
        const QString id = f.Text("SELECT CONTEXT_ID FROM Messages");
        QVERIFY2(QRegularExpression("^[0-8]{8}$").match(id).hasMatch(), qPrintable(id));
        QCOMPARE(f.Text("SELECT MARKET_ID || '/' || MARKET_NAME FROM Messages"), QString("PERSONAL/Lee Seller"));
    }

    void failedStoreOfAReplyLeavesTheParentAlone()
    {
        FormsFixture f;
        AddQuery("Q-1");
        QCOMPARE(Send(f, "Q-1"), FormOutcome::Sent);
        // The trigger aborts only inserts of non-parent rows. The first message is stored, but the
        // reply fails locally after the server has taken it.
        theDatabase().Execute("CREATE TRIGGER refuse BEFORE INSERT ON Messages WHEN NEW.IS_PARENT = 0 "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        // SentNotStored means both posts went out, yet nothing of the reply is kept. The parent's
        // count and latest date keep their first values, so the reply's insert and the parent's
        // update are undone together.
        QCOMPARE(Send(f, "Q-1", "query", "M-10", "2009-03-05 10:11:12"), FormOutcome::SentNotStored);
        QCOMPARE(f.Posts("newMessage"), 2);
        QCOMPARE(f.Count("SELECT COUNT(*) FROM Messages"), 1);
        QCOMPARE(f.Count("SELECT OUTCOMING_COUNT FROM Messages WHERE IS_PARENT = 1"), 1);
        QCOMPARE(f.Text("SELECT LATEST_POST_DATE FROM Messages"), QString("2009-03-04 05:06:07"));
    }

    void missingRecipientStops()
    {
        FormsFixture f;
        MessageForm form;
        form.body = "x";
        SubmitPipeline pipeline(&f.host);
        // Without a recipient id the form stops before any post. It shows one box that names the
        // missing recipient.
        QCOMPARE(form.Submit(pipeline), FormOutcome::Invalid);
        QCOMPARE(f.Posts("newMessage"), 0);
        QVERIFY(f.t.dialogs.log.Calls().value(0).startsWith("MessageBox|The recipient not defined.|"));
    }

    void refusalLooksTheMarketUpById()
    {
        FormsFixture f;
        AddQuery("Q-1");
        // The server refuses with code 112, and the queued answer 1 answers the box that follows.
        f.server.Script("newMessage", Answer(112));
        f.t.dialogs.QueueAnswer(1);
        MessageForm form;
        form.contextId = "Q-1";
        form.contextType = "query";
        form.recipientId = "P2000";
        form.body = "hello";
        SubmitPipeline pipeline(&f.host);
        QCOMPARE(form.Submit(pipeline), FormOutcome::RefusedClosed);
        // The first logged box ends in |1, the queued answer.
        QVERIFY(f.t.dialogs.log.Calls().value(0).endsWith("|1"));
        // The host is asked to show the subscription of MP-100, the market looked up from the Q-1
        // row by its id. Nothing is stored.
        QCOMPARE(f.host.log.Calls(), QStringList{"ShowMarketSubscription|MP-100|2|0"});
        QCOMPARE(f.Count("SELECT COUNT(*) FROM Messages"), 0);
    }

    void dialogSubmitNeedsBodyAndSubject()
    {
        FormsFixture f;
        NewMessageDlg dlg(&f.host);
        OpenBroadcast(dlg);
        auto *submit = dlg.findChild<QPushButton *>("submitButton");
        auto *subject = dlg.findChild<QLineEdit *>("subjectEdit");
        auto *body = dlg.findChild<QPlainTextEdit *>("bodyEdit");
        // A broadcast opens with Submit disabled and the subject open for typing.
        QVERIFY(!submit->isEnabled());
        QVERIFY(subject->isEnabled());
        // Body text alone enables Submit; the subject is checked only on the click.
        QTest::keyClicks(body, "Please call me");
        QVERIFY(submit->isEnabled());
        // A subject of blanks only counts as empty. The click shows a box, posts nothing and
        // leaves the dialog open.
        QTest::keyClicks(subject, "   ");
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(f.Posts("newMessage"), 0);
        QVERIFY(f.t.dialogs.log.Calls().value(0).startsWith("MessageBox|The \"Subject\" must be entered|"));
        // clear() is needed because keyClicks adds after the three blanks.
        subject->clear();
        QTest::keyClicks(subject, "Help");
        QTest::mouseClick(submit, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f.Posts("newMessage"), 1);
        QCOMPARE(f.Text("SELECT MESSAGE_SUBJ || '/' || MESSAGE_BODY FROM Messages"), QString("Help/Please call me"));
    }

    // Escape, the close button or Tab / Ctrl+Tab in the body: what each
    // does while the message is on its way, and in the body at all.
    void escapeOrCloseWaitForTheSend_data()
    {
        QTest::addColumn<bool>("escape");
        // Without the wait's own filter, which drops the member's keys first:
        // the sheet's own hold is the one that keeps it open.
        QTest::addColumn<bool>("sheetHoldOnly");
        QTest::newRow("escape") << true << false;
        QTest::newRow("close button") << false << false;
        QTest::newRow("escape, the sheet's hold alone") << true << true;
        QTest::newRow("close, the sheet's hold alone") << false << true;
    }
    void escapeOrCloseWaitForTheSend()
    {
        QFETCH(bool, escape);
        QFETCH(bool, sheetHoldOnly);
        FormsFixture f;
        if (sheetHoldOnly)
            SetWaitUi(nullptr);
        const auto restore = qScopeGuard([&] { SetWaitUi(&f.waitUi); });
        f.server.Script("newMessage", Answer(0, "<message_id>M-9</message_id><create_time>2009-03-04 05:06:07"
                                                "</create_time>",
                                             {}, 600));
        NewMessageDlg dlg(&f.host);
        OpenBroadcast(dlg);
        QTest::keyClicks(dlg.findChild<QLineEdit *>("subjectEdit"), "Help");
        QTest::keyClicks(dlg.findChild<QPlainTextEdit *>("bodyEdit"), "Please call me");
        bool tried = false;
        bool openWhileSending = false;
        // The timer fires during the submit click, while the send is still running, and tries to
        // close the dialog. Visibility is read straight after that try.
        QTimer::singleShot(150, &dlg, [&] {
            tried = true;
            if (escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
            openWhileSending = dlg.isVisible();
        });
        QTest::mouseClick(dlg.findChild<QPushButton *>("submitButton"), Qt::LeftButton);
        // tried proves the timer ran inside the click, so the close was tried while sending. The
        // dialog must have stayed open and still end Accepted with M-9 stored.
        QVERIFY(tried);
        QVERIFY(openWhileSending);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f.Text("SELECT ID FROM Messages"), QString("M-9"));
        // Once the send has ended, Escape closes as ever.
        NewMessageDlg idle(&f.host);
        idle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&idle));
        QTest::keyClick(&idle, Qt::Key_Escape);
        QVERIFY(!idle.isVisible());
    }

    void tabMovesOnAndCtrlTabTypesATab()
    {
        FormsFixture f;
        NewMessageDlg dlg(&f.host);
        dlg.SetContextType("broadcast");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *body = dlg.findChild<QPlainTextEdit *>("bodyEdit");
        body->setFocus();
        QTest::keyClicks(body, "a");
        // Ctrl+Tab types a tab character into the body. Plain Tab leaves the text as it is and
        // moves the focus out of the body.
        QTest::keyClick(body, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(body, "b");
        QCOMPARE(body->toPlainText(), QString("a\tb"));
        QTest::keyClick(body, Qt::Key_Tab);
        QCOMPARE(body->toPlainText(), QString("a\tb"));
        QVERIFY(!body->hasFocus());
    }

    // What the member types first goes where the message needs it: the
    // subject of a new free message, the body of a reply in a thread.
    void typingGoesWhereTheMessageNeedsIt_data()
    {
        QTest::addColumn<QString>("contextId");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("typedSubject");
        QTest::addColumn<QString>("typedBody");
        QTest::newRow("new free message") << "" << "" << "Thanks" << "";
        QTest::newRow("reply in one's own thread") << "12345678" << "Hello" << "Hello" << "Thanks";
    }
    void typingGoesWhereTheMessageNeedsIt()
    {
        QFETCH(QString, contextId);
        QFETCH(QString, subject);
        QFETCH(QString, typedSubject);
        QFETCH(QString, typedBody);
        FormsFixture f;
        NewMessageDlg dlg(&f.host);
        dlg.SetContextId(contextId);
        dlg.SetContextType("broadcast");
        dlg.SetRecipientId("P2000");
        dlg.SetRecipientName("Lee");
        dlg.SetSubject(subject);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *subjectEdit = dlg.findChild<QLineEdit *>("subjectEdit");
        auto *body = dlg.findChild<QPlainTextEdit *>("bodyEdit");
        // QTRY_VERIFY waits for the focus to settle after the dialog is shown. Focus in neither
        // field fails the case.
        QTRY_VERIFY(QApplication::focusWidget() == subjectEdit || QApplication::focusWidget() == body);
        // Typing goes to whatever has the focus. The expected texts show where that was: the
        // subject for a free message, the body for a reply whose subject is given.
        QTest::keyClicks(QApplication::focusWidget(), "Thanks");
        QCOMPARE(subjectEdit->text(), typedSubject);
        QCOMPARE(body->toPlainText(), typedBody);
        // Submit follows the body only.
        QCOMPARE(dlg.findChild<QPushButton *>("submitButton")->isEnabled(), !typedBody.isEmpty());
    }

    // A send the server took whole and never answered: the message stays in
    // its thread, marked as not confirmed, and the box says so; the form's
    // work is done. The next message of the thread counts on it.
    void unansweredMessageIsKeptNotConfirmed()
    {
        FormsFixture f;
        AddQuery("Q-1");
        FakeServer::Answer dropped;
        // The server takes the request and never answers it.
        dropped.drop = true;
        f.server.Enqueue("newMessage", dropped);
        NewMessageDlg dlg(&f.host);
        dlg.SetContextId("Q-1");
        dlg.SetContextType("query");
        dlg.SetRecipientId("P2000");
        dlg.SetRecipientName("Lee Seller");
        dlg.SetSubject("Your quote");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClicks(dlg.findChild<QPlainTextEdit *>("bodyEdit"), "Is it still available?");
        QTest::mouseClick(dlg.findChild<QPushButton *>("submitButton"), Qt::LeftButton);
        QCOMPARE(f.Posts("newMessage"), 1);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const QStringList boxes = f.t.dialogs.log.Calls();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains("The message is kept in its thread, marked \"not confirmed\"."), qPrintable(boxes[0]));
        // The box must not mention Synchronize.
        QVERIFY(!boxes[0].contains("Synchronize"));
        QCOMPARE(f.Text("SELECT MESSAGE_BODY || '|' || IS_INCOMING || '|' || IS_PARENT FROM Messages"),
                 QString("Is it still available?|0|1"));
        // The stored id must be one IsUnconfirmedId recognizes, since the server returned no id.
        QVERIFY(XMessageSet::IsUnconfirmedId(f.Text("SELECT ID FROM Messages")));
        QCOMPARE(f.Text("SELECT STATUS FROM Queries WHERE ID = 'Q-1'"), QString("Replied"));

        // A later send in the same context counts the kept message, so the outgoing count reaches
        // 2.
        QCOMPARE(Send(f, "Q-1"), FormOutcome::Sent);
        QCOMPARE(f.Count("SELECT OUTCOMING_COUNT FROM Messages WHERE IS_PARENT = 1"), 2);
    }

    // A box over the form (here the send's failure) leaves the focus in the
    // field the member was typing in, nothing selected: typing goes on there.
    void focusGoesBackWhereTheMemberTyped_data()
    {
        QTest::addColumn<QString>("typedLast");
        QTest::newRow("body") << "bodyEdit";
        QTest::newRow("subject") << "subjectEdit";
    }
    void focusGoesBackWhereTheMemberTyped()
    {
        QFETCH(QString, typedLast);
        FormsFixture f;
        // An HTTP 500 makes the send fail after one post, with one box over the dialog.
        f.server.Script("newMessage", FakeServer::FaultAnswer(FakeServer::Fault::Http500));
        NewMessageDlg dlg(&f.host);
        OpenBroadcast(dlg);
        auto *subject = dlg.findChild<QLineEdit *>("subjectEdit");
        auto *body = dlg.findChild<QPlainTextEdit *>("bodyEdit");
        QTest::keyClicks(body, "Please call me");
        QTest::keyClicks(subject, "Hello Kim");
        QWidget *last = dlg.findChild<QWidget *>(typedLast);
        // Typing '!' after setFocus makes this field the last one the member typed in.
        last->setFocus();
        QTest::keyClicks(last, "!");
        QTest::mouseClick(dlg.findChild<QPushButton *>("submitButton"), Qt::LeftButton);
        QCOMPARE(f.Posts("newMessage"), 1);
        QCOMPARE(f.t.dialogs.log.Calls().size(), 1);
        QVERIFY(dlg.isVisible());
        // After the box the focus is back in that field with nothing selected. XYZ therefore lands
        // after the '!' instead of replacing a selection.
        QCOMPARE(QApplication::focusWidget(), last);
        QVERIFY(!subject->hasSelectedText());
        QVERIFY(!body->textCursor().hasSelection());
        QTest::keyClicks(QApplication::focusWidget(), "XYZ");
        QCOMPARE(subject->text(), typedLast == "subjectEdit" ? QString("Hello Kim!XYZ") : QString("Hello Kim"));
        QCOMPARE(body->toPlainText(),
                 typedLast == "bodyEdit" ? QString("Please call me!XYZ") : QString("Please call me"));
    }

    void replySubjectIsFixed()
    {
        FormsFixture f;
        NewMessageDlg dlg(&f.host);
        dlg.SetContextId("Q-1");
        dlg.SetContextType("query");
        dlg.SetRecipientId("P2000");
        dlg.SetRecipientName("Lee");
        dlg.SetSubject("RE: Starter");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *subject = dlg.findChild<QLineEdit *>("subjectEdit");
        // A reply in a query thread keeps the subject it was given, and the subject field is
        // locked. The To line reads the name, then the id, separated by a comma.
        QVERIFY(!subject->isEnabled());
        QCOMPARE(subject->text(), QString("RE: Starter"));
        QCOMPARE(dlg.findChild<QLabel *>("toLine")->text(), QString("Lee, P2000"));
    }
};

KORVANT_TEST_MAIN(TestMessages)
#include "tst_messages.moc"

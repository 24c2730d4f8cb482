// The address book against a temporary database and the fake server: the
// member rows fetched per group, the group tree's rules, and the changes
// that must not half-happen (group delete, reassign, drop).

#include "FormsFixture.h"

#include "browser/AddressBookDlg.h"
#include "browser/ProfileFetcher.h"
#include "db/XAddressBookSet.h"
#include "dialogs/AddressBookGroupTree.h"
#include "dialogs/XUserSearchListCtrl.h"

#include <QMimeData>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QPushButton>
#include <QSignalSpy>

namespace {
// Passport ids name what the server answers: "350..." gone, "9..." failure, "5..." slow,
// "7..." another member's profile, "6..." no profile at all.
std::optional<FakeServer::Answer> ProfileFor(const FakeServer::Request &r)
{
    // 13 is the length of "<passport_id>", so at is the first character of the id; e.g.
    // "<passport_id>1001</passport_id>" yields "1001".
    const int at = r.body.indexOf("<passport_id>") + 13;
    QByteArray id = r.body.mid(at, r.body.indexOf("</passport_id>") - at);
    if (id.startsWith("350"))
        return Answer(350, {}, "no such member");
    if (id.startsWith("9"))
        return Answer(17, {}, "lookup failed");
    // A "7..." id is answered with member 1001's profile, so the reply names someone other than
    // the member asked for.
    if (id.startsWith("7"))
        id = "1001";
    if (id.startsWith("6"))
        return Answer(0, "<profiles/>");
    // Ids starting with "5" are answered after 400 ms.
    return Answer(0, "<profile><passport_id>" + id + "</passport_id><name>Member " + id + "</name></profile>", {},
                  id.startsWith("5") ? 400 : 0);
}

int Group(int parent, const QString &name)
{
    XAddressBookSet groups;
    return groups.AddGroup(ABookGroupId(parent), name);
}

int Root()
{
    XAddressBookSet groups;
    // Creates the root only if it is absent, so repeated calls return the same id.
    if (!groups.RootGroupExists())
        groups.AddRootGroup();
    groups.SelectRootGroup();
    return groups.GetId();
}

void Member(int group, const QString &id)
{
    XAddressBookUsers users;
    users.AddUser(ABookGroupId(group), PassportId(id));
}

QStringList Rows(const AddressBookDlg &dlg)
{
    QStringList ids;
    // Column 0 of each member row holds the passport id.
    for (int i = 0; i < dlg.Members()->RowCount(); ++i)
        ids << dlg.Members()->topLevelItem(i)->text(0);
    return ids;
}

bool WaitIdle(AddressBookDlg &dlg)
{
    // Serves events while polling for up to 5000 ms; returns false if the fetcher is still busy
    // then.
    return QTest::qWaitFor([&] { return !dlg.Fetcher()->Busy(); }, 5000);
}

void Drop(AddressBookDlg &dlg, QTreeWidgetItem *target, const QString &passport, QPoint at = {})
{
    QWidget *viewport = dlg.Tree()->viewport();
    // With no target item the drop lands at the given point, used for empty space in the tree.
    const QPoint pos = target ? dlg.Tree()->visualItemRect(target).center() : at;
    QMimeData data;
    data.setData(AddressBook::MemberMimeType, passport.toUtf8());
    // The enter event precedes the drop, as in a real drag, and both carry the member mime type
    // with the passport id as UTF-8.
    QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(pos), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
}
} // namespace

class TestAddressBook : public QObject
{
    Q_OBJECT

    struct Book : FormsFixture
    {
        // Every getProfile request is answered through ProfileFor.
        Book() { server.SetResponder("getProfile", ProfileFor); }
        // The condition is raw SQL; the default "1" counts every row.
        int Users(const QString &where = "1") { return Count("SELECT COUNT(*) FROM ABookUsers WHERE " + where); }
        int Groups() { return Count("SELECT COUNT(*) FROM ABookGroups"); }
    };

private slots:
    void rootIsMadeAndMembersFillInGroupOrder()
    {
        Book f;
        const int root = Root();
        // 3500 is gone and 9001 fails: neither gets a row, and only the failure shows a box, so
        // the compare expects one message.
        for (const char *id : {"1001", "3500", "9001", "1002"})
            Member(root, id);
        AddressBookDlg dlg;
        dlg.show();
        QVERIFY(WaitIdle(dlg));
        QCOMPARE(Rows(dlg), (QStringList{"1001", "1002"}));
        QCOMPARE(f.t.dialogs.log.Calls(),
                 QStringList{QString("MessageBox|Cannot find the user.\n\nlookup failed|Korvant|%1")
                                 .arg(int(MsgBox::IconError))});
        QCOMPARE(dlg.Tree()->topLevelItem(0)->text(0), QString("My Address Book"));
        // With the root current, editing and deleting the group are unavailable, and details need
        // a selected member.
        QVERIFY(!dlg.findChild<QPushButton *>("editGroupButton")->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton *>("deleteGroupButton")->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton *>("detailsButton")->isEnabled());
        dlg.Members()->SelectItem(0);
        QVERIFY(dlg.findChild<QPushButton *>("detailsButton")->isEnabled());
    }

    // A profile naming another member, or none, is not shown as the one asked for.
    void answerForAnotherMemberIsRefused_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("says");
        QTest::newRow("another member") << "7001" << "The server answered with another member's information.";
        QTest::newRow("no profile") << "6001" << "The server's answer holds no member information.";
    }
    void answerForAnotherMemberIsRefused()
    {
        QFETCH(QString, member);
        QFETCH(QString, says);
        Book f;
        const int root = Root();
        // 7001 or 6001 each produce one refusal box and no row, while 1002 still shows.
        Member(root, member);
        Member(root, "1002");
        AddressBookDlg dlg;
        dlg.show();
        QVERIFY(WaitIdle(dlg));
        QCOMPARE(Rows(dlg), QStringList{"1002"});
        QCOMPARE(f.t.dialogs.log.Calls(),
                 QStringList{QString("MessageBox|Cannot find the user.\n\n%1 Nothing was changed; please try "
                                     "again.|Korvant|%2")
                                 .arg(says)
                                 .arg(int(MsgBox::IconError))});
    }

    void aSlowGroupGivesWayToTheNewOne()
    {
        Book f;
        const int root = Root();
        const int other = Group(root, "Sellers");
        Member(root, "5001");
        Member(root, "5002");
        Member(other, "1003");
        AddressBookDlg dlg;
        dlg.show();
        // Switching to Sellers right after showing leaves the root's two 400 ms answers pending;
        // the 900 ms wait gives both time to arrive, and they must not add rows.
        dlg.SelectGroup(other);
        QVERIFY(WaitIdle(dlg));
        QTest::qWait(900);
        QCOMPARE(Rows(dlg), QStringList{"1003"});
    }

    // The book closes while its fetch is in a re-login whose first step asks
    // the window's thread (as the real login asks for the version check and
    // the credentials): the close waits for the fetch's thread serving that
    // question, never in a join the thread waits on. A guard ends a wait
    // that lasts, so a fault fails here in seconds rather than at the bound.
    void closeDuringReloginServesItsQuestion()
    {
        Book f;
        std::atomic<int> profiles{0};
        f.server.SetResponder("getProfile", [&profiles](const FakeServer::Request &r) {
            // The first getProfile answer is code 4 with "session expired", which sends the fetch
            // into a re-login; later answers are the normal ones.
            return ++profiles == 1 ? std::optional<FakeServer::Answer>(Answer(4, {}, "session expired")) : ProfileFor(r);
        });
        std::atomic<bool> asking{false};
        std::atomic<int> served{0};
        const auto login = f.t.login.onLogin;
        // The wrapped login first asks the window's thread through the Dispatcher and only then
        // runs the fixture's login.
        f.t.login.onLogin = [&, login] {
            asking = true;
            const bool answered =
                theApp().Dispatcher().Call<bool>(std::function<bool()>([&served] { return ++served > 0; }), false);
            return answered && login();
        };
        Member(Root(), "1001");
        auto dlg = std::make_unique<AddressBookDlg>();
        dlg->show();
        // Not a wait that serves events: the question must still be pending
        // when the book closes.
        for (int i = 0; i < 1000 && !asking; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QVERIFY(asking);
        std::mutex mutex;
        std::condition_variable closed;
        bool done = false;
        bool stuck = false;
        // If the close has not finished in 10 s, the guard marks it stuck and shuts the Dispatcher
        // down to release the wait.
        std::thread guard([&] {
            std::unique_lock lock(mutex);
            if (!closed.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
                stuck = true;
                theApp().Dispatcher().Shutdown();
            }
        });
        // Destroying the dialog is the close under test; it must serve the pending question, which
        // makes served 1.
        dlg.reset();
        {
            // done is set under the mutex so the guard's wait cannot miss it between checking and
            // sleeping.
            std::lock_guard lock(mutex);
            done = true;
        }
        closed.notify_all();
        guard.join();
        QVERIFY2(!stuck, "closing the book waited on a fetch that waited on the window's thread");
        QCOMPARE(served.load(), 1);
    }

    void rootCannotBeEditedOrDeleted()
    {
        Book f;
        AddressBookDlg dlg;
        // Neither handler may change the group count or open a box.
        const int before = f.Groups();
        dlg.OnDeleteGroup();
        dlg.OnEditGroup();
        QCOMPARE(f.Groups(), before);
        QVERIFY(f.t.dialogs.log.Calls().isEmpty());
    }

    void onlyChildOfTheRootCannotMove()
    {
        Book f;
        const int root = Root();
        const int only = Group(root, "Only");
        Group(only, "Below");
        AddressBookDlg dlg;
        dlg.show();
        dlg.SelectGroup(only);
        bool checked = false;
        // The timer fires inside the edit dialog's modal loop; with "Only" the root's sole child,
        // its move tree must be disabled.
        QTimer::singleShot(0, [&] {
            auto *edit = qobject_cast<EditGroupDlg *>(QApplication::activeModalWidget());
            QVERIFY(edit);
            QVERIFY(!edit->Tree()->isEnabled());
            checked = true;
            edit->reject();
        });
        dlg.OnEditGroup();
        QVERIFY(checked);

        // Once a second child exists the move tree is enabled, and choosing "Second" must move
        // "Only" under it in the table and in the book's own tree.
        const int second = Group(root, "Second");
        AddressBookDlg again;
        again.show();
        again.SelectGroup(only);
        checked = false;
        QTimer::singleShot(0, [&] {
            auto *edit = qobject_cast<EditGroupDlg *>(QApplication::activeModalWidget());
            QVERIFY(edit);
            QVERIFY(edit->Tree()->isEnabled());
            // The edited group's own subtree is no place to move it to.
            QVERIFY(!edit->Tree()->FindItem(AddressBookGroupTree::Group, only));
            edit->Tree()->setCurrentItem(edit->Tree()->FindItem(AddressBookGroupTree::Group, second));
            edit->accept();
            checked = true;
        });
        again.OnEditGroup();
        QVERIFY(checked);
        QCOMPARE(f.Count("SELECT PARENT_ID FROM ABookGroups WHERE ID = ?", {only}), second);
        QCOMPARE(again.Tree()->FindItem(AddressBookGroupTree::Group, only)->parent(),
                 again.Tree()->FindItem(AddressBookGroupTree::Group, second));
    }

    void groupDeleteTakesItsSubtreeAndMembers()
    {
        Book f;
        const int root = Root();
        const int a = Group(root, "A");
        const int b = Group(a, "B");
        const int c = Group(b, "C");
        const int keep = Group(root, "Keep");
        Member(a, "1001");
        Member(c, "1002");
        Member(keep, "1003");
        AddressBookDlg dlg;
        dlg.show();
        dlg.SelectGroup(a);
        // Pre-answers the confirmation box with Yes.
        f.t.dialogs.QueueAnswer(MsgBox::IdYes);
        dlg.OnDeleteGroup();
        QVERIFY(f.t.dialogs.log.Calls().value(0).startsWith(
            "MessageBox|Trying to delete group 'A'\n\nIf you press OK \n\t- group will be deleted!\n"
            "\t- all users will be deleted!\n\t- all child groups will be deleted!\n|Group Deleting Confirmation|"));
        // Deleting A takes B and C and their members; the root and Keep remain, and only 1003 is
        // left.
        QCOMPARE(f.Groups(), 2);
        QCOMPARE(f.Users(), 1);
        QVERIFY(!dlg.Tree()->FindItem(AddressBookGroupTree::Group, b));
        QCOMPARE(dlg.CurrentGroup(), root);
        // Waits for the fetcher to go idle before the fixture is torn down.
        QVERIFY(WaitIdle(dlg));
    }

    void failedDeleteOrReassignChangesNothing()
    {
        Book f;
        const int root = Root();
        const int a = Group(root, "A");
        const int b = Group(a, "B");
        Member(a, "1001");
        Member(b, "1002");
        f.t.dialogs.QueueAnswer(MsgBox::IdYes);
        // The trigger aborts any delete of group A, so the whole delete must fail: 3 groups (root,
        // A, B) and 2 members remain, with an error box.
        theDatabase().Execute("CREATE TRIGGER refuse BEFORE DELETE ON ABookGroups WHEN OLD.ID = " +
                              QString::number(a) + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        AddressBookDlg dlg;
        dlg.show();
        dlg.SelectGroup(a);
        dlg.OnDeleteGroup();
        QCOMPARE(f.Groups(), 3);
        QCOMPARE(f.Users(), 2);
        QVERIFY(dlg.Tree()->FindItem(AddressBookGroupTree::Group, a));
        QVERIFY(f.t.dialogs.log.Calls().last().startsWith("MessageBox|The address book could not be changed.|"));

        // With inserts into ABookUsers refused, MoveMember must fail and leave 1001 in group A,
        // keeping 2 members in all.
        theDatabase().Execute("CREATE TRIGGER refuseAdd BEFORE INSERT ON ABookUsers "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        XAddressBookUsers users;
        QVERIFY(!AddressBook::MoveMember(users, a, root, "1001"));
        QCOMPARE(f.Users("GROUP_ID = '" + QString::number(a) + "'"), 1);
        QCOMPARE(f.Users(), 2);
        QVERIFY(WaitIdle(dlg));
    }

    void dropMovesTheMember_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("groupsAfter");
        // 1001 sits in the root and in Both; the move starts from the shown group, the root.
        // Dropping on Other moves him there, and dropping on Both leaves one entry.
        QTest::newRow("other group") << "Other" << QStringList{"Both", "Other"};
        QTest::newRow("group holding him") << "Both" << QStringList{"Both"};
        // Dropping on his own group or on empty space changes nothing.
        QTest::newRow("own group") << "My Address Book" << QStringList{"Both", "My Address Book"};
        QTest::newRow("empty space") << "" << QStringList{"Both", "My Address Book"};
    }
    void dropMovesTheMember()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, groupsAfter);
        Book f;
        const int root = Root();
        Group(root, "Other");
        const int both = Group(root, "Both");
        Member(root, "1001");
        Member(both, "1001");
        AddressBookDlg dlg;
        dlg.resize(700, 400);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(WaitIdle(dlg));
        dlg.Members()->SelectItem(0);
        QTreeWidgetItem *item = nullptr;
        for (QTreeWidgetItemIterator it(dlg.Tree()); *it; ++it)
            if ((*it)->text(0) == target)
                item = *it;
        // With no item found the drop goes near the viewport's bottom-left corner, where no group
        // row lies at this size.
        Drop(dlg, item, "1001", QPoint(5, dlg.Tree()->viewport()->height() - 3));
        // The inner ORDER BY sorts the names, so group_concat yields one comma list to compare
        // with the expected groups.
        QCOMPARE(f.Text("SELECT group_concat(g.NAME, ',') FROM (SELECT g.NAME FROM ABookUsers u JOIN ABookGroups g "
                        "ON g.ID = u.GROUP_ID ORDER BY g.NAME) g"),
                 groupsAfter.join(','));
        QVERIFY(WaitIdle(dlg));
    }
};

KORVANT_TEST_MAIN(TestAddressBook)
#include "tst_addressbook.moc"

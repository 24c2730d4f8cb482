// Member lookup against the fake server: the e-mail or passport choice, the
// criteria request, the status line, and adding a found member to the
// address book.

#include "FormsFixture.h"

#include "../dialogs/ModalHelper.h"

#include "browser/WebHost.h"
#include "db/XAddressBookSet.h"
#include "dialogs/XUserSearchListCtrl.h"
#include "forms/SearchUserDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWebEngineView>

namespace {
// Builds one profile element for a scripted server answer. Only the passport id and the name vary;
// company, business type, city, state, zip and country are the same in every profile.
const QByteArray Profile(const QByteArray &id, const QByteArray &name)
{
    return "<profile><passport_id>" + id + "</passport_id><name>" + name +
           "</name><company>Acme</company><business_type>Body Shop</business_type><city>Austin</city>"
           "<state>TX</state><zip>73301</zip><country>UNITED STATES</country></profile>";
}
} // namespace

// Each test builds its own FormsFixture and SearchUserDlg on the stack and scripts the server
// answers it needs before the search button is clicked.
class TestSearchUser : public QObject
{
    Q_OBJECT

    static void Click(SearchUserDlg &dlg, const char *name)
    {
        // QVERIFY2 fails the test and returns from this helper only, so a missing button stops the
        // click but not the calling test.
        auto *b = dlg.findChild<QAbstractButton *>(name);
        QVERIFY2(b, name);
        // A radio button takes clicks on its mark and its text only.
        const QPoint at = qobject_cast<QRadioButton *>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
    }

    // Shared setup: scripts getProfile to answer with member 2000, "Lee Seller", shows the dialog,
    // searches by that passport id and checks that exactly one row came back. Callers then press
    // buttons that act on the found member.
    static void Found(FormsFixture &f, SearchUserDlg &dlg)
    {
        f.server.Script("getProfile", Answer(0, Profile("2000", "Lee Seller")));
        dlg.show();
        QTest::keyClicks(dlg.findChild<QLineEdit *>("passportEdit"), "2000");
        Click(dlg, "searchButton");
        QCOMPARE(dlg.Results()->RowCount(), 1);
    }

private slots:
    // Runs after every test and fails it if ModalHelper reports any misses, naming them joined by
    // commas.
    void cleanup() { QVERIFY2(ModalHelper::Misses().isEmpty(), qPrintable(ModalHelper::Misses().join(u','))); }

    // The found member's extended profile, from the button and from Enter on the list;
    // the cars side has no such page.
    void detailsShowTheExtendedProfile()
    {
        FormsFixture f;
        SearchUserDlg dlg(&f.host);
        Found(f, dlg);
        QStringList seen;
        // The web view loads its page asynchronously, so QTRY_VERIFY polls until a URL is set. The
        // title and query are then recorded as "title|query" and the window is closed.
        auto look = [&seen](QWidget *w) {
            auto *view = w->findChild<QWebEngineView *>();
            QVERIFY(view);
            QTRY_VERIFY(!view->url().isEmpty());
            seen << w->windowTitle() + "|" + view->url().query();
            ModalHelper::Click(w, "close");
        };
        // One handler is registered for each expected opening, one for the button and one for
        // Enter on the list.
        ModalHelper::WhenModal("BrowserDlg", look);
        Click(dlg, "detailsButton");
        ModalHelper::WhenModal("BrowserDlg", look);
        dlg.Results()->setFocus();
        QTest::keyClick(dlg.Results(), Qt::Key_Return);
        // Both openings give the same entry: the title carries the member's name and the query
        // carries owner_id=2000 from the profile's passport id.
        QCOMPARE(seen, QStringList(2, "Extended Profile of Lee Seller|owner_id=2000"));
        // Closing the profile window leaves the search dialog open.
        QVERIFY(dlg.isVisible());

        // Market mode 1 is the cars side. A second dialog is built after the switch, because the
        // button set checked below is taken from the mode.
        f.t.frame.marketMode = 1;
        SearchUserDlg cars(&f.host);
        cars.show();
        QVERIFY(!cars.findChild<QPushButton *>("detailsButton")->isVisible());
        QCOMPARE(cars.findChild<QPushButton *>("privateQueryButton")->text(), QString("Private Car Query"));
    }

    // In the cars market the private query is the car query sheet, addressed to the found member.
    void privateCarQueryOpensTheSheet()
    {
        FormsFixture f;
        f.t.frame.marketMode = 1;
        SearchUserDlg dlg(&f.host);
        Found(f, dlg);
        QString title;
        ModalHelper::WhenModal("NewQueryCarsPropSheet", [&](QWidget *w) {
            title = w->windowTitle();
            // Rejecting the sheet closes it without sending anything; only its title is checked.
            qobject_cast<QDialog *>(w)->reject();
        });
        Click(dlg, "privateQueryButton");
        // The sheet's title is built from the found member's name.
        QCOMPARE(title, QString("Private Query For Lee Seller"));
    }

    // A private message to the found member goes out as a broadcast, and only a
    // sent one refreshes the window's list.
    void privateMessage_data()
    {
        // One row sends the message and one cancels it, so both outcomes check the same request
        // and refresh counts.
        QTest::addColumn<bool>("send");
        QTest::newRow("sent") << true;
        QTest::newRow("cancelled") << false;
    }
    void privateMessage()
    {
        QFETCH(bool, send);
        FormsFixture f;
        SearchUserDlg dlg(&f.host);
        Found(f, dlg);
        QString to;
        ModalHelper::WhenModal("NewMessageDlg", [&](QWidget *w) {
            // The recipient line reads the name, a comma, then the passport id.
            to = w->findChild<QLabel *>("toLine")->text();
            if (!send) {
                ModalHelper::Click(w, "cancelButton");
                return;
            }
            QTest::keyClicks(w->findChild<QLineEdit *>("subjectEdit"), "Hello");
            QWidget *body = w->findChild<QWidget *>("bodyEdit");
            body->setFocus();
            QTest::keyClicks(body, "Do you have a door?");
            ModalHelper::Click(w, "submitButton");
        });
        Click(dlg, "privateMessageButton");
        QCOMPARE(to, QString("Lee Seller, 2000"));
        // Cancelling posts no newMessage request; sending posts exactly one.
        QCOMPARE(f.Posts("newMessage"), send ? 1 : 0);
        // The lists reload; the last poll's plan is not run again.
        QCOMPARE(f.host.log.Calls().contains("RefreshAfterMessage"), send);
        QVERIFY(!f.t.frame.log.Calls().contains("RefreshListAfterRequest"));
        if (send) {
            QVERIFY(f.LastBody("newMessage").contains("2000"));
            // At least one broadcast row must exist, and no row with any other context type may be
            // stored.
            QVERIFY(f.Count("SELECT COUNT(*) FROM Messages WHERE CONTEXT_TYPE = 'broadcast'") >= 1);
            QCOMPARE(f.Count("SELECT COUNT(*) FROM Messages WHERE CONTEXT_TYPE <> 'broadcast'"), 0);
            QVERIFY(f.Count("SELECT COUNT(*) FROM Messages WHERE MESSAGE_SUBJ = 'Hello'") >= 1);
        }
    }

    void emailOrPassport_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("param");
        // These rows fix the rule. "a@b" and "ab@" are e-mail; "@ab", with the '@' first, and text
        // with no '@' go as passport_id, as do plain digits.
        QTest::newRow("a@b") << "a@b" << "email";
        QTest::newRow("@ab") << "@ab" << "passport_id";
        QTest::newRow("a") << "a" << "passport_id";
        QTest::newRow("ab@") << "ab@" << "email";
        QTest::newRow("digits") << "10000234" << "passport_id";
    }
    void emailOrPassport()
    {
        QFETCH(QString, text);
        QFETCH(QString, param);
        FormsFixture f;
        f.server.Script("getProfile", Answer(0, Profile("2000", "Lee Seller")));
        SearchUserDlg dlg(&f.host);
        dlg.show();
        QTest::keyClicks(dlg.findChild<QLineEdit *>("passportEdit"), text);
        // The results part of the dialog stays hidden until a search returns something.
        QVERIFY(!dlg.ResultsShown());
        Click(dlg, "searchButton");
        const QByteArray body = f.LastBody("getProfile");
        // The typed text goes into an element named after the chosen parameter, for example
        // <email>a@b</email>.
        QVERIFY2(body.contains("<" + param.toUtf8() + ">" + text.toUtf8() + "</"), body);
        QCOMPARE(dlg.Results()->RowCount(), 1);
        // Column 1 of the selected row holds the member's name.
        QCOMPARE(dlg.Results()->GetSelectedText(1), QString("Lee Seller"));
        QVERIFY(dlg.ResultsShown());
        // The status line says "1 users" even for a single result.
        QCOMPARE(dlg.StatusText(), QString("1 users were found matching your criteria."));
        QVERIFY(!dlg.StatusIsRed());
    }

    void passportAnswersNoSuchMemberOrFailure()
    {
        FormsFixture f;
        // On a passport search, code 350 counts as "nothing found": the status turns red and no
        // message box appears.
        f.server.Script("getProfile", Answer(350, {}, "no such user"));
        SearchUserDlg dlg(&f.host);
        dlg.show();
        QTest::keyClicks(dlg.findChild<QLineEdit *>("passportEdit"), "9999");
        Click(dlg, "searchButton");
        QCOMPARE(dlg.StatusText(), QString("Sorry, no users were found matching your criteria."));
        QVERIFY(dlg.StatusIsRed());
        // No dialog call is logged for the 350 answer.
        QVERIFY(f.t.dialogs.log.Calls().isEmpty());

        // On the same dialog, any other failure code raises an error box. It shows the server's
        // text after a blank line, with the title Korvant and the error icon.
        f.server.Script("getProfile", Answer(17, {}, "database down"));
        Click(dlg, "searchButton");
        QCOMPARE(f.t.dialogs.log.Calls().value(0),
                 QString("MessageBox|Cannot find the user.\n\ndatabase down|Korvant|%1").arg(int(MsgBox::IconError)));
        // After the failure the list is empty and the results part is hidden.
        QCOMPARE(dlg.Results()->RowCount(), 0);
        QVERIFY(!dlg.ResultsShown());
    }

    void emptyPassportAsksForIt()
    {
        FormsFixture f;
        SearchUserDlg dlg(&f.host);
        dlg.show();
        Click(dlg, "searchButton");
        // An empty passport field sends no request; a message box asks for the id or the e-mail
        // instead.
        QCOMPARE(f.Posts("getProfile"), 0);
        QVERIFY(f.t.dialogs.log.Calls().value(0).startsWith("MessageBox|Passport ID or Email must be entered.|"));
    }

    void onlyTheMarketplaceSendsNothing()
    {
        FormsFixture f;
        // Makes markets searchable. Without this call the criteria radio raises the Service
        // Interruption box instead (see noSearchableMarketplaceOffersSubscription).
        WriteSearchableMarkets();
        SearchUserDlg dlg(&f.host);
        dlg.show();
        Click(dlg, "byCriteriaRadio");
        // Choosing criteria enables the market combo and disables the passport field.
        QVERIFY(dlg.findChild<QComboBox *>("marketCombo")->isEnabled());
        QVERIFY(!dlg.findChild<QLineEdit *>("passportEdit")->isEnabled());
        // The market alone is not a criterion: no findProfiles request is posted, and the status
        // asks for criteria in red.
        Click(dlg, "searchButton");
        QCOMPARE(f.Posts("findProfiles"), 0);
        QCOMPARE(dlg.StatusText(), QString("Please specify search criteria"));
        QVERIFY(dlg.StatusIsRed());
    }

    void criteriaGoInOrderAndTheLimitIsReported()
    {
        FormsFixture f;
        WriteSearchableMarkets();
        // The answer holds two profiles under limit="2". Reaching the limit is reported as "More
        // than 2" with a request to refine.
        f.server.Script("findProfiles", Answer(0, "<profile_list limit=\"2\">" + Profile("2000", "Lee") +
                                                      Profile("2001", "Kim") + "</profile_list>"));
        SearchUserDlg dlg(&f.host);
        dlg.show();
        Click(dlg, "byCriteriaRadio");
        QTest::keyClicks(dlg.findChild<QLineEdit *>("companyEdit"), "Acme");
        QTest::keyClicks(dlg.findChild<QLineEdit *>("nameEdit"), "Lee & Co");
        dlg.findChild<QComboBox *>("stateCombo")->setCurrentText("TX");
        Click(dlg, "searchButton");
        const QByteArray body = f.LastBody("findProfiles");
        // The fields are sent as name, state, company, not in the order they were typed. The '&'
        // in "Lee & Co" is escaped as &amp;, and market_id comes before the fields element.
        QVERIFY2(body.contains("<market_id>MP-100</market_id><fields><name>Lee &amp; Co</name><state>TX</state>"
                               "<company>Acme</company></fields>"),
                 body);
        QCOMPARE(dlg.Results()->RowCount(), 2);
        QCOMPARE(dlg.StatusText(),
                 QString("More than 2 users were found matching your criteria. Please refine your search."));

        // One profile under limit 5 is below the limit, so the exact count is reported.
        f.server.Script("findProfiles", Answer(0, "<profile_list limit=\"5\">" + Profile("2000", "Lee") +
                                                      "</profile_list>"));
        Click(dlg, "searchButton");
        QCOMPARE(dlg.StatusText(), QString("1 users were found matching your criteria."));

        // A self-closing, empty profile_list means no one was found: the status says sorry and the
        // results part is hidden again.
        f.server.Script("findProfiles", Answer(0, "<profile_list limit=\"5\"/>"));
        Click(dlg, "searchButton");
        QCOMPARE(dlg.StatusText(), QString("Sorry, no users were found matching your criteria."));
        QVERIFY(!dlg.ResultsShown());

        // New Search clears the text fields, returns the state combo to index 0 and empties the
        // status line.
        Click(dlg, "newSearchButton");
        QVERIFY(dlg.findChild<QLineEdit *>("nameEdit")->text().isEmpty());
        QCOMPARE(dlg.findChild<QComboBox *>("stateCombo")->currentIndex(), 0);
        QVERIFY(dlg.StatusText().isEmpty());
    }

    // A refused criteria search is the box, whatever the code: an empty
    // list is how the server says it found no one.
    void criteriaRefusalShowsTheBox_data()
    {
        // Unlike the passport search, code 350 here also raises the box; only an empty list counts
        // as "no one found".
        QTest::addColumn<int>("code");
        QTest::newRow("no users code") << 350;
        QTest::newRow("other") << 17;
    }
    void criteriaRefusalShowsTheBox()
    {
        QFETCH(int, code);
        FormsFixture f;
        WriteSearchableMarkets();
        f.server.Script("findProfiles", Answer(code, {}, "nothing here"));
        SearchUserDlg dlg(&f.host);
        dlg.show();
        Click(dlg, "byCriteriaRadio");
        QTest::keyClicks(dlg.findChild<QLineEdit *>("nameEdit"), "Lee");
        Click(dlg, "searchButton");
        QCOMPARE(f.t.dialogs.log.Calls(),
                 QStringList{QString("MessageBox|Cannot find the user.\n\nnothing here|Korvant|%1")
                                 .arg(int(MsgBox::IconError))});
        // The box reports the refusal, so the status line is not turned red.
        QVERIFY(!dlg.StatusIsRed());
        QVERIFY(!dlg.ResultsShown());
    }

    // Enter in a field searches, by passport or by criteria.
    void enterSearches_data()
    {
        QTest::addColumn<bool>("criteria");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("operation");
        QTest::newRow("passport") << false << "passportEdit" << "getProfile";
        QTest::newRow("criteria") << true << "cityEdit" << "findProfiles";
    }
    void enterSearches()
    {
        QFETCH(bool, criteria);
        QFETCH(QString, edit);
        QFETCH(QString, operation);
        FormsFixture f;
        WriteSearchableMarkets();
        f.server.Script("getProfile", Answer(0, Profile("2000", "Lee Seller")));
        f.server.Script("findProfiles",
                        Answer(0, "<profile_list limit=\"5\">" + Profile("2000", "Lee") + "</profile_list>"));
        SearchUserDlg dlg(&f.host);
        dlg.show();
        // The test waits until the window is exposed so that focus and the screen geometry checked
        // below are real.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        if (criteria)
            Click(dlg, "byCriteriaRadio");
        auto *field = dlg.findChild<QLineEdit *>(edit);
        // The field needs focus so the typed keys and Enter reach it.
        field->setFocus();
        QTest::keyClicks(field, "2000");
        QTest::keyClick(field, Qt::Key_Return);
        // Enter posts exactly one request of the operation that matches the search mode.
        QCOMPARE(f.Posts(operation), 1);
        QCOMPARE(dlg.Results()->RowCount(), 1);
        QVERIFY(dlg.isVisible());
        // Lengthened to show the results, still whole on the screen.
        QVERIFY(dlg.ResultsShown());
        // The work area excludes the desktop's reserved panels. The frame geometry includes the
        // window decorations, so the whole window must fit inside.
        const QRect area = dlg.screen()->availableGeometry();
        QVERIFY2(area.contains(dlg.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(dlg.frameGeometry().x())
                                .arg(dlg.frameGeometry().y())
                                .arg(dlg.frameGeometry().width())
                                .arg(dlg.frameGeometry().height())));
    }

    // A size that comes after the search (the window manager's, the
    // layout's) low on the screen still leaves the dialog whole on it.
    void laterSizeStaysOnTheWorkArea()
    {
        FormsFixture f;
        f.server.Script("getProfile", Answer(0, Profile("2000", "Lee Seller")));
        SearchUserDlg dlg(&f.host);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClicks(dlg.findChild<QLineEdit *>("passportEdit"), "2000");
        Click(dlg, "searchButton");
        QVERIFY(dlg.ResultsShown());
        const QRect area = dlg.screen()->availableGeometry();
        // Moves the dialog so its frame ends 10 pixels above the bottom of the work area.
        dlg.move(dlg.x(), area.bottom() - dlg.frameGeometry().height() - 10);
        // QTRY waits because the window manager may apply the move later.
        QTRY_VERIFY(dlg.frameGeometry().bottom() < area.bottom());
        // Growing by 20 pixels would push the frame 10 pixels past the bottom unless the dialog is
        // moved back up.
        dlg.resize(dlg.width(), dlg.height() + 20);
        QTRY_VERIFY2(area.contains(dlg.frameGeometry()),
                     qPrintable(QStringLiteral("y %1, height %2").arg(dlg.frameGeometry().y()).arg(dlg.height())));
        // The frame must end exactly on the work area's bottom edge, not merely inside it.
        QCOMPARE(dlg.frameGeometry().bottom(), area.bottom());
    }

    void noSearchableMarketplaceOffersSubscription_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("host");
        // Answering Yes makes the host select navigator item 124; answering No calls nothing on
        // the host.
        QTest::newRow("yes") << int(MsgBox::IdYes) << QStringList{"SelectNavigatorItem|124"};
        QTest::newRow("no") << int(MsgBox::IdNo) << QStringList{};
    }
    void noSearchableMarketplaceOffersSubscription()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, host);
        FormsFixture f;
        // The answer is queued before the box is raised, so the box returns it without waiting for
        // input.
        f.t.dialogs.QueueAnswer(answer);
        SearchUserDlg dlg(&f.host);
        dlg.show();
        Click(dlg, "byCriteriaRadio");
        QVERIFY(f.t.dialogs.log.Calls().value(0).contains("|Service Interruption|"));
        QCOMPARE(f.host.log.Calls(), host);
        // Yes closes the search dialog. No keeps it open and puts the choice back on the passport
        // radio, checked below.
        QCOMPARE(dlg.isVisible(), answer != MsgBox::IdYes);
        if (answer == MsgBox::IdNo)
            QVERIFY(dlg.findChild<QRadioButton *>("byPassportRadio")->isChecked());
    }

    void secondAddIsRefused()
    {
        FormsFixture f;
        f.server.Script("getProfile", Answer(0, Profile("2000", "Lee Seller")));
        SearchUserDlg dlg(&f.host);
        dlg.show();
        QTest::keyClicks(dlg.findChild<QLineEdit *>("passportEdit"), "2000");
        Click(dlg, "searchButton");
        // Adds the same found member twice in a row.
        Click(dlg, "addToAddressBookButton");
        Click(dlg, "addToAddressBookButton");
        const QStringList calls = f.t.dialogs.log.Calls();
        QCOMPARE(calls.size(), 2);
        QVERIFY(calls[0].startsWith("MessageBox|User added to Address Book|Information|"));
        // The second add reports a refusal in this exact wording. The comparison is on the message
        // text as the dialog writes it.
        QVERIFY(calls[1].startsWith("MessageBox|User don't added to Address Book|Information|"));
        // Only one address book row is stored, and the default group "My Address Book" of type 101
        // exists.
        QCOMPARE(f.Count("SELECT COUNT(*) FROM ABookUsers"), 1);
        QCOMPARE(f.Text("SELECT NAME FROM ABookGroups WHERE TYPE = 101"), QString("My Address Book"));
    }
};

int main(int argc, char *argv[])
{
    // Details opens a web view.
    WebHost::PrepareProcess();
    // Both process setups run before the QApplication is constructed.
    TestEnv::PrepareProcess();
    QApplication app(argc, argv);
    TestSearchUser test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_searchuser.moc"

// The car query sheet: its rules on the record (amounts, continue parameters,
// private ids, missing fields, the stale trade-in) and the sheet driven with
// clicks and keys against the fake server.

#include "CarFormsFixture.h"
#include "../dialogs/ModalHelper.h"

#include "forms/CarOptionPages.h"
#include "forms/CarQueryForm.h"
#include "forms/NewQueryCarsPropSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

using namespace CarForms;

namespace {

// Clicks 6 pixels in from the button's left edge at half its height rather than at its centre.
void Click(QWidget *w, const char *name)
{
    QAbstractButton *button = Child<QAbstractButton>(w, name);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Opens a new-query sheet on the fixture's host and waits until it is on screen; if it never
// appears, the whole run stops.
struct OpenSheet
{
    explicit OpenSheet(CarFormsFixture &f) : sheet(&f.host, QStringLiteral("Cars - New Query"))
    {
        // Switched off before showing, so a Submit goes straight to the server in these tests.
        theSettings().SetInt(Setting::SendQueryConfirm, 0);
        sheet.show();
        if (!QTest::qWaitForWindowExposed(&sheet))
            qFatal("sheet not shown");
    }
    // Make and Model are the two fields, besides the trade-in answer, that MissingFields asks for
    // on a fresh form.
    void FillCar()
    {
        Choose(&sheet, "makeCombo", "Subaru");
        Choose(&sheet, "modelCombo", "Outback");
    }
    void Submit() { QTest::mouseClick(sheet.OkButton(), Qt::LeftButton); }
    NewQueryCarsPropSheet sheet;
};

} // namespace

class TestCarQuery : public QObject
{
    Q_OBJECT

private slots:
    // Placeholder items ("$0", "No Maximum", "100,000+", mileage "0", "All") normalize to an empty
    // string; real amounts lose "$" and commas, so "$20,000" becomes "20000".
    void amounts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sent");
        // The enum is carried through the data table as an int and cast back in amounts().
        const int price = int(CarQueryForm::Amount::Price);
        const int mileage = int(CarQueryForm::Amount::Mileage);
        const int within = int(CarQueryForm::Amount::Within);
        QTest::newRow("$0") << price << "$0" << "";
        QTest::newRow("no maximum price") << price << "No Maximum" << "";
        QTest::newRow("100,000+ price") << price << "100,000+" << "";
        QTest::newRow("$20,000") << price << "$20,000" << "20000";
        QTest::newRow("$1,000,000") << price << "$1,000,000" << "1000000";
        QTest::newRow("mileage 0") << mileage << "0" << "";
        QTest::newRow("mileage no maximum") << mileage << "No Maximum" << "";
        QTest::newRow("100,000+ mileage") << mileage << "100,000+" << "";
        QTest::newRow("1,500,000 miles") << mileage << "1,500,000" << "1500000";
        QTest::newRow("All") << within << "All" << "";
        QTest::newRow("50 miles") << within << "50" << "50";
    }
    void amounts()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        QCOMPARE(CarQueryForm::Normalize(CarQueryForm::Amount(kind), shown), sent);
    }

    // The parameters arrive URL-encoded ("Pre%20Owned" becomes "Pre Owned"); a make of "--" leaves
    // the Ford already set, and continue mode is switched on.
    void continueParams()
    {
        CarFormsFixture f;
        CarQueryForm form;
        form.Query().SetText("MAKE", "Ford");
        form.InitFromParams({{"categ", "Pre%20Owned"}, {"year_fr", "1999"}, {"year_to", "2004"},
                             {"price_fr", "5000"}, {"price_to", "20000"}, {"make", "--"},
                             {"model", "Range%20Rover"}});
        const XQueryCarsSet &q = form.Query();
        QCOMPARE(q.GetText("CATEGORY"), QStringLiteral("Pre Owned"));
        QCOMPARE(q.GetText("MIN_YEAR") + "-" + q.GetText("MAX_YEAR"), QStringLiteral("1999-2004"));
        QCOMPARE(q.GetText("MIN_PRICE") + "-" + q.GetText("MAX_PRICE"), QStringLiteral("5000-20000"));
        QCOMPARE(q.GetText("MAKE"), QStringLiteral("Ford"));
        QCOMPARE(q.GetText("MODEL"), QStringLiteral("Range Rover"));
        QVERIFY(form.ContinueMode());
    }

    // Home's search hands the prices as the member read them; the sheet shows
    // them so, and so does it a price the record keeps as a number.
    void continuedPricesShowAsChosen_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shownFrom");
        QTest::addColumn<QString>("shownTo");
        QTest::addColumn<QString>("sent");
        // An empty from-price shows as "$0", and numbers kept in the record ("5000") show
        // formatted as "$5,000".
        QTest::newRow("up to $5,000") << "" << "$5,000" << "$0" << "$5,000" << "<max_price>5000</max_price>";
        QTest::newRow("$5,000 to $1,000,000")
            << "$5,000" << "$1,000,000" << "$5,000" << "$1,000,000" << "<max_price>1000000</max_price>";
        QTest::newRow("kept numbers") << "5000" << "20000" << "$5,000" << "$20,000" << "<min_price>5000</min_price>";
        // Not in the list: the amount itself, not the item it begins.
        QTest::newRow("up to $1,000") << "" << "$1,000" << "$0" << "$1,000" << "<max_price>1000</max_price>";
    }
    void continuedPricesShowAsChosen()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, shownFrom);
        QFETCH(QString, shownTo);
        QFETCH(QString, sent);
        CarFormsFixture f;
        theSettings().SetInt(Setting::SendQueryConfirm, 0);
        NewQueryCarsPropSheet sheet(&f.host, QStringLiteral("Cars - New Query"));
        sheet.Form().InitFromParams({{"make", "Subaru"}, {"model", "Outback"}, {"price_fr", from}, {"price_to", to}});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QComboBox *low = Child<QComboBox>(&sheet, "minPriceCombo");
        QComboBox *high = Child<QComboBox>(&sheet, "maxPriceCombo");
        QCOMPARE(low->currentText(), shownFrom);
        QCOMPARE(high->currentText(), shownTo);
        // The amount is offered once.
        QCOMPARE(high->findText(shownTo), high->currentIndex());
        int times = 0;
        for (int i = 0; i < high->count(); ++i)
            times += high->itemText(i) == shownTo;
        QCOMPARE(times, 1);
        // Answering the trade-in question, so the submit isn't held back by a missing field.
        Click(&sheet, "tradeNoRadio");
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        // Waits until a newCarQuery body has been posted before checking it.
        QTRY_VERIFY(!f.LastBody("newCarQuery").isEmpty());
        QVERIFY2(f.LastBody("newCarQuery").contains(sent.toUtf8()), f.LastBody("newCarQuery").constData());
    }

    // A fresh form lists Make, Model and Trade In in that order; once all three are set, the list
    // is empty.
    void missingFieldsListTheTradeInQuestion()
    {
        CarFormsFixture f;
        CarQueryForm form;
        QCOMPARE(form.MissingFields(), QStringLiteral("- Make\n- Model\n- Trade In\n"));
        form.Query().SetText("MAKE", "Ford");
        form.Query().SetText("MODEL", "Focus");
        form.SetTradeIn(CarQueryForm::TradeIn::No);
        QCOMPARE(form.MissingFields(), QString());
    }

    // A private query sends the member's id as PERSONAL_P2000 with a live time of 30, stores
    // MARKET_ID PERSONAL under the member's name, and makes the host refresh open requests once.
    void privateQuerySendsPersonalIdAndStoresPersonal()
    {
        CarFormsFixture f;
        CarQueryForm form(&f.host);
        form.SetPrivate("Lee Seller", "P2000");
        form.Query().SetText("MAKE", "Ford");
        form.Query().SetText("MODEL", "Focus");
        form.SetTradeIn(CarQueryForm::TradeIn::No);
        SubmitPipeline pipeline(&f.host);
        QCOMPARE(form.Submit(pipeline), FormOutcome::Sent);
        QVERIFY(f.LastBody("newCarQuery").contains("<market_id>PERSONAL_P2000</market_id>"));
        QVERIFY(f.LastBody("newCarQuery").contains("<live_time>30</live_time>"));
        QCOMPARE(f.Text("SELECT ID || '/' || MARKET_ID || '/' || MARKET_NAME FROM Queries_Cars"),
                 QStringLiteral("CQ-31/PERSONAL/Lee Seller"));
        QCOMPARE(f.host.log.Calls(), QStringList{"RefreshCarOpenRequests|1"});
    }

    void opensModalAndSubmitsFromTheLastPage()
    {
        CarFormsFixture f;
        theSettings().SetInt(Setting::SendQueryConfirm, 0);
        NewQueryCarsPropSheet sheet(&f.host, QStringLiteral("Cars - New Query"));
        // The callback runs once the sheet goes modal: it fills the car, answers No, presses
        // Return in the zip field to reach the options page and then Return on the alarm option to
        // submit.
        ModalHelper::WhenModal("NewQueryCarsPropSheet", [](QWidget *w) {
            Choose(w, "makeCombo", "Ford");
            Choose(w, "modelCombo", "Focus");
            Click(w, "tradeNoRadio");
            QLineEdit *zip = Child<QLineEdit>(w, "zipEdit");
            zip->setFocus();
            QTest::keyClick(zip, Qt::Key_Return);  // to the options page, the last one
            QWidget *alarm = Child<QWidget>(w, "alarm");
            alarm->setFocus();
            QTest::keyClick(alarm, Qt::Key_Return);  // Submit
        });
        // DoModal returns IdOk after the single post, and the stored row holds the chosen make and
        // model.
        QCOMPARE(sheet.DoModal(), int(MsgBox::IdOk));
        QCOMPARE(f.Posts("newCarQuery"), 1);
        QCOMPARE(f.Text("SELECT MAKE || '/' || MODEL FROM Queries_Cars"), QStringLiteral("Ford/Focus"));
    }

    // Send To offers the cars marketplaces with the default chosen; a private query goes to its member only.
    void sendToOffersCarMarketsOrTheMember_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("markets");
        QTest::addColumn<bool>("enabled");
        // Without a member, the market list is just Car Exchange and can be changed; a private
        // query lists only the member, is disabled and renames the sheet.
        QTest::newRow("marketplaces") << "" << "Cars - New Query" << QStringList{"Car Exchange"} << true;
        QTest::newRow("private") << "Lee Seller" << "Private Query For Lee Seller" << QStringList{"Lee Seller"} << false;
    }
    void sendToOffersCarMarketsOrTheMember()
    {
        QFETCH(QString, member);
        QFETCH(QString, title);
        QFETCH(QStringList, markets);
        QFETCH(bool, enabled);
        CarFormsFixture f;
        NewQueryCarsPropSheet sheet(&f.host, QStringLiteral("Cars - New Query"));
        if (!member.isEmpty())
            sheet.MainPage()->SetPrivate(member, "P2000");
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QComboBox *market = Child<QComboBox>(&sheet, "marketCombo");
        QStringList shown;
        for (int i = 0; i < market->count(); ++i)
            shown << market->itemText(i);
        QCOMPARE(shown, markets);
        // The first offered market is the selected one.
        QCOMPARE(market->currentText(), markets.value(0));
        QCOMPARE(market->isEnabled(), enabled);
        QCOMPARE(sheet.windowTitle(), title);
    }

    // The sheet starts with two pages; answering No adds nothing, Yes twice adds the trade-in page
    // once as page 2 with Next enabled, and No removes it again.
    void tradeInPageJoinsOnceAndLeaves()
    {
        CarFormsFixture f;
        OpenSheet s(f);
        QCOMPARE(s.sheet.PageCount(), 2);
        Click(&s.sheet, "tradeNoRadio");  // without the page: nothing changes
        QCOMPARE(s.sheet.PageCount(), 2);
        Click(&s.sheet, "tradeYesRadio");
        Click(&s.sheet, "tradeYesRadio");
        QCOMPARE(s.sheet.PageCount(), 3);
        QCOMPARE(s.sheet.Page(2), s.sheet.TradeInPage());
        QVERIFY(s.sheet.NextButton()->isEnabled());
        Click(&s.sheet, "tradeNoRadio");
        QCOMPARE(s.sheet.PageCount(), 2);
    }

    // The damage combo is hidden for the default Pre-Owned category, appears with Hail for
    // Salvage, and on New it hides again with its index reset to 0.
    void damageOnlyForDamagedCategories()
    {
        CarFormsFixture f;
        OpenSheet s(f);
        QComboBox *category = Child<QComboBox>(&s.sheet, "categoryCombo");
        QComboBox *damage = Child<QComboBox>(&s.sheet, "damageCombo");
        QCOMPARE(category->currentText(), QStringLiteral("Pre-Owned"));
        QVERIFY(!damage->isVisible());
        Choose(&s.sheet, "categoryCombo", "Salvage");
        QVERIFY(damage->isVisible());
        QCOMPARE(damage->currentText(), QStringLiteral("Hail"));
        QTest::qWait(QApplication::keyboardInputInterval() + 50);  // a new keyboard search
        Choose(&s.sheet, "categoryCombo", "New");
        QVERIFY(!damage->isVisible());
        QCOMPARE(damage->currentIndex(), 0);
    }

    // Return in the notes stays on the first page, while Return in the zip field (prefilled 10001)
    // moves to page 1, the last one; Next is disabled there, Back enabled, and nothing is posted.
    void enterPagesExceptInNotes()
    {
        CarFormsFixture f;
        OpenSheet s(f);
        QPlainTextEdit *notes = Child<QPlainTextEdit>(&s.sheet, "notesEdit");
        notes->setFocus();
        QTest::keyClick(notes, Qt::Key_Return);
        QCOMPARE(s.sheet.ActiveIndex(), 0);
        QLineEdit *zip = Child<QLineEdit>(&s.sheet, "zipEdit");
        QCOMPARE(zip->text(), QStringLiteral("10001"));
        zip->setFocus();
        QTest::keyClick(zip, Qt::Key_Return);
        QCOMPARE(s.sheet.ActiveIndex(), 1);
        QVERIFY(!s.sheet.NextButton()->isEnabled());
        QVERIFY(s.sheet.BackButton()->isEnabled());
        QCOMPARE(f.Posts("newCarQuery"), 0);
    }

    // With make and model chosen but no trade-in answer, the sheet stays open, posts nothing, and
    // the first message names only Trade In.
    void unansweredTradeInSendsNothing()
    {
        CarFormsFixture f;
        OpenSheet s(f);
        s.FillCar();
        s.Submit();
        QVERIFY(s.sheet.isVisible());
        QCOMPARE(f.Posts("newCarQuery"), 0);
        QVERIFY(f.t.dialogs.log.Calls().value(0).contains("- Trade In\n"));
        QVERIFY(!f.t.dialogs.log.Calls().value(0).contains("- Make\n"));
    }

    // Yes with an empty trade-in page: the sheet switches to that page, posts nothing, and reports
    // the page's own " - Make must be selected" line.
    void refusingTradeInPageSendsNothing()
    {
        CarFormsFixture f;
        OpenSheet s(f);
        s.FillCar();
        Click(&s.sheet, "tradeYesRadio");
        s.Submit();
        QVERIFY(s.sheet.isVisible());
        QCOMPARE(s.sheet.ActivePage(), s.sheet.TradeInPage());
        QCOMPARE(f.Posts("newCarQuery"), 0);
        QVERIFY(f.t.dialogs.log.Calls().value(0).contains(" - Make must be selected\n"));
    }

    // The price items beginning "$5" and "$1," are sent as 5000 and 1000000, and the mileage item
    // beginning "100" is sent empty; the sheet closes accepted after one post.
    void sendsOptionsTradeInAndAmounts()
    {
        CarFormsFixture f;
        OpenSheet s(f);
        s.FillCar();
        Choose(&s.sheet, "minPriceCombo", "$5");
        Choose(&s.sheet, "maxPriceCombo", "$1,");
        Choose(&s.sheet, "maxMileageCombo", "100");
        Click(&s.sheet, "tradeYesRadio");
        // With Yes answered, the first Next goes to the options page and the second to the
        // trade-in page.
        QTest::mouseClick(s.sheet.NextButton(), Qt::LeftButton);
        Click(&s.sheet, "alarm");
        Click(&s.sheet, "fog_lights");
        QTest::mouseClick(s.sheet.NextButton(), Qt::LeftButton);
        QCOMPARE(s.sheet.ActivePage(), s.sheet.TradeInPage());
        Choose(&s.sheet, "tradeMakeCombo", "Ford");
        Choose(&s.sheet, "tradeModelCombo", "Focus");
        s.Submit();
        QVERIFY(!s.sheet.isVisible());
        QCOMPARE(s.sheet.result(), int(QDialog::Accepted));
        QCOMPARE(f.Posts("newCarQuery"), 1);
        const QByteArray body = f.LastBody("newCarQuery");
        // Checked options are sent as one comma-separated list.
        QVERIFY(body.contains("<options>alarm,fog_lights</options>"));
        QVERIFY(body.contains("<min_price>5000</min_price>"));
        QVERIFY(body.contains("<max_price>1000000</max_price>"));
        QVERIFY(body.contains("<max_mileage/>") || body.contains("<max_mileage></max_mileage>"));
        QVERIFY(body.contains("<market_id>MC-200</market_id>"));
        // Neither the C_EMAIL field nor that email address appears in the body.
        QVERIFY(!body.contains("C_EMAIL") && !body.contains("dana@example.com"));
        // The trade-in is stored as a summary of year, make and model with a trailing space; its
        // year is 2000 because the trade-in year was left alone.
        QCOMPARE(f.Text("SELECT TRADE_IN FROM Queries_Cars WHERE ID = 'CQ-31'"), QStringLiteral("2000 Ford Focus "));
        QCOMPARE(f.Text("SELECT LIVE_TIME FROM Queries_Cars"), QStringLiteral("30"));
        QCOMPARE(f.host.log.Calls(), QStringList{"RefreshCarOpenRequests|1"});
    }

    // The years are typed as well as stepped: digits and Backspace, on the
    // main page and the trade-in page alike.
    void yearsAreTyped_data()
    {
        QTest::addColumn<QString>("spin");
        QTest::addColumn<QString>("column");
        QTest::newRow("from") << "minYearSpin" << "MIN_YEAR";
        QTest::newRow("to") << "maxYearSpin" << "MAX_YEAR";
        QTest::newRow("trade-in") << "tradeYearSpin" << "TRADE_IN";
    }
    // End then four Backspaces clear a four-digit year before typing 2003; for the trade-in spin,
    // that page is made active and given make and model so the submit passes.
    void yearsAreTyped()
    {
        QFETCH(QString, spin);
        QFETCH(QString, column);
        CarFormsFixture f;
        OpenSheet s(f);
        s.FillCar();
        const bool tradeIn = spin == u"tradeYearSpin";
        Click(&s.sheet, tradeIn ? "tradeYesRadio" : "tradeNoRadio");
        if (tradeIn) {
            s.sheet.SetActivePage(s.sheet.indexOfPage(s.sheet.TradeInPage()));
            Choose(&s.sheet, "tradeMakeCombo", "Ford");
            Choose(&s.sheet, "tradeModelCombo", "Focus");
        }
        auto *box = Child<QSpinBox>(&s.sheet, qPrintable(spin));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_End);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, "2003");
        QCOMPARE(box->value(), 2003);
        s.Submit();
        QCOMPARE(f.Posts("newCarQuery"), 1);
        // The TRADE_IN summary begins with the year, so a startsWith check covers all three
        // columns.
        QVERIFY2(f.Text(QStringLiteral("SELECT %1 FROM Queries_Cars").arg(column)).startsWith("2003"),
                 qPrintable(f.Text(QStringLiteral("SELECT %1 FROM Queries_Cars").arg(column))));
    }

    // Escape while the query is on its way leaves the sheet open; the sheet
    // closes on the server's answer, the query stored.
    void escapeWaitsForTheSend()
    {
        CarFormsFixture f;
        f.server.Script("newCarQuery", Answer(0, "<car_query_id>CQ-31</car_query_id><create_time>2009-03-04 "
                                                 "05:06:07</create_time>",
                                              {}, 600));
        OpenSheet s(f);
        s.FillCar();
        Click(&s.sheet, "tradeNoRadio");
        bool openWhileSending = false;
        // Fires while Submit is still waiting for the scripted answer: Escape goes to the focused
        // widget or the sheet, and the sheet's visibility at that moment is recorded.
        QTimer::singleShot(150, &s.sheet, [&] {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &s.sheet, Qt::Key_Escape);
            openWhileSending = s.sheet.isVisible();
        });
        s.Submit();
        QVERIFY(openWhileSending);
        QCOMPARE(s.sheet.result(), int(QDialog::Accepted));
        QCOMPARE(f.Text("SELECT ID FROM Queries_Cars"), QStringLiteral("CQ-31"));
    }

    // The first send fails with code 7 and keeps the sheet open with the trade-in summary in the
    // body; after switching to No, the second send omits it and TRADE_IN is stored empty.
    void staleTradeInIsNotSentAfterNo()
    {
        CarFormsFixture f;
        f.server.Enqueue("newCarQuery", Answer(7, {}, "Try again later"));
        OpenSheet s(f);
        s.FillCar();
        Click(&s.sheet, "tradeYesRadio");
        // The trade-in page sits at index 2 once Yes has added it.
        s.sheet.SetActivePage(2);
        Choose(&s.sheet, "tradeMakeCombo", "Ford");
        Choose(&s.sheet, "tradeModelCombo", "Focus");
        s.Submit();  // the server fails: the summary stays in the record
        QVERIFY(s.sheet.isVisible());
        QCOMPARE(f.Posts("newCarQuery"), 1);
        QVERIFY(f.LastBody("newCarQuery").contains("2000 Ford Focus"));
        s.sheet.SetActivePage(0);
        Click(&s.sheet, "tradeNoRadio");
        s.Submit();
        QVERIFY(!s.sheet.isVisible());
        QCOMPARE(f.Posts("newCarQuery"), 2);
        QVERIFY(!f.LastBody("newCarQuery").contains("Ford Focus"));
        QCOMPARE(f.Text("SELECT TRADE_IN FROM Queries_Cars"), QString());
    }
};

KORVANT_TEST_MAIN(TestCarQuery)
#include "tst_carquery.moc"

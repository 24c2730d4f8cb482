/*
 * Builds the state the form tests share. FormsOptions adds factories for the metadata, car
 * metadata, profile, marketplaces and database slots to TestApp. FormsFixture's constructor starts
 * the fake server, scripts answers for login, newQuery and newMessage, points the server setting
 * at it and marks the session signed in. It then replaces the login hook with a real login
 * request, opens the database, loads a metadata copy and a two-market list, and sets a profile.
 * Members are built in declaration order (net, server, t, host, waitUi) and destroyed in reverse;
 * the destructor cancels requests before stopping the server.
 */
#pragma once

// What the trading-form tests share (header only: every tst_*.cpp is its own
// program): a temporary database, the parts metadata and marketplaces of the
// fixtures, a signed-in member, the fake server and a recording window.

#include "FakeFormHost.h"
#include "FakeServer.h"
#include "TestApp.h"
#include "TestEnv.h"

#include "app/XSettings.h"
#include "dialogs/WaitBox.h"
#include "db/KVDatabase.h"
#include "net/NetInit.h"
#include "net/XMarketPlaces.h"
#include "net/XMetaData.h"
#include "net/XProfile.h"
#include "net/XRequest.h"

#include <QFile>
#include <QTest>

inline TestApp::Options FormsOptions()
{
    TestApp::Options o;
    // Each entry pairs a global slot with a factory for the object that fills it.
    o.extra = {{GlobalSlot::Meta, [] { return std::make_unique<XMetaData>(); }},
               {GlobalSlot::MetaCars, [] { return std::make_unique<XMetaDataCars>(); }},
               {GlobalSlot::Profile, [] { return std::make_unique<XProfile>(); }},
               {GlobalSlot::MarketPlaces, [] { return std::make_unique<XMarketPlaces>(); }},
               {GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}};
    return o;
}

// Builds a scripted reply: the code, inner XML and message go through FakeServer::Response, and
// delayMs sets how long the answer waits, which the address book tests use for a slow member.
inline FakeServer::Answer Answer(int code, const QByteArray &inner = {}, const QByteArray &message = {},
                                 int delayMs = 0)
{
    FakeServer::Answer a;
    a.body = FakeServer::Response(code, inner, message);
    a.delayMs = delayMs;
    return a;
}

// One parts marketplace that allows member search, as the lookup needs.
inline void WriteSearchableMarkets()
{
    QFile places(theApp().GetDataFolder() + "mplaces.xml");
    QVERIFY(places.open(QIODevice::WriteOnly));
    places.write("<market_place_list version=\"1\">"
                 "<market_place default=\"1\" as_seller=\"1\" as_buyer=\"1\" subscribed=\"1\" allow_search=\"1\">"
                 "<market_id>MP-100</market_id><name>National Parts Exchange</name><type>parts</type>"
                 "</market_place></market_place_list>");
    places.close();
    // Reinitializes after writing, so the single searchable market replaces the list the fixture
    // loaded.
    theMarketPlaces().init();
}

struct FormsFixture
{
    explicit FormsFixture(const TestApp::Options &options = FormsOptions()) : t(options)
    {
        server.Start();
        // The scripted session id "S-2" differs from the "S-1" set below, so a test can tell that
        // a re-login took place.
        server.Script("login", Answer(0, "<session_id>S-2</session_id>"));
        server.Script("newQuery", Answer(0, "<query_id>Q-77</query_id><create_time>2009-03-04 05:06:07</create_time>"));
        server.Script("newMessage",
                      Answer(0, "<message_id>M-9</message_id><create_time>2009-03-04 05:06:07</create_time>"));
        theSettings().SetString(Setting::ServerURL, server.Url());
        Session &s = theApp().GetSession();
        s.SetPassportId(QStringLiteral("P1000"));
        s.SetPassword(QStringLiteral("pw"));
        s.LoggedIn(QStringLiteral("S-1"));
        // The login hook sends a real "login" request to the fake server and stores the returned
        // session id; it reports false if the send fails.
        t.login.onLogin = [] {
            XRequest r(QStringLiteral("login"));
            if (!r.Send())
                return false;
            theApp().GetSession().LoggedIn(r.GetResponseText(QStringLiteral("session_id")));
            return true;
        };
        // A fixture without its database can run no test, so this stops the program.
        if (!theDatabase().init())
            qFatal("database init failed");
        const QString data = theApp().GetDataFolder();
        QFile::copy(TestEnv::SourceDir() + "/tests/fixtures/net/getMetaInfo.xml", data + "meta.xml");
        theMeta().init();
        QFile places(data + "mplaces.xml");
        if (places.open(QIODevice::WriteOnly))
            places.write("<market_place_list version=\"1\">"
                         "<market_place default=\"1\" as_seller=\"1\" as_buyer=\"1\" subscribed=\"1\">"
                         "<market_id>MP-100</market_id><name>National Parts Exchange</name><type>parts</type>"
                         "</market_place>"
                         "<market_place default=\"0\" as_seller=\"1\" as_buyer=\"1\" subscribed=\"1\">"
                         "<market_id>MP-102</market_id><name>Members' Yard</name><type>parts</type>"
                         "</market_place>"
                         "</market_place_list>");
        places.close();
        theMarketPlaces().init();
        ProfileData p;
        p.name = QStringLiteral("Dana Buyer");
        p.email = QStringLiteral("dana@example.com");
        p.businessType = QStringLiteral("Body Shop");
        p.qualification = QStringLiteral("3");
        theProfile().Set(p);
    }
    ~FormsFixture()
    {
        // Requests in flight are cancelled before the server they talk to is stopped.
        XRequest::CancelAll(false);
        server.Stop();
    }
    // Runs any scalar query through the database; some tests use it to read a single value rather
    // than a count.
    int Count(const QString &sql, const QVariantList &args = {}) { return theDatabase().ExecuteScalar(sql, args); }
    QString Text(const QString &sql, const QVariantList &args = {})
    {
        return theDatabase().Connection().Scalar(sql, args).toString();
    }
    // Counts the requests the server received for one operation name.
    int Posts(const QString &op) const { return server.RequestsFor(op).size(); }
    QByteArray LastBody(const QString &op) const
    {
        const auto r = server.RequestsFor(op);
        return r.isEmpty() ? QByteArray() : r.last().body;
    }

    NetInit net;
    FakeServer server;
    TestApp t;
    FakeFormHost host;
    // The window's waits hold input back and show their box, as in the program.
    CWaitBox waitUi;
};

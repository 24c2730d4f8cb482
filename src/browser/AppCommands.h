#pragma once

#include "IFrameCommands.h"

#include <QUrl>

#include <functional>

// The table of in-page commands and the gate in front of it.
class AppCommands
{
public:
    // The scheme of the pages the program serves itself.
    static constexpr char kOwnScheme[] = "korvant";

    struct Navigation
    {
        QString url;          // the address asked for, encoded
        QByteArray body;      // the posted form, urlencoded; empty for links
        QUrl pageUrl;         // the page the navigation starts from
        bool mainFrame = true;
        bool byMember = false; // the member's own click or key in that page started it
    };

    // What a command does. A showing one only moves the window to what is
    // already there or fills the page, so the page's own start-up may run it;
    // an acting one sends, fetches, opens a form or changes something, so it
    // runs only on the member's own click or key.
    enum class Kind { Showing, Acting };
    // The one table of kinds for the commands of every browser (detail pages,
    // Home, the specialities); a command it does not name acts.
    static Kind KindOf(const QString &command);
    // Every command the table names.
    static QStringList ClassedNames();
    // The detail pages' commands.
    static QStringList Names();
    // Runs one command of a table; false when the table has no such command.
    using Runner = std::function<bool(const QString &command, const AppParams &params)>;

    // An "app:" navigation: always cancelled (true); its command runs only when
    // the gate lets it (a trusted page's main frame; for an acting command the
    // member's own gesture) and the runner knows it; an unknown command only
    // redraws the page. Any other address is not a command (false).
    static bool Handle(const Navigation &navigation, IPageHost &host, const Runner &runner);

    // The detail pages' table. False for a command it does not know (the
    // comparison is exact and case-sensitive).
    static bool Run(const QString &command, const AppParams &params, IFrameCommands &frame, IPageHost &host);

    // The web page of a node after a re-login; empty for nodes without one.
    static QString ReloginAddress(int nodeId, const QString &serverUrl, const QString &sessionId);
};

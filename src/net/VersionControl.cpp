/*
 * Asks the server for its main info and turns the answer into two sticky flags: whether an update
 * is required, judged from the leading numbers of the server and meta versions, and whether the
 * offered client version is newer than the running one. Version strings are split at their dots
 * into three numbers for that comparison. A failed request is sent again for as long as the user
 * confirms the error dialog.
 */
#include "VersionControl.h"

#include "XRequest.h"
#include "app/AppCore.h"
#include "app/ForegroundRun.h"
#include "app/Utils.h"

QString GetClientDbVersion()
{
    return QStringLiteral("98");
}

int VersionControl::LeadingNumber(const QString &version)
{
    const qsizetype dot = version.indexOf(u'.');
    return ParseLeadingInt(dot < 0 ? QStringView(version) : QStringView(version).left(dot));
}

VersionControl::Numbers VersionControl::ReadNumbers(const QString &version)
{
    Numbers n;
    const qsizetype first = version.indexOf(u'.');
    const qsizetype last = version.lastIndexOf(u'.');
    // Example "2.6.0": first is read from "2", second from "6.0" (the text after the first dot)
    // and third from "0" (the text after the last dot).
    n.first = LeadingNumber(version);
    n.second = ParseLeadingInt(first < 0 ? QStringView(version) : QStringView(version).mid(first + 1));
    n.third = last < 0 ? 0 : ParseLeadingInt(QStringView(version).mid(last + 1));
    return n;
}

bool VersionControl::UpdateRequiredBy(const QString &serverVersion, const QString &metaVersion)
{
    // A server version of "8.1" gives 8, which is above 7, so an update is required whatever the
    // meta version is.
    return LeadingNumber(serverVersion) > 7 || LeadingNumber(metaVersion) > 2;
}

bool VersionControl::IsNewerVersion(const QString &offered, const QString &running)
{
    // Compared in order, most significant number first: 2.6.0 is older than 3.0.1.
    return ReadNumbers(offered) > ReadNumbers(running);
}

bool VersionControl::CheckVersion()
{
    return GetMainInfo();
}

bool VersionControl::GetMainInfo()
{
    XRequest request(QStringLiteral("getMainInfo"));
    // Each failed send either ends the call or, when the user answers OK and the warning flag is
    // still set, repeats the same request.
    while (!request.Send()) {
        // The program's end cut the request: nothing to tell.
        if (ForegroundRun::EndUnderWay())
            return false;
        AppCore *app = theAppIfAny();
        int *warn = app ? app->ShowErrorsFlag() : nullptr;
        if (!warn || !*warn)
            return false;
        const int answer = app->ShowMessageDlg2(QStringLiteral("Cannot retrieve main info"),
                                                request.GetStatusText(), warn, 1, MsgBox::IconResWarning);
        if (answer != MsgBox::IdOk || !*warn)
            return false;
    }
    // Each flag is ORed with its earlier value, so once set it is never cleared by a later call.
    m_updateRequired = m_updateRequired ||
                       UpdateRequiredBy(request.GetResponseText(QStringLiteral("server_version")),
                                        request.GetResponseText(QStringLiteral("meta_version")));
    m_newVersionAvailable = m_newVersionAvailable ||
                            IsNewerVersion(request.GetResponseText(QStringLiteral("client_version")),
                                           Utils::GetClientVersion());
    return true;
}

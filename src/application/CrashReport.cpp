/*
 * Builds, stores and sends one crash report as a "newCrashReport" request whose "exception"
 * element holds six text fields. Fill takes the crash handler's last record and the passport id,
 * and SetErrorMessage adds a masked text. Save writes the request text to "error.rpt" atomically.
 * LoadSaved reads that file back into the same fields and rebuilds the request, which SendSaved
 * sends before deleting the file. UpdateSignalTemplate splits an empty request's XML around its
 * "<exception/>" element, so the fatal-signal path can write the fields between the two halves
 * without building any XML.
 */
#include "CrashReport.h"

#include "CrashHandler.h"

#include "app/AppCore.h"
#include "app/SecretText.h"
#include "app/Utils.h"
#include "app/XSettings.h"

#include <QFile>
#include <QSaveFile>

namespace {
// Uppercase hex with no prefix or padding: 255 gives "FF" and 0xC0000005 gives "C0000005".
QString Hex(quint64 v)
{
    return QString::number(v, 16).toUpper();
}

// Rebuild writes, and LoadSaved reads, the six member values in exactly this order, so the arrays
// there must keep step with this one.
const char *const Fields[] = {"code", "address", "time", "version", "passport_id", "error_msg"};
} // namespace

QString CrashReport::GetErrorReportPath()
{
    return theApp().GetDataFolder() + QStringLiteral("error.rpt");
}

// The URL is picked in this order: the command-line option when the override flag is set, then the
// settings' URL, then DefaultServerUrl. Only when the settings' URL was empty are the settings
// initialised. Only then, and only while the session has no passport id, is the stored id handed
// back through passportFromSettings.
QString CrashReport::ServerUrl(QString *passportFromSettings)
{
    AppCore *app = theAppIfAny();
    XSettings *settings = theSettingsIfAny();
    if (settings && settings->GetString(Setting::ServerURL).isEmpty()) {
        settings->init();
        if (passportFromSettings && app && app->GetSession().PassportId().isEmpty())
            *passportFromSettings = settings->GetString(Setting::PassportId);
    }
    if (app && app->OverrideFlag() && !app->ServerUrlOption().isEmpty())
        return app->ServerUrlOption();
    if (settings && !settings->GetString(Setting::ServerURL).isEmpty())
        return settings->GetString(Setting::ServerURL);
    return QString::fromLatin1(DefaultServerUrl);
}

CrashReport::CrashReport()
{
    // The passport id found in the settings here is kept by Fill unless the session has one of its
    // own.
    m_request = std::make_unique<XRequest>(QStringLiteral("newCrashReport"), ServerUrl(&m_passportId));
}

bool CrashReport::Fill(bool unrecorded)
{
    const CrashHandler::ExceptionRecord r = CrashHandler::LastException();
    m_code = Hex(r.code);
    m_address = Hex(r.address);
    // The seconds go through quint64, so their bits print as unsigned hex like the other two
    // fields.
    m_time = Hex(quint64(r.time));
    if (AppCore *app = theAppIfAny()) {
        const QString id = app->GetSession().PassportId();
        if (!id.isEmpty())
            m_passportId = id;
    }
    // "_UNDEF_" is written when neither the session nor the settings gave an id.
    if (m_passportId.isEmpty())
        m_passportId = QStringLiteral("_UNDEF_");
    m_version = Utils::GetClientVersion();
    // For example "C0000005" becomes "C0000005U".
    if (unrecorded)
        m_code += u'U';
    m_filled = true;
    // Failures after the first report are no longer recorded.
    CrashHandler::RemoveCrashHandler();
    return m_filled;
}

void CrashReport::SetErrorMessage(const QString &text)
{
    m_errorMessage = SecretText::MaskText(text);
}

void CrashReport::Rebuild()
{
    // A fresh request with the same URL, so calling this again never adds a second exception
    // element.
    m_request = std::make_unique<XRequest>(QStringLiteral("newCrashReport"), m_request->GetUrl());
    XmlNode e = m_request->AddParam(QStringLiteral("exception"));
    const QString values[] = {m_code, m_address, m_time, m_version, m_passportId, m_errorMessage};
    for (int i = 0; i < 6; ++i)
        e.AddChild(QLatin1String(Fields[i]), values[i]);
}

QByteArray CrashReport::DocumentText() const
{
    // The request is rebuilt from the current fields, so a change made after Fill, such as an
    // error text, is in the returned text.
    const_cast<CrashReport *>(this)->Rebuild();
    return m_request->GetRequestXml();
}

bool CrashReport::Save()
{
    // QSaveFile replaces "error.rpt" only on commit, so each early return below leaves the old
    // file as it was.
    QSaveFile file(GetErrorReportPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = DocumentText();
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}

bool CrashReport::LoadSaved()
{
    QFile file(GetErrorReportPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole file: an error text may hold line breaks.
    const XmlDoc doc = XmlDoc::Parse(file.readAll());
    // A file that does not parse, or has no exception element, gives false and leaves every field
    // untouched.
    const XmlNode e = doc.IsNull() ? XmlNode() : doc.Root().Select(QStringLiteral("exception"));
    if (e.IsNull())
        return false;
    QString *targets[] = {&m_code, &m_address, &m_time, &m_version, &m_passportId, &m_errorMessage};
    for (int i = 0; i < 6; ++i)
        *targets[i] = e.ChildText(QLatin1String(Fields[i]));
    // A report kept by an older version may hold a text in clear.
    m_errorMessage = SecretText::MaskText(m_errorMessage);
    m_filled = true;
    // m_request now carries the loaded fields, and this is what SendSaved sends.
    Rebuild();
    return true;
}

bool CrashReport::SendSaved()
{
    if (!LoadSaved())
        return false;
    if (!m_request->SendWithRelogin())
        return false;
    // The file goes only after a successful send; after a failure it stays for the next attempt.
    QFile::remove(GetErrorReportPath());
    return true;
}

void CrashReport::UpdateSignalTemplate()
{
    AppCore *app = theAppIfAny();
    if (!app)
        return;
    // The URL is never used: only the XML text is wanted.
    XRequest request(QStringLiteral("newCrashReport"), QStringLiteral("-"));
    request.AddParam(QStringLiteral("exception"));
    const QByteArray text = request.GetRequestXml();
    const int at = text.indexOf("<exception/>");
    // If the empty element is not written as "<exception/>", no template is set and the handler
    // keeps its previous one.
    if (at < 0)
        return;
    QString passport = app->GetSession().PassportId();
    // With no session id yet, the one stored in the settings is used.
    if (passport.isEmpty() && theSettingsIfAny())
        passport = theSettings().GetString(Setting::PassportId);
    CrashHandler::SetReportTemplate(GetErrorReportPath(), text.left(at), Utils::GetClientVersion().toUtf8(),
                                    passport.toUtf8(), text.mid(at + int(qstrlen("<exception/>"))));
}

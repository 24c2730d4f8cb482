/*
 * Holds the fields of a hot deal and turns them into what is sent: an XML description transformed
 * into an HTML page, packed with its pictures into an MHT stream, plus a record row for the local
 * database. Prepare checks the payment address and the page file, and keeps the stream in m_page.
 * BuildRequest then fills the row, builds the request, streams m_page into it and writes the page
 * file and a copy of the request beside the send, so Prepare must run before BuildRequest for the
 * page to go out. Store records the deal id the server answers with, and PaymentUrl, StoreDeal and
 * WithdrawDeal act on that deal after the payment page. PreparePage is the preview's separate
 * path, which writes the page straight to disk.
 */
#include "HotDealForm.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "app/MhtCreator.h"
#include "app/ThreadWait.h"
#include "app/Utils.h"
#include "app/XSLTransformer.h"
#include "db/KVDatabase.h"
#include "db/RecordActions.h"
#include "db/TradeXml.h"
#include "net/XMarketPlaces.h"
#include "net/XProfile.h"
#include "net/XRequest.h"

#include <QFile>
#include <QImageReader>
#include <QUrl>

#include <memory>

HotDealForm::HotDealForm()
{
    // The row starts as a new record; FillRow fills it and Store saves it.
    m_row.AddNew();
}

QList<HotPicture> HotDealForm::CollectPictures() const
{
    QList<HotPicture> pictures;
    for (int i = 0; i < PictureRows; ++i) {
        // Blank or whitespace-only paths are skipped: if rows 1 and 3 are filled, two pictures
        // result, the second titled from row 3.
        const QString path = picturePath[i].trimmed();
        if (path.isEmpty())
            continue;
        // Only what reads as a picture goes into the page (its header is enough).
        QImageReader reader(path);
        if (!reader.canRead() || !reader.size().isValid())
            continue;
        pictures.append({path, pictureTitle[i], Utils::GenerateRandomDigits(i == 0)});
    }
    return pictures;
}

XmlDoc HotDealForm::BuildHotDealXml(const QList<HotPicture> &pictures) const
{
    XmlDoc doc = XmlDoc::Create(QStringLiteral("hotdeal"));
    XmlNode root = doc.Root();
    // The owner is the profile name at the time the page is built.
    root.AddChild(QStringLiteral("owner"), theProfile().Get().name);
    root.AddChild(QStringLiteral("title"), title);
    root.AddChild(QStringLiteral("make"), make);
    root.AddChild(QStringLiteral("model"), model);
    root.AddChild(QStringLiteral("year"), year);
    root.AddChild(QStringLiteral("price"), price);
    root.AddChild(QStringLiteral("quantity"), quantity);
    root.AddChild(QStringLiteral("stock_number"), stockNumber);
    root.AddChild(QStringLiteral("application"), application);
    root.AddChild(QStringLiteral("notes"), notes);
    // The pictures element is added only when at least one picture passed CollectPictures.
    if (!pictures.isEmpty()) {
        XmlNode list = root.AddChild(QStringLiteral("pictures"));
        for (const HotPicture &p : pictures) {
            XmlNode picture = list.AddChild(QStringLiteral("picture"), p.title);
            // Backslashes become forward slashes, so C:\pics\a.jpg is named C:/pics/a.jpg in the
            // page.
            picture.SetAttr(QStringLiteral("name"), QString(p.path).replace(u'\\', u'/'));
        }
    }
    return doc;
}

QString HotDealForm::PagePath()
{
    return theApp().GetDataFolder() + QLatin1String(Korvant::HotDealPageFileName);
}

namespace {

// The page read into a body as it is made, escaped there as XML text.
class PageSource : public XmlTextSource
{
public:
    // The escaped size is measured once, at construction, before any reading.
    explicit PageSource(const MhtCreator::Stream &page)
        : m_page(page), m_escapedSize(m_page.SizeAs(&XmlEscapedSize))
    {
    }
    // The file is written each byte of the page the first time it is read.
    void CopyTo(QFile *copy) { m_copy = copy; }
    qint64 EscapedSize() const override { return m_escapedSize; }
    // Reads pass straight through. When a copy file is set, only bytes past m_copied are written,
    // so reading again after Rewind does not write them twice. Example: with m_at 0 and m_copied
    // 60, a 100-byte read writes its last 40 bytes and sets m_copied to 100.
    qint64 Read(char *out, qint64 max) override
    {
        const qint64 n = m_page.Read(out, max);
        if (n > 0 && m_copy && m_at + n > m_copied) {
            const qint64 from = m_copied - m_at;
            // A short write stops all further copying and sets the failure flag; m_copied still
            // advances, so reading itself carries on.
            if (m_copy->write(out + from, n - from) != n - from) {
                m_copy = nullptr;
                m_copyFailed = true;
            }
            m_copied = m_at + n;
        }
        if (n > 0)
            m_at += n;
        return n;
    }
    void Rewind() override
    {
        // Only the read position goes back; m_copied is kept, so bytes already in the copy are not
        // written again.
        m_page.Rewind();
        m_at = 0;
    }
    QString Error() const override { return m_page.Error(); }
    bool CopyFailed() const { return m_copyFailed; }

private:
    MhtCreator::Stream m_page;
    qint64 m_escapedSize;
    QFile *m_copy = nullptr;
    bool m_copyFailed = false;
    // m_at is where the next read starts; m_copied is how far the copy file has been written, and
    // it never moves back.
    qint64 m_at = 0;
    qint64 m_copied = 0;
};

} // namespace

bool HotDealForm::Prepare()
{
    // The deal is paid by card on the server's page: a deal that could not be
    // paid is not sent.
    if (PaymentUrl().isEmpty()) {
        theApp().ShowMessageBox(PaymentInClearText(), QStringLiteral("Korvant"), MsgBox::IconError);
        return false;
    }
    // The page is not made here: it is read into the body as it goes out,
    // and the page file and "send.xml" are written beside the send from a
    // second reading of it (the same bytes), so no file is written and no
    // copy of the page is held before the member's send.
    m_page.reset();
    QString html;
    QStringList files;
    // RenderPage returns false without a message when the transform yields nothing.
    if (!RenderPage(&html, &files))
        return false;
    auto page = std::make_shared<MhtCreator::Stream>(html, files);
    if (!page->IsValid()) {
        theApp().ShowMessageBox(page->Error(), QStringLiteral("Korvant"), MsgBox::IconError);
        return false;
    }
    // A page file that cannot be written stops the deal before it is sent, as
    // ever; opened without truncating it, what it held is kept until then.
    QFile file(PagePath());
    // ReadWrite creates the file if it is missing and keeps its contents; the file closes when
    // this function returns, having served only as a check.
    if (!file.open(QIODevice::ReadWrite)) {
        theApp().ShowMessageBox(QStringLiteral("Cannot write %1: %2").arg(PagePath(), file.errorString()),
                                QStringLiteral("Korvant"), MsgBox::IconError);
        return false;
    }
    // m_page is set only after every check has passed.
    m_page = std::move(page);
    return true;
}

bool HotDealForm::RenderPage(QString *html, QStringList *files)
{
    m_pictures = CollectPictures();
    const XmlDoc doc = BuildHotDealXml(m_pictures);
    // A transformer that is already loaded is used; otherwise the sheet file is applied through
    // Utils.
    if (XSLTransformer *xsl = theXSLTransformerIfAny())
        *html = xsl->Transform(XSLTransformer::HotDeal, doc.Raw());
    else
        *html = Utils::TransformXml(doc.Raw(), XSLTransformer::SheetFile(XSLTransformer::HotDeal));
    if (html->isEmpty())
        return false;
    // The picture paths follow the order of m_pictures, the same order BuildHotDealXml used.
    for (const HotPicture &p : m_pictures)
        *files << p.path;
    return true;
}

bool HotDealForm::PreparePage()
{
    QString html;
    QStringList files;
    if (!RenderPage(&html, &files))
        return false;
    QString error;
    // Unlike Prepare, the preview writes the whole MHT file at once.
    if (!MhtCreator().SaveToFile(html, files, PagePath(), &error)) {
        theApp().ShowMessageBox(error, QStringLiteral("Korvant"), MsgBox::IconError);
        return false;
    }
    return true;
}

SubmitSpec HotDealForm::Spec()
{
    SubmitSpec spec;
    spec.operation = QStringLiteral("newDeal");
    spec.failureCaption = QStringLiteral("Cannot send the hot deal");
    spec.recordWord = QStringLiteral("hot deal");
    spec.sender = RefusalSender::Deal;
    return spec;
}

FormOutcome HotDealForm::Submit(SubmitPipeline &pipeline)
{
    return pipeline.Run(*this, Spec());
}

void HotDealForm::FillRow()
{
    // The profile is read once, so all of the member's fields come from the same snapshot.
    const ProfileData p = theProfile().Get();
    m_row.SetText("MAKE", make);
    m_row.SetText("MODEL", model);
    m_row.SetText("YEAR", year);
    m_row.SetText("TITLE", title);
    m_row.SetText("PRICE", price);
    m_row.SetText("QUANTITY", quantity);
    m_row.SetText("STOCK_NUMBER", stockNumber);
    m_row.SetText("APPLICATION", application);
    m_row.SetText("NOTES", notes);
    m_row.SetText("C_ID", theApp().GetSession().PassportId());
    m_row.SetText("C_NAME", p.name);
    m_row.SetText("C_PHONE", p.phone);
    m_row.SetText("C_MOBILE", p.mobile);
    m_row.SetText("C_FAX", p.fax);
    m_row.SetText("C_WEBSITE", p.website);
    m_row.SetText("C_STREET", p.street);
    m_row.SetText("C_CITY", p.city);
    m_row.SetText("C_STATE", p.state);
    m_row.SetText("C_ZIP", p.zip);
    m_row.SetText("C_COUNTRY", p.country);
    m_row.SetText("C_COMPANY", p.company);
    m_row.SetText("C_SIGNATURE", QString());
    m_row.SetText("BUSINESS_TYPE", p.businessType);
    // A new deal starts as "New" with code 0; Store later moves it to awaiting payment.
    m_row.SetText("STATUS", QStringLiteral("New"));
    m_row.SetInt("STATUS_CODE", 0);
    m_row.SetNow("POST_DATE");
    m_row.SetInt("LIVE_TIME", XHotDealSet::DefaultLiveTime);
    m_row.SetBool("IS_INCOMING", false);
}

void HotDealForm::BuildRequest(XRequest &request)
{
    FillRow();
    m_row.BuildDealXml(request);
    if (!m_page)
        return;
    // The page goes out as the text of a content element under the request's deal element,
    // streamed instead of held in memory.
    const XmlNode content = request.GetRequestRoot().Select(QStringLiteral("deal")).AddChild(QStringLiteral("content"));
    request.SetStreamedText(content, std::make_shared<PageSource>(*m_page));

    // The page file and "send.xml" (the request as posted, but for the
    // session filled in when it is sent) are written while the body goes out,
    // from a reading of their own. The copy's text is fixed here, before the send.
    struct Copies
    {
        QFile page{PagePath()};
        QFile request{theApp().GetDataFolder() + QLatin1String(Korvant::HotDealRequestFileName)};
        PageSource source;
        XmlReadStream text;
        Copies(const MhtCreator::Stream &p, const XmlNode &root, const XmlNode &content)
            : source(p), text(root, XmlReadStream::Sources{{content, &source}})
        {
        }
    };
    // Copies is built before RunBeside, so its reading of the request reflects the request as it
    // stands now. m_page is then dropped, so each prepared page is streamed into one request only.
    auto copies = std::make_shared<Copies>(*m_page, request.GetRequestRoot(), content);
    m_page.reset();
    // The task holds copies through the shared pointer, so the files and sources live until the
    // task ends.
    request.RunBeside([copies] {
        // Neither copy stops the deal now: what cannot be written is logged.
        const auto cannotWrite = [](const QFile &file, const QString &why) {
            theApp().WriteLog(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), why),
                              QStringLiteral("Hot deal"), 3);
        };
        // The page file is truncated and set as the copy target before the text is read, so
        // reading the request writes the page file as a side effect.
        if (copies->page.open(QIODevice::WriteOnly | QIODevice::Truncate))
            copies->source.CopyTo(&copies->page);
        else
            cannotWrite(copies->page, copies->page.errorString());
        // A request file that will not open is logged, and the text is still read so that the page
        // copy is made.
        bool saving = copies->request.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!saving)
            cannotWrite(copies->request, copies->request.errorString());
        // The request is read in pieces of 1 << 20 bytes, that is 1 MiB.
        QByteArray piece(1 << 20, Qt::Uninitialized);
        qint64 n = 0;
        while ((n = copies->text.Read(piece.data(), piece.size())) > 0) {
            // After a failed write, saving stops but reading continues, so the page copy is still
            // completed.
            if (saving && copies->request.write(piece.constData(), n) != n) {
                cannotWrite(copies->request, copies->request.errorString());
                saving = false;
            }
        }
        // A negative read is a stream error and is logged against the page file; otherwise a
        // failed page write is logged with the file's own error.
        if (n < 0)
            cannotWrite(copies->page, copies->text.Error());
        else if (copies->source.CopyFailed())
            cannotWrite(copies->page, copies->page.errorString());
    });
}

void HotDealForm::Store(const XRequest &answer)
{
    // The server has the deal from here on, paid or not: a row stands for it
    // whatever ends the payment page.
    m_dealId = answer.GetResponseText(QStringLiteral("deal_id"));
    m_row.SetText("ID", m_dealId);
    m_row.SetText("STATUS", XHotDealSet::StatusText(XHotDealSet::AwaitingPayment));
    m_row.SetInt("STATUS_CODE", XHotDealSet::AwaitingPayment);
    // Update saves the row begun by AddNew, now carrying the server's id.
    m_row.Update();
}

XMarketPlace HotDealForm::RefusingMarket() const
{
    return {};
}

QString HotDealForm::PaymentInClearText()
{
    // The message names only the host part of the server address.
    return QStringLiteral("The marketplace's address (%1) is not encrypted, so the hot deal was not sent: its payment "
                          "page takes card data, which are never entered over an unencrypted connection.")
        .arg(QUrl(TradeXml::ServerWebAddress()).host());
}

QString HotDealForm::PaymentUrl() const
{
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    const QString server = TradeXml::ServerWebAddress();
    // An address that sends in clear yields no URL, and callers treat the empty string as a
    // refusal. The address is read on each call, so the answer follows the address current at that
    // moment.
    if (XRequest::SendsInClear(server))
        return QString();
    // The session id and deal id are percent-encoded, so an id "a b" appears as "a%20b" and cannot
    // break the path.
    return QStringLiteral("%1/pay_hot_deal/%2/%3")
        .arg(server, encoded(XRequest::SessionIdFor(server)), encoded(DealId()));
}

bool HotDealForm::StoreDeal()
{
    try {
        // Sets the deal's row in HotDeals, found by its id, to status "New" with code 0.
        RecordActions::UpdateStatusByIds("HotDeals", {DealId()}, 0, QStringLiteral("New"));
    } catch (const std::exception &e) {
        theApp().ShowMessageBox(QString::fromUtf8(e.what()), QStringLiteral("Cannot store the hot deal"),
                                MsgBox::IconError);
        return false;
    }
    return true;
}

bool HotDealForm::WithdrawDeal()
{
    const XHotDealSet::Withdrawal w = XHotDealSet::Withdraw(DealId());
    // Removed means the deal was withdrawn: the member is told, and the result is true.
    if (w.outcome == XHotDealSet::Withdrawal::Removed) {
        theApp().ShowMessageBox(QStringLiteral("The hot deal was not paid, so it was withdrawn from the marketplace. "
                                               "To publish it, send it again and complete its payment."),
                                QStringLiteral("Korvant"), MsgBox::IconInformation);
        return true;
    }
    // Ended returns false without a message.
    if (w.outcome == XHotDealSet::Withdrawal::Ended)
        return false;
    // Any other outcome shows the reason the withdrawal gave, and returns false.
    theApp().ShowMessageBox(QStringLiteral("The hot deal was not paid, but it could not be withdrawn from the "
                                           "marketplace and may still be live there.\n\n%1\n\nIt stays in My Hot "
                                           "Deals as \"Not withdrawn\": delete it there to withdraw it.")
                                .arg(w.why),
                            QStringLiteral("Cannot withdraw the hot deal"), MsgBox::IconError);
    return false;
}

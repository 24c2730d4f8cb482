/*
 * Shows one quote in a modal dialog, either as an HTML detail page built from its database record
 * or, in picture mode, as enlarged pictures stepped through with the < and > buttons. DoModal runs
 * Initialize before exec, and Initialize reads the quote id, parts flag and mode fields, so these
 * need their values before DoModal. Pictures are cached files named by GetPictureFileName.
 * ShowPicture walks picture numbers until one exists on disk, and Fetch downloads a received
 * quote's picture from the server at most once per number. When a detail page finishes loading,
 * FetchPagePictures copies its remote images into the same cache.
 */
#include "CarQuoteDetail.h"

#include "app/ThreadWait.h"

#include "app/AppCore.h"
#include "app/Utils.h"
#include "app/XSettings.h"
#include "app/XSLTransformer.h"
#include "browser/CWebBrowser2.h"
#include "db/QuotePictures.h"
#include "db/XQuoteCarsSet.h"
#include "db/XQuoteSet.h"
#include "net/HttpGet.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantList>


namespace {

// Parts and car quotes keep pictures in separate stores, and each store's Folder also splits
// received from other quotes.
const QuotePictures &Pictures(bool parts)
{
    return parts ? QuotePictures::Parts() : QuotePictures::Cars();
}

// Trailing slashes are stripped so that PictureUrl's "%1/%2" yields exactly one slash; a setting
// ending in "//" loses both. Without settings the result is empty.
QString ServerUrl()
{
    const XSettings *settings = theSettingsIfAny();
    QString url = settings ? settings->GetString(Setting::ServerURL) : QString();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

CarQuoteDetail::CarQuoteDetail(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CarQuoteDetail"));
    setWindowIcon(QIcon());
    auto *layout = new QVBoxLayout(this);
    m_browser = std::make_unique<CWebBrowser2>(this, QStringLiteral("quoteBrowser"));
    layout->addWidget(m_browser->Widget(), 1);
    auto *buttons = new QHBoxLayout;
    m_previous = new QPushButton(QStringLiteral("<"), this);
    m_previous->setObjectName(QStringLiteral("previousButton"));
    m_next = new QPushButton(QStringLiteral(">"), this);
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_send = new QPushButton(QStringLiteral("&Send Message"), this);
    m_send->setObjectName(QStringLiteral("sendButton"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    // Only OK keeps auto-default, so Enter accepts the dialog instead of stepping pictures or
    // sending a message.
    for (QPushButton *b : {m_previous, m_next, m_send})
        b->setAutoDefault(false);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    m_previous->hide();
    m_next->hide();
    m_send->hide();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The step happens only if ShowPicture finds a picture going backwards; the enabled states are
    // then recomputed around the new position.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_current > 1 && ShowPicture(m_current - 1, -1, false))
            UpdateSteps();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_current < PictureCount && ShowPicture(m_current + 1, 1, false))
            UpdateSteps();
    });
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (m_sendMessage)
            m_sendMessage();
    });
    // In picture mode the browser loads local picture files, so page scanning is skipped there.
    connect(m_browser.get(), &CWebBrowser2::loadFinished, this, [this](bool ok) {
        // The detail page's pictures once its document is there (ours or the server's).
        if (ok && !m_pictureMode)
            FetchPagePictures();
    });
    resize(720, 540);
}

CarQuoteDetail::~CarQuoteDetail()
{
    // The view goes before the dialog's children are torn down.
    m_browser.reset();
}

// Example: quote id "Q7", number "3" and big give "<folder>/qt_Q7_3_big.jpg", where the folder
// depends on parts and incoming. The folder is created even if no file is ever written. An empty
// result means no usable name, and every caller here treats it as no picture.
QString CarQuoteDetail::GetPictureFileName(bool parts, const QString &quoteId, const QString &number, bool incoming,
                                           bool big)
{
    // Server ids name files only when they cannot leave the folder or mean anything else.
    if (!QuotePictures::IsSafeId(quoteId) || !QuotePictures::IsSafeId(number))
        return {};
    const QString folder = Pictures(parts).Folder(incoming);
    QDir().mkpath(folder);
    return QStringLiteral("%1/qt_%2_%3_%4.jpg").arg(folder, quoteId, number, big ? QStringLiteral("big") : QStringLiteral("sm"));
}

QString CarQuoteDetail::PictureUrl(const QString &server, bool parts, const QString &quoteId, int number)
{
    // Built in two steps because the first arg call fills the three strings and the second fills
    // the int. Example: server S, a car quote "42", number 2 give "S/car_quote_image/42/2".
    return QStringLiteral("%1/%2/%3/%4")
        .arg(server, parts ? QStringLiteral("quote_image") : QStringLiteral("car_quote_image"), quoteId)
        .arg(number);
}

// An empty file name returns false without touching the network. The result flag is captured by
// reference and read after RunOffMainThread returns. HttpGet::Download gets a check that the
// received bytes decode as a QImage.
bool CarQuoteDetail::DownloadPicture(const QString &url, const QString &file)
{
    if (file.isEmpty())
        return false;
    bool written = false;
    WaitSpec spec;
    spec.operation = QStringLiteral("Downloading the picture...");
    RunOffMainThread(
        [&] {
            written = HttpGet::Download(url, file,
                                        [](const QByteArray &data) { return !QImage::fromData(data).isNull(); });
        },
        spec);
    return written;
}

// Names the big or small file for this dialog's quote, kind and incoming state.
QString CarQuoteDetail::FileOf(int number, bool big) const
{
    return GetPictureFileName(m_parts, m_quoteId, QString::number(number), m_incoming, big);
}

// Parts quotes get one title and car quotes get PictureCount titles, indexed by picture number
// minus one. Missing records add empty titles so that indexing still works. HTML is built only
// when none was set and not in picture mode, so a preset page is kept.
void CarQuoteDetail::Initialize()
{
    if (m_parts) {
        XQuoteSet quote;
        quote.Select(SqlExpr(QStringLiteral("ID = ?"), {m_quoteId}));
        m_found = !quote.IsEOF();
        m_incoming = m_found && quote.GetBool("IS_INCOMING");
        m_titles = QStringList{m_found ? quote.PictureTitle() : QString()};
        if (m_found && m_html.isEmpty() && !m_pictureMode) {
            XmlDoc doc = XmlDoc::Create(QStringLiteral("details"));
            quote.BuildDetailXml(doc.Root(), false);
            m_html = Utils::TransformXml(doc.Raw(), XSLTransformer::SheetFile(XSLTransformer::QuoteDetail));
        }
    } else {
        XQuoteCarsSet quote;
        quote.Select(SqlExpr(QStringLiteral("ID = ?"), {m_quoteId}));
        m_found = !quote.IsEOF();
        m_incoming = m_found && quote.GetBool("IS_INCOMING");
        for (int i = 1; i <= PictureCount; ++i)
            m_titles << (m_found ? quote.GetText(QStringLiteral("IMG%1_TITLE").arg(i).toLatin1().constData()) : QString());
        if (m_found && m_html.isEmpty() && !m_pictureMode) {
            XmlDoc doc = XmlDoc::Create(QStringLiteral("details"));
            quote.BuildDetailXml(doc.Root(), false);
            m_html = Utils::TransformXml(doc.Raw(), XSLTransformer::SheetFile(XSLTransformer::QuoteDetail));
        }
        // Sending a message is offered only for received car quotes.
        m_send->setVisible(m_incoming);
    }
    if (m_pictureMode) {
        m_previous->show();
        m_next->show();
        resize(720, 540);
        // Searches forward from m_first to the first picture that exists or can be fetched; if
        // none is found, m_current stays as it was.
        ShowPicture(m_first, 1, false);
        UpdateSteps();
    } else if (!m_html.isEmpty()) {
        m_browser->ShowHtml(m_html);
    }
    // In picture mode ShowPicture has already set a picture title, so the caption is used only
    // when no picture was shown.
    if (!m_pictureMode || m_current == 0)
        setWindowTitle(m_caption);
}

int CarQuoteDetail::DoModal()
{
    Initialize();
    return exec() == QDialog::Accepted ? MsgBox::IdOk : MsgBox::IdCancel;
}

// Runs once, after Initialize has sized the dialog; a non-resizable dialog is then locked to that
// size.
void CarQuoteDetail::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_sized) {
        m_sized = true;
        if (!m_resizable)
            setFixedSize(size());
    }
}

bool CarQuoteDetail::Fetch(int number)
{
    // A received quote's picture, once per number and dialog.
    if (!m_found || !m_incoming || m_tried.contains(number))
        return false;
    // The number is recorded before any check that can fail, so a failed download is not retried
    // when the user steps back.
    m_tried.insert(number);
    const QString file = FileOf(number, true);
    // A cached file needs no download, and this returns false.
    if (file.isEmpty() || QFileInfo::exists(file))
        return false;
    return DownloadPicture(PictureUrl(ServerUrl(), m_parts, m_quoteId, number), file);
}

// Walks from `from` in the direction's sign and shows the first number whose big file exists.
// Example: car quote, current 3, > pressed: number 4 is fetched and checked, and if it is still
// missing, 5 is tried. With testOnly it only reports whether such a number exists. The function
// returns false when the walk leaves 1..last.
bool CarQuoteDetail::ShowPicture(int from, int direction, bool testOnly)
{
    const int step = direction < 0 ? -1 : 1;
    // A parts quote has one picture. Asking whether there is another only
    // looks in the cache: fetching is for the picture the member steps to.
    const int last = m_parts ? 1 : PictureCount;
    for (int n = from; n >= 1 && n <= last; n += step) {
        if (!testOnly)
            Fetch(n);
        const QString file = FileOf(n, true);
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        if (!testOnly) {
            m_current = n;
            m_browser->Navigate(QUrl::fromLocalFile(file).toString());
            // Parts quotes have their one title at index 0.
            const QString title = m_titles.value(m_parts ? 0 : n - 1);
            setWindowTitle(title.isEmpty() ? QStringLiteral("Enlarged Picture")
                                           : QStringLiteral("Enlarged Picture - %1").arg(title));
        }
        return true;
    }
    return false;
}

void CarQuoteDetail::UpdateSteps()
{
    m_previous->setEnabled(m_current > 1 && ShowPicture(m_current - 1, -1, true));
    // m_current > 0 keeps > disabled until a picture is shown; for parts quotes ShowPicture's
    // limit of 1 turns it off.
    m_next->setEnabled(m_current > 0 && m_current < PictureCount && ShowPicture(m_current + 1, 1, true));
}

void CarQuoteDetail::FetchPagePictures()
{
    // The script returns a list of [id, src] pairs, one for each image in the page.
    m_browser->RunScript(QStringLiteral("Array.prototype.map.call(document.images, function(i){return [i.id, i.src];})"),
                         [this](const QVariant &result) {
                             for (const QVariant &entry : result.toList()) {
                                 const QVariantList pair = entry.toList();
                                 const QString id = pair.value(0).toString();
                                 const QString src = pair.value(1).toString();
                                 // Only images with an id and an http or https source are
                                 // downloaded.
                                 if (id.isEmpty() || !(src.startsWith(QLatin1String("http://"))
                                                       || src.startsWith(QLatin1String("https://"))))
                                     continue;
                                 // A resizable dialog that is showing picture N saves every image
                                 // as N; otherwise the image id is the picture number.
                                 const QString number = m_resizable && m_current > 0 ? QString::number(m_current) : id;
                                 const QString file = GetPictureFileName(m_parts, m_quoteId, number, true, true);
                                 if (!file.isEmpty() && !QFileInfo::exists(file))
                                     DownloadPicture(src, file);
                             }
                             // Emitted once the scan ends, whether or not anything was downloaded.
                             emit picturesFetched();
                         });
}

#pragma once

// The rules of the hot deal editor: the deal's page (text and up to six
// pictures) written as one MIME HTML file, "newDeal" carrying that page, and
// the deal stored as soon as the server has it, "Awaiting payment": made
// "New" (live 90 days) after its payment, or withdrawn from the server
// ("removeDeal") and only then removed here. A withdrawal the server refused
// or that did not finish leaves it "Not withdrawn", the member told.

#include "SubmitPipeline.h"

#include "app/MhtCreator.h"
#include "db/XHotDealSet.h"
#include "net/XmlUtil.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct HotPicture
{
    QString path;
    QString title;
    QString name;  // 8 random digits
};

class HotDealForm : public SubmitForm
{
public:
    static constexpr int PictureRows = 6;

    HotDealForm();

    QString make, model, year = QStringLiteral("Any");
    QString title, price, quantity, stockNumber, application, notes;
    // Image path and title of each picture row.
    QString picturePath[PictureRows];
    QString pictureTitle[PictureRows];

    // The rows whose trimmed path is not empty and names a file that loads as an image.
    QList<HotPicture> CollectPictures() const;
    XmlDoc BuildHotDealXml(const QList<HotPicture> &pictures) const;
    // Renders the page and writes it with its pictures to PagePath(); false
    // (the member told why) when it cannot.
    bool PreparePage();
    static QString PagePath();

    static SubmitSpec Spec();
    FormOutcome Submit(SubmitPipeline &pipeline);
    QString DealId() const { return m_dealId; }
    // The payment page of the sent deal; empty where the card would travel in
    // clear (the server is neither https nor on this machine).
    QString PaymentUrl() const;
    // Why a deal is not sent to such a server.
    static QString PaymentInClearText();
    // After the payment page ended with OK: the deal made "New".
    bool StoreDeal();
    // After it did not: "removeDeal", then the row removed; false (the member
    // told the deal may still be live, unless the program is ending) when the
    // server did not say it was removed.
    bool WithdrawDeal();

    // --- SubmitForm ---
    QString MissingFields() override { return QString(); }
    bool Prepare() override;
    void BuildRequest(XRequest &request) override;
    // The row with the server's id, "Awaiting payment".
    void Store(const XRequest &answer) override;
    XMarketPlace RefusingMarket() const override;

private:
    void FillRow();
    // The page's HTML and the pictures it shows; false when it cannot be rendered.
    bool RenderPage(QString *html, QStringList *files);

    XHotDealSet m_row;
    // The server's id; the row's fields are gone once it is stored.
    QString m_dealId;
    QList<HotPicture> m_pictures;
    // The page as Prepare laid it out, read into the request as it is sent.
    std::shared_ptr<MhtCreator::Stream> m_page;
};

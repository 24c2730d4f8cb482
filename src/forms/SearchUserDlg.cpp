/*
 * Builds and runs the member lookup dialog. Two radio buttons switch between the passport or
 * e-mail field and a group of criteria widgets. Search clears the list, sends either getProfile or
 * findProfiles and adds one list row per returned profile. A status label reports the count or a
 * red no-result line, while other server failures go to a message box. The results group stays
 * hidden until rows arrive; showing it lengthens the dialog within the screen's work area, and the
 * resize hook keeps the frame there afterwards. The action buttons read the selected row's column
 * 0 as the member id and column 1 as the name.
 */
#include "SearchUserDlg.h"

#include "IFormHost.h"
#include "NewMessageDlg.h"
#include "NewQueryCarsPropSheet.h"
#include "NewQueryDlg.h"

#include "app/AppCore.h"
#include "app/Constants.h"
#include "app/Interfaces.h"
#include "browser/BrowserDlg.h"
#include "browser/MemberProfile.h"
#include "dialogs/NodeIds.h"
#include "dialogs/XUserSearchListCtrl.h"
#include "net/XMarketPlaces.h"
#include "net/XMetaData.h"
#include "net/XRequest.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A getProfile refusal with this code means no member matched; it becomes the red status line
// rather than an error box.
constexpr int NoUsersCode = 350;
const QString NoUsersText = QStringLiteral("Sorry, no users were found matching your criteria.");
// Index 0 of every criterion combo, so setting index 0 clears that criterion.
const QString AnyEntry = QStringLiteral("--- Any ---");

// A drop list's first entry (and any text starting with "-") is no criterion.
QString Criterion(const QString &text)
{
    // Examples: "--- Any ---" gives an empty criterion, " US " gives "US".
    const QString t = text.trimmed();
    return t.startsWith(QLatin1Char('-')) ? QString() : t;
}
} // namespace

SearchUserDlg::SearchUserDlg(IFormHost *host, QWidget *parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("SearchUserDlg"));
    IMainFrame *frame = theApp().Frame();
    // Without a main frame the title falls back to the parts market name.
    const QString modeName = frame ? frame->GetMarketModeName() : QStringLiteral("Parts");
    setWindowTitle(QStringLiteral("%1 - Member Lookup").arg(modeName));
    BuildControls();
    // The dialog opens in passport mode, with the criteria widgets disabled.
    SetMode(false);
    // Stays disabled until the first search, which enables it.
    m_newSearch->setEnabled(false);
    // In cars mode the Details button is hidden, since OnDetails does nothing there, and the query
    // button is relabelled for cars.
    if (CarsMode()) {
        m_details->hide();
        m_query->setText(QStringLiteral("Private Car Query"));
    }
    // Starts collapsed; this also leaves m_keepOnArea false.
    ShowResults(false);
}

bool SearchUserDlg::CarsMode() const
{
    return XMarketPlaces::CurrentMode() == Korvant::MarketCars;
}

void SearchUserDlg::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_byPassport = new QRadioButton(QStringLiteral("Search by Passport ID or Email "), this);
    m_byPassport->setObjectName(QStringLiteral("byPassportRadio"));
    m_byCriteria = new QRadioButton(QStringLiteral("Search by other criteria"), this);
    m_byCriteria->setObjectName(QStringLiteral("byCriteriaRadio"));
    // Every widget is parented to the dialog, so Qt deletes them with it.
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto combo = [this](const char *name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        // The "Any" entry goes first so that index 0 means no criterion.
        c->addItem(AnyEntry);
        c->addItems(items);
        return c;
    };
    const XMetaData::FixedLists *lists = &theMeta().Fixed();
    m_passport = edit("passportEdit");
    m_name = edit("nameEdit");
    m_country = combo("countryCombo", lists ? lists->countries : QStringList());
    m_state = combo("stateCombo", lists ? lists->stateCodes : QStringList());
    m_zip = edit("zipEdit");
    m_company = edit("companyEdit");
    m_city = edit("cityEdit");
    m_business = combo("businessCombo", lists ? lists->businessTypes : QStringList());
    m_market = new QComboBox(this);
    m_market->setObjectName(QStringLiteral("marketCombo"));
    {
        const int mode = XMarketPlaces::CurrentMode();
        QStringList names;
        // Only marketplaces that allow search in the current mode are listed; an empty list makes
        // OnCriteriaMode offer a subscription instead.
        theMarketPlaces().GetMarketNames(names, XMarketPlaces::SearchAllowed, mode);
        m_market->addItems(names);
        const int def = names.indexOf(theMarketPlaces().GetDefaultMarketName(mode));
        // The mode's default market is selected when it is in the list, else the first entry.
        m_market->setCurrentIndex(def >= 0 ? def : 0);
    }
    // Enabled and disabled together by SetMode. m_name comes first because SetMode focuses the
    // first entry, and the market combo is included so it is locked in passport mode.
    m_criteria = {m_name, m_country, m_state, m_zip, m_company, m_city, m_business, m_market};

    int row = 0;
    grid->addWidget(m_byPassport, row++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Passport ID or Email:"), this), row, 0);
    grid->addWidget(m_passport, row++, 1, 1, 3);
    grid->addWidget(m_byCriteria, row++, 0, 1, 4);
    const QList<QPair<QString, QWidget *>> labelled = {
        {QStringLiteral("Marketplace:"), m_market}, {QStringLiteral("Name:"), m_name},
        {QStringLiteral("Company:"), m_company},    {QStringLiteral("Business Type:"), m_business},
        {QStringLiteral("City:"), m_city},          {QStringLiteral("State:"), m_state},
        {QStringLiteral("Zip:"), m_zip},            {QStringLiteral("Country:"), m_country}};
    // Two labelled fields per grid row: for example i = 3 (Business Type) lands on row + 1, label
    // in column 2, widget in column 3.
    for (int i = 0; i < labelled.size(); ++i) {
        grid->addWidget(new QLabel(labelled[i].first, this), row + i / 2, (i % 2) * 2);
        grid->addWidget(labelled[i].second, row + i / 2, (i % 2) * 2 + 1);
    }
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // No button becomes default on focus, so Enter keeps going to Search.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *search = button(QStringLiteral("&Search"), "searchButton");
    // Enter anywhere but on a found row searches.
    search->setDefault(true);
    m_newSearch = button(QStringLiteral("&New Search"), "newSearchButton");
    QPushButton *close = button(QStringLiteral("&Close"), "closeButton");
    buttons->addWidget(search);
    buttons->addWidget(m_newSearch);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    m_resultsBox = new QGroupBox(QStringLiteral("Search Results"), this);
    m_resultsBox->setObjectName(QStringLiteral("resultsBox"));
    auto *results = new QVBoxLayout(m_resultsBox);
    auto *actions = new QHBoxLayout;
    m_details = button(QStringLiteral("&Details"), "detailsButton");
    m_message = button(QStringLiteral("&Private Message"), "privateMessageButton");
    m_query = button(QStringLiteral("Private Part &Query"), "privateQueryButton");
    m_addBook = button(QStringLiteral("&Add to Address Book"), "addToAddressBookButton");
    for (QPushButton *b : {m_details, m_message, m_query, m_addBook})
        actions->addWidget(b);
    actions->addStretch(1);
    results->addLayout(actions);
    m_list = new XUserSearchListCtrl(m_resultsBox);
    m_list->setObjectName(QStringLiteral("resultList"));
    m_list->InitColumns();
    // Lets eventFilter turn Enter on the list into Details.
    m_list->installEventFilter(this);
    results->addWidget(m_list);
    layout->addWidget(m_resultsBox, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_status);

    // Passport mode switches directly; criteria mode goes through OnCriteriaMode, which first
    // checks for a searchable marketplace.
    connect(m_byPassport, &QRadioButton::clicked, this, [this] { SetMode(false); });
    connect(m_byCriteria, &QRadioButton::clicked, this, &SearchUserDlg::OnCriteriaMode);
    connect(search, &QPushButton::clicked, this, &SearchUserDlg::OnSearch);
    connect(m_newSearch, &QPushButton::clicked, this, &SearchUserDlg::OnNewSearch);
    connect(close, &QPushButton::clicked, this, &SearchUserDlg::reject);
    connect(m_details, &QPushButton::clicked, this, &SearchUserDlg::OnDetails);
    connect(m_message, &QPushButton::clicked, this, &SearchUserDlg::OnPrivateMessage);
    connect(m_query, &QPushButton::clicked, this, &SearchUserDlg::OnPrivateQuery);
    connect(m_addBook, &QPushButton::clicked, this, &SearchUserDlg::OnAddToAddressBook);
    // A double click on a row opens the same profile page as the Details button.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &SearchUserDlg::OnDetails);
}

int SearchUserDlg::DoModal()
{
    // Maps the dialog result onto the MsgBox codes the callers compare against.
    return exec() == QDialog::Accepted ? MsgBox::IdOk : MsgBox::IdCancel;
}

bool SearchUserDlg::IsEmail(const QString &text)
{
    return text.size() > 1 && text.indexOf(QLatin1Char('@'), 1) > 0;
}

void SearchUserDlg::SetStatus(const QString &text, bool red)
{
    m_statusRed = red;
    m_status->setText(text);
    // An empty style sheet returns the label to its default colour.
    m_status->setStyleSheet(red ? QStringLiteral("color: rgb(255, 0, 0);") : QString());
}

QString SearchUserDlg::StatusText() const
{
    return m_status->text();
}

bool SearchUserDlg::ResultsShown() const
{
    // isHidden reflects only the group's own state, so the answer holds before the dialog is first
    // shown.
    return !m_resultsBox->isHidden();
}

void SearchUserDlg::SetMode(bool criteria)
{
    // Both radios are set explicitly, because SetMode is also called from code, not only from
    // clicks.
    m_byPassport->setChecked(!criteria);
    m_byCriteria->setChecked(criteria);
    m_passport->setEnabled(!criteria);
    for (QWidget *w : std::as_const(m_criteria))
        w->setEnabled(criteria);
    (criteria ? m_criteria.first() : static_cast<QWidget *>(m_passport))->setFocus();
}

void SearchUserDlg::OnCriteriaMode()
{
    // Criteria search needs a marketplace to search in, so the mode opens only when the combo has
    // one.
    if (m_market->count() > 0) {
        SetMode(true);
        return;
    }
    const int answer = theApp().ShowMessageBox(
        QStringLiteral("Sorry, you are not subscribed to any marketplace with lookup capabilities. "
                       "Do you want to subscribe now?"),
        QStringLiteral("Service Interruption"), MsgBox::YesNo | MsgBox::IconQuestion);
    if (answer == MsgBox::IdYes) {
        // The dialog closes before the navigator moves to the parts node.
        reject();
        if (m_host)
            m_host->SelectNavigatorItem(XMarketPlaces::PartsNodeId);
        return;
    }
    // Declining sends the radios back to passport mode, so criteria mode never opens with an empty
    // market list.
    SetMode(false);
}

void SearchUserDlg::ShowResults(bool show)
{
    m_resultsBox->setVisible(show);
    // Tracks whether the results are shown; resizeEvent reads it to decide whether to re-check the
    // position.
    m_keepOnArea = show;
    if (!show) {
        adjustSize();
        // When collapsed, the dialog keeps its width and shrinks to its minimum height.
        resize(width(), minimumSizeHint().height());
        return;
    }
    adjustSize();
    // Example: a size hint of 300 and a list hint of 400 ask for 500. On a 700-pixel work area
    // with a 30-pixel frame the cap is 670, so 500 stays; on a 400-pixel area it becomes 370, but
    // never less than the minimum hint.
    int wanted = sizeHint().height() + m_list->sizeHint().height() / 2;
    // The lengthened dialog stays on the work area: no taller than it.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The frame's height is known only for a shown window, so before showing the cap counts
        // none.
        const int decoration = isVisible() ? frameGeometry().height() - height() : 0;
        wanted = qMax(minimumSizeHint().height(), qMin(wanted, area.height() - decoration));
    }
    resize(width(), wanted);
    // Does nothing until the dialog is visible.
    KeepOnWorkArea();
}

void SearchUserDlg::KeepOnWorkArea()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!isVisible() || !screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (frame.bottom() > area.bottom())
        move(frame.x(), qMax(area.top(), frame.top() - (frame.bottom() - area.bottom())));
}

void SearchUserDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The size asked for arrives later under a window manager, and the
    // results' layout may lengthen the dialog again once it is laid out.
    if (m_keepOnArea)
        QTimer::singleShot(0, this, &SearchUserDlg::KeepOnWorkArea);
}

void SearchUserDlg::OnSearch()
{
    // From the first search on, New Search can reset the form.
    m_newSearch->setEnabled(true);
    // Old rows and the results group are cleared before either search, so a failed search leaves
    // nothing from the previous one.
    m_list->DeleteAllRows();
    ShowResults(false);
    if (m_byCriteria->isChecked())
        SearchByCriteria();
    else
        SearchByPassport(m_passport->text().trimmed());
}

void SearchUserDlg::ReportFailure(const XRequest &request)
{
    // The server's message is preferred; the request's status text is used only when there is none
    // and the result code is negative.
    QString message = request.GetErrorMessage();
    if (message.isEmpty() && request.GetResultCode() < 0)
        message = request.GetStatusText();
    theApp().ShowMessageBox(MemberProfile::CannotFindText(message), QStringLiteral("Korvant"), MsgBox::IconError);
}

void SearchUserDlg::SearchByPassport(const QString &text)
{
    // An empty entry sends nothing; the user is warned and focus returns to the field.
    if (text.isEmpty()) {
        theApp().ShowMessageBox(QStringLiteral("Passport ID or Email must be entered."), QStringLiteral("Korvant"),
                                MsgBox::IconWarning);
        m_passport->setFocus();
        return;
    }
    XRequest request(QStringLiteral("getProfile"));
    request.AddParam(IsEmail(text) ? QStringLiteral("email") : QStringLiteral("passport_id"), text);
    if (request.SendWithRelogin()) {
        m_list->AddRow(MemberProfile::Row(request.GetResponseNode(QStringLiteral("//profile"))));
        // A lookup by id or e-mail yields one profile; a limit of 0 makes ShowFound report the
        // plain row count.
        ShowFound(0);
    } else if (request.GetResultCode() == NoUsersCode) {
        SetStatus(NoUsersText, true);
    } else {
        ReportFailure(request);
    }
}

void SearchUserDlg::SearchByCriteria()
{
    // The pairs give each server field name and the order in which the fields are added.
    const QList<QPair<QString, QString>> criteria = {
        {QStringLiteral("name"), m_name->text().trimmed()},
        {QStringLiteral("country"), Criterion(m_country->currentText())},
        {QStringLiteral("state"), Criterion(m_state->currentText())},
        {QStringLiteral("city"), m_city->text().trimmed()},
        {QStringLiteral("zip"), m_zip->text().trimmed()},
        {QStringLiteral("business_type"), Criterion(m_business->currentText())},
        {QStringLiteral("company"), m_company->text().trimmed()}};
    // At least one field must be filled; the marketplace alone does not count as a criterion.
    bool any = false;
    for (const auto &c : criteria)
        any = any || !c.second.isEmpty();
    if (!any) {
        SetStatus(QStringLiteral("Please specify search criteria"), true);
        return;
    }
    XMarketPlace market;
    market.name = m_market->currentText();
    // Resolves the chosen name in the current mode into the market whose marketId is sent.
    theMarketPlaces().FindMarketPlace(market, XMarketPlaces::CurrentMode());
    XRequest request(QStringLiteral("findProfiles"));
    request.AddParam(QStringLiteral("market_id"), market.marketId);
    XmlNode fields = request.AddParam(QStringLiteral("fields"));
    // Only filled criteria become child elements of fields, so an empty field never reaches the
    // server.
    for (const auto &c : criteria)
        if (!c.second.isEmpty())
            fields.AddChild(c.first, c.second);
    // No member found is an empty list; any refusal is the box.
    if (!request.SendWithRelogin()) {
        ReportFailure(request);
        return;
    }
    const XmlNode list = request.GetResponseNode(QStringLiteral("//profile_list"));
    for (const XmlNode &profile : list.SelectAll(QStringLiteral("profile")))
        m_list->AddRow(MemberProfile::Row(profile));
    // A successful reply with no profiles shows the red no-users line and leaves the results
    // hidden.
    if (m_list->RowCount() == 0) {
        SetStatus(NoUsersText, true);
        return;
    }
    // An absent limit attribute reads as 0, which gives the plain count.
    ShowFound(list.Attr(QStringLiteral("limit")).toInt());
}

void SearchUserDlg::ShowFound(int limit)
{
    const int rows = m_list->RowCount();
    // Example: a limit of 50 with 50 rows says "More than 50"; 12 rows say "12 users". A limit of
    // 0 or 1 always gives the count.
    if (limit > 1 && rows == limit)
        SetStatus(QStringLiteral("More than %1 users were found matching your criteria. Please refine your search.")
                      .arg(limit),
                  false);
    else
        SetStatus(QStringLiteral("%1 users were found matching your criteria.").arg(rows), false);
    // The first row is selected so that the action buttons and Enter have a target.
    m_list->SelectItem(0);
    ShowResults(true);
    m_list->setFocus();
}

void SearchUserDlg::OnNewSearch()
{
    // Clears the passport field and the criteria fields, and puts the combos back on "Any"; the
    // chosen marketplace is kept.
    for (QLineEdit *e : {m_passport, m_name, m_zip, m_company, m_city})
        e->clear();
    for (QComboBox *c : {m_country, m_state, m_business})
        c->setCurrentIndex(0);
    m_list->DeleteAllRows();
    ShowResults(false);
    // Keeps the current mode, re-enabling its fields and refocusing its first one.
    SetMode(m_byCriteria->isChecked());
    SetStatus(QString(), false);
}

void SearchUserDlg::OnDetails()
{
    const QString id = m_list->GetSelectedText(0);
    // Double click and Enter still reach this in cars mode, where the hidden button's profile page
    // is not offered.
    if (id.isEmpty() || CarsMode())
        return;
    BrowserDlg::ShowExtendedProfile(this, id, m_list->GetSelectedText(1));
}

void SearchUserDlg::OnPrivateMessage()
{
    const QString id = m_list->GetSelectedText(0);
    if (id.isEmpty())
        return;
    NewMessageDlg dlg(m_host, this);
    dlg.SetContextType(QStringLiteral("broadcast"));
    dlg.SetRecipientId(id);
    dlg.SetRecipientName(m_list->GetSelectedText(1));
    // The host refreshes only when the message dialog ended with OK.
    if (dlg.DoModal() != MsgBox::IdOk)
        return;
    // The message is stored: the shown list and the messages show it.
    if (m_host)
        m_host->RefreshAfterMessage();
}

void SearchUserDlg::OnPrivateQuery()
{
    const QString id = m_list->GetSelectedText(0);
    if (id.isEmpty())
        return;
    const QString name = m_list->GetSelectedText(1);
    // Cars mode uses the property sheet's main page; the other mode uses NewQueryDlg. Both are
    // preset as private to the selected member.
    if (CarsMode()) {
        NewQueryCarsPropSheet sheet(m_host, QStringLiteral("New Query"), this);
        sheet.MainPage()->SetPrivate(name, id);
        sheet.DoModal();
        return;
    }
    NewQueryDlg dlg(m_host, QStringLiteral("New Query"), this);
    dlg.SetPrivate(name, id);
    dlg.DoModal();
}

void SearchUserDlg::OnAddToAddressBook()
{
    const QString id = m_list->GetSelectedText(0);
    // The id must read as a positive number; an empty or non-numeric id gives 0 and nothing is
    // added.
    if (id.toLongLong() <= 0)
        return;
    const bool added = MemberProfile::AddToRoot(id);
    theApp().ShowMessageBox(added ? QStringLiteral("User added to Address Book")
                                  : QStringLiteral("User don't added to Address Book"),
                            QStringLiteral("Information"), MsgBox::IconInformation);
}

bool SearchUserDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a list with rows opens the details and is consumed. With no rows it passes on, so
    // the dialog's default Search can take it.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->RowCount() > 0) {
            OnDetails();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

/*
 * Builds and runs the program's main window: menus, tool bar, status bar, the central view with
 * its info panel, the document and details browsers, the two navigator trees and the logos, in the
 * numbered steps of OnCreate, while record lists are made on first demand through the pane
 * factory. Menu actions, shortcuts, tool buttons and the tray funnel into RunCommand, with
 * UpdateCommandStates enabling each from one CommandState snapshot. A navigator selection goes
 * through OnNavigatorSelect, which turns the node's page row into a shown pane. Calls from other
 * threads reach the window through OnMain, and counters are computed on the database's background
 * queue by CountAside. Exit goes through EndProgram, which first lets waits, boxes and runs
 * unwind.
 */
#include "CMainFrame.h"
#include "StyleIcons.h"

#include "CChildView.h"
#include "CInfoPanelCtrl.h"
#include "CLogo.h"
#include "CNavigatorTree.h"
#include "CProgStatusBar.h"
#include "CSizingControlBar.h"
#include "CTrayIcon.h"
#include "CTrayPopupWnd.h"
#include "FrameShutdown.h"
#include "FrameTimers.h"
#include "NewInfoModel.h"
#include "NodeCounters.h"
#include "RefreshPlanner.h"
#include "SignalShutdown.h"
#include "FrameTables.h"
#include "IFrameDialogs.h"
#include "VMContextChanger.h"

#include "app/AppCore.h"
#include "browser/AppCommands.h"
#include "app/Constants.h"
#include "app/HardExit.h"
#include "app/ForegroundRun.h"
#include "app/TasksDispatcher.h"
#include "app/ThreadWait.h"
#include "app/WaitCursor.h"
#include "app/XSettings.h"
#include "application/CClientApp.h"
#include "db/KVDatabase.h"
#include "db/SqlDb.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/GuiUtils.h"
#include "dialogs/LayoutAdapters.h"
#include "import/KVInvImport.h"
#include "net/XMarketPlaces.h"
#include "net/XMetaData.h"
#include "net/XProfile.h"
#include "net/XRequest.h"
#include "sync/XPoller.h"
#include "views/XBaseListCtrl.h"
#include "views/XHotDealListCtrl.h"
#include "views/XInventoryListCtrl.h"
#include "views/XOrderListCtrl.h"
#include "views/QueryListRules.h"
#include "views/XQueryListCtrl.h"

#include <QSet>
#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QKeyEvent>
#include <QKeySequence>
#include <QAbstractItemView>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace {

// The panes F6 walks show which of them has the keyboard: the selection of a
// navigator or list without it is greyed.
class PaneFocusStyle : public QProxyStyle
{
public:
    // Returning 1 makes item views switch to their Inactive highlight colours when they lose the
    // focus; ShowFocusBySelection supplies those colours.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ItemView_ChangeHighlightOnFocus)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Only item views are changed. The inactive highlight takes the active Midlight colour and its
// text the normal text colour, so an unfocused view's selection is drawn muted while the focused
// one keeps the full highlight.
void ShowFocusBySelection(QWidget *pane, QStyle *style)
{
    auto *view = qobject_cast<QAbstractItemView *>(pane);
    if (!view)
        return;
    view->setStyle(style);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Midlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    view->setPalette(palette);
}

// The two pictures of the top row, drawn here rather than shipped as files.
QPixmap LogoPicture(const QSize &size, const QString &text, const QColor &from, const QColor &to)
{
    // The rectangle is inset by half a pixel so the antialiased edge falls inside the pixmap, and
    // the font is a third of the height: the 53-pixel logos get 17-pixel text.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(size) - QSizeF(1, 1)), 6, 6);
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPixelSize(size.height() / 3);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    return pixmap;
}

// Help pages are served by the web panes' own scheme, so their links work as ours.
QString LocalPageUrl(const QString &file)
{
    // For example, "how.html" becomes the own scheme followed by "://doc/how.html".
    return QStringLiteral("%1://doc/%2").arg(QLatin1String(AppCommands::kOwnScheme), file);
}

// Turns a null factory result into an exception, so OnCreate's catch names the failing step and
// MakeList stops before storing anything.
template <class T>
T *Made(T *made, const char *what)
{
    if (!made)
        throw std::runtime_error(std::string("the pane factory made no ") + what);
    return made;
}

} // namespace

// Without a dialogs object, the frame owns a placeholder, so m_dialogs is never null and every
// command can call through it.
CMainFrame::CMainFrame(IPaneFactory &panes, IFrameDialogs *dialogs, QWidget *parent)
    : QMainWindow(parent),
      m_factory(panes),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<PlaceholderFrameDialogs>()),
      m_dialogs(dialogs ? dialogs : m_ownDialogs.get())
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("Korvant"));
    // Kept by the application: the panes using it go after the frame.
    m_paneStyle = new PaneFocusStyle;
    m_paneStyle->setParent(qApp);
    // The stored layout is read now but applied only at the first show, after OnCreate has made
    // the docks it positions.
    m_layout.Load();
}

CMainFrame::~CMainFrame()
{
    // The bars outlive this part of the object while QWidget closes them.
    for (QDockWidget *dock : findChildren<QDockWidget *>()) {
        // Without this, a dock's signals and its Move or Resize events would still reach
        // RepositionLogos and eventFilter on a frame that is partly destroyed.
        QObject::disconnect(dock, nullptr, this, nullptr);
        dock->removeEventFilter(this);
    }
    // Panes go before the widgets that parent theirs.
    m_currentList = nullptr;
    // m_currentList, a plain pointer into these lists, is cleared just before, so nothing reaches
    // a freed list through it.
    m_lists.clear();
    m_dashboard.reset();
    m_speciality.reset();
    m_detBrowser.reset();
    m_docBrowser.reset();
}

// The number stays in m_step so OnCreate's catch can say which step threw, as in "creation step 3
// failed: the pane factory made no details browser".
void CMainFrame::Step(int number, const char *what)
{
    m_step = number;
    if (AppCore *app = theAppIfAny())
        app->WriteLog(QStringLiteral("OnCreate %1: %2").arg(number).arg(QLatin1String(what)),
                      QStringLiteral("CMainFrame"), 5);
}

// Acts only on the ShortcutOverride of Select All, and only when the watched object has the focus,
// belongs to the main window, is not an item view and takes text input. Accepting a
// ShortcutOverride makes Qt deliver the key to the widget as an ordinary key press instead of
// firing the window's Ctrl+A shortcut.
bool TextFieldKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride ||
        !static_cast<QKeyEvent *>(event)->matches(QKeySequence::SelectAll))
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus != watched || focus->window() != m_window || qobject_cast<QAbstractItemView *>(focus) ||
        !focus->testAttribute(Qt::WA_InputMethodEnabled))
        return false;
    // The field takes the key as its own, not the window's shortcut.
    event->accept();
    return true;
}

// Watches every top-level dialog other than the main window. Show records the window active before
// it, WindowActivate records that the box has the input, and a deactivation while it is shown
// clears that; only Hide reaches the restore below. Every path returns false, so no event is
// consumed.
bool FocusAfterBoxes::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate &&
         type != QEvent::WindowDeactivate) ||
        !watched->isWidgetType())
        return false;
    auto *box = static_cast<QWidget *>(watched);
    QWidget *main = m_window.data();
    if (!main || !qobject_cast<QDialog *>(box) || !box->isWindow() || box == main)
        return false;
    switch (type) {
    case QEvent::Show: m_before.insert(box, QApplication::activeWindow()); return false;
    case QEvent::WindowActivate: m_hasInput = box; return false;
    case QEvent::WindowDeactivate:
        // The input lost as the box hides is still the box's.
        if (m_hasInput == box && !box->isHidden())
            m_hasInput = nullptr;
        return false;
    default: break;
    }
    // The entry is taken out at the hide, so the map holds only boxes still shown.
    const QPointer<QWidget> before = m_before.take(box);
    // Only a box that had the input: one closing by itself while the member
    // works elsewhere takes nothing from there.
    const bool hadInput = box->isActiveWindow() || m_hasInput == box;
    if (m_hasInput == box)
        m_hasInput = nullptr;
    if (!hadInput)
        return false;
    // The restore runs one turn of the event loop later. It prefers the window active before the
    // box if it still exists, is not the box and is visible, then the active modal widget, then
    // the main window.
    QTimer::singleShot(0, main, [window = m_window, before, closed = QPointer<QWidget>(box)] {
        QWidget *target = before && before != closed && before->isVisible() ? before.data() : nullptr;
        if (!target)
            target = QApplication::activeModalWidget();
        if (!target)
            target = window;
        QWidget *active = QApplication::activeWindow();
        // A window of the program that took the input since keeps it.
        if (!target || !target->isVisible() || (active && active != closed && active->isVisible()))
            return;
        target->activateWindow();
    });
    return false;
}

// On the frame's thread fn runs at once, before OnMain returns; from any other thread it is queued
// to the frame and the caller does not wait, so fn must carry copies of what it reads.
void CMainFrame::OnMain(std::function<void()> fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CMainFrame::OnMainAfterWaits(std::function<void()> fn)
{
    // A refill or page switch while the window's thread waits would move the
    // rows the waiting command holds: it runs once the wait has ended.
    OnMain([this, fn = std::move(fn)]() mutable { WhenNotWaiting(this, std::move(fn)); });
}

// Every step runs inside one try: the first exception skips the rest, leaves m_creationError with
// the step number and message, logs it and returns false. Steps 4 and 8 only log, since lists and
// filter bars are made when first shown.
bool CMainFrame::OnCreate()
{
    try {
        Step(1, "tool bar and status bar");
        CreateBars();
        Step(2, "child view and info panel");
        CreateViews();
        Step(3, "Details bar and browsers");
        CreateBrowsers();
        // Each list, and a query list's filter bar, is made when first
        // shown: seven lists' widgets held the first window back.
        Step(4, "record lists: each made when first shown");
        Step(5, "navigator bar");
        CreateNavigator();

        Step(6, "ApplyProfileMarketMode");
        // A database failure here is the member's to see; the window still opens.
        try {
            ApplyProfileMarketMode();
        } catch (const DbException &e) {
            theApp().ShowMessageBox(QString::fromUtf8(e.what()), QStringLiteral("Error"), MsgBox::IconError);
        } catch (...) {
            // Any other exception shows as Unknown Error; neither reaches the outer catch, so
            // creation goes on with the docking.
            theApp().ShowMessageBox(QStringLiteral("Unknown Error"), QStringLiteral("Error"), MsgBox::IconError);
        }

        Step(7, "docking");
        addDockWidget(Qt::LeftDockWidgetArea, m_navigatorBar);
        addDockWidget(Qt::BottomDockWidgetArea, m_detailsBar);

        Step(8, "filter bars: each made with its query list");

        Step(9, "logos");
        CreateLogos();

        Step(10, "tray icon; navigator hidden");
        m_tray = std::make_unique<CTrayIcon>();
        // At creation the window is hidden only if the tray icon could be added, and m_trayFlag
        // stays unset.
        HideToTray(false);
        connect(m_tray.get(), &CTrayIcon::activateRequested, this, [this] {
            // Activation from the tray clears the flag before the window is raised.
            m_trayFlag = false;
            ActivateMainWindow();
        });
        if (QAction *sync = m_tray->Action(CTrayIcon::Synchronize))
            connect(sync, &QAction::triggered, this, [this] {
                // The tray takes input during every wait and box; its
                // Synchronize does not: dropped, as a click there would be.
                if (!TakesCommands()) {
                    if (AppCore *app = theAppIfAny())
                        app->WriteLog(QStringLiteral("the tray's Synchronize is refused during a wait, a box or a run"),
                                      QStringLiteral("CMainFrame"), 4);
                    return;
                }
                RunCommand(FrameTables::CmdSynchronize);
            });
        if (QAction *exit = m_tray->Action(CTrayIcon::Exit))
            connect(exit, &QAction::triggered, this, &CMainFrame::OnAppExit);
        // Counters exist only when a KVDatabase sits in the global slot; without one m_counters
        // stays null and CountAside and RunPlan return at once.
        if (auto *database = Globals::As<KVDatabase>(GlobalSlot::Database)) {
            m_counters = std::make_shared<NodeCounters>(database);
            m_countersDb = database;
        }
        m_newInfo = std::make_unique<NewInfoModel>([this](int node, int mode) {
            // The tree is picked by market mode, the current tree for any other mode; a node the
            // tree has no entry for gives an empty NodeInfo, no caption and no count.
            CNavigatorTree *tree = mode == Korvant::MarketCars ? m_carsTree
                                   : mode == Korvant::MarketParts ? m_partsTree
                                                                  : m_currentTree;
            NewInfoModel::NodeInfo info;
            if (tree && tree->Model().HasEntry(node)) {
                const NavigatorModel::NodeInfo n = tree->Model().GetNodeInfo(node);
                info.caption = n.caption;
                info.newCount = n.fresh;
            }
            return info;
        });
        m_timers = std::make_unique<FrameTimers>(FrameTimers::Callbacks::FromApplication(), this);
        // Hidden here; ApplyLayout at the first show restores the stored dock state or, with none
        // stored, shows the navigator.
        m_navigatorBar->hide();
        ConnectSignals();
    } catch (const std::exception &e) {
        m_creationError = QStringLiteral("creation step %1 failed: %2").arg(m_step).arg(QString::fromUtf8(e.what()));
    } catch (...) {
        m_creationError = QStringLiteral("creation step %1 failed: unknown error").arg(m_step);
    }
    if (m_creationError.isEmpty())
        return true;
    if (AppCore *app = theAppIfAny())
        app->WriteLog(m_creationError, QStringLiteral("CMainFrame"), 3);
    return false;
}

void CMainFrame::CreateBars()
{
    CreateMenus();
    m_toolBar = addToolBar(QStringLiteral("Standard"));
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The row also carries the market buttons and the logos, 53 pixels high.
    m_toolBar->setMinimumHeight(57);

    m_statusBar = new CProgStatusBar(this);
    setStatusBar(m_statusBar);
    m_statusBar->showMessage(QStringLiteral("Ready"));
}

void CMainFrame::CreateMenus()
{
    using FrameTables::MenuItem;
    // Reuses the action an id already has, so a second call only changes its text. A text with a
    // tab is trimmed on both sides of it, "Save \t Ctrl+S" becoming "Save\tCtrl+S", and Qt menus
    // show the part after the tab as the shortcut column.
    const auto makeAction = [this](int id, const QString &text) {
        QAction *&action = m_actions[id];
        if (!action) {
            action = new QAction(this);
            action->setObjectName(QStringLiteral("cmd%1").arg(id));
            connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        }
        const int tab = text.indexOf(QLatin1Char('\t'));
        action->setText(tab < 0 ? text : text.left(tab).trimmed() + QLatin1Char('\t') + text.mid(tab + 1).trimmed());
        return action;
    };
    std::function<void(QMenu *, const QList<MenuItem> &)> fill = [&](QMenu *menu, const QList<MenuItem> &items) {
        // Id 0 adds a separator, a negative id a submenu filled recursively from its items, a
        // positive id an action.
        for (const MenuItem &item : items) {
            if (item.id == 0)
                menu->addSeparator();
            else if (item.id < 0)
                fill(menu->addMenu(QString::fromUtf8(item.text)), item.items);
            else
                menu->addAction(makeAction(item.id, QString::fromUtf8(item.text)));
        }
    };
    for (const MenuItem &top : FrameTables::MainMenu()) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(top.text));
        menu->setObjectName(QString::fromUtf8(top.text).remove(QLatin1Char('&')));
        fill(menu, top.items);
        // Each top menu refreshes every command's state just before it opens, so its items match
        // the list and selection of that moment.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        // The menus kept for later are found by their table text, ampersand included.
        if (top.id < 0 && QByteArray(top.text) == "&Action")
            m_actionMenu = menu;
        if (QByteArray(top.text) == "&Sell")
            m_sellMenu = menu;
        if (QByteArray(top.text) == "&Buy")
            m_buyMenu = menu;
    }
    // Checkable so UpdateCommandStates can tick them from CommandRules::IsChecked, which reads the
    // bars' visibility and the selected record's status from the snapshot.
    for (int id : {int(FrameTables::CmdNavigator), int(FrameTables::CmdDetailsBar), int(FrameTables::CmdSearchBar)})
        m_actions[id]->setCheckable(true);
    for (int id : {FrameTables::CmdStatusNew, FrameTables::CmdStatusRead, FrameTables::CmdStatusReplied,
                   FrameTables::CmdStatusAutoReplied, FrameTables::CmdStatusCompleted})
        m_actions[id]->setCheckable(true);
    // The keys act through their own shortcuts so that Ctrl+A and the menu's
    // Select All stay two commands.
    for (const FrameTables::Accelerator &key : FrameTables::Accelerators()) {
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.key)), this);
        const int id = key.id;
        // A shortcut passes no menu's aboutToShow, so the states are refreshed first and a command
        // CommandRules disables is dropped.
        connect(shortcut, &QShortcut::activated, this, [this, id] {
            UpdateCommandStates();
            if (QAction *action = Action(id); action && !action->isEnabled())
                return;
            RunCommand(id);
        });
    }
    // Ctrl+A in a text field that leaves its keys to the window (a field of
    // a page) selects the field's text, never every row of the list.
    m_textFieldKeys = std::make_unique<TextFieldKeys>(this);
    // Both filters sit on the application object, so they see the events of every object, dialogs
    // included.
    qApp->installEventFilter(m_textFieldKeys.get());
    m_focusAfterBoxes = std::make_unique<FocusAfterBoxes>(this);
    qApp->installEventFilter(m_focusAfterBoxes.get());
    // Actions with no text for commands reached only by keys, tool buttons or code, so Action(id)
    // finds them and UpdateCommandStates judges them like the rest.
    for (int id : {int(FrameTables::CmdHome), int(FrameTables::CmdBack), int(FrameTables::CmdSelectAllKey),
                   int(FrameTables::CmdActivate), int(FrameTables::CmdNewHotDeal), int(FrameTables::CmdSendMessage),
                   int(FrameTables::CmdNewCarCatalogRecord)})
        makeAction(id, QString());
    m_actions[FrameTables::CmdBack]->setText(QStringLiteral("Back"));
}

void CMainFrame::CreateViews()
{
    m_view = new CChildView(this);
    setCentralWidget(m_view);
    // The source is called each time the panel paints, so the section, mode name and node caption
    // are always those of that moment.
    m_view->InfoPanel()->SetContextSource([this] {
        CInfoPanelCtrl::Context c;
        c.section = GetPageSection();
        c.modeName = GetMarketModeName();
        if (m_currentTree)
            c.nodeCaption = m_currentTree->Model().GetNodeInfo(m_currentTree->CurrentNode()).caption;
        return c;
    });
    m_view->ShowInfoPanel(true);
}

void CMainFrame::CreateBrowsers()
{
    m_detailsBar = new CSizingControlBarCF(QStringLiteral("Details"), this);
    m_detailsBar->setObjectName(QStringLiteral("DetailsBar"));
    QWidget *holder = m_view->Panes();
    // The document browser lives in the pane stack; the details browser lives in the Details dock,
    // outside the stack.
    m_docBrowser = m_factory.CreateBrowser(IPaneFactory::BrowserKind::Document, holder);
    m_view->AddPane(Made(m_docBrowser.get(), "document browser")->Widget());
    m_detBrowser = m_factory.CreateBrowser(IPaneFactory::BrowserKind::Details, m_detailsBar);
    m_detailsBar->setWidget(Made(m_detBrowser.get(), "details browser")->Widget());
    // A loaded page's title joins the breadcrumb while its browser is in view.
    m_docBrowser->SetTitleHandler([this](const QString &title) {
        if (m_view->ShownPane() == m_docBrowser->Widget())
            ShowPageTitle(title);
    });
    m_detBrowser->SetTitleHandler([this](const QString &title) {
        if (m_detailsBar->isVisible())
            ShowPageTitle(title);
    });
    m_speciality = m_factory.CreateSpeciality(holder);
    m_view->AddPane(Made(m_speciality.get(), "speciality page")->Widget());
    m_dashboard = m_factory.CreateDashboard(holder);
    m_view->AddPane(Made(m_dashboard.get(), "dashboard")->Widget());
}

void CMainFrame::ShowPageTitle(const QString &title)
{
    m_view->InfoPanel()->SetTitle(title);
    // Display mode 1 puts the page's title into the breadcrumb.
    m_view->ShowInfoPanel(true, 1);
}

// Made throws before the list reaches m_lists, so a failed kind is not remembered and the next
// List call asks the factory again. Each list gets the focus-showing style, and the two query
// lists get their filter bars here.
IRecordList *CMainFrame::MakeList(IPaneFactory::ListKind kind)
{
    using K = IPaneFactory::ListKind;
    std::unique_ptr<IRecordList> list = m_factory.CreateRecordList(kind, m_view->Panes());
    m_view->AddPane(Made(list.get(), "record list")->Widget());
    ShowFocusBySelection(list->Widget(), m_paneStyle);
    // The inventory lists show no details.
    if (kind != K::PartInventory && kind != K::CarInventory)
        list->SetDetailsBrowser(m_detBrowser.get());
    // The toolbar and menus follow the shown list's rows and selection.
    list->SetStateHandler([this, shown = list.get()] {
        // The handler compares with the list it was made for, so a list changing while hidden
        // leaves the shown list's commands alone.
        if (m_currentList == shown)
            UpdateCommandStates();
    });
    if (kind == K::PartQueries)
        m_bars.parts = InstallFilterBar(*m_view, list.get());
    else if (kind == K::CarQueries)
        m_bars.cars = InstallCarsFilterBar(*m_view, list.get());
    return (m_lists[kind] = std::move(list)).get();
}

void CMainFrame::CreateNavigator()
{
    m_navigatorBar = new CSizingControlBarCF(QStringLiteral("Navigator"), this);
    m_navigatorBar->setObjectName(QStringLiteral("NavigatorBar"));
    m_trees = new QStackedWidget(m_navigatorBar);
    m_trees->setObjectName(QStringLiteral("NavigatorTrees"));
    // Both trees are made now and stacked; SetMarketMode picks which one the stack shows and which
    // is m_currentTree.
    m_partsTree = new CNavigatorTree(Korvant::MarketParts, m_trees);
    m_carsTree = new CNavigatorTree(Korvant::MarketCars, m_trees);
    m_trees->addWidget(m_partsTree);
    m_trees->addWidget(m_carsTree);
    for (CNavigatorTree *tree : {m_partsTree, m_carsTree}) {
        ShowFocusBySelection(tree, m_paneStyle);
        connect(tree, &CNavigatorTree::nodeSelected, this, [this, tree](int id) {
            // A selection in the tree not shown is ignored, so only the current market's tree
            // drives the page.
            if (tree == m_currentTree)
                OnNavigatorSelect(id);
        });
    }
    m_navigatorBar->setWidget(m_trees);
    // Set only after both trees and the bar exist, so anything reading the flag finds them made.
    m_hasTrees.store(true);
}

void CMainFrame::CreateLogos()
{
    m_changer = new VMContextChanger(m_toolBar);
    // The market buttons go before the first action of the row; SetupToolBar later removes only
    // actions carrying a toolCommand property, so the changer stays through market switches.
    m_toolBar->insertWidget(m_toolBar->actions().value(0), m_changer);
    m_changer->Press(GetMarketMode());
    connect(m_changer, &VMContextChanger::marketClicked, this, &CMainFrame::OnCtxButton);

    m_sponsorLogo = new CLogo(SponsorLogo, QStringLiteral("Visit our partners\nOur partners"), this);
    m_sponsorLogo->setObjectName(QStringLiteral("sponsorLogo"));
    m_sponsorLogo->setPixmap(LogoPicture(QSize(180, 53), QStringLiteral("Our Partners"),
                                         QColor(70, 110, 170), QColor(30, 60, 110)));
    m_makerLogo = new CLogo(MakerLogo, QStringLiteral("Visit the Korvant web site\nKorvant"), this);
    m_makerLogo->setObjectName(QStringLiteral("makerLogo"));
    m_makerLogo->setPixmap(LogoPicture(QSize(90, 53), QStringLiteral("Korvant"), QColor(238, 51, 17),
                                       QColor(160, 30, 10)));
    // Anchored to the banner, the maker's logo sits 10 pixels left of it.
    m_makerLogo->SetAnchorWindow(m_sponsorLogo);
    for (CLogo *logo : {m_sponsorLogo, m_makerLogo})
        connect(logo, &CLogo::logoClicked, this, &CMainFrame::OnLogoClick);
    for (QDockWidget *dock : {static_cast<QDockWidget *>(m_navigatorBar), static_cast<QDockWidget *>(m_detailsBar)}) {
        // Queued, so the logos are placed after the dock layout has settled from the change that
        // raised the signal.
        connect(dock, &QDockWidget::visibilityChanged, this, &CMainFrame::RepositionLogos, Qt::QueuedConnection);
        connect(dock, &QDockWidget::dockLocationChanged, this, &CMainFrame::RepositionLogos, Qt::QueuedConnection);
        connect(dock, &QDockWidget::topLevelChanged, this, &CMainFrame::RepositionLogos, Qt::QueuedConnection);
        // A floating bar can be dragged over the logos.
        dock->installEventFilter(this);
    }
    RepositionLogos();
}

void CMainFrame::RepositionLogos()
{
    // The banner first: the maker's logo is placed beside it.
    if (m_sponsorLogo)
        m_sponsorLogo->Reposition();
    if (m_makerLogo)
        m_makerLogo->Reposition();
}

void CMainFrame::ConnectSignals()
{
    AppSignals &sig = theApp().Signals();
    connect(&sig, &AppSignals::PoolNotify, this, &CMainFrame::OnPollNotify);
    connect(&sig, &AppSignals::PoolNotifyOpt, this, [this] { m_dialogs->OptionsPropSheet(4); });
    connect(&sig, &AppSignals::ImportNotify, this, [this] {
        // After an import the parts catalog is shown; when it is already the current node,
        // OnNavigatorSelect is called directly instead of selecting it again in the tree.
        ActivateMainWindow();
        if (GetMarketMode() != Korvant::MarketParts)
            SwitchToParts();
        if (m_currentTree->CurrentNode() == NodePartsCatalog)
            OnNavigatorSelect(NodePartsCatalog);
        else
            m_currentTree->SelectItemById(NodePartsCatalog);
    });
    for (QDockWidget *dock : {static_cast<QDockWidget *>(m_navigatorBar), static_cast<QDockWidget *>(m_detailsBar)})
        connect(dock, &QDockWidget::visibilityChanged, this, &CMainFrame::UpdateCommandStates);
    // Where the keyboard is, traced as the member would name it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        AppCore *app = theAppIfAny();
        // Logged only at level 5 and above; a focus change to nothing, or outside the three areas
        // below, writes nothing.
        if (!app || app->LogLevel() < 5 || !now)
            return;
        QWidget *shown = m_view ? m_view->ShownPane() : nullptr;
        // Tested in this order: navigator, Details, then the shown page.
        const char *pane = m_navigatorBar && m_navigatorBar->isAncestorOf(now) ? "navigator"
                           : m_detailsBar && m_detailsBar->isAncestorOf(now)   ? "details"
                           : shown && (shown == now || shown->isAncestorOf(now)) ? "page"
                                                                                   : nullptr;
        if (pane)
            app->WriteLog(QLatin1String(pane) + u' ' + QLatin1String(now->metaObject()->className()),
                          QStringLiteral("Keyboard"), 5);
    });
    connect(m_view->InfoPanel(), &CInfoPanelCtrl::contactUs, this, [this] { RunCommand(FrameTables::CmdContactUs); });
    connect(m_view->InfoPanel(), &CInfoPanelCtrl::noticeClicked, this, &CMainFrame::ShowNewInfo);
}

void CMainFrame::OnLogoClick(int id)
{
    if (id == MakerLogo)
        GuiUtils::OpenNewBrowserWindow(QLatin1String(Korvant::MakerWebSite));
    else if (id == SponsorLogo)
        GuiUtils::OpenNewBrowserWindow(QLatin1String(SponsorWebSite));
}

void CMainFrame::ContactUs()
{
    // The message goes to a fixed operator recipient; a sent one refreshes the lists and counters
    // through RefreshAfterMessage.
    MessageAddress operatorDesk;
    operatorDesk.recipientId = QStringLiteral("00000001");
    operatorDesk.recipientName = QStringLiteral("Korvant, LLC");
    if (m_dialogs->NewMessageDlg(operatorDesk) == MsgBox::IdOk)
        RefreshAfterMessage();
}

void CMainFrame::ShowNewInfo()
{
    m_dialogs->NewInfoDlg();
}

CInfoPanelCtrl *CMainFrame::InfoPanel() const
{
    return m_view ? m_view->InfoPanel() : nullptr;
}

CLogo *CMainFrame::Logo(int id) const
{
    return id == MakerLogo ? m_makerLogo : id == SponsorLogo ? m_sponsorLogo : nullptr;
}

// --- panes ---------------------------------------------------------------------------------

IRecordList *CMainFrame::List(IPaneFactory::ListKind kind)
{
    // Lists are made on first demand. The result is null when there is no view yet or the factory
    // fails; the failure goes to the log and the status bar, nothing is stored, and the next call
    // tries again.
    if (IRecordList *made = ListIfMade(kind))
        return made;
    if (!m_view)
        return nullptr;
    try {
        return MakeList(kind);
    } catch (const std::exception &e) {
        // The rest of the window goes on; the list is tried again when next asked.
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("the record list could not be made: %1").arg(QString::fromUtf8(e.what())),
                          QStringLiteral("CMainFrame"), 3);
        SetStatusText(QStringLiteral("The list could not be shown: %1").arg(QString::fromUtf8(e.what())));
    }
    return nullptr;
}

IRecordList *CMainFrame::ListIfMade(IPaneFactory::ListKind kind) const
{
    auto it = m_lists.find(kind);
    return it == m_lists.end() ? nullptr : it->second.get();
}

void CMainFrame::ShowPane(int kind)
{
    using K = IPaneFactory::ListKind;
    m_paneKind = kind;
    if (m_view) {
        // Both filter bars are hidden first; OnNavigatorSelect and ToggleSearchBar show the right
        // one again after a list page is shown.
        m_view->ShowFilterBar(CChildView::PartsFilter, false);
        m_view->ShowFilterBar(CChildView::CarsFilter, false);
    }
    struct Row
    {
        IPane *pane;
        int listType;
        IRecordList *list;
        bool details;
    };
    // Each pane kind maps to its pane, its list type for GetActiveListType, its list for
    // m_currentList, and whether the Details dock shows; the second List call for a kind returns
    // the list the first one made.
    Row row{};
    switch (kind) {
    case PaneDocument: row = {m_docBrowser.get(), ListNone, nullptr, false}; break;
    case PanePartQueries: row = {List(K::PartQueries), ListPartQueries, List(K::PartQueries), true}; break;
    case PanePartInventory: row = {List(K::PartInventory), ListPartInventory, List(K::PartInventory), false}; break;
    case PaneSpeciality: row = {m_speciality.get(), ListNone, nullptr, false}; break;
    case PaneMessages: row = {List(K::Messages), ListMessages, List(K::Messages), true}; break;
    case PaneHotDeals: row = {List(K::HotDeals), ListHotDeals, List(K::HotDeals), true}; break;
    case PaneCarQueries: row = {List(K::CarQueries), ListCarQueries, List(K::CarQueries), true}; break;
    case PaneCarInventory: row = {List(K::CarInventory), ListCarInventory, List(K::CarInventory), false}; break;
    case PaneOrders: row = {List(K::Orders), ListOrders, List(K::Orders), true}; break;
    case PaneDashboard: row = {m_dashboard.get(), ListNone, nullptr, false}; break;
    default: return;
    }
    // A list the factory could not make leaves the previous pane on screen, with both filter bars
    // hidden.
    if (!row.pane)
        return;
    m_view->ShowPaneWidget(row.pane->Widget());
    m_activeList.store(row.listType);
    m_currentList = row.list;
    if (kind == PanePartQueries)
        row.pane->Widget()->setFocus();
    // The details browser is cleared on every switch, so a record of the previous list does not
    // stay in view.
    if (m_detBrowser)
        m_detBrowser->Clear();
    // Remembered for ApplyLayout, where the page, not the stored layout, decides the dock's
    // visibility.
    m_detailsWanted = row.details;
    if (m_detailsBar) {
        m_detailsBar->setVisible(row.details);
        if (row.details)
            SizeDetailsBar();
    }
}

// --- window ---------------------------------------------------------------------------------

void CMainFrame::ActivateMainWindow()
{
    // Only the minimized flag is removed, so a window that was maximized comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // Shown from the tray while a box or a wait box stands: that box stays
    // above the window, with the input.
    if (QWidget *box = QApplication::activeModalWidget(); box && box != this) {
        box->raise();
        box->activateWindow();
    }
}

bool CMainFrame::TakesCommands() const
{
    // All four must hold: no foreground wait, no foreground run, no modal box, and an enabled
    // window.
    return !IsForegroundWaiting() && !ForegroundRun::IsBusy() && !QApplication::activeModalWidget() && isEnabled();
}

namespace {

// A wait, a box, a run or a worker's question further down the window's
// thread: their code goes on after them with what Exit deletes.
bool InsideSomething()
{
    AppCore *app = theAppIfAny();
    // Broader than TakesCommands: an open popup or a worker's call being served by the dispatcher
    // also counts, while the window's enabled state does not.
    return IsForegroundWaiting() || ForegroundRun::IsBusy() || QApplication::activeModalWidget() ||
           QApplication::activePopupWidget() || (app && app->Dispatcher().IsServingCall());
}

} // namespace

void CMainFrame::OnAppExit()
{
    // The member's end: a restart recorded before it (a compaction, a
    // restore that just completed) does not start a new run.
    ForegroundRun::NoteEndAsked();
    EndProgram();
}

// Runs at most once, since m_exiting is set before any shutdown step. When something is still on
// the stack, it hands over to AwaitUnwind, which calls back here once all has unwound. The steps
// come from the application; the frame adds how its layout is stored and how the window closes:
// tray pop-ups closed, tray icon removed, event loop told to quit.
void CMainFrame::EndProgram()
{
    if (m_exiting)
        return;
    NoteExitAsked();
    if (InsideSomething()) {
        AwaitUnwind();
        return;
    }
    m_exiting = true;
    // The frame's timers stop first, so no version check, sync or compaction is started during the
    // shutdown.
    if (m_timers)
        m_timers->Stop();
    FrameShutdown::Steps steps = FrameShutdown::Steps::FromApplication();
    steps.storePlacement = [this] { StoreLayout(); };
    steps.closeFrame = [this] {
        CTrayPopupWnd::CloseAll();
        if (m_tray)
            m_tray->Remove();
        QCoreApplication::quit();
    };
    m_exit = std::make_unique<FrameShutdown>(std::move(steps));
    m_exit->Run();
}

void CMainFrame::AwaitUnwind()
{
    // m_exitAwaiting blocks a second start until the unwind ends. Runs are cancelled, the
    // dispatcher shut down and the waits cancelled at once; then a 100-millisecond timer repeats
    // the cancel while anything is open, closing boxes opened meanwhile. When nothing is left, the
    // timer deletes itself and queues EndProgram, clearing m_exitAwaiting first so that call can
    // wait again.
    if (m_exitAwaiting)
        return;
    m_exitAwaiting = true;
    const QString runs = ForegroundRun::Running().join(QStringLiteral(", "));
    const auto log = [](const QString &text) {
        if (AppCore *app = theAppIfAny())
            app->WriteLog(text, QStringLiteral("CMainFrame"), 3);
    };
    log(QStringLiteral("OnAppExit: cancelling %1").arg(runs.isEmpty() ? QStringLiteral("the waits and boxes open")
                                                                      : QStringLiteral("the run of ") + runs));
    // Every wait and transfer is cancelled, every run asked to stop, and a
    // worker that asks the member from now on gets the cancel answer; the
    // box a worker or a command waits in is closed, which counts as Cancel
    // (the backup question before a compaction answers nothing, so nothing
    // is compacted), and so is the next one it opens.
    const auto cancel = [] {
        CancelForegroundWaits();
        XRequest::CancelInFlight();
        SignalShutdown::CloseTopWindow();
    };
    ForegroundRun::CancelAll();
    if (AppCore *app = theAppIfAny())
        app->Dispatcher().Shutdown();
    cancel();
    auto *closer = new QTimer(this);
    connect(closer, &QTimer::timeout, this, [this, closer, cancel] {
        if (InsideSomething()) {
            cancel();
            return;
        }
        closer->deleteLater();
        // Exit runs from the loop, once everything down the stack has unwound.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_exitAwaiting = false;
                EndProgram();
            },
            Qt::QueuedConnection);
    });
    closer->start(100);
    // Every wait, box and run reads its cancel within moments; one that does
    // not is a fault, and the program still ends rather than hang on it.
    QTimer::singleShot(ExitWaitMs, this, [this, runs, log] {
        // The deadline fires once after ExitWaitMs and does nothing if the exit has started or
        // nothing is left open.
        if (m_exiting || !InsideSomething())
            return;
        log(QStringLiteral("OnAppExit: %1 did not end in time; the program ends without the rest of its shutdown")
                .arg(runs.isEmpty() ? QStringLiteral("a wait or box") : runs));
        HardExit();
    });
}

void CMainFrame::HideToTray(bool flag)
{
    // With false the window is hidden only when the tray icon could be added; with true it is
    // hidden either way, and m_trayFlag records that the member sent it to the tray.
    const bool added = m_tray && m_tray->Add(windowTitle());
    if (added || flag)
        hide();
    if (flag)
        m_trayFlag = true;
}

void CMainFrame::OnClose()
{
    // CloseRules chooses among the notice, storing the placement, hiding to the tray and
    // minimising, from the settings and whether the tray icon shows; the frame supplies only how
    // each is done.
    CloseRules::Ops ops;
    ops.notice = [](int *flag) {
        return theApp().ShowMessageDlg(QString(), QLatin1String(CloseRules::NoticeText), flag, 0,
                                       MsgBox::IconResInformation);
    };
    ops.storePlacement = [this] { StoreLayout(); };
    ops.hideToTray = [this] { HideToTray(true); };
    ops.minimise = [this] { showMinimized(); };
    CloseRules::Run(theSettings(), m_tray && m_tray->IsShown(), ops);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // During the exit the close is accepted, so the window ends with the event loop.
    if (m_exiting) {
        event->accept();
        return;
    }
    // Closing keeps the program running; File > Exit ends it.
    event->ignore();
    OnClose();
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    RepositionLogos();
}

void CMainFrame::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    m_minimizedOrHidden.store(true);
}

void CMainFrame::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The cached row icons are dropped on a style change; RowIcon makes them again from the new
    // style when next asked.
    if (event->type() == QEvent::StyleChange)
        std::fill(std::begin(m_rowIcons), std::end(m_rowIcons), QIcon());
    // The flag is stored atomically, so any reader sees the latest minimized or hidden state.
    if (event->type() == QEvent::WindowStateChange)
        m_minimizedOrHidden.store(isMinimized() || !isVisible());
}

void CMainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The panes' web views wait for the window's first expose.
    if (!m_panesRealized && windowHandle())
        windowHandle()->installEventFilter(this);
    m_minimizedOrHidden.store(isMinimized());
    // Applied once, at the first show, because ApplyLayout positions the docks OnCreate has made
    // since construction.
    if (!m_placementApplied) {
        m_placementApplied = true;
        ApplyLayout();
    }
    RepositionLogos();
}

void CMainFrame::StoreLayout()
{
    LayoutAdapters::StorePlacement(m_layout, this);
    m_layout.StoreState(saveState());
    m_layout.Save();
}

void CMainFrame::ApplyLayout()
{
    // A restored placement wins; with none and no size set yet, the window takes 17/20 of the
    // screen's available area, centred. An available 1920 by 1040 area gives 1632 by 884 at 144,
    // 78 from its corner.
    if (!LayoutAdapters::RestorePlacement(m_layout, this) && !testAttribute(Qt::WA_Resized)) {
        // The first start: most of the screen, centred.
        if (const QScreen *screen = this->screen()) {
            const QRect room = screen->availableGeometry();
            const QSize size(room.width() * 17 / 20, room.height() * 17 / 20);
            resize(size);
            move(room.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    // The navigator as the member left it; shown on the first start, where
    // nothing was left yet.
    const QByteArray state = m_layout.State();
    if (!state.isEmpty())
        restoreState(state);
    else
        m_navigatorBar->show();
    // The page decides whether the Details bar shows, whatever was stored.
    m_detailsBar->setVisible(m_detailsWanted);
    SizeDetailsBar();
}

void CMainFrame::SizeDetailsBar()
{
    // Shown for the first time, or stored while folded away: room for a record's page.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued so it measures the dock after the layout has placed it. Wanted is half the
            // window, at least 160, and the dock grows only below half of that: in a 900-pixel
            // window a dock under 225 pixels becomes 450, one of 300 stays.
            const int wanted = qMax(160, height() / 2);
            if (m_detailsBar && m_detailsBar->isVisible() && m_detailsBar->height() < wanted / 2)
                resizeDocks({m_detailsBar}, {wanted}, Qt::Vertical);
        },
        Qt::QueuedConnection);
}

void CMainFrame::RealizePanes()
{
    // The page on screen first.
    for (IPane *pane : {static_cast<IPane *>(m_dashboard.get()), static_cast<IPane *>(m_docBrowser.get()),
                        static_cast<IPane *>(m_detBrowser.get()), static_cast<IPane *>(m_speciality.get())}) {
        // A factory pane that was not made is skipped.
        if (pane)
            pane->Realize();
    }
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Two kinds of watched object arrive here: the window handle, filtered only until its first
    // exposed Expose, after which the filter is removed and RealizePanes runs on the next loop
    // turn; and the two docks, whose moves, resizes, shows and hides queue a placing of the logos.
    if (QWindow *window = windowHandle(); window && watched == window) {
        // Once the window is painted, the engine starts.
        if (event->type() == QEvent::Expose && window->isExposed() && !m_panesRealized) {
            m_panesRealized = true;
            window->removeEventFilter(this);
            QTimer::singleShot(0, this, &CMainFrame::RealizePanes);
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        QMetaObject::invokeMethod(this, &CMainFrame::RepositionLogos, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- IMainFrame -----------------------------------------------------------------------------

QString CMainFrame::GetMarketModeName() const
{
    return GetMarketMode() == Korvant::MarketParts ? QStringLiteral("Parts") : QStringLiteral("Cars");
}

QString CMainFrame::GetPageTitle() const
{
    // The title is written under the same mutex in OnNavigatorSelect, so it can be read from any
    // thread.
    QMutexLocker lock(&m_mutex);
    return m_pageTitle;
}

void CMainFrame::SetWindowTitle(const QString &title)
{
    // Callable from any thread; the title changes on the frame's thread.
    OnMain([this, title] { setWindowTitle(title); });
}

void CMainFrame::SetStatusText(const QString &text)
{
    OnMain([this, text] {
        if (m_statusBar)
            m_statusBar->ShowStatus(text);
    });
}

void CMainFrame::ShowHowItWorks()
{
    OnMain([this] {
        ShowPane(PaneDocument);
        if (m_docBrowser)
            m_docBrowser->Navigate(LocalPageUrl(QStringLiteral("how.html")));
    });
}

void CMainFrame::PostExit()
{
    QMetaObject::invokeMethod(this, &CMainFrame::EndProgram, Qt::QueuedConnection);
}

void CMainFrame::SetNewCounts(const NewCounts &counts)
{
    QMutexLocker lock(&m_mutex);
    m_counts = counts;
}

NewCounts CMainFrame::GetNewCounts() const
{
    QMutexLocker lock(&m_mutex);
    return m_counts;
}

void CMainFrame::ProgressStart(const QString &text, int range)
{
    // A range of zero or less becomes 100.
    const int upper = range > 0 ? range : 100;
    {
        // The counters sit under their own mutex, so steps can come from any thread; the status
        // bar itself is touched only on the frame's thread.
        QMutexLocker lock(&m_progressMutex);
        m_progressRange = upper;
        m_progressPos = 0;
        m_progressPercent = 0;
    }
    OnMain([this, text, upper] {
        m_statusBar->BeginProgress(text);
        m_statusBar->SetRange(0, upper);
    });
}

void CMainFrame::ProgressStep()
{
    int pos = 0;
    bool changed = false;
    {
        QMutexLocker lock(&m_progressMutex);
        // With a range of 1000, steps 1 to 9 stay at 0 percent and step 10 reaches 1 percent and
        // posts position 10, so about a hundred posts cross in all. The position stops at the
        // range, and the product is taken in 64 bits so a large range cannot overflow.
        if (m_progressPos < m_progressRange)
            ++m_progressPos;
        pos = m_progressPos;
        const int percent = int(qint64(pos) * 100 / m_progressRange);
        changed = percent != m_progressPercent;
        m_progressPercent = percent;
    }
    // Only whole-percent changes cross to the window.
    if (changed)
        OnMain([this, pos] { m_statusBar->SetProgressPos(pos); });
}

void CMainFrame::ProgressEnd()
{
    OnMain([this] { m_statusBar->EndProgress(); });
}

// --- market mode ------------------------------------------------------------------------------

void CMainFrame::SetMarketMode(int mode)
{
    // Stored for any value, but the tree and the new button's text change only for the two known
    // markets; another mode keeps both and only the tool bar is rebuilt.
    m_marketMode.store(mode);
    if (mode == Korvant::MarketParts) {
        m_currentTree = m_partsTree;
        m_newButtonText = QStringLiteral("Buy a Part");
    } else if (mode == Korvant::MarketCars) {
        m_currentTree = m_carsTree;
        m_newButtonText = QStringLiteral("Buy a Car");
    }
    SetupToolBar();
    if (m_currentTree && (mode == Korvant::MarketParts || mode == Korvant::MarketCars)) {
        m_trees->setCurrentWidget(m_currentTree);
        const ProfileData profile = Globals::As<XProfile>(GlobalSlot::Profile) ? theProfile().Get() : ProfileData{};
        // The car tree is built for the profile's car role, the parts tree for its role; without a
        // profile, a default ProfileData is used.
        m_currentTree->RebuildTree(mode == Korvant::MarketCars ? profile.carRole : profile.role);
        // The tree shown is counted afresh: it may be new, or stale since the
        // other market was shown.
        m_countersDirty.store(true);
    }
}

void CMainFrame::SetupToolBar()
{
    if (!m_toolBar)
        return;
    // Only actions carrying the toolCommand property are removed: the buttons, and their
    // separators with 0. The market changer, inserted without it, stays.
    for (QAction *action : m_toolBar->actions()) {
        if (action->property("toolCommand").isValid()) {
            m_toolBar->removeAction(action);
            // Until it is deleted, a lookup by name must find its successor.
            action->setObjectName(QString());
            action->deleteLater();
        }
    }
    const int mode = GetMarketMode();
    const QStyle::StandardPixmap icons[] = {QStyle::SP_ArrowBack, QStyle::SP_FileIcon, QStyle::SP_FileDialogContentsView,
                                            QStyle::SP_TrashIcon, QStyle::SP_BrowserReload};
    int i = 0;
    for (const FrameTables::ToolButton &button : FrameTables::ToolBar(mode, m_newButtonText)) {
        auto *separator = new QAction(m_toolBar);
        separator->setSeparator(true);
        // Every button after the first gets a separator before it; the one made for the first is
        // deleted unused.
        separator->setProperty("toolCommand", 0);
        if (i > 0)
            m_toolBar->addAction(separator);
        else
            delete separator;
        // The icon is taken by the button's position in the table.
        auto *action = new QAction(StyleIcon(style(), icons[i]), QString::fromUtf8(button.text), m_toolBar);
        action->setProperty("toolCommand", button.id);
        action->setObjectName(QStringLiteral("tool%1").arg(button.id));
        const int id = button.id;
        // As with the shortcuts, states are refreshed before the click acts, and a disabled
        // command is not run.
        connect(action, &QAction::triggered, this, [this, id] {
            UpdateCommandStates();
            if (QAction *a = Action(id); a && !a->isEnabled())
                return;
            RunCommand(id);
        });
        m_toolBar->addAction(action);
        ++i;
    }
}

void CMainFrame::SwitchToCars()
{
    // Nothing changes when cars are already the market.
    if (GetMarketMode() == Korvant::MarketCars)
        return;
    SetMarketMode(Korvant::MarketCars);
    ShowHome();
    if (m_changer)
        m_changer->Press(Korvant::MarketCars);
}

void CMainFrame::SwitchToParts()
{
    if (GetMarketMode() == Korvant::MarketParts)
        return;
    SetMarketMode(Korvant::MarketParts);
    ShowHome();
    if (m_changer)
        m_changer->Press(Korvant::MarketParts);
}

void CMainFrame::OnCtxButton(int mode)
{
    // A click on the current market's button returns to Home.
    if (mode == GetMarketMode())
        ShowHome();
    else if (mode == Korvant::MarketCars)
        SwitchToCars();
    else
        SwitchToParts();
}

void CMainFrame::ApplyProfileMarketMode()
{
    // The switch always runs in full: start from the other market.
    if (theSettings().GetInt(Setting::DefaultMarket) != 0) {
        // A nonzero DefaultMarket setting opens on cars, zero on parts.
        m_marketMode.store(Korvant::MarketParts);
        SwitchToCars();
    } else {
        m_marketMode.store(Korvant::MarketCars);
        SwitchToParts();
    }
}

void CMainFrame::ShowHome()
{
    const int mode = GetMarketMode();
    // A negative mode or no current tree leaves the page as it is.
    if (mode < 0 || !m_currentTree)
        return;
    // Going home starts a new Back history.
    m_history.clear();
    const int home = FrameTables::HomeNode(mode);
    // When home is the current node, or the tree's current item is the home item, the page is
    // shown by calling OnNavigatorSelect directly; otherwise the selection in the tree leads
    // there.
    if (m_currentTree->CurrentNode() == home || m_currentTree->currentItem() == m_currentTree->FindItemById(home))
        OnNavigatorSelect(home);
    else
        m_currentTree->SelectItemById(home);
    if (CClientApp *app = theClientAppIfAny())
        app->UpdateWindowTitle();
}

// --- navigator -------------------------------------------------------------------------------

void CMainFrame::SetSubscribeRequest(const QString &marketId, int kind, bool asBuyer)
{
    // Read only by the ServerPage branch of OnNavigatorSelect; ShowMarketSubscription sets it for
    // one selection and clears it right after.
    m_subscribe = {marketId, kind, asBuyer};
}

QString CMainFrame::ServerPageUrl(const QString &page, const QString &parameter) const
{
    const QString server = theSettings().GetString(Setting::ServerURL);
    // The server address, the page, the session id for that server and the parameter, joined by
    // slashes.
    return QStringLiteral("%1/%2/%3/%4").arg(server, page, XRequest::SessionIdFor(server), parameter);
}

QString CMainFrame::PaymentInClearPage()
{
    // The host is HTML-escaped because it is placed inside the page's markup.
    const QString host = QUrl(theSettings().GetString(Setting::ServerURL)).host().toHtmlEscaped();
    return QStringLiteral("<html><head><title>Payment</title><style>body{font-family:sans-serif;font-size:10pt}"
                          "</style></head><body><p>The marketplace's address (%1) is not encrypted, so its payment "
                          "page is not shown: card data are never entered over an unencrypted connection.</p>"
                          "</body></html>")
        .arg(host);
}

void CMainFrame::ShowListOnNode(int pane, int node)
{
    using K = IPaneFactory::ListKind;
    static const std::map<int, K> kinds = {{PanePartQueries, K::PartQueries}, {PaneCarQueries, K::CarQueries},
                                           {PanePartInventory, K::PartInventory}, {PaneCarInventory, K::CarInventory},
                                           {PaneMessages, K::Messages}, {PaneHotDeals, K::HotDeals},
                                           {PaneOrders, K::Orders}};
    // Panes that hold no record list are ignored; the folder is set and the rows read before the
    // pane shows, so the page appears with its rows.
    auto it = kinds.find(pane);
    if (it == kinds.end())
        return;
    if (IRecordList *list = List(it->second)) {
        list->SetFolder(node);
        list->Reload();
    }
    ShowPane(pane);
}

void CMainFrame::OnNavigatorSelect(int nodeId)
{
    // Set while the tree is moved back to the previous node, so that selection does not show a
    // page again.
    if (m_reselecting)
        return;
    using FrameTables::PageKind;
    FrameTables::PageRow page = FrameTables::Page(nodeId);
    // Taken before anything changes, so a refused login can return to it.
    const int previous = m_currentTree ? m_currentTree->CurrentNode() : -1;

    if (page.loginFirst && !theApp().EnsureLoggedIn()) {
        // The page needs a session the member did not open: back to where he was.
        m_reselecting = true;
        if (m_currentTree && previous >= 0)
            m_currentTree->SelectItemById(previous);
        m_reselecting = false;
        return;
    }
    // While an import runs, the catalog node shows a local stub page instead of its usual page.
    if (nodeId == NodePartsCatalog && Globals::As<TasksDispatcher>(GlobalSlot::TasksDispatcher) &&
        theTasksDispatcher().IsTaskRunning(Korvant::TaskImport)) {
        page.kind = PageKind::Local;
        page.content = "catalog_stub.html";
    }

    const int mode = GetMarketMode();
    switch (page.kind) {
    case PageKind::Dashboard:
        ShowPane(PaneDashboard);
        m_dashboard->ShowDashboard(mode);
        break;
    case PageKind::Local:
        ShowPane(PaneDocument);
        m_docBrowser->Navigate(
            LocalPageUrl(QString::fromUtf8(page.content)));
        break;
    case PageKind::ServerAddress: {
        ShowPane(PaneDocument);
        const QString server = theSettings().GetString(Setting::ServerURL);
        m_docBrowser->Navigate(
            FrameTables::ServerAddressUrl(page.content, server, XRequest::SessionIdFor(server)));
        break;
    }
    case PageKind::ServerPage: {
        QString parameter = QString::fromUtf8(page.fixedParam);
        // Only the marketplace page takes the subscription: kind 1 opens the market's subscription
        // and kind 2 its paid trial, with "&role_buyer=1" for a buyer. Market M7, kind 2, as buyer
        // gives "subsc_market?Function=payTrialMarketPlace&market_id=M7&role_buyer=1".
        if (page.param == FrameTables::Param::Marketplace) {
            if (m_subscribe.kind == 1)
                parameter = QStringLiteral("subsc_market?market_id=%1").arg(m_subscribe.marketId);
            else if (m_subscribe.kind == 2)
                parameter = QStringLiteral("subsc_market?Function=payTrialMarketPlace&market_id=%1")
                                .arg(m_subscribe.marketId) +
                            (m_subscribe.asBuyer ? QStringLiteral("&role_buyer=1") : QString());
        }
        if (page.clearsNewMarkets && Globals::As<XMarketPlaces>(GlobalSlot::MarketPlaces))
            theMarketPlaces().ResetNewFlag(mode);
        ShowPane(PaneDocument);
        // The trial's payment page takes card data: never over plain http
        // but on this machine.
        if (page.param == FrameTables::Param::Marketplace && m_subscribe.kind == 2
            && XRequest::SendsInClear(theSettings().GetString(Setting::ServerURL))) {
            m_docBrowser->SetHtml(PaymentInClearPage());
            break;
        }
        m_docBrowser->Navigate(ServerPageUrl(QString::fromUtf8(page.content), parameter));
        break;
    }
    case PageKind::List:
        ShowListOnNode(page.pane, nodeId);
        // The filter bar shows only while the search bar is switched on; its lists are refilled
        // and its filter applied before it becomes visible.
        if (page.filterBar && m_searchBar && m_view) {
            const bool cars = page.pane == PaneCarQueries;
            RefillFilterBar(cars ? Korvant::MarketCars : Korvant::MarketParts);
            if (CRestrictionBar *bar = cars ? static_cast<CRestrictionBar *>(m_bars.cars) : m_bars.parts)
                bar->ApplyFilter(true);
            m_view->ShowFilterBar(cars ? CChildView::CarsFilter : CChildView::PartsFilter, true);
        }
        break;
    case PageKind::Speciality:
        ShowPane(PaneSpeciality);
        m_speciality->ShowSpeciality(mode);
        break;
    case PageKind::Nothing:
        break;
    }
    // A negative section leaves the previous section in place.
    if (page.section >= 0)
        m_pageSection.store(page.section);
    if (page.title) {
        QMutexLocker lock(&m_mutex);
        m_pageTitle = QString::fromUtf8(page.title);
    }
    // The New button reads "New Record" on pages that ask for it, and the market's buying text
    // elsewhere.
    if (page.newRecordButton)
        m_newButtonText = QStringLiteral("New Record");
    else
        m_newButtonText = mode == Korvant::MarketCars ? QStringLiteral("Buy a Car") : QStringLiteral("Buy a Part");
    // The button is found by the object name SetupToolBar gave it from its command id.
    if (QAction *newButton = m_toolBar ? m_toolBar->findChild<QAction *>(QStringLiteral("tool32820")) : nullptr)
        newButton->setText(m_newButtonText);

    // The tree's current node is set even for a page kind that shows nothing.
    if (m_currentTree)
        m_currentTree->SetCurrentNode(nodeId);
    // Back clears m_historyFlag while it selects, so stepping back does not append the node again.
    if (m_historyFlag)
        m_history.append(nodeId);
    m_view->ShowInfoPanel(true);
    m_view->InfoPanel()->update();
    if (CClientApp *app = theClientAppIfAny())
        app->UpdateWindowTitle();
    UpdateCommandStates();
}

void CMainFrame::ReloadNavigator()
{
    const ProfileData profile = Globals::As<XProfile>(GlobalSlot::Profile) ? theProfile().Get() : ProfileData{};
    // Only the current tree is rebuilt now; the other is marked unbuilt so it is built when next
    // shown, and the current market's nodes are counted again in the background.
    CNavigatorTree *other = m_currentTree == m_partsTree ? m_carsTree : m_partsTree;
    const bool cars = m_currentTree == m_carsTree;
    if (m_currentTree)
        m_currentTree->ForceRebuild(cars ? profile.carRole : profile.role);
    if (other)
        other->ResetBuilt();
    // A rebuilt tree has no counters until they are set again.
    if (m_counters && !m_exiting) {
        const int mode = cars ? Korvant::MarketCars : Korvant::MarketParts;
        CountAside(NodeCounters::NavigatorNodes(mode, cars ? profile.carRole : profile.role));
    }
}

void CMainFrame::ApplyRoleToNavigator()
{
    OnMain([this] {
        // Nothing changes before the member is logged in.
        if (!theApp().GetSession().IsLoggedIn() || !m_currentTree)
            return;
        const ProfileData profile = Globals::As<XProfile>(GlobalSlot::Profile) ? theProfile().Get() : ProfileData{};
        const QString role = GetMarketMode() == Korvant::MarketCars ? profile.carRole : profile.role;
        // A seller loses the buy group of the market shown; a buyer loses the sell group of the
        // parts tree, whichever market is shown; any other role keeps both.
        if (role == QLatin1String("Seller"))
            m_currentTree->RemoveGroup(GetMarketMode() == Korvant::MarketCars ? NodeCarsBuy : NodeBuy);
        else if (role == QLatin1String("Buyer"))
            m_partsTree->RemoveGroup(NodeSell);
    });
}

void CMainFrame::UpdateRoleMenus()
{
    OnMain([this] {
        // Both menus must have been found in the main menu.
        if (!m_sellMenu || !m_buyMenu)
            return;
        const QString role = Globals::As<XProfile>(GlobalSlot::Profile) ? theProfile().Get().role : QString();
        QMenuBar *bar = menuBar();
        const auto present = [bar](QMenu *menu) { return bar->actions().contains(menu->menuAction()); };
        // "&Sell" goes where "&Buy" is (or before "&Tools"); "&Buy" right after "&Sell".
        const auto insertSell = [&] {
            if (present(m_sellMenu))
                return;
            QAction *before = present(m_buyMenu) ? m_buyMenu->menuAction() : TopMenu(QStringLiteral("Tools"))->menuAction();
            bar->insertAction(before, m_sellMenu->menuAction());
        };
        const auto insertBuy = [&] {
            if (present(m_buyMenu))
                return;
            const QList<QAction *> actions = bar->actions();
            const int sell = actions.indexOf(m_sellMenu->menuAction());
            // With Sell last in the bar, value(sell + 1) is null and insertAction appends Buy at
            // the end; with Sell absent, Buy goes before Tools.
            QAction *before = sell >= 0 ? actions.value(sell + 1) : TopMenu(QStringLiteral("Tools"))->menuAction();
            bar->insertAction(before, m_buyMenu->menuAction());
        };
        // Seller shows Sell only, Buyer Buy only, any other role both, each put back in its place
        // if it was removed before.
        if (role == QLatin1String("Seller")) {
            insertSell();
            bar->removeAction(m_buyMenu->menuAction());
        } else if (role == QLatin1String("Buyer")) {
            insertBuy();
            bar->removeAction(m_sellMenu->menuAction());
        } else {
            insertSell();
            insertBuy();
        }
    });
}

void CMainFrame::SelectNavigatorItem(int nodeId)
{
    // Callable from any thread; the selection happens on the frame's thread.
    OnMain([this, nodeId] {
        if (m_currentTree)
            m_currentTree->SelectItemById(nodeId);
    });
}

void CMainFrame::SetItemCounter(int nodeId, int total, int second, bool bold)
{
    // The dashboard gets every counter, and the info panel repaints so its breadcrumb keeps up.
    OnMain([this, nodeId, total, second, bold] {
        if (m_currentTree)
            m_currentTree->SetItemCounter(nodeId, total, second, bold);
        // The dashboard hears of every counter, in the tree or not.
        if (m_dashboard)
            m_dashboard->SetCounter(nodeId, total, second, bold);
        if (m_view)
            m_view->InfoPanel()->update();
    });
}

void CMainFrame::SetItemBold(int nodeId, bool bold)
{
    OnMain([this, nodeId, bold] {
        if (m_currentTree)
            m_currentTree->SetItemBold(nodeId, bold);
    });
}

// --- commands --------------------------------------------------------------------------------

QAction *CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu *CMainFrame::TopMenu(const QString &title) const
{
    return menuBar()->findChild<QMenu *>(title, Qt::FindDirectChildrenOnly);
}

CommandState CMainFrame::CurrentCommandState() const
{
    // One snapshot serves every command: CommandRules judges each id from it, so the list and tree
    // are read once per update, not once per action.
    CommandState s;
    s.hasList = m_currentList != nullptr;
    s.listType = GetActiveListType();
    if (m_currentList) {
        // The current list is asked about each code in ActionCodes.
        for (int code : CommandRules::ActionCodes) {
            if (m_currentList->CanDo(code))
                s.actions.insert(code);
        }
        s.selectedStatus = m_currentList->GetSelectedStatus();
        s.rows = m_currentList->RowCount();
    }
    s.node = m_currentTree ? m_currentTree->CurrentNode() : -1;
    s.historyLength = int(m_history.size());
    s.mode = GetMarketMode();
    s.loggedIn = theAppIfAny() && theApp().GetSession().IsLoggedIn();
    s.importRunning = Globals::As<TasksDispatcher>(GlobalSlot::TasksDispatcher) && theTasksDispatcher().IsTaskRunning(Korvant::TaskImport);
    s.navigatorVisible = m_navigatorBar && m_navigatorBar->isVisible();
    s.detailsVisible = m_detailsBar && m_detailsBar->isVisible();
    s.searchBar = m_searchBar;
    return s;
}

void CMainFrame::UpdateCommandStates()
{
    const CommandState state = CurrentCommandState();
    // Every action in the map is judged, whether in a menu or not, and checkable ones are ticked
    // too.
    for (auto &[id, action] : m_actions) {
        action->setEnabled(CommandRules::IsEnabled(id, state));
        if (action->isCheckable())
            action->setChecked(CommandRules::IsChecked(id, state));
    }
    if (m_toolBar) {
        for (QAction *action : m_toolBar->actions()) {
            // Separators carry 0 and are skipped.
            const int id = action->property("toolCommand").toInt();
            if (id > 0)
                action->setEnabled(CommandRules::IsEnabled(id, state));
        }
    }
}

void CMainFrame::FocusNextPane(bool forward)
{
    // The order is navigator, shown pane, Details, each only when visible. The pane holding the
    // focus is found and the next taken cyclically: with three panes and the focus in Details,
    // forward goes to the navigator; with the focus in none, forward takes the first and backward
    // the last.
    QList<QWidget *> panes;
    if (m_navigatorBar && m_navigatorBar->isVisible() && m_currentTree)
        panes << m_currentTree;
    if (QWidget *shown = m_view ? m_view->ShownPane() : nullptr; shown && shown->isVisible())
        panes << shown;
    if (m_detailsBar && m_detailsBar->isVisible() && m_detailsBar->widget())
        panes << m_detailsBar->widget();
    if (panes.isEmpty())
        return;
    const QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < panes.size() && focus; ++i)
        if (panes[i] == focus || panes[i]->isAncestorOf(focus))
            at = i;
    const qsizetype n = panes.size();
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    panes[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void CMainFrame::RunCommand(int id)
{
    using namespace FrameTables;
    CClientApp *app = theClientAppIfAny();
    const int mode = GetMarketMode();
    // Fixed commands are handled here; an id this switch does not know falls to the second, where
    // page commands select their node. Other ids do nothing.
    switch (id) {
    case CmdActivate: ActivateMainWindow(); return;
    case CmdHome: SelectNavigatorItem(HomeNode(mode)); return;
    case CmdBack:
        // The history's last entry is the page shown, so Back needs two: the last is dropped and
        // the one before it selected, with the flag off so it is not appended again.
        if (m_history.size() >= 2) {
            m_history.removeLast();
            m_historyFlag = false;
            m_currentTree->SelectItemById(m_history.last());
            m_historyFlag = true;
        }
        return;
    case CmdNewCarCatalogRecord:
        m_currentTree->SelectItemById(NodeCarsCatalog);
        m_dialogs->NewInventoryCarsPropSheet(GetMarketModeName() + QStringLiteral(" - Catalog Record"), false, 0);
        return;
    case CmdCheckNewVersion: {
        if (!app)
            return;
        // The version's, the marketplaces' and the metadata's checks are one command.
        const CommandBound bound;
        // False from CheckNewVersion means no newer version; otherwise the updater runs and the
        // program ends, unless the member chose to update later.
        if (!app->CheckNewVersion(true)) {
            app->ShowMessageBox(QStringLiteral("New version of Korvant is not available."), QStringLiteral("Korvant"),
                                MsgBox::IconInformation);
        } else if (!app->UpdateLater()) {
            app->RunUpdaterAndExit();
        }
        if (Globals::As<XMarketPlaces>(GlobalSlot::MarketPlaces))
            theMarketPlaces().CheckVersion(mode);
        if (Globals::As<XMetaData>(GlobalSlot::Meta))
            theMeta().CheckVersion();
        return;
    }
    case CmdWriteComment: m_dialogs->AddCommentsDlg(); return;
    case CmdSearch: m_dialogs->SearchDlg(); return;
    case CmdOptions: m_dialogs->OptionsPropSheet(-1); return;
    // Each toggle refreshes the states at once so the menu tick follows the bar.
    case CmdNavigator: m_navigatorBar->setVisible(!m_navigatorBar->isVisible()); UpdateCommandStates(); return;
    case CmdDetailsBar: m_detailsBar->setVisible(!m_detailsBar->isVisible()); UpdateCommandStates(); return;
    case CmdSearchBar: ToggleSearchBar(); return;
    case CmdDetails: OpenDetails(); return;
    case CmdDelete: OnDelete(); return;
    case CmdNew:
        // Section 5, "Sale" in the breadcrumb, opens the hot deal editor instead of a new record.
        if (GetPageSection() == 5)
            m_dialogs->HotDealEditorDlg();
        else
            NewRecord();
        return;
    case CmdArchive:
    case CmdRestore: {
        const bool archive = id == CmdArchive;
        // The records are the ones selected now: what arrives while the box
        // stands must not change them.
        const QPointer<XBaseListCtrl> list = XBaseListCtrl::FromPane(m_currentList);
        const QStringList keys = list ? list->SelectedKeys() : QStringList();
        if (!theApp().AskYesNo(archive ? QStringLiteral("The record(s) will be archived. Are you sure?")
                                       : QStringLiteral("The record(s) will be restored. Proceed?"),
                               QStringLiteral("Korvant")))
            return;
        // The records change only when the same list is still current after the box, which may
        // have stood through a page switch.
        if (list && list == XBaseListCtrl::FromPane(m_currentList)) {
            list->ArchiveRecords(keys, archive);
            const bool cars = GetActiveListType() == ListCarQueries;
            // Archiving recounts the archive node: section 1 (Buy) the buy archive, any other
            // section the sell archive, of cars or parts by list type.
            if (archive)
                ApplyCounterOf(GetPageSection() == 1 ? (cars ? NodeCarsBuyArchive : NodeBuyArchive)
                                                     : (cars ? NodeCarsSellArchive : NodeSellArchive));
            UpdateMessagesAfterMarks();
        }
        return;
    }
    case CmdStatusNew:
    case CmdStatusRead:
    case CmdStatusReplied:
    case CmdStatusAutoReplied:
    case CmdStatusCompleted:
    case CmdStatusCancelled: SetStatus(id); return;
    case CmdContactUs: ContactUs(); return;
    case CmdSendMessage: ComposeMessage(0); return;
    case CmdSynchronizeMeta: {
        const CommandBound bound;
        if (Globals::As<XMarketPlaces>(GlobalSlot::MarketPlaces))
            theMarketPlaces().CheckVersion(mode);
        if (Globals::As<XMetaData>(GlobalSlot::Meta))
            theMeta().CheckVersion();
        return;
    }
    case CmdRelogin:
        if (app)
            app->DoLogin();
        return;
    case CmdMemberLookup: m_dialogs->SearchUserDlg(); return;
    case CmdAddressBook: m_dialogs->AddressBookDlg(); return;
    case CmdNewHotDeal: m_dialogs->HotDealEditorDlg(); return;
    case CmdExportInventory: ExportInventory(); return;
    case CmdImportInventory: m_dialogs->NewInventoryImpDlg(); return;
    case CmdCompactDatabase:
        if (app)
            app->CompactDatabase(false);
        return;
    case CmdHowItWorks:
    case NodeSellersGuide:
    case NodeBuyersGuide: {
        const QString file = id == CmdHowItWorks ? QStringLiteral("how.html")
                             : id == NodeSellersGuide ? QStringLiteral("s-guide.html")
                                                      : QStringLiteral("b-guide.html");
        // Guides open from the documentation folder in the system's handler for the file, outside
        // the program.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(theApp().GetDocFolder()).filePath(file)));
        return;
    }
    case CmdPrint:
        if (GetActiveListType() == ListOrders) {
            // Only a received order has the purchase-order form; the rest print their page.
            auto *orders = qobject_cast<XOrderListCtrl *>(XBaseListCtrl::FromPane(m_currentList));
            // An orders list that cannot be read as XOrderListCtrl also goes to the order dialog.
            if (!orders || orders->GetSelectedProperty(QStringLiteral("is_incoming")) == QLatin1String("1")) {
                m_dialogs->PrintOrderDlg();
            } else {
                const QString html = orders->GetOrderHtml(1);
                // An empty page prints nothing.
                if (!html.isEmpty())
                    m_dialogs->PrintDetailPage(html);
            }
        } else if (GetActiveListType() == ListPartQueries || GetActiveListType() == ListCarQueries) {
            if (auto *queries = qobject_cast<XQueryListCtrl *>(XBaseListCtrl::FromPane(m_currentList))) {
                const QString html = queries->GetDetailsHtml(true);
                if (!html.isEmpty())
                    m_dialogs->PrintDetailPage(html);
            }
        }
        return;
    case CmdExit: OnAppExit(); return;
    case CmdNextPane: FocusNextPane(true); return;
    case CmdPrevPane: FocusNextPane(false); return;
    // The key and the menu item are two command ids with one effect.
    case CmdSelectAllKey:
    case CmdSelectAll:
        if (m_currentList)
            m_currentList->SelectAll();
        return;
    case CmdBackupData:
        if (app)
            app->BackupData();
        return;
    case CmdRestoreData:
        if (app)
            app->RestoreData();
        return;
    case CmdLogin:
        if (app)
            app->OnLogin();
        // The login state is part of the snapshot, so the states are refreshed at once.
        UpdateCommandStates();
        return;
    case CmdLogout:
        if (app)
            app->OnLogout();
        UpdateCommandStates();
        return;
    case CmdMyProfile:
        if (app)
            app->OnMyProfile();
        return;
    case CmdSynchronize:
        if (app)
            app->OnSynchronize();
        return;
    case CmdAbout: {
        CAboutDlg about(this);
        about.exec();
        return;
    }
    default: break;
    }
    // Commands that are pages.
    switch (id) {
    case 20002: case 20003: case 20004: case 20101: case 20102: case 20104: case 20105: case 20106:
        // In the car market these ids map to the node CarsTwin gives; in parts the id is the node.
        m_currentTree->SelectItemById(mode == Korvant::MarketCars ? CarsTwin(id) : id);
        return;
    case 195: case 198: case 196: case 199:
        m_currentTree->SelectItemById(mode == Korvant::MarketCars ? CarsTwin(id) : id);
        return;
    case 207: case 104: case 105: case 32836: case 32837:
        // These pages exist only in the parts tree; in cars the command does nothing.
        if (mode == Korvant::MarketParts)
            m_partsTree->SelectItemById(id);
        return;
    default: break;
    }
}

void CMainFrame::ToggleSearchBar()
{
    // The flag is kept across pages: on a query list the bar follows it at once, refilled and
    // filtered before showing; elsewhere it takes effect when a query-list page with a filter bar
    // is next selected.
    m_searchBar = !m_searchBar;
    const int type = GetActiveListType();
    if (m_view && (type == ListPartQueries || type == ListCarQueries)) {
        const bool cars = type == ListCarQueries;
        if (m_searchBar) {
            RefillFilterBar(cars ? Korvant::MarketCars : Korvant::MarketParts);
            if (CRestrictionBar *bar = cars ? static_cast<CRestrictionBar *>(m_bars.cars) : m_bars.parts)
                bar->ApplyFilter(true);
        }
        m_view->ShowFilterBar(cars ? CChildView::CarsFilter : CChildView::PartsFilter, m_searchBar);
    }
    UpdateCommandStates();
}

void CMainFrame::NewRecord()
{
    OnMain([this] {
        const int node = CurrentNode();
        const QString title = GetMarketModeName() + QStringLiteral(" - New Query");
        // Catalog nodes open the inventory editors; in cars a new query first moves to the open
        // requests page, and in parts the query dialog opens on the current page.
        if (node == NodeCarsCatalog)
            m_dialogs->NewInventoryCarsPropSheet(GetMarketModeName() + QStringLiteral(" - Catalog Record"), false, 0);
        else if (node == NodePartsCatalog)
            m_dialogs->NewInventoryDlg(0);
        else if (GetMarketMode() == Korvant::MarketCars) {
            m_currentTree->SelectItemById(NodeCarsOpenRequests);
            m_dialogs->NewQueryCarsPropSheet(title, {});
        } else {
            m_dialogs->NewQueryDlg(title, {});
        }
    });
}

void CMainFrame::OnDelete()
{
    if (!m_currentList)
        return;
    // The records are the ones selected now: a refill while the box stands
    // (a poll that moved the record) would select its neighbour.
    const QPointer<XBaseListCtrl> list = XBaseListCtrl::FromPane(m_currentList);
    const QStringList keys = list ? list->SelectedKeys() : QStringList();
    const int type = GetActiveListType();
    // Hot deals always ask; other records ask only while the confirmation setting is on.
    if (CurrentNode() == NodeMyHotDeals) {
        if (!theApp().AskYesNo(QStringLiteral("Your Hot Deal(s) will be deleted and it will be shown as expired for "
                                              "other users. Are you sure?"),
                               QStringLiteral("Korvant")))
            return;
    } else if (theSettings().IsOn(Setting::DeleteConfirm)) {
        int confirm = theSettings().GetInt(Setting::DeleteConfirm);
        // The dialog may change the confirmation setting through its pointer, saved only when it
        // changed; any answer but 1 stops the delete.
        const int answer = theApp().ShowMessageDlg(
            QString(), QStringLiteral("The record(s) will be permanently deleted. Are you sure?"), &confirm, 1,
            MsgBox::IconResQuestion);
        if (confirm != theSettings().GetInt(Setting::DeleteConfirm)) {
            theSettings().SetInt(Setting::DeleteConfirm, confirm);
            theSettings().Save();
        }
        if (answer != 1)
            return;
    }
    // Deleted only when the list is still current after the question, with the keys taken before
    // it.
    if (!list || list != XBaseListCtrl::FromPane(m_currentList))
        return;
    list->DeleteRecords(keys);
    // Query lists refill their filter bar after a delete.
    if (type == ListPartQueries || type == ListCarQueries)
        RefillFilterBar(type == ListCarQueries ? Korvant::MarketCars : Korvant::MarketParts);
    // Inventory lists have no details browser, so nothing is cleared for them.
    if (type == ListPartInventory || type == ListCarInventory)
        return;
    if (list->GetSelectedStatus() < 0 && m_detBrowser)
        m_detBrowser->Clear();
}

void CMainFrame::SetStatus(int id)
{
    if (!m_currentList)
        return;
    WaitCursor wait;
    XBaseListCtrl *list = XBaseListCtrl::FromPane(m_currentList);
    // Each mark reaches only the list type that supports it: Replied and Cancelled only part
    // queries, Completed only orders. A status the current list cannot take refills the list
    // instead, except AutoReplied, which changes nothing; the counters are updated either way.
    if (list) {
        auto *queries = GetActiveListType() == ListPartQueries ? qobject_cast<XQueryListCtrl *>(list) : nullptr;
        auto *orders = GetActiveListType() == ListOrders ? qobject_cast<XOrderListCtrl *>(list) : nullptr;
        if (id == FrameTables::CmdStatusNew)
            list->MarkNew();
        else if (id == FrameTables::CmdStatusRead)
            list->MarkRead();
        else if (id == FrameTables::CmdStatusCompleted && orders)
            orders->MarkCompleted();
        else if (id == FrameTables::CmdStatusReplied && queries)
            queries->MarkReplied();
        else if (id == FrameTables::CmdStatusCancelled && queries)
            queries->MarkCancelled();
        else if (id != FrameTables::CmdStatusAutoReplied)
            list->Refill();
        UpdateMessagesAfterMarks();
    }
    UpdateCommandStates();
}

void CMainFrame::ExportInventory()
{
    // No export starts when the run cannot begin; the run also lets Exit stop the export through
    // RequestStop.
    ForegroundRun run(QStringLiteral("export"));
    if (!run)
        return;
    const QString path = theApp().AskSaveFileName(QStringLiteral("Export Data..."),
                                                  QStringLiteral(" CSV Files (*.csv) |*.csv||"), QStringLiteral("csv"),
                                                  QString());
    // An end asked while the file box stood stops before anything is written.
    if (path.isEmpty() || ForegroundRun::EndRequested())
        return;
    KVInvImport exporter(CBaseImport::ExportOperation);
    run.OnCancel([&exporter] { exporter.RequestStop(); });
    // Off the window's thread, as an import by hand runs: the tray and the
    // window reach Exit while a large inventory is written.
    const int n = exporter.RunOnWorker([&exporter, &path] { return exporter.ExportInventory(path); });
    // Cut by Exit or a signal: the partial file was dropped, nothing is shown.
    if (ForegroundRun::EndRequested())
        return;
    // -1 reports a database error, zero or more the number written; other negative results show
    // nothing.
    if (n == -1)
        theApp().ShowMessageBox(QStringLiteral("Error of database exporting"), QStringLiteral("Error"),
                                MsgBox::IconError);
    else if (n >= 0)
        theApp().ShowMessageBox(QStringLiteral("You have sucessully exported %1 records from your parts inventory<%2>.")
                                    .arg(n)
                                    .arg(path),
                                QStringLiteral("Korvant"), MsgBox::IconInformation);
}

int CMainFrame::GetQuoteListId(const QString &quoteId)
{
    // The parts rules decide which folder a quote belongs in.
    return QueryListRules::Parts().QuoteFolder(quoteId);
}

int CMainFrame::GetCarQuoteListId(const QString &quoteId)
{
    return QueryListRules::Cars().QuoteFolder(quoteId);
}

// --- IListHost -------------------------------------------------------------------------------

int CMainFrame::CurrentNode() const
{
    return m_currentTree ? m_currentTree->CurrentNode() : -1;
}

void CMainFrame::ShowActionMenu(const QPoint &globalPos)
{
    if (m_actionMenu)
        m_actionMenu->popup(globalPos);
}

QIcon CMainFrame::RowIcon(int listType) const
{
    // Icons are made once per slot from the current style and kept; both query lists share slot 0,
    // and changeEvent empties the slots when the style changes.
    const auto kept = [this](int slot, QStyle::StandardPixmap pixmap) {
        QIcon &icon = m_rowIcons[slot];
        if (icon.isNull())
            icon = StyleIcon(style(), pixmap);
        return icon;
    };
    switch (listType) {
    case ListPartQueries:
    case ListCarQueries: return kept(0, QStyle::SP_FileDialogListView);
    case ListMessages: return kept(1, QStyle::SP_MessageBoxInformation);
    case ListHotDeals: return kept(2, QStyle::SP_DialogApplyButton);
    default: return QIcon();
    }
}

void CMainFrame::RefreshCounters(int, int)
{
    // Only marks the counters stale; its arguments are not used.
    m_countersDirty.store(true);
}

void CMainFrame::OpenDetails()
{
    const int type = GetActiveListType();
    // Records open by the selected row's own ID, whatever the list's filter and sort.
    auto *inventory = dynamic_cast<XInventoryListBase *>(XBaseListCtrl::FromPane(m_currentList));
    if (type == ListPartInventory && inventory && inventory->GetSelectedId() > 0)
        m_dialogs->NewInventoryDlg(inventory->GetSelectedId());
    else if (type == ListCarInventory && inventory && inventory->GetSelectedId() > 0)
        m_dialogs->NewInventoryCarsPropSheet(QStringLiteral("Catalog Record"), false, inventory->GetSelectedId());
}

void CMainFrame::ShowHotDealPreview()
{
    if (auto *deals = qobject_cast<XHotDealListCtrl *>(XBaseListCtrl::FromPane(m_currentList)))
        deals->OpenDealViewer();
}

void CMainFrame::UpdateSelectedOrder()
{
    // Only the orders list opens the update dialog.
    if (GetActiveListType() == ListOrders)
        m_dialogs->OrderUpdateDlg();
}

void CMainFrame::NotifyCatalogChanged()
{
    // Deferred past waits, and dropped when the exit has begun by the time it runs.
    OnMainAfterWaits([this] {
        if (m_exiting)
            return;
        if (m_currentTree && m_currentTree->CurrentNode() == NodePartsCatalog)
            OnNavigatorSelect(NodePartsCatalog);
        // Counted whether its page is shown or not: showing it again refills
        // the list only. A count that fails is logged and left out.
        CountAside({NodePartsCatalog});
    });
}

// --- refresh after news, timers, tray -----------------------------------------------------------

void CMainFrame::UpdateTrayIcon()
{
    OnMain([this] {
        // The tip follows the client application's window title when it exists, the frame's
        // otherwise.
        if (m_tray)
            m_tray->UpdateTip(theClientAppIfAny() ? theClientApp().GetWindowTitle() : windowTitle());
    });
}

void CMainFrame::StartVerSheduler(int ms)
{
    // Callable from any thread; the timer starts on the frame's thread, and only once the timers
    // exist.
    OnMain([this, ms] {
        if (m_timers)
            m_timers->Start(FrameTimers::VersionCheck, ms);
    });
}

void CMainFrame::StartDataSyncSheduler(int ms)
{
    OnMain([this, ms] {
        if (m_timers)
            m_timers->Start(FrameTimers::DataSync, ms);
    });
}

void CMainFrame::StartCompactDBSheduler(int ms)
{
    OnMain([this, ms] {
        if (m_timers)
            m_timers->Start(FrameTimers::CompactDb, ms);
    });
}

void CMainFrame::RefreshListAfterRequest()
{
    // The poll thread goes on at once; the plan runs on the main thread.
    const NewCounts counts = GetNewCounts();
    // The counts are read on the caller's thread before posting, so the plan works from the
    // figures of this poll.
    OnMainAfterWaits([this, counts] {
        RunPlan(RefreshPlanner::AfterPoll(counts, {CurrentNode(), GetActiveListType()}, AlertSettings::FromSettings()));
        // The plan counts the pages the news is on; a record the poll moved
        // (an answered query, an ordered quote) leaves others behind.
        m_countersDirty.store(true);
    });
}

void CMainFrame::RefreshSellerQueries()
{
    OnMainAfterWaits([this] { RunPlan(RefreshPlanner::AfterSellerReply(CurrentNode())); });
}

void CMainFrame::RefreshSellerCarQueries()
{
    OnMainAfterWaits([this] { RunPlan(RefreshPlanner::AfterSellerCarReply(CurrentNode())); });
}

void CMainFrame::RefreshAfterPurge(bool parts, bool cars)
{
    OnMainAfterWaits([this, parts, cars] {
        RunPlan(RefreshPlanner::AfterPurge(parts, cars, {CurrentNode(), GetActiveListType()}));
        // Every page a purged query was counted on.
        m_countersDirty.store(true);
    });
}

// A trace of what a whole recount set, one line.
static void TraceCounters(const QList<NodeCounter> &counters)
{
    AppCore *app = theAppIfAny();
    // Written only at log level 5 and above.
    if (!app || app->LogLevel() < 5)
        return;
    QStringList text;
    for (const NodeCounter &c : counters)
        text << c.ToString();
    app->WriteLog(text.join(QLatin1String("; ")), QStringLiteral("Counters"), 5);
}

// A count moves no row: it goes on under a box or a dialog (the hot deal
// viewer reads deal after deal over the list), only a wait holds it.
void CMainFrame::UpdatePartsCounters()
{
    OnMain([this] { WhenWaitsEnd(this, [this] { CountAside(NodeCounters::PartsCounterNodes()); }); });
}

void CMainFrame::UpdateCarsCounters()
{
    OnMain([this] { WhenWaitsEnd(this, [this] { CountAside(NodeCounters::CarsCounterNodes()); }); });
}

void CMainFrame::CountAside(const QList<int> &nodes)
{
    // Nothing is counted during the exit, without counters or database, or for an empty node list.
    if (m_exiting || !m_counters || !m_countersDb || nodes.isEmpty())
        return;
    // A hundred thousand queries take a fifth of a second to count: the
    // window's thread only asks and applies.
    const quint64 seq = ++m_countSeq;
    QStringList kind;
    for (int node : nodes) {
        // Each node remembers the number of the latest count asked for it. If node 10 is asked as
        // number 5 and then 10 and 11 as number 6, the answer to 5 finds 6 for node 10 and is
        // dropped, and 6 sets both; if 6 arrives first it removes the entries, and the late 5
        // finds none and is dropped too.
        m_countAsked.insert(node, seq);
        kind << QString::number(node);
    }
    // The work holds its own shared pointer, so the counters object lives until the background
    // count ends.
    std::shared_ptr<NodeCounters> counters = m_counters;
    m_countersDb->Background().Post<QList<NodeCounter>>(
        QStringLiteral("counters ") + kind.join(u','), this,
        [counters, nodes] { return counters->Count(nodes); },
        [this, seq](QList<NodeCounter> got) {
            // A result arriving during the exit is discarded.
            if (m_exiting)
                return;
            QList<NodeCounter> applied;
            for (const NodeCounter &c : got) {
                // A count asked later brings the node's newer figure.
                if (m_countAsked.value(c.node) != seq)
                    continue;
                m_countAsked.remove(c.node);
                ApplyCounter(c);
                applied << c;
            }
            // A single counter is not traced.
            if (applied.size() > 1)
                TraceCounters(applied);
        });
}

void CMainFrame::ApplyCounter(const NodeCounter &c)
{
    // The counter names its tree: the current one, the cars tree, or otherwise the parts tree.
    CNavigatorTree *tree = c.tree == NodeCounter::CurrentTree ? m_currentTree
                           : c.tree == NodeCounter::CarsTree  ? m_carsTree
                                                              : m_partsTree;
    if (tree)
        tree->SetItemCounter(c.node, c.total, c.fresh, c.bold);
    if (m_dashboard)
        m_dashboard->SetCounter(c.node, c.total, c.fresh, c.bold);
    // The new-information notice is recomputed after each counter, since the model reads its
    // figures from the trees.
    UpdateNewInfoNotice();
    if (m_view)
        m_view->InfoPanel()->update();
}

void CMainFrame::UpdateNewInfoNotice()
{
    // Needs the model, the view and settings; otherwise nothing changes.
    if (!m_newInfo || !m_view || !theSettingsIfAny())
        return;
    const NewInfoModel::Notice notice = m_newInfo->UpdateNewInfoNotice(theSettings());
    m_view->InfoPanel()->ShowNotice(notice.shown);
    m_view->InfoPanel()->SetNoticeBlink(notice.blink);
}

void CMainFrame::RefillFilterBar(int mode)
{
    // A bar is null until its query list has been made, and is then skipped.
    CRestrictionBar *bar = mode == Korvant::MarketCars ? static_cast<CRestrictionBar *>(m_bars.cars) : m_bars.parts;
    if (bar)
        bar->FillLists();
}

void CMainFrame::RunPlan(const RefreshPlan &plan)
{
    // Nothing is refreshed during the exit or without counters.
    if (m_exiting || !m_counters)
        return;
    // A list named twice by one plan reads its rows once.
    QSet<IRecordList *> reloaded;
    const auto reload = [&reloaded](IRecordList *list) {
        if (list && !reloaded.contains(list)) {
            reloaded.insert(list);
            list->ReloadAside();
        }
    };
    for (const RefreshAction &a : plan.actions) {
        switch (a.kind) {
        case RefreshAction::Reload:
            // Rows are read only when the current list shows the plan's node; the node is counted
            // either way.
            if (m_currentList && m_currentList->GetFolder() == a.node)
                reload(m_currentList);
            CountAside({a.node});
            break;
        case RefreshAction::Count: CountAside({a.node}); break;
        case RefreshAction::FilterBar: RefillFilterBar(a.node); break;
        // A list not yet shown reads its rows when it is.
        case RefreshAction::ReloadPartQueries: reload(ListIfMade(IPaneFactory::ListKind::PartQueries)); break;
        case RefreshAction::Select: SelectNavigatorItem(a.node); break;
        }
    }
    // An alert raises the notice from the settings, and the panel shows and blinks it as the model
    // says.
    if (plan.alert && m_newInfo && m_view) {
        const NewInfoModel::Notice notice = m_newInfo->RaiseAlert(theSettings());
        m_view->InfoPanel()->ShowNotice(notice.shown);
        m_view->InfoPanel()->SetNoticeBlink(notice.blink);
    }
}

void CMainFrame::OnPollNotify()
{
    if (m_exiting)
        return;
    // Held during a wait and under a box; one such notice is enough.
    if (IsHoldingCalls()) {
        // Only one deferred call is queued however many notices arrive while held; when it runs,
        // the flag is cleared and the notice handled afresh, so it may defer again.
        if (!m_pollNotifyHeld) {
            m_pollNotifyHeld = true;
            WhenNotWaiting(this, [this] {
                m_pollNotifyHeld = false;
                OnPollNotify();
            });
        }
        return;
    }
    m_trayFlag = false;
    ActivateMainWindow();
    // What the member sees first is the list as the poll left it.
    if (m_currentList)
        m_currentList->Reload();
    const RefreshPlanner::PollNotifyPlan p = RefreshPlanner::AfterPollNotify(
        GetNewCounts(), GetMarketMode(), CurrentNode(), AlertSettings::FromSettings());
    // The plan may switch the market first, then names the node to show; a negative node ends
    // here.
    if (p.switchToMode == Korvant::MarketCars)
        SwitchToCars();
    else if (p.switchToMode == Korvant::MarketParts)
        SwitchToParts();
    if (p.node < 0)
        return;
    // A page already current was reloaded above.
    if (!p.reloadOnly && m_currentTree)
        m_currentTree->SelectItemById(p.node);
}

void CMainFrame::ShowTrayMessage(const QString &text, int clickAction)
{
    // The alert thread goes on at once; the pop-up lives on the main thread.
    OnMain([this, text, clickAction] {
        // Dropped if the exit has begun by the time it reaches the frame's thread.
        if (!m_exiting)
            CTrayPopupWnd::Show(text, clickAction);
    });
}

void CMainFrame::ApplyCounterOf(int nodeId)
{
    CountAside({nodeId});
}

void CMainFrame::UpdateMessagesAfterMarks()
{
    // A mark changes the shown page's counter and the new-information notice.
    ApplyCounterOf(CurrentNode());
}

void CMainFrame::SelectNode(int nodeId)
{
    // When the tree's selection reports false, the page is shown directly.
    if (m_currentTree && !m_currentTree->SelectItemById(nodeId))
        OnNavigatorSelect(nodeId);
}

void CMainFrame::NewQuoteForSelection()
{
    m_dialogs->NewQuoteDlg();
}

void CMainFrame::SendCarQuote()
{
    m_dialogs->NewInventoryCarsPropSheet(GetMarketModeName() + QStringLiteral(" - Send Quote"), true, 0);
}

void CMainFrame::NewOrderForQuote(const QString &queryId, const QString &quoteId)
{
    m_dialogs->NewOrderDlg(queryId, quoteId);
}

void CMainFrame::ShowCarQuoteDetail(const QString &caption, const QString &quoteId)
{
    m_dialogs->CarQuoteDetail(caption, quoteId, false, 0);
}

void CMainFrame::WriteComment()
{
    m_dialogs->AddCommentsDlg();
}

void CMainFrame::ComposeMessageForSelection()
{
    RunCommand(FrameTables::CmdSendMessage);
}

void CMainFrame::ComposeMessage(int kind)
{
    XBaseListCtrl *list = XBaseListCtrl::FromPane(m_currentList);
    MessageAddress address;
    if (list && list->GetMessageAddress(kind, &address)) {
        // Writing about a record means it has been read.
        const int node = CurrentNode();
        // The record is marked read only on the messages list and the incoming-leads and
        // pending-sales pages, and only when the list gave an address.
        if (list->ListType() == ListMessages || node == NodeIncomingLeads || node == NodeCarsIncomingLeads ||
            node == NodePendingSales)
            list->MarkRead();
    }
    // The counter is updated before the dialog, so a mark made above shows even when no message is
    // sent.
    UpdateMessagesCounter();
    if (m_dialogs->NewMessageDlg(address) != MsgBox::IdOk)
        return;
    RefreshAfterMessage();
}

void CMainFrame::RefreshAfterMessage()
{
    // A message marks the record it answers "Replied": the record leaves its
    // page for another, and every page is counted again as the lists are.
    m_countersDirty.store(true);
    if (m_currentList)
        m_currentList->Reload();
    // The messages list the registry reports as shown is refilled too when it is not the current
    // list, which was reloaded above.
    if (XBaseListCtrl *messages = ListRegistry::Instance().Shown(IRecordViews::ListKind::Messages);
        messages && messages != XBaseListCtrl::FromPane(m_currentList))
        messages->Refill();
    UpdateMessagesCounter();
}

void CMainFrame::ShowMarketSubscription(const QString &marketId, int kind)
{
    // The request lasts one selection: set, read by OnNavigatorSelect for the marketplaces node,
    // then cleared, so later visits to that page carry no subscription.
    SetSubscribeRequest(marketId, kind, false);
    SelectNode(GetMarketMode() == Korvant::MarketCars ? NodeCarsMarketplaces : NodeMarketplaces);
    SetSubscribeRequest(QString(), 0, false);
}

void CMainFrame::UpdateMessagesCounter()
{
    ApplyCounterOf(NodeMessages);
}

void CMainFrame::UpdateNewInfoIndicator()
{
    OnMain([this] {
        if (!m_exiting)
            UpdateNewInfoNotice();
    });
}

void CMainFrame::ShowImportedRecords()
{
    OnMainAfterWaits([this] {
        if (m_exiting)
            return;
        ActivateMainWindow();
        // Like the import notice: the parts market, then the catalog, shown directly when it is
        // already current.
        if (GetMarketMode() != Korvant::MarketParts)
            SwitchToParts();
        if (CurrentNode() == NodePartsCatalog)
            OnNavigatorSelect(NodePartsCatalog);
        else
            SelectNode(NodePartsCatalog);
    });
}

/*
 * Stands in for the main window's pane factory, handing out plain labels that record what they are
 * asked instead of real panes. Each label's object name is the pane's name, so a test can find it
 * among the window's children. Lists keep their folder and details browser, browsers keep their
 * log, last address and HTML, and the speciality pane keeps its modes. Dashboard calls and every
 * Realize go into logs shared on the factory. The flags make list or browser creation, or
 * ShowDashboard, throw so failure paths can be driven. The factory keeps non-owning pointers to
 * the lists and browsers it made, and each pane holds a reference back to the factory, so the
 * factory must outlive them.
 */
#pragma once

// Panes of the main window as plain labels that record what they are asked.

#include "db/SqlDb.h"
#include "dialogs/PaneInterfaces.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <stdexcept>

// Panes that are plain labels, made the way the factory is asked.
class RecordingPanes : public IPaneFactory
{
public:
    // Keeps only its folder and details browser; every query answers as an empty list: no rows, no
    // command allowed, a selected status of -1.
    class List : public IRecordList
    {
    public:
        List(const QString &name, QWidget *parent) : m_widget(new QLabel(name, parent)) { m_widget->setObjectName(name); }
        // The QPointer clears itself if the parent already destroyed the label, and deleting null
        // does nothing, so either order of teardown is fine.
        ~List() override { delete m_widget; }
        QWidget *Widget() override { return m_widget; }
        void SetFolder(int nodeId) override { m_folder = nodeId; }
        int GetFolder() const override { return m_folder; }
        void SetFilter(const SqlExpr &) override {}
        void Reload() override {}
        int RowCount() const override { return 0; }
        bool CanDo(int) const override { return false; }
        int GetSelectedStatus() const override { return -1; }
        void SelectAll() override {}
        void SetDetailsBrowser(IBrowserPane *browser) override { details = browser; }
        // Public so a test can check which browser the code under test attached.
        IBrowserPane *details = nullptr;

    private:
        QPointer<QLabel> m_widget;
        int m_folder = 0;
    };
    class Browser : public IBrowserPane
    {
    public:
        Browser(RecordingPanes &owner, const QString &name, QWidget *parent)
            : m_owner(owner), m_widget(new QLabel(name, parent))
        {
            m_widget->setObjectName(name);
        }
        ~Browser() override { delete m_widget; }
        QWidget *Widget() override { return m_widget; }
        // Appends the label's name to the factory's list, so that list holds every realized pane
        // in the order it was realized.
        void Realize() override { m_owner.realized << m_widget->objectName(); }
        void Navigate(const QString &url) override
        {
            // One entry per call, e.g. "Navigate|about:blank"; last keeps only the newest address.
            log << "Navigate|" + url;
            last = url;
        }
        void SetHtml(const QString &text) override { html = text; }
        void Clear() override { log << "Clear"; }
        // Kept public so a test can call the handler the code under test installed.
        void SetTitleHandler(std::function<void(const QString &)> handler) override { titleLoaded = std::move(handler); }
        std::function<void(const QString &)> titleLoaded;
        QStringList log;
        QString last;
        QString html;

    private:
        RecordingPanes &m_owner;
        QPointer<QLabel> m_widget;
    };
    class Dashboard : public IDashboardPane
    {
    public:
        Dashboard(RecordingPanes &owner, QWidget *parent) : m_owner(owner), m_widget(new QLabel("Dashboard", parent))
        {
            m_widget->setObjectName("Dashboard");
        }
        ~Dashboard() override { delete m_widget; }
        QWidget *Widget() override { return m_widget; }
        void Realize() override { m_owner.realized << m_widget->objectName(); }
        void ShowDashboard(int mode) override
        {
            // Throws before logging, so a failed call leaves no ShowDashboard entry.
            if (m_owner.dashboardFails)
                throw DbException(1, "Cannot read the counters", "SQLite", "disk I/O error");
            m_owner.log << QStringLiteral("ShowDashboard|%1").arg(mode);
        }
        void SetCounter(int node, int total, int second, bool bold) override
        {
            // One entry per call in the shared log, fields in argument order: node 5, total 12,
            // second 3 gives "SetCounter|5|12|3|" followed by the bold flag.
            m_owner.log << QStringLiteral("SetCounter|%1|%2|%3|%4").arg(node).arg(total).arg(second).arg(bold);
        }

    private:
        RecordingPanes &m_owner;
        QPointer<QLabel> m_widget;
    };
    class Speciality : public ISpecialityPane
    {
    public:
        Speciality(RecordingPanes &owner, QWidget *parent) : m_owner(owner), m_widget(new QLabel("Speciality", parent))
        {
            m_widget->setObjectName("Speciality");
        }
        ~Speciality() override { delete m_widget; }
        QWidget *Widget() override { return m_widget; }
        void Realize() override { m_owner.realized << m_widget->objectName(); }
        // Recorded on the pane itself, not in the factory's shared log.
        void ShowSpeciality(int mode) override { shown << mode; }
        QList<int> shown;

    private:
        RecordingPanes &m_owner;
        QPointer<QLabel> m_widget;
    };

    std::unique_ptr<IRecordList> CreateRecordList(ListKind kind, QWidget *parent) override
    {
        // Throws before anything is made, so lists gains no entry.
        if (listsFail)
            throw std::runtime_error("the lists could not be made");
        auto list = std::make_unique<List>(PlaceholderPaneFactory::ListName(kind), parent);
        // A second list of the same kind replaces the pointer, so lists points at the newest one.
        lists[kind] = list.get();
        return list;
    }
    std::unique_ptr<IBrowserPane> CreateBrowser(BrowserKind kind, QWidget *parent) override
    {
        if (browsersFail)
            throw std::runtime_error("the browsers could not be made");
        // Only BrowserKind::Document gives "DocBrowser" and fills doc; any other kind gives
        // "DetBrowser" and fills det.
        auto b = std::make_unique<Browser>(*this, kind == BrowserKind::Document ? "DocBrowser" : "DetBrowser", parent);
        (kind == BrowserKind::Document ? doc : det) = b.get();
        return b;
    }
    // Never fails, and the factory keeps no pointer to it.
    std::unique_ptr<IDashboardPane> CreateDashboard(QWidget *parent) override
    {
        return std::make_unique<Dashboard>(*this, parent);
    }
    std::unique_ptr<ISpecialityPane> CreateSpeciality(QWidget *parent) override
    {
        return std::make_unique<Speciality>(*this, parent);
    }

    bool listsFail = false;
    bool browsersFail = false;
    bool dashboardFails = false;
    // Non-owning: the caller owns each list through the returned pointer, and an entry dangles
    // once that list is destroyed.
    std::map<ListKind, List *> lists;
    Browser *doc = nullptr;
    Browser *det = nullptr;
    // Calls to the dashboard, in order.
    QStringList log;
    // The panes told to make what they put off, in order.
    QStringList realized;
};

#pragma once

// What the list benchmarks share: a window that asks nothing, the median of
// runs, and the texts of the first screen as the view reads them to paint.

#include "TestApp.h"
#include "TestEnv.h"

#include "db/BackgroundReads.h"
#include "db/KVDatabase.h"
#include "db/RecordCursor.h"
#include "views/IListHost.h"
#include "views/ListState.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTimer>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class BenchHost : public IListHost
{
public:
    explicit BenchHost(int node) : m_node(node) {}
    int CurrentNode() const override { return m_node; }
    void ShowActionMenu(const QPoint &) override {}
    QIcon RowIcon(int) const override { return {}; }
    void RefreshCounters(int, int) override {}
    void OpenDetails() override {}
    void ShowHotDealPreview() override {}
    void UpdateSelectedOrder() override {}

private:
    int m_node;
};

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The texts of every visible row, as the view asks for them when it paints.
inline int ScreenTexts(QTableView &list)
{
    const int first = list.rowAt(0);
    const int last = list.rowAt(list.viewport()->height() - 1);
    int cells = 0;
    for (int r = first; r >= 0 && r <= (last < 0 ? list.model()->rowCount() - 1 : last); ++r)
        for (int c = 0; c < list.model()->columnCount(); ++c)
            cells += list.model()->index(r, c).data().toString().isEmpty() ? 0 : 1;
    return cells;
}

// The screen painted and its texts read.
inline int ReadScreen(QTableView &list)
{
    list.viewport()->repaint();
    return ScreenTexts(list);
}

// Before the QApplication: a private home, offscreen unless told otherwise.
inline void PrepareBenchProcess()
{
    TestEnv::PrepareProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The globals a list needs: the database and the list states.
inline TestApp::Options BenchOptions()
{
    TestApp::Options options;
    options.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }},
                     {GlobalSlot::ListStates, [] { return std::make_unique<ListStateMap>(); }}};
    return options;
}

// Refill up to the first screen of texts: the median of five, after a warm one.
template<class List>
double MedianRefillMs(List &list)
{
    list.Refill();
    ReadScreen(list);
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        list.Refill();
        const int cells = ReadScreen(list);
        runs.push_back(timer.nsecsElapsed() / 1e6);
        if (cells == 0)
            std::printf("warning: the first screen showed no text\n");
    }
    return Median(runs);
}

// The list's screen as a bare grid draws it: the viewport's size, the font,
// the row height and the visible columns' widths.
struct Screen
{
    QSize size;
    QFont font;
    int rowHeight = 0;
    std::vector<int> widths;
};

inline Screen ScreenOf(QTableView &list)
{
    Screen screen {list.viewport()->size(), list.font(), qMax(1, list.verticalHeader()->defaultSectionSize()), {}};
    for (int c = 0; c < list.model()->columnCount(); ++c)
        screen.widths.push_back(list.columnWidth(c));
    return screen;
}

// The screen's texts drawn once each, one to a cell, as the least a screen
// that shows them needs: the list's refill is timed until its own paint.
inline void DrawBare(const Screen &screen, const std::vector<QStringList> &rows)
{
    QImage image(screen.size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setFont(screen.font);
    painter.setPen(Qt::black);
    int y = 0;
    for (const QStringList &texts : rows) {
        if (y >= screen.size.height())
            break;
        int x = 0;
        for (size_t c = 0; c < screen.widths.size() && c < size_t(texts.size()) && x < screen.size.width(); ++c) {
            painter.drawText(QRect(x, y, screen.widths[c], screen.rowHeight),
                             int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), texts[int(c)]);
            x += screen.widths[c];
        }
        y += screen.rowHeight;
    }
}

// A member feels a pause of this much on the window's thread.
inline constexpr double FeltMs = 50;

// Resident anonymous memory (the heap and mapped blocks, not the program's
// code and files), less SQLite's own; freed memory handed back first.
inline qint64 Resident()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong() * 1024 - qint64(sqlite3_memory_used());
    }
    return 0;
}

struct RefillBesideBare
{
    // Until the screen's texts are there; of that, the window's thread's own time.
    double refillMs = 0, bareMs = 0, windowMs = 0;
    bool kept = true;
};

// A refill up to the screen of texts, the rows read aside included (the
// events that bring them run as the program's loop would run them): its
// time, and the window's thread's share of it in `windowMs` (the call, each
// stretch from the loop waking to its blocking again, the screen's texts).
template<class List>
double RefillShown(List &list, int *cells, double *windowMs)
{
    QElapsedTimer wall, stretch;
    double busy = 0;
    bool running = true;
    QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection blocks = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (running)
            busy += stretch.nsecsElapsed() / 1e6;
        running = false;
    });
    const QMetaObject::Connection wakes = QObject::connect(loop, &QAbstractEventDispatcher::awake, [&] {
        if (!running)
            stretch.restart();
        running = true;
    });
    wall.start();
    stretch.start();
    list.Refill();
    // Until the read it left to the database's reader is shown (a list may
    // keep its old rows meanwhile): the answer's own event wakes the loop.
    // The timer only bounds the wait.
    QTimer wake;
    wake.start(1000);
    while ((list.RowsPending() || list.AwaitsReadAside()) && wall.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake.stop();
    QCoreApplication::processEvents();
    if (!running)
        stretch.restart();
    // The paint the refill asked for, once: the events above mostly ran it
    // already, and a repaint on top was a second paint the program never does.
    QCoreApplication::sendPostedEvents(list.window(), QEvent::UpdateRequest);
    *cells = ScreenTexts(list);
    busy += stretch.nsecsElapsed() / 1e6;
    QObject::disconnect(blocks);
    QObject::disconnect(wakes);
    *windowMs = busy;
    return wall.nsecsElapsed() / 1e6;
}

// Where the bare page holding `row` starts: where the cursor's page of it
// starts, or 64 rows from the end where that page is short of a screen (the
// last page mostly is, and the list then reads the page before it too).
inline int BarePageStart(int row, int rows)
{
    return qMax(0, qMin(row / RecordCursor::PageSize * RecordCursor::PageSize, rows - RecordCursor::PageSize));
}

// The loop runs as it does between two polls, until the view holds every
// row a refill left it to take a slice a turn.
template<class List>
void SettleBetweenRefills(List &list)
{
    QElapsedTimer clock;
    clock.start();
    while (list.model()->rowCount() < list.RowCount() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Five refills up to the screen of texts with `row` selected and five runs
// of the bare work, by turns, so both see the same machine; the medians.
// `change`, when given, runs (untimed) before each refill and each bare
// run, as a poll's new rows come before the refill they set off.
template<class List, class Bare>
RefillBesideBare MeasureRefill(List &list, int row, Bare bare, const std::function<void()> &change = {})
{
    list.SelectItem(row, true);
    ReadScreen(list);
    // Kept means the same record selected after each refill, wherever the
    // rows added meanwhile put it.
    const QStringList keptKeys = list.SelectedKeys();
    int cells = 0;
    double windowMs = 0;
    RefillShown(list, &cells, &windowMs);
    std::vector<double> refills, bareRuns, window;
    RefillBesideBare out;
    for (int i = 0; i < 5; ++i) {
        SettleBetweenRefills(list);
        if (change)
            change();
        refills.push_back(RefillShown(list, &cells, &windowMs));
        window.push_back(windowMs);
        out.kept = out.kept && !keptKeys.isEmpty() && list.SelectedKeys() == keptKeys;
        if (cells == 0)
            std::printf("warning: the screen showed no text\n");
        // Whatever the refill left to the loop runs before the bare work,
        // which may run the loop itself, not inside it.
        SettleBetweenRefills(list);
        QCoreApplication::processEvents();
        if (change)
            change();
        bareRuns.push_back(bare());
    }
    out.refillMs = Median(refills);
    out.bareMs = Median(bareRuns);
    out.windowMs = Median(window);
    return out;
}

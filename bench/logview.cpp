// bench/logview [MB]: a log of that many megabytes (10 by default) shown in
// the log viewer, beside a bare viewer doing the same work plainly (the file
// read and split into lines, tabs turned into spaces to the viewer's stops,
// a QListView of uniform rows over a
// QStringListModel, a fixed font, scrolled to its end, shown) and a bare
// line-by-line read (shown, not a goal). Median of five runs of each, by turns.

#include "dialogs/CLogViewDlg.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

// Writes a log file of the requested size, times a plain line-by-line read of it once, then times
// five alternating pairs of showing it: the log viewer dialog, and a bare dialog that splits,
// tab-expands and lists the same lines. It prints each time's median and whether the viewer's
// median stays within 1.5 times the bare one's.
int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument gives 0, so the target is 0 and the log is empty.
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("import.log"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray line = "** 2008-06-02 09:30:00 InvImp.\tRow 12345\tstock ABC-1234\tskipped: no price \r\n";
        const qint64 target = qint64(megabytes) * 1024 * 1024;
        // Whole lines are written until the total reaches the target, so the file may exceed it by
        // up to one line.
        for (qint64 written = 0; written < target; written += line.size())
            out.write(line);
    }
    // Timed once, before the runs, so this figure is no median.
    QElapsedTimer bare;
    bare.start();
    qsizetype count = 0;
    {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        QTextStream stream(&in);
        QString line;
        while (stream.readLineInto(&line))
            ++count;
    }
    const double bareMs = double(bare.nsecsElapsed()) / 1e6;

    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // With five runs, index 2 is the middle value.
        return v[v.size() / 2];
    };
    std::vector<double> ours, plain;
    for (int run = 0; run < 5; ++run) {
        {
            QElapsedTimer viewer;
            viewer.start();
            CLogViewDlg dlg(path);
            dlg.show();
            // Processing pending events lets the show be handled inside the timed span.
            QApplication::processEvents();
            ours.push_back(double(viewer.nsecsElapsed()) / 1e6);
        }
        {
            QElapsedTimer viewer;
            viewer.start();
            QDialog dlg;
            auto *layout = new QVBoxLayout(&dlg);
            auto *list = new QListView(&dlg);
            list->setUniformItemSizes(true);
            list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            QStringList lines;
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                return 1;
            // Because the file ends in "\r\n", the split leaves a final empty element, so the
            // model gets one empty row after the last line.
            for (const QByteArray &bytes : in.readAll().split('\n')) {
                const QString line = QString::fromUtf8(bytes.endsWith('\r') ? bytes.chopped(1) : bytes);
                QString shown;
                shown.reserve(line.size() + 32);
                for (const QChar c : line) {
                    if (c != u'\t') {
                        shown += c;
                        continue;
                    }
                    // Each tab adds min(8, 10 - (len + 1) % 10) + 1 spaces; with 5 characters
                    // before it, that is min(8, 4) + 1 = 5, ending at column 10.
                    for (int k = qMin(8, 10 - int(shown.size() + 1) % 10); k >= 0; --k)
                        shown += u' ';
                }
                lines.append(shown);
            }
            // The model is parented to the dialog, so it is freed with the dialog at the end of
            // the block.
            list->setModel(new QStringListModel(lines, &dlg));
            layout->addWidget(list);
            dlg.resize(640, 420);
            list->scrollToBottom();
            dlg.show();
            QApplication::processEvents();
            plain.push_back(double(viewer.nsecsElapsed()) / 1e6);
        }
    }
    const double viewerMs = median(ours), plainMs = median(plain);
    std::printf("%d MB, %lld lines, median of 5: viewer %.0f ms, bare viewer %.0f ms, bare line read %.0f ms\n",
                megabytes, static_cast<long long>(count), viewerMs, plainMs, bareMs);
    const double ratio = viewerMs / plainMs;
    std::printf("goal log viewer showing a %d MB log: %.2fx a bare list view of the same lines (target at most 1.5x): %s\n",
                megabytes, ratio, ratio <= 1.5 ? "met" : "missed");
    return 0;
}

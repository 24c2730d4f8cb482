#include "CLogViewDlg.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// Every row is one line of one font, so the view takes the first row's size
// for all: that size is the longest line's, and the view scrolls sideways
// as far as the longest line goes.
class LogLinesModel : public QStringListModel
{
public:
    LogLinesModel(const QStringList &lines, const QFont &font, QObject *parent) : QStringListModel(lines, parent)
    {
        const QFontMetrics metrics(font);
        qsizetype longest = 0;
        for (const QString &line : lines)
            longest = qMax(longest, line.size());
        QString widest;
        for (const QString &line : lines) {
            if (line.size() == longest) {
                widest = line;
                break;
            }
        }
        m_rowSize = QSize(metrics.horizontalAdvance(widest) + 2 * metrics.averageCharWidth(), metrics.height());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::SizeHintRole)
            return m_rowSize;
        return QStringListModel::data(index, role);
    }

private:
    QSize m_rowSize;
};

} // namespace

QString CLogViewDlg::ExpandTabs(const QString &line)
{
    qsizetype tab = line.indexOf(u'\t');
    if (tab < 0)
        return line;
    QString out;
    out.reserve(line.size() + 32);
    qsizetype from = 0;
    // The text between tabs goes in whole: a character at a time held a
    // large log's opening.
    for (; tab >= 0; from = tab + 1, tab = line.indexOf(u'\t', from)) {
        out.append(QStringView(line).mid(from, tab - from));
        const int column = int(out.size());
        const int extra = qMin(8, 10 - (column + 1) % 10);
        out.resize(out.size() + extra + 1, u' ');
    }
    out.append(QStringView(line).mid(from));
    return out;
}

QStringList CLogViewDlg::ReadLogLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.append(ExpandTabs(QString::fromUtf8(bytes.constData() + start, stop - start)));
        start = end + 1;
    }
    return lines;
}

CLogViewDlg::CLogViewDlg(const QString &path, QWidget *parent) : QDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("CLogViewDlg"));
    setWindowTitle(QStringLiteral("Log View"));
    auto *layout = new QVBoxLayout(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("logList"));
    // Every row is one line of one font: the view need not measure them.
    m_list->setUniformItemSizes(true);
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_model = new LogLinesModel(ReadLogLines(path), m_list->font(), this);
    m_list->setModel(m_model);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLogViewDlg::accept);
    resize(640, 420);
    m_list->scrollToBottom();
}

QStringList CLogViewDlg::Lines() const
{
    return m_model->stringList();
}

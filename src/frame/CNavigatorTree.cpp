/*
 * Shows a NavigatorModel as a one-column tree whose items carry each node's id in Qt::UserRole.
 * RebuildTree builds the model only once, and Fill turns its items into tree items and then
 * selects the home node of the tree's mode; ForceRebuild clears the built flag first. m_filling
 * keeps nodeSelected quiet while Fill runs. The counter, bold and caption calls find items by id
 * with a linear walk and keep the item text in step with the model.
 */
#include "CNavigatorTree.h"
#include "StyleIcons.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

namespace {

// Maps a model node's image number to a standard style icon; any number not listed here gets
// SP_DirIcon.
QStyle::StandardPixmap ImagePixmap(int image)
{
    switch (image) {
    case 16: return QStyle::SP_DirHomeIcon;
    case 2: return QStyle::SP_FileDialogDetailedView;
    case 3: return QStyle::SP_DirClosedIcon;
    case 5: return QStyle::SP_FileDialogListView;
    case 6: return QStyle::SP_DialogHelpButton;
    case 7: return QStyle::SP_MessageBoxInformation;
    case 8: case 12: return QStyle::SP_DriveNetIcon;
    case 14: case 15: return QStyle::SP_DialogApplyButton;
    default: return QStyle::SP_DirIcon;
    }
}

} // namespace

CNavigatorTree::CNavigatorTree(int mode, QWidget *parent) : QTreeWidget(parent), m_model(mode)
{
    // Mode 1 names the tree CarsTree and any other mode PartsTree; Fill uses the same test to pick
    // the home node.
    setObjectName(mode == 1 ? QStringLiteral("CarsTree") : QStringLiteral("PartsTree"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    // A caption is never cut short: a bar narrowed by the member scrolls.
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Fill clears and refills the tree, which moves the current item many times; m_filling keeps
    // those moves from reaching nodeSelected, so only the home-node selection made after the flag
    // drops is reported.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && !m_filling)
            emit nodeSelected(item->data(0, Qt::UserRole).toInt());
    });
}

void CNavigatorTree::RebuildTree(const QString &role)
{
    // A built model keeps the existing items, and the role given is ignored.
    if (m_model.IsBuilt())
        return;
    m_model.Build(role);
    Fill();
}

void CNavigatorTree::ForceRebuild(const QString &role)
{
    m_model.ResetBuilt();
    RebuildTree(role);
}

void CNavigatorTree::Fill()
{
    m_filling = true;
    clear();
    // Node id to its tree item; value() gives null for a parent not yet placed, so that node
    // becomes a top-level item.
    QHash<int, QTreeWidgetItem *> items;
    for (const NavigatorModel::Item &node : m_model.Items()) {
        QTreeWidgetItem *parentItem = items.value(node.parent);
        auto *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
        item->setData(0, Qt::UserRole, node.id);
        item->setText(0, m_model.ItemCaption(node.id));
        item->setIcon(0, StyleIcon(style(), ImagePixmap(node.image)));
        items.insert(node.id, item);
    }
    // Only the roots and their direct children are expanded; deeper levels start collapsed.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = topLevelItem(i);
        root->setExpanded(true);
        for (int c = 0; c < root->childCount(); ++c)
            root->child(c)->setExpanded(true);
    }
    m_filling = false;
    // When the home node is absent, SelectItemById returns false and nothing is selected or
    // emitted.
    SelectItemById(m_model.Mode() == 1 ? NodeCarsHome : NodeHome);
}

QTreeWidgetItem *CNavigatorTree::FindItemById(int id) const
{
    // The iterator needs a non-const tree; it walks every item depth-first, and the first item
    // with the id wins.
    QTreeWidgetItemIterator it(const_cast<CNavigatorTree *>(this));
    for (; *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == id)
            return *it;
    }
    return nullptr;
}

bool CNavigatorTree::SelectItemById(int id)
{
    QTreeWidgetItem *item = FindItemById(id);
    if (!item)
        return false;
    setCurrentItem(item);
    return true;
}

void CNavigatorTree::SetItemCounter(int id, int total, int fresh, bool bold)
{
    // When the model's SetCounter returns false, the item's caption and font stay as they are.
    if (!m_model.SetCounter(id, total, fresh))
        return;
    if (QTreeWidgetItem *item = FindItemById(id)) {
        item->setText(0, m_model.ItemCaption(id));
        QFont f = item->font(0);
        f.setBold(NavigatorModel::IsBold(fresh, bold));
        item->setFont(0, f);
    }
}

QSize CNavigatorTree::sizeHint() const
{
    QFont bold = font();
    bold.setBold(true);
    // Room for counters of up to four digits in bold, measured once, so a growing count does not
    // widen the tree.
    const int counters = QFontMetrics(bold).horizontalAdvance(QStringLiteral("  (0000/0000)"));
    // Column content, counter room, both frame sides and the vertical scroll bar: e.g. 180 + 90 +
    // 2×1 + 15 = 287, never below the base hint's width.
    const int width = sizeHintForColumn(0) + counters + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return QSize(qMax(width, QTreeWidget::sizeHint().width()), QTreeWidget::sizeHint().height());
}

void CNavigatorTree::SetItemBold(int id, bool bold)
{
    if (QTreeWidgetItem *item = FindItemById(id)) {
        QFont f = item->font(0);
        f.setBold(bold);
        item->setFont(0, f);
    }
}

QString CNavigatorTree::GetItemCaption(int id) const
{
    const QTreeWidgetItem *item = FindItemById(id);
    return item ? item->text(0) : QString();
}

void CNavigatorTree::RemoveGroup(int groupId)
{
    // The item is looked up before the model drops the group; deleting it also takes its children
    // out of the tree, and a null item makes delete do nothing.
    QTreeWidgetItem *item = FindItemById(groupId);
    m_model.RemoveGroup(groupId);
    delete item;
}

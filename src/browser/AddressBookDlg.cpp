/*
 * Address book groups form a tree read from an XAddressBookSet and shown in an
 * AddressBookGroupTree. The members of the current group are listed by passport id, and
 * ProfileFetcher turns those ids into rows. The shared AddressBook functions fill the tree, list a
 * subtree child first, delete a subtree, and move a member inside one SqlTransaction. NewGroup,
 * EditGroupDlg and ReAssignUserDlg only collect a name or a chosen group; AddressBookDlg runs them
 * and then writes through its own sets. In AddressBookDlg, m_current (the id of the tree's current
 * group) drives the member list and the buttons, and m_root may be neither edited nor deleted.
 * Members can also be dragged from the list onto a group, which the tree viewport's event filter
 * handles.
 */
#include "AddressBookDlg.h"

#include "BrowserDlg.h"
#include "MemberProfile.h"
#include "ProfileFetcher.h"

#include "app/AppCore.h"
#include "app/Interfaces.h"
#include "db/KVDatabase.h"
#include "db/SqlDb.h"
#include "db/XAddressBookSet.h"
#include "dialogs/AddressBookGroupTree.h"
#include "dialogs/DialogCommon.h"
#include "dialogs/XUserSearchListCtrl.h"

#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Rows are copied out of the set before any recursion, because each nested call runs a new select
// on the same set and moves its cursor.
struct GroupRow
{
    int id;
    QString name;
    int type;
};

// A parent of 0 means the top-level groups. Rows marked deleted are skipped.
QList<GroupRow> Children(XAddressBookSet &groups, int parent)
{
    QList<GroupRow> rows;
    if (parent == 0)
        groups.SelectTopGroups();
    else
        groups.SelectByParent(ABookGroupId(parent));
    for (; !groups.IsEOF(); groups.MoveNext())
        if (!groups.IsDeleted())
            rows.append({groups.GetId(), groups.GetName(), groups.GetType()});
    return rows;
}

// Recursive. Skipping excludeId drops that group together with its whole subtree, since its
// children are never reached. Nested items always use image 1.
void InsertChildren(AddressBookGroupTree &tree, XAddressBookSet &groups, QTreeWidgetItem *parent, int parentId,
                    int excludeId)
{
    for (const GroupRow &row : Children(groups, parentId)) {
        if (row.id == excludeId)
            continue;
        QTreeWidgetItem *item =
            tree.InsertGroupItem(row.name, 1, 1, AddressBookGroupTree::Group, row.id, parent, nullptr);
        InsertChildren(tree, groups, item, row.id, excludeId);
    }
}

// The member rows carry the member's passport id; the tree takes them as drops.
class MemberList : public XUserSearchListCtrl
{
public:
    using XUserSearchListCtrl::XUserSearchListCtrl;

protected:
    // Only the member type is offered, and eventFilter checks for it on drops.
    QStringList mimeTypes() const override { return {QLatin1String(AddressBook::MemberMimeType)}; }
    // Only the first dragged row goes into the data: its column 0 text, the passport id, as UTF-8.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        data->setData(QLatin1String(AddressBook::MemberMimeType), items.first()->text(0).toUtf8());
        return data;
    }
};

QPushButton *Button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, no button becomes the dialog's default when it takes focus, so Enter
    // does not press it.
    b->setAutoDefault(false);
    return b;
}

AddressBookGroupTree *GroupTree(QWidget *parent, const char *name)
{
    auto *tree = new AddressBookGroupTree(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setHeaderHidden(true);
    tree->InitImageList();
    return tree;
}

QTreeWidgetItem *GroupItem(AddressBookGroupTree &tree, int id)
{
    return tree.FindItem(AddressBookGroupTree::Group, id);
}
} // namespace

// --- shared --------------------------------------------------------------------------------

int AddressBook::GroupOf(const QTreeWidgetItem *item)
{
    // A null item gives 0, which the code treats as no group: MoveMember refuses a target of 0 or
    // less, and UpdateButtons needs a value above 0.
    return item ? int(AddressBookGroupTree::KeyOf(item).second) : 0;
}

QTreeWidgetItem *AddressBook::FillGroupTree(AddressBookGroupTree &tree, XAddressBookSet &groups, int excludeId)
{
    tree.clear();
    // clear() leaves the map's entries dangling; deleting through the tree keeps it true.
    while (tree.topLevelItemCount() > 0)
        tree.DeleteItemTree(tree.topLevelItem(0));
    // A root group is created when none exists, so even an empty book shows one.
    if (!groups.RootGroupExists())
        groups.AddRootGroup();
    QTreeWidgetItem *root = nullptr;
    for (const GroupRow &row : Children(groups, 0)) {
        if (row.id == excludeId)
            continue;
        // Root-type groups get image 0 and all others image 1.
        const int image = row.type == ABOOK_ROOT_TYPE ? 0 : 1;
        QTreeWidgetItem *item =
            tree.InsertGroupItem(row.name, image, image, AddressBookGroupTree::Group, row.id, nullptr, nullptr);
        InsertChildren(tree, groups, item, row.id, excludeId);
        // The first root-type top-level row becomes the current item. Null is returned when no
        // such row is shown, for example when it is excludeId.
        if (row.type == ABOOK_ROOT_TYPE && !root)
            root = item;
    }
    if (root) {
        tree.setCurrentItem(root);
        root->setExpanded(true);
    }
    return root;
}

// Post-order. Group 5 with children 6 (which has child 7) and 8 gives 7, 6, 8, 5, so each group
// comes after all its descendants.
QList<int> AddressBook::SubtreeChildrenFirst(XAddressBookSet &groups, int groupId)
{
    QList<int> ids;
    for (const GroupRow &row : Children(groups, groupId))
        ids += SubtreeChildrenFirst(groups, row.id);
    ids.append(groupId);
    return ids;
}

bool AddressBook::DeleteGroupTree(XAddressBookSet &groups, XAddressBookUsers &users, int groupId)
{
    try {
        // The whole list is gathered before any delete, so the deletes do not disturb the set's
        // select walk.
        const QList<int> ids = SubtreeChildrenFirst(groups, groupId);
        SqlTransaction transaction(theDatabase().Connection());
        for (int id : ids) {
            // Each group's member rows go before the group row itself.
            users.DeleteByGroup(ABookGroupId(id));
            groups.DeleteGroup(ABookGroupId(id));
        }
        transaction.Commit();
        return true;
    } catch (const DbException &) {
        return false;
    }
}

bool AddressBook::MoveMember(XAddressBookUsers &users, int fromGroup, int toGroup, const QString &passportId)
{
    // Moving within the same group, or to no group (0 from GroupOf of nothing), writes nothing.
    if (fromGroup == toGroup || toGroup <= 0)
        return false;
    const PassportId passport(passportId);
    try {
        SqlTransaction transaction(theDatabase().Connection());
        // When the member is not removed from the source group, no add is tried and the
        // transaction is not committed.
        if (!users.RemoveUser(ABookGroupId(fromGroup), passport))
            return false;
        // A member already in the target group is not added twice; the move then amounts to the
        // removal.
        if (!users.IsUserInGroup(passport, ABookGroupId(toGroup)) && !users.AddUser(ABookGroupId(toGroup), passport))
            return false;
        transaction.Commit();
        return true;
    } catch (const DbException &) {
        return false;
    }
}

// --- NewGroup ------------------------------------------------------------------------------

NewGroup::NewGroup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewGroup"));
    setWindowTitle(QStringLiteral("Create new group"));
    DialogCommon::FitTitle(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name:"), this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    layout->addWidget(m_name);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &NewGroup::accept);
    connect(box, &QDialogButtonBox::rejected, this, &NewGroup::reject);
}

namespace {

// NewGroup and EditGroupDlg refuse an empty name alike.
bool GroupNameGiven(const QString &name, QWidget *field)
{
    if (!name.isEmpty())
        return true;
    // The same message is shown by NewGroup and by EditGroupDlg.
    theApp().ShowMessageBox(QStringLiteral("- Name of group must be entered!\n\nPlease correct information and "
                                           "try again"),
                            QStringLiteral("Validation Error"), MsgBox::IconError);
    field->setFocus();
    return false;
}

} // namespace

QString NewGroup::Name() const
{
    // Trimmed, so a name made only of spaces counts as empty and is refused.
    return m_name->text().trimmed();
}

void NewGroup::accept()
{
    if (!GroupNameGiven(Name(), m_name))
        return;
    // The dialog closes only after the name check; after a refusal it stays open with focus in the
    // name field.
    QDialog::accept();
}

// --- EditGroupDlg --------------------------------------------------------------------------

EditGroupDlg::EditGroupDlg(QWidget *parent) : QDialog(parent), m_groups(new XAddressBookSet)
{
    // The dialog owns m_groups and deletes it in its destructor.
    setObjectName(QStringLiteral("EditGroupDlg"));
    setWindowTitle(QStringLiteral("Edit Group"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name:"), this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    layout->addWidget(m_name);
    m_label = new QLabel(QStringLiteral("Change parent group:"), this);
    layout->addWidget(m_label);
    m_tree = GroupTree(this, "parentTree");
    layout->addWidget(m_tree, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &EditGroupDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &EditGroupDlg::reject);
    resize(300, 360);
}

EditGroupDlg::~EditGroupDlg()
{
    delete m_groups;
}

void EditGroupDlg::SetGroup(int id, int parentId, bool mayMove, const QString &name)
{
    m_id = id;
    m_parent = parentId;
    // The chosen parent starts as the current one, so accepting with moving off, or with no tree
    // selection, keeps the group where it is.
    m_chosenParent = parentId;
    m_mayMove = mayMove;
    m_name->setText(name);
}

QString EditGroupDlg::Name() const
{
    return m_name->text().trimmed();
}

void EditGroupDlg::showEvent(QShowEvent *event)
{
    // The tree is filled when the dialog is shown rather than when it is built, because SetGroup
    // comes after construction and m_id is needed to leave out the group's own subtree.
    m_label->setEnabled(m_mayMove);
    m_tree->setEnabled(m_mayMove);
    if (m_mayMove) {
        AddressBook::FillGroupTree(*m_tree, *m_groups, m_id);
        // When the parent is not found in the tree, nothing is selected.
        if (QTreeWidgetItem *parent = GroupItem(*m_tree, m_parent)) {
            m_tree->setCurrentItem(parent);
            parent->setExpanded(true);
        }
    }
    QDialog::showEvent(event);
}

void EditGroupDlg::accept()
{
    if (!GroupNameGiven(Name(), m_name))
        return;
    if (m_mayMove && m_tree->currentItem())
        m_chosenParent = AddressBook::GroupOf(m_tree->currentItem());
    QDialog::accept();
}

// --- ReAssignUserDlg -----------------------------------------------------------------------

ReAssignUserDlg::ReAssignUserDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReAssignUserDlg"));
    setWindowTitle(QStringLiteral("ReAssign User"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select group:"), this));
    m_tree = GroupTree(this, "groupTree");
    layout->addWidget(m_tree, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &ReAssignUserDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &ReAssignUserDlg::reject);
    resize(300, 360);
}

void ReAssignUserDlg::SetMember(int groupId, const QString &passportId)
{
    m_group = groupId;
    // The chosen group starts as the member's own, so accepting with nothing selected means no
    // move.
    m_chosen = groupId;
    m_passport = passportId;
}

void ReAssignUserDlg::showEvent(QShowEvent *event)
{
    // A local set, read afresh on each show.
    XAddressBookSet groups;
    AddressBook::FillGroupTree(*m_tree, groups);
    if (QTreeWidgetItem *item = GroupItem(*m_tree, m_group)) {
        m_tree->setCurrentItem(item);
        item->setExpanded(true);
    }
    QDialog::showEvent(event);
}

void ReAssignUserDlg::accept()
{
    if (m_tree->currentItem())
        m_chosen = AddressBook::GroupOf(m_tree->currentItem());
    QDialog::accept();
}

// --- AddressBookDlg ------------------------------------------------------------------------

AddressBookDlg::AddressBookDlg(QWidget *parent)
    : QDialog(parent), m_groups(new XAddressBookSet), m_users(new XAddressBookUsers)
{
    setObjectName(QStringLiteral("AddressBookDlg"));
    setWindowTitle(QStringLiteral("Address Book"));
    m_fetcher = new ProfileFetcher(this);
    BuildControls();
    // m_root is the first root-type group's id, or 0 when the tree has none.
    QTreeWidgetItem *root = AddressBook::FillGroupTree(*m_tree, *m_groups);
    m_root = AddressBook::GroupOf(root);
    m_current = m_root;
    // The signal is connected after the first fill. Otherwise the fill's setCurrentItem would call
    // OnTreeSelection before the list and buttons are ready.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &AddressBookDlg::OnTreeSelection);
    ShowMembers();
    UpdateButtons();
}

AddressBookDlg::~AddressBookDlg()
{
    // Its thread's end is awaited serving events: while this dialog is still
    // whole, not among the children a widget deletes half torn down.
    delete m_fetcher;
    m_fetcher = nullptr;
    delete m_users;
    delete m_groups;
}

void AddressBookDlg::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *panes = new QHBoxLayout;
    m_tree = GroupTree(this, "groupTree");
    m_tree->setAcceptDrops(true);
    // Drag events arrive at the viewport, and eventFilter handles them there.
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(this);
    panes->addWidget(m_tree, 1);
    m_list = new MemberList(this);
    m_list->setObjectName(QStringLiteral("memberList"));
    m_list->InitColumns();
    m_list->setDragEnabled(true);
    // The list is only a drag source; it never takes drops.
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    panes->addWidget(m_list, 3);
    layout->addLayout(panes, 1);

    auto *buttons = new QHBoxLayout;
    m_details = Button(this, QStringLiteral("Details"), "detailsButton");
    m_deleteMember = Button(this, QStringLiteral("Delete"), "deleteMemberButton");
    m_reassign = Button(this, QStringLiteral("Reassign To Another Group"), "reassignButton");
    m_createGroup = Button(this, QStringLiteral("Create New Group"), "createGroupButton");
    m_deleteGroup = Button(this, QStringLiteral("Delete Group"), "deleteGroupButton");
    m_editGroup = Button(this, QStringLiteral("Edit Group"), "editGroupButton");
    QPushButton *close = Button(this, QStringLiteral("Close"), "closeButton");
    for (QPushButton *b : {m_createGroup, m_editGroup, m_deleteGroup, m_details, m_deleteMember, m_reassign})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_details, &QPushButton::clicked, this, &AddressBookDlg::OnDetails);
    connect(m_deleteMember, &QPushButton::clicked, this, &AddressBookDlg::OnDeleteMember);
    connect(m_reassign, &QPushButton::clicked, this, &AddressBookDlg::OnReassign);
    connect(m_createGroup, &QPushButton::clicked, this, &AddressBookDlg::OnCreateGroup);
    connect(m_deleteGroup, &QPushButton::clicked, this, &AddressBookDlg::OnDeleteGroup);
    connect(m_editGroup, &QPushButton::clicked, this, &AddressBookDlg::OnEditGroup);
    connect(close, &QPushButton::clicked, this, &AddressBookDlg::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &AddressBookDlg::UpdateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &AddressBookDlg::OnDetails);
    // Rows are added one by one as the fetcher delivers them.
    connect(m_fetcher, &ProfileFetcher::rowReady, this, [this](const QStringList &row) { m_list->AddRow(row); });
    connect(m_fetcher, &ProfileFetcher::failed, this, [](const QString &, const QString &message) {
        theApp().ShowMessageBox(MemberProfile::CannotFindText(message), QStringLiteral("Korvant"),
                                MsgBox::IconError);
    });
    resize(760, 420);
}

int AddressBookDlg::DoModal()
{
    // The dialog result is turned into the MsgBox ids that callers compare against.
    return exec() == QDialog::Accepted ? MsgBox::IdOk : MsgBox::IdCancel;
}

void AddressBookDlg::done(int result)
{
    // done covers accept, reject and close alike, so fetching is cancelled however the dialog
    // ends.
    m_fetcher->Cancel();
    QDialog::done(result);
}

QString AddressBookDlg::SelectedMember() const
{
    // Exactly one selected row is needed. None, or more than one, gives an empty id, which turns
    // the member buttons off.
    return m_list->selectedItems().size() == 1 ? m_list->GetSelectedText(0) : QString();
}

void AddressBookDlg::ShowMembers()
{
    m_list->DeleteAllRows();
    QStringList ids;
    // The list is reloaded from the database for m_current each time, then filled by the fetcher.
    m_users->SelectByGroup(ABookGroupId(m_current));
    for (; !m_users->IsEOF(); m_users->MoveNext())
        if (!m_users->IsDeleted())
            ids << m_users->GetPassportId();
    m_fetcher->Fetch(ids);
}

void AddressBookDlg::UpdateButtons()
{
    const bool member = !SelectedMember().isEmpty();
    m_details->setEnabled(member);
    m_deleteMember->setEnabled(member);
    m_reassign->setEnabled(member);
    // Neither the root group nor "no group" (0) may be edited or deleted.
    const bool group = m_current > 0 && m_current != m_root;
    m_editGroup->setEnabled(group);
    m_deleteGroup->setEnabled(group);
}

void AddressBookDlg::OnTreeSelection()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    m_current = AddressBook::GroupOf(item);
    // The selection is cleared before the list is refilled for the new group.
    m_list->clearSelection();
    ShowMembers();
    UpdateButtons();
}

void AddressBookDlg::SelectGroup(int groupId)
{
    if (QTreeWidgetItem *item = GroupItem(*m_tree, groupId))
        m_tree->setCurrentItem(item);
}

void AddressBookDlg::OnCreateGroup()
{
    NewGroup dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const int id = m_groups->AddGroup(ABookGroupId(m_current), dlg.Name());
    QTreeWidgetItem *parent = GroupItem(*m_tree, m_current);
    // An id below 1 means the add failed. When the add fails, or the current item cannot be found,
    // the tree is left unchanged.
    if (id < 1 || !parent)
        return;
    m_tree->InsertGroupItem(dlg.Name(), 1, 1, AddressBookGroupTree::Group, id, parent, nullptr);
    parent->setExpanded(true);
    // The parent stays current, so the member list and buttons keep showing it.
    m_tree->setCurrentItem(parent);
}

void AddressBookDlg::OnEditGroup()
{
    QTreeWidgetItem *item = GroupItem(*m_tree, m_current);
    if (!item || m_current == m_root)
        return;
    const int parentId = AddressBook::GroupOf(item->parent());
    const QTreeWidgetItem *rootItem = GroupItem(*m_tree, m_root);
    // A group directly under the root may move only when the root has another child. The group's
    // own subtree is left out of the choices, so with one child the root would be the only place
    // offered, and that is where the group already is.
    const bool mayMove = parentId != m_root || (rootItem && rootItem->childCount() > 1);
    EditGroupDlg dlg(this);
    dlg.SetGroup(m_current, parentId, mayMove, item->text(0));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // When moving is off, -1 goes to UpdateGroup, and the check below then skips the rebuild.
    const int newParent = mayMove ? dlg.ChosenParent() : -1;
    if (!m_groups->UpdateGroup(ABookGroupId(m_current), dlg.Name(), newParent))
        return;
    // A rename alone is shown by changing the item's text; only a change of parent rebuilds the
    // tree.
    item->setText(0, dlg.Name());
    if (newParent == -1 || newParent == parentId)
        return;
    // The id is saved first: the rebuild makes the root current, and OnTreeSelection then sets
    // m_current to the root.
    const int id = m_current;
    QTreeWidgetItem *root = AddressBook::FillGroupTree(*m_tree, *m_groups);
    m_root = AddressBook::GroupOf(root);
    // Selecting the moved group again sets m_current back to it through OnTreeSelection.
    SelectGroup(id);
}

void AddressBookDlg::OnDeleteGroup()
{
    QTreeWidgetItem *item = GroupItem(*m_tree, m_current);
    if (!item || m_current == m_root)
        return;
    const QString text = QStringLiteral("Trying to delete group '") + item->text(0) + QStringLiteral("'\n\n") +
                         QStringLiteral("If you press OK \n") + QStringLiteral("\t- group will be deleted!\n") +
                         QStringLiteral("\t- all users will be deleted!\n") +
                         QStringLiteral("\t- all child groups will be deleted!\n");
    if (theApp().ShowMessageBox(text, QStringLiteral("Group Deleting Confirmation"),
                                MsgBox::YesNo | MsgBox::IconWarning) != MsgBox::IdYes)
        return;
    // After a failure, the tree and the list stay as they were.
    if (!AddressBook::DeleteGroupTree(*m_groups, *m_users, m_current)) {
        ShowChangeFailed();
        return;
    }
    // The parent is taken before the item is deleted. Making it current moves m_current there
    // through OnTreeSelection.
    QTreeWidgetItem *parent = item->parent();
    m_tree->DeleteItemTree(item);
    if (parent)
        m_tree->setCurrentItem(parent);
}

void AddressBookDlg::OnDeleteMember()
{
    const QString passport = SelectedMember();
    // The id must read as a positive number; otherwise nothing is asked or removed.
    if (passport.toLongLong() <= 0)
        return;
    const QString text = QStringLiteral("Trying to remove user... \n\n") + QStringLiteral("If you press OK \n") +
                         QStringLiteral("\t- user information will be removed from group!\n");
    if (theApp().ShowMessageBox(text, QStringLiteral("User Removing Confirmation"),
                                MsgBox::YesNo | MsgBox::IconWarning) != MsgBox::IdYes)
        return;
    // The result is not checked; the list is reloaded from the database either way.
    m_users->RemoveUser(ABookGroupId(m_current), PassportId(passport));
    ShowMembers();
    UpdateButtons();
}

void AddressBookDlg::OnReassign()
{
    const QString passport = SelectedMember();
    if (passport.isEmpty())
        return;
    ReAssignUserDlg dlg(this);
    dlg.SetMember(m_current, passport);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // When the member's own group is chosen again, nothing is written.
    if (dlg.ChosenGroup() != m_current && !AddressBook::MoveMember(*m_users, m_current, dlg.ChosenGroup(), passport))
        ShowChangeFailed();
    ShowMembers();
    UpdateButtons();
}

void AddressBookDlg::ShowChangeFailed()
{
    theApp().ShowMessageBox(QStringLiteral("The address book could not be changed."), QStringLiteral("Address Book"),
                            MsgBox::IconError);
}

void AddressBookDlg::OnDetails()
{
    const QString passport = SelectedMember();
    if (!passport.isEmpty())
        BrowserDlg::ShowExtendedProfile(this, passport, m_list->GetSelectedText(1));
}

void AddressBookDlg::SetDropHighlight(QTreeWidgetItem *item)
{
    if (m_dropItem == item)
        return;
    // The old item is cleared only while the tree still finds it under its id, so an item no
    // longer held by the tree is left alone.
    if (m_dropItem && GroupItem(*m_tree, AddressBook::GroupOf(m_dropItem)) == m_dropItem)
        m_dropItem->setBackground(0, QBrush());
    m_dropItem = item;
    if (m_dropItem) {
        m_dropItem->setBackground(0, palette().highlight());
        // A group with children is expanded while hovered, so deeper groups can be reached during
        // the same drag.
        if (m_dropItem->childCount() > 0)
            m_dropItem->setExpanded(true);
    }
}

bool AddressBookDlg::DropMember(QTreeWidgetItem *target, const QString &passportId)
{
    const int group = AddressBook::GroupOf(target);
    // A drop on empty space, on the current group, or without an id moves nothing.
    if (!target || group == m_current || passportId.isEmpty())
        return false;
    if (!AddressBook::MoveMember(*m_users, m_current, group, passportId)) {
        ShowChangeFailed();
        return false;
    }
    ShowMembers();
    UpdateButtons();
    return true;
}

bool AddressBookDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tree->viewport())
        return QDialog::eventFilter(watched, event);
    const QLatin1String type(AddressBook::MemberMimeType);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Other formats are not taken, so the viewport's own handling still sees them.
        if (!drag->mimeData()->hasFormat(type))
            return false;
        // Over empty space itemAt gives null: the highlight goes, but the drag stays accepted, and
        // a drop there is refused by DropMember.
        SetDropHighlight(m_tree->itemAt(drag->position().toPoint()));
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        SetDropHighlight(nullptr);
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        SetDropHighlight(nullptr);
        if (!drop->mimeData()->hasFormat(type))
            return false;
        // Only a single selected row is moved, as in the list the drag came from.
        const QString passport = SelectedMember();
        // The dropped id must match the single selected row; otherwise the drop is taken without
        // doing anything.
        if (passport.isEmpty() || passport != QString::fromUtf8(drop->mimeData()->data(type)))
            return true;
        if (DropMember(m_tree->itemAt(drop->position().toPoint()), passport))
            drop->acceptProposedAction();
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

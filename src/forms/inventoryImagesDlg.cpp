/*
 * Builds the page's six picture slots and keeps their controls in step with the page's
 * PictureCollection. ShowSlots copies the collection into the fields and reloads each preview from
 * its file, TakeControls copies the fields back, and CollectPictures does the latter, then
 * rebuilds the collection's pictures and rewrites the path fields from it. Apply, Cancel and the
 * sheet's sibling query all end in CollectPictures, so the collection holds what the controls show
 * whenever the sheet leaves the page.
 */
#include "inventoryImagesDlg.h"

#include "PictureSlots.h"

#include "app/WaitCursor.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

inventoryImagesDlg::inventoryImagesDlg(QWidget *parent) : PropertyPage(QStringLiteral("Car Pictures"), parent)
{
    setObjectName(QStringLiteral("inventoryImagesDlg"));
    auto *top = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("You may include up to six picture of the vehicle you are selling and type a "
                                           "brief description of the context of each photo."),
                            this);
    text->setWordWrap(true);
    top->addWidget(text);
    auto *grid = new QGridLayout;
    // Slots fill a three-column grid by index: i / 3 is the row and i % 3 the column, so slot 4 (i
    // = 3) opens the second row.
    for (int i = 0; i < SlotCount; ++i) {
        Slot &s = m_ui[size_t(i)];
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("slot%1").arg(i + 1));
        auto *cl = new QGridLayout(cell);
        cl->setContentsMargins(2, 2, 2, 2);
        // The preview draws the slot's own CPicture through its address, which stays valid because
        // m_ui is a fixed array member of the page.
        s.preview = new PictureBox(&s.image, cell);
        s.preview->setObjectName(QStringLiteral("preview%1").arg(i + 1));
        s.preview->setMinimumSize(150, 110);
        s.path = new QLineEdit(cell);
        s.path->setObjectName(QStringLiteral("path%1").arg(i + 1));
        s.path->setPlaceholderText(QStringLiteral("Picture %1").arg(i + 1));
        s.title = new QLineEdit(cell);
        s.title->setObjectName(QStringLiteral("title%1").arg(i + 1));
        s.title->setMaxLength(128);
        s.title->setPlaceholderText(QStringLiteral("Title"));
        auto *browse = new QPushButton(QStringLiteral("..."), cell);
        browse->setObjectName(QStringLiteral("browse%1").arg(i + 1));
        browse->setFixedWidth(28);
        auto *clear = new QPushButton(QStringLiteral("X"), cell);
        clear->setObjectName(QStringLiteral("clear%1").arg(i + 1));
        clear->setFixedWidth(28);
        cl->addWidget(s.preview, 0, 0, 1, 3);
        cl->addWidget(s.path, 1, 0);
        cl->addWidget(browse, 1, 1);
        cl->addWidget(clear, 1, 2);
        cl->addWidget(s.title, 2, 0, 1, 3);
        grid->addWidget(cell, i / 3, i % 3);
        // i is captured by value, so each button acts on its own slot.
        connect(browse, &QPushButton::clicked, this, [this, i] { Browse(i); });
        connect(clear, &QPushButton::clicked, this, [this, i] { Clear(i); });
    }
    top->addLayout(grid, 1);
    m_slots.CollectPictures();
}

void inventoryImagesDlg::ShowSlots()
{
    WaitCursor wait;
    for (int i = 0; i < SlotCount; ++i) {
        Slot &s = m_ui[size_t(i)];
        const QString file = m_slots.File(i).trimmed();
        s.path->setText(file);
        s.title->setText(m_slots.Title(i));
        // Each image is destroyed before loading, so a slot with an empty path shows an empty
        // preview instead of its previous picture.
        s.image.Destroy();
        if (!file.isEmpty())
            LoadPictureFile(s.image, file);
        s.preview->update();
    }
    m_slots.CollectPictures();
}

void inventoryImagesDlg::TakeControls()
{
    for (int i = 0; i < SlotCount; ++i) {
        const Slot &s = m_ui[size_t(i)];
        // Paths are trimmed; titles are kept as typed.
        m_slots.SetPicture(i, s.path->text().trimmed(), s.title->text());
    }
}

void inventoryImagesDlg::CollectPictures()
{
    TakeControls();
    m_slots.CollectPictures();
    for (int i = 0; i < SlotCount; ++i)
        m_ui[size_t(i)].path->setText(m_slots.File(i));
}

void inventoryImagesDlg::Reload()
{
    for (int i = 0; i < SlotCount; ++i)
        m_slots.SetPicture(i, QString(), QString());
    ShowSlots();
}

void inventoryImagesDlg::Browse(int slot)
{
    // The sheet's next picture is looked for where the member found the last one.
    const QString file = PictureSlots::ChooseFile(m_lastFolder);
    if (file.isEmpty())
        return;
    m_lastFolder = QFileInfo(file).absolutePath();
    Slot &s = m_ui[size_t(slot)];
    CPicture image;
    // The file is loaded into a local picture first: a file TakeFile rejects leaves the slot's
    // picture and path as they were, though the folder is already remembered.
    if (!PictureSlots::TakeFile(this, file, image))
        return;
    s.image = image;
    s.path->setText(file);
    s.preview->update();
}

void inventoryImagesDlg::Clear(int slot)
{
    Slot &s = m_ui[size_t(slot)];
    s.path->clear();
    s.title->clear();
    s.image.Destroy();
    s.preview->update();
    // The emptied slot reaches the collection at once, without waiting for Apply.
    TakeControls();
}

bool inventoryImagesDlg::OnApply()
{
    WaitCursor wait;
    CollectPictures();
    return true;
}

void inventoryImagesDlg::OnCancel()
{
    WaitCursor wait;
    // Cancel also writes the controls into the collection, so edits on this page are kept as with
    // Apply.
    CollectPictures();
}

int inventoryImagesDlg::OnQuerySiblings(int)
{
    CollectPictures();
    return 0;
}

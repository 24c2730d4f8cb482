/*
 * Provides the framed preview widget that scales a picture down to fit, plus helpers that open a
 * file chooser and load a chosen file. PictureBox only borrows its CPicture through a pointer and
 * repaints whatever that picture holds. TakeFile loads into a local copy first, so the caller's
 * picture changes only when the load succeeds.
 */
#include "PictureSlots.h"

#include "app/AppCore.h"
#include "app/WaitCursor.h"

#include <QDir>
#include <QPainter>

// Only the pointer is kept, so the picture has to outlive the box.
PictureBox::PictureBox(const CPicture *image, QWidget *parent) : QWidget(parent), m_image(image)
{
    setMinimumSize(80, 60);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Shrinking by one pixel keeps the right and bottom edges of the frame inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // A null pointer or an empty picture paints only the frame.
    if (m_image && !m_image->isNull())
        DrawPictureFit(*m_image, painter, width(), height());
}

namespace PictureSlots {

QString FileFilter()
{
    return QStringLiteral("Image files (*.bmp;*.BMP;*.jpg;*.JPG;*.jpeg;*.JPEG)|*.bmp;*.BMP;*.jpg;*.JPG;*.jpeg;*.JPEG||");
}

QString ChooseFile(const QString &folder)
{
    return theApp().AskOpenFileName(QString(), FileFilter(), folder, FileFolders::Kind::Pictures);
}

bool TakeFile(QWidget *parent, const QString &path, CPicture &image)
{
    CPicture loaded;
    bool ok;
    {
        // The wait cursor ends with this block, before any error box appears.
        WaitCursor wait;
        ok = LoadPictureFile(loaded, path);
    }
    if (!ok) {
        Q_UNUSED(parent);
        theApp().ShowMessageBox(QStringLiteral("%1\nis not a picture that can be read. Please choose a BMP or JPEG "
                                               "file.")
                                    .arg(path),
                                QStringLiteral("Error"), MsgBox::IconError);
        return false;
    }
    // The caller's picture is replaced only on a successful load.
    image = loaded;
    return true;
}

} // namespace PictureSlots

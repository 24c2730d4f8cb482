/*
 * Loads, scales, encodes and draws the program's pictures, a QImage that also keeps its JPEG
 * quality. Loading picks the reader's format from the file extension through TypeOfPath and
 * FormatOf, or leaves the choice to Qt. Saving and encoding always write JPEG at m_quality.
 * ScaleToFit changes the pixels themselves, while FitPictureSize only computes the size
 * DrawPictureFit draws at and leaves the image as it is.
 */
#include "CPicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>

namespace {
const char *FormatOf(int type)
{
    switch (type) {
    case CPicture::TypeBmp:
        return "BMP";
    case CPicture::TypeJpeg:
        return "JPG";
    default:
        return nullptr;  // the reader detects the format itself
    }
}
} // namespace

int CPicture::TypeOfPath(const QString &path)
{
    // Only the file name is examined, so a dot in a folder name is ignored: "a.tar.JPG" gives
    // "jpg" and TypeJpeg.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return TypeUnknown;
    const QString ext = name.mid(dot + 1).toLower();
    if (ext == QLatin1String("bmp"))
        return TypeBmp;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return TypeJpeg;
    return TypeUnknown;
}

bool CPicture::Load(const QString &path, int type)
{
    // Loads into a temporary, so a failed load leaves the current pixels as they were.
    QImage loaded;
    if (!loaded.load(path, FormatOf(type)) || loaded.isNull())
        return false;
    *static_cast<QImage *>(this) = loaded;
    return true;
}

void CPicture::Resample(int width, int height)
{
    if (isNull())
        return;
    *static_cast<QImage *>(this) =
        scaled(qMax(1, width), qMax(1, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Writes JPEG whatever the path's extension, so saving to "x.bmp" still produces JPEG bytes.
bool CPicture::Save(const QString &path) const
{
    return !isNull() && QImage::save(path, "JPG", m_quality);
}

QByteArray CPicture::Encode() const
{
    QByteArray bytes;
    if (isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encode drops any partial bytes, so callers see an empty array.
    if (!QImage::save(&buffer, "JPG", m_quality))
        bytes.clear();
    return bytes;
}

bool LoadPictureFile(CPicture &image, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name ending in "." is refused here, although TypeOfPath would give TypeUnknown and let the
    // reader guess.
    if (dot < 0 || dot == name.size() - 1)
        return false;
    return image.Load(path, CPicture::TypeOfPath(path));
}

void ScaleToFit(CPicture &image, int limit)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    // A limit below 1 does nothing. Example: 4000x3000 with limit 1000 takes the wide branch,
    // ratio 0.75, and is resampled to 1000x750.
    if (limit < 1 || qMax(w, h) <= limit)
        return;
    if (w >= h) {
        const float ratio = float(h) / float(w);
        image.Resample(limit, qMax(1, int(float(limit) * ratio)));
    } else {
        const float ratio = float(w) / float(h);
        image.Resample(qMax(1, int(float(limit) * ratio)), limit);
    }
}

QSize FitPictureSize(const QSize &image, const QSize &box)
{
    const int iw = image.width(), ih = image.height();
    const int bw = box.width(), bh = box.height();
    // An image with a zero or negative side fits as 0x0.
    if (iw <= 0 || ih <= 0)
        return {0, 0};
    const double ratio = double(iw) / double(ih);
    const bool wideOver = iw > bw, highOver = ih > bh;
    if (!wideOver && !highOver)
        return image;
    auto byWidth = [&] { return QSize(bw, qMax(1, int(bw / ratio))); };
    auto byHeight = [&] { return QSize(qMax(1, int(bh * ratio)), bh); };
    if (wideOver && !highOver)
        return byWidth();
    if (highOver && !wideOver)
        return byHeight();
    // Both sides overflow: scale by the side that overshoots more in pixels, and switch to the
    // other side if the result still overflows. Example: 1000x800 in 500x500 overshoots 500
    // against 300, byWidth gives 500x400, which fits.
    if (iw - bw > ih - bh) {
        const QSize s = byWidth();
        return s.height() > bh ? byHeight() : s;
    }
    const QSize s = byHeight();
    return s.width() > bw ? byWidth() : s;
}

void DrawPictureFit(const CPicture &image, QPainter &painter, int width, int height)
{
    if (image.isNull())
        return;
    const QSize size = FitPictureSize(image.size(), QSize(width, height));
    // Drawn at the top-left corner, not centred in the box.
    painter.drawImage(QRect(QPoint(0, 0), size), image);
}

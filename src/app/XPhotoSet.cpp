/*
 * Holds up to SlotCount pictures, each as a small and a big JPEG encoding, and moves them between
 * picture files and the data folder. Incoming pictures are scaled to SmallSide or BigSide and
 * given SmallQuality or BigQuality. Stored files are named record_number_sm.jpg and
 * record_number_big.jpg in a folder of the data folder, and quote pictures sit in its
 * Korvant::OutcomingFolder subfolder with a qt_ prefix. The inventory routines first accept only
 * short record ids of letters, digits, '_' and '-', then replace, copy or remove files number by
 * number.
 */
#include "XPhotoSet.h"

#include "AppCore.h"
#include "Constants.h"
#include "XSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// A load failure returns false; on success the picture fits within side and will encode at
// quality.
bool LoadScaled(CPicture &picture, const QString &path, int side, int quality)
{
    if (!LoadPictureFile(picture, path))
        return false;
    ScaleToFit(picture, side);
    picture.SetJpegQuality(quality);
    return true;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file; the user is told which path failed and why.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    if (AppCore *app = theAppIfAny())
        app->ShowMessageBox(QStringLiteral("An error occurred while accessing %1.\n%2").arg(path, f.errorString()),
                            QStringLiteral("Error"), MsgBox::IconError);
    return false;
}
} // namespace

const XPhotoSet::Slot &XPhotoSet::GetSlot(int index) const
{
    // An out-of-range index gets a shared empty slot instead of reading outside the array.
    static const Slot empty;
    return index >= 0 && index < SlotCount ? m_slots[size_t(index)] : empty;
}

void XPhotoSet::SetSlot(int index, const CPicture &small, const CPicture &big)
{
    SetSlotBytes(index, small.Encode(), big.Encode());
}

void XPhotoSet::SetSlotBytes(int index, const QByteArray &small, const QByteArray &big)
{
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= SlotCount)
        return;
    m_slots[size_t(index)] = Slot{small, big};
}

bool XPhotoSet::ConvertToJpeg(const QString &source, const QString &target, bool big)
{
    CPicture picture;
    if (!LoadScaled(picture, source, big ? BigSide : SmallSide, big ? BigQuality : SmallQuality))
        return false;
    return picture.Save(target);
}

QString XPhotoSet::PairBase(const QString &path)
{
    // Only the file name counts: a "_" in a folder name is not the pair's.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Example: "C:/a_b/car_sm.jpg" gives "C:/a_b/car", while "C:/a_b/car.jpg" gives empty because
    // its last underscore lies in the folder name; only '/' counts as a separator.
    const qsizetype underscore = path.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0 || underscore < slash)
        return {};
    return path.left(underscore);
}

bool XPhotoSet::LoadPhoto(const QString &path, int index, bool fromPair)
{
    if (index < 0 || index >= SlotCount)
        return false;
    CPicture small, big;
    if (!fromPair) {
        // From a single picture both sizes are decoded and scaled separately.
        if (!LoadScaled(small, path, SmallSide, SmallQuality) || !LoadScaled(big, path, BigSide, BigQuality))
            return false;
    } else {
        const QString base = PairBase(path);
        if (base.isEmpty())
            return false;
        // From a pair, the stored sizes are loaded as they are, without scaling, and only the
        // quality is set.
        if (!LoadPictureFile(small, base + QLatin1String("_sm.jpg")) ||
            !LoadPictureFile(big, base + QLatin1String("_big.jpg")))
            return false;
        small.SetJpegQuality(SmallQuality);
        big.SetJpegQuality(BigQuality);
    }
    SetSlot(index, small, big);
    return true;
}

bool XPhotoSet::SavePhotoFiles(int index, const QString &smallPath, const QString &bigPath) const
{
    const Slot &slot = GetSlot(index);
    // An empty slot writes nothing and counts as success.
    if (slot.IsEmpty())
        return true;
    // The big file is not written when the small one fails.
    return WriteFile(smallPath, slot.small) && WriteFile(bigPath, slot.big);
}

QString XPhotoSet::GetPhotoFileName(const QString &folder, const QString &recordId, const QString &number, bool big)
{
    // The parts are joined as given: folder "Images", record "42", number "3" and big give the
    // data folder followed by "Images/42_3_big.jpg".
    return QStringLiteral("%1%2/%3_%4_%5.jpg")
        .arg(theApp().GetDataFolder(), folder, recordId, number, big ? QStringLiteral("big") : QStringLiteral("sm"));
}

QString XPhotoSet::GetQuotePhotoFileName(const QString &folder, const QString &recordId, const QString &number,
                                         bool big)
{
    // Like GetPhotoFileName, but inside the Korvant::OutcomingFolder subfolder and with a qt_
    // prefix.
    return QStringLiteral("%1%2/%3/qt_%4_%5_%6.jpg")
        .arg(theApp().GetDataFolder(), folder, QLatin1String(Korvant::OutcomingFolder), recordId, number,
             big ? QStringLiteral("big") : QStringLiteral("sm"));
}

void XPhotoSet::LoadInventoryPicture(PictureHolder &holder, const QString &source, const QString &stockNumber,
                                     qint64 id)
{
    // Sources containing "ITR" take the picture from the settings' images folder by stock number;
    // all others use big photo 1 of the record in the part images folder.
    if (source.contains(QLatin1String("ITR"))) {
        const XSettings *settings = theSettingsIfAny();
        if (!settings || stockNumber.isEmpty())
            return;
        QString folder;
        // GetImagesFolder may throw; then no picture is loaded.
        try {
            folder = settings->GetImagesFolder();
        } catch (const std::exception &) {
            return;  // no ITrackPro installation to take pictures from
        }
        const QString base = QDir(folder).filePath(stockNumber + QLatin1String("_01"));
        // The extensions are tried in this order, and the first existing file ends the search even
        // when it cannot be loaded.
        for (const char *ext : {".jpg", ".jpeg", ".gif", ".bmp"}) {
            const QString path = base + QLatin1String(ext);
            if (!QFileInfo::exists(path))
                continue;
            CPicture picture;
            if (LoadPictureFile(picture, path)) {
                holder.image = picture;
                holder.path = path;
            }
            return;
        }
        return;
    }
    const QString path = GetPhotoFileName(QLatin1String(Korvant::PartImagesFolder), QString::number(id),
                                          QStringLiteral("1"), true);
    CPicture picture;
    // The holder is left unchanged when the file is missing or cannot be loaded.
    if (QFileInfo::exists(path) && LoadPictureFile(picture, path)) {
        holder.image = picture;
        holder.path = path;
    }
}

bool XPhotoSet::IsSafeId(const QString &id)
{
    // Ids become part of file names, so only 1 to 16 ASCII letters, digits, '_' and '-' pass,
    // which keeps separators and dots out of the paths.
    if (id.isEmpty() || id.size() > 16)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
              u == u'-'))
            return false;
    }
    return true;
}

namespace {
bool SameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    // Both files must exist because canonicalFilePath is empty for a missing file, and two empty
    // paths would compare equal.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

void RemovePair(const QString &small, const QString &big)
{
    QFile::remove(small);
    QFile::remove(big);
}
} // namespace

bool XPhotoSet::SaveInventoryPictures(const char *folder, const QString &recordId, const QList<InvPicture> &pictures,
                                      QStringList &titles)
{
    // Titles start as SlotCount empty strings; an id that fails IsSafeId returns false with no
    // file touched.
    titles = QStringList(SlotCount, QString());
    if (!IsSafeId(recordId))
        return false;
    QDir().mkpath(theApp().GetDataFolder() + QLatin1String(folder));
    bool allTaken = true;
    const QString f = QLatin1String(folder);
    for (const InvPicture &p : pictures) {
        const int n = p.number.toInt();
        // Numbers that do not parse give 0 and are skipped, as is anything above SlotCount.
        if (n < 1 || n > SlotCount)
            continue;
        const QString small = GetPhotoFileName(f, recordId, p.number, false);
        const QString big = GetPhotoFileName(f, recordId, p.number, true);
        const QString source = p.file.trimmed();
        // An entry with no file name removes that number's pair.
        if (source.isEmpty()) {
            RemovePair(small, big);
            continue;
        }
        // A source that already is the stored big file is kept as it is rather than re-encoded
        // from itself.
        if (!SameFile(source, big)) {
            // Both sizes come from a picture that loads, or the old pair stays.
            CPicture bigPic;
            if (!LoadScaled(bigPic, source, BigSide, BigQuality)) {
                allTaken = false;
            } else {
                // The small one from the big: one decode of a camera-sized file.
                CPicture smallPic = bigPic;
                ScaleToFit(smallPic, SmallSide);
                smallPic.SetJpegQuality(SmallQuality);
                // Any failed load or save makes the result false, but the remaining pictures are
                // still processed.
                if (!smallPic.Save(small) || !bigPic.Save(big))
                    allTaken = false;
            }
        }
        // A title is kept only when the big file exists afterwards, whether newly written or left
        // from before.
        if (QFileInfo::exists(big))
            titles[n - 1] = p.text;
    }
    return allTaken;
}

bool XPhotoSet::SavePartInventoryPictures(const QString &recordId, const QList<InvPicture> &pictures, QString &title)
{
    QStringList titles;
    const bool ok = SaveInventoryPictures(Korvant::PartImagesFolder, recordId, pictures, titles);
    // The part keeps only the title of picture 1.
    title = titles.value(0);
    return ok;
}

bool XPhotoSet::SaveCarInventoryPictures(const QString &recordId, const QList<InvPicture> &pictures,
                                         QStringList &titles)
{
    return SaveInventoryPictures(Korvant::ImagesFolder, recordId, pictures, titles);
}

int XPhotoSet::CopyQuotePicturesToInventory(const char *folder, const QString &quoteId, const QString &inventoryId,
                                            int count)
{
    if (!IsSafeId(quoteId) || !IsSafeId(inventoryId))
        return 0;
    const QString f = QLatin1String(folder);
    QDir().mkpath(theApp().GetDataFolder() + f);
    int copied = 0;
    for (int n = 1; n <= count && n <= SlotCount; ++n) {
        const QString number = QString::number(n);
        const QString fromSmall = GetQuotePhotoFileName(f, quoteId, number, false);
        const QString fromBig = GetQuotePhotoFileName(f, quoteId, number, true);
        const QString toSmall = GetPhotoFileName(f, inventoryId, number, false);
        const QString toBig = GetPhotoFileName(f, inventoryId, number, true);
        // Destinations are cleared first because QFile::copy does not overwrite, and a number
        // without a complete quote pair ends up with no picture.
        RemovePair(toSmall, toBig);
        if (QFileInfo::exists(fromSmall) && QFileInfo::exists(fromBig) && QFile::copy(fromSmall, toSmall) &&
            QFile::copy(fromBig, toBig))
            ++copied;
    }
    // Counts the numbers whose small and big files were both copied.
    return copied;
}

void XPhotoSet::RemoveInventoryPictures(const char *folder, const QString &recordId, int count)
{
    if (!IsSafeId(recordId))
        return;
    // Removes pairs 1 up to count, capped at SlotCount; missing files simply fail to remove.
    for (int n = 1; n <= count && n <= SlotCount; ++n) {
        const QString number = QString::number(n);
        RemovePair(GetPhotoFileName(QLatin1String(folder), recordId, number, false),
                   GetPhotoFileName(QLatin1String(folder), recordId, number, true));
    }
}

// The parts inventory record form and the part picture dialog: the rules on
// the record (validation, the buy address) and the dialogs driven with
// clicks and keys.

#include "FormsFixture.h"

#include "app/XPhotoSet.h"
#include "dialogs/GuiUtils.h"
#include "forms/CSelectPartImage.h"
#include "forms/HotDealEditorDlg.h"
#include "forms/InventoryPartForm.h"
#include "forms/NewInventoryDlg.h"
#include "forms/inventoryImagesDlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

template<class T>
T *Child(QWidget *dlg, const char *name)
{
    // findChild searches the whole tree below the dialog by object name, so controls inside nested
    // widgets are found too. A missing control stops the whole run with qFatal rather than failing
    // one case.
    T *w = dlg->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Types into a line edit the way a member would. Selecting everything first makes the keys replace
// the old text, so 31.5 typed over a price of 25 leaves 31.5 and is not added to it.
void Type(QWidget *dlg, const char *name, const QString &text)
{
    QLineEdit *edit = Child<QLineEdit>(dlg, name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Picks a combo entry by typing. An editable combo takes the text in its line edit, replacing what
// was there. A fixed list gets focus and the keys, and Qt's keyboard search then moves to the item
// whose text starts with them.
void Choose(QWidget *dlg, const char *name, const QString &text)
{
    QComboBox *box = Child<QComboBox>(dlg, name);
    if (box->isEditable()) {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
    } else {
        box->setFocus();
        QTest::keyClicks(box, text);
    }
}

// Inserts one part row straight into Inventory, bypassing the forms. Name, type, category, a price
// of 25, years 2004 to 2006 and a quantity of 1 are fixed; only the stock number and make vary. It
// returns MAX(ID) read right after the insert, which callers use as the new row's ID to open it.
qint64 AddPart(const QString &stock, const QString &make = "Ford")
{
    theDatabase().Execute("INSERT INTO Inventory (P_STOCK_NUMBER, P_NAME, P_TYPE, P_CATEGORY, P_PRICE, V_MAKE, V_MODEL, "
                          "V_YEAR, V_END_YEAR, P_QUANTITY) VALUES (?, 'Starter', 'Used', 'Engine', 25, ?, 'Focus', "
                          "'2004', '2006', 1)",
                          {stock, make});
    return theDatabase().Connection().Scalar("SELECT MAX(ID) FROM Inventory").toLongLong();
}

// Writes a plain 640x480 JPEG into a new test folder and returns its path. It returns an empty
// string when saving fails, which the chooser test checks with isEmpty.
QString Picture(const char *name)
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    const QString path = TestEnv::NewFolder() + "/" + name;
    return img.save(path, "JPG") ? path : QString();
}

// Shows the dialog and waits until it is exposed, so the clicks and keys sent next reach a mapped
// window. A failed wait makes QVERIFY return only from this helper: the failure is recorded, and
// the calling case carries on.
void Show(QDialog &dlg)
{
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
}

} // namespace

// QTest calls init before each case and cleanup after it, so every case starts with a new
// FormsFixture and the previous one is destroyed.
class TestInventoryForm : public QObject
{
    Q_OBJECT
private slots:
    void init() { f = std::make_unique<FormsFixture>(); }
    void cleanup() { f.reset(); }

    void validation_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("category");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("lines");
        QTest::newRow("complete") << false << "NEW-1" << "Engine" << 5.0 << "";
        // S-1 is the stock number of the row every case inserts, so a new record that reuses it is
        // refused. The same record opened for edit may keep its own number.
        QTest::newRow("stock number taken") << false << "S-1" << "Engine" << 5.0
                                            << "- Stock Number (must be unique)\n";
        QTest::newRow("own stock number on edit") << true << "S-1" << "Engine" << 5.0 << "";
        // CategoryPlaceholder counts as no category at all.
        QTest::newRow("category placeholder") << false << "NEW-1" << InventoryPartForm::CategoryPlaceholder << 5.0
                                              << "- Part category\n";
        // An empty stock number and a zero price give two lines in this order, so MissingFields
        // lists every gap at once instead of stopping at the first. Only a price above zero
        // passes.
        QTest::newRow("no stock, no price") << false << "" << "Engine" << 0.0
                                            << "- Stock Number\n- Price (must be greater than zero)\n";
    }
    void validation()
    {
        QFETCH(bool, existing);
        QFETCH(QString, stock);
        QFETCH(QString, category);
        QFETCH(double, price);
        QFETCH(QString, lines);
        const qint64 id = AddPart("S-1");
        InventoryPartForm form;
        // With Open, the form edits the S-1 row itself; without it, the form is a new record.
        if (existing)
            QVERIFY(form.Open(id));
        // Fields are set straight on the record, not through widgets, so only the validation rules
        // are under test.
        XInventorySet &r = form.Record();
        r.SetText("P_STOCK_NUMBER", stock);
        r.SetText("V_MAKE", "Ford");
        r.SetText("V_MODEL", "Focus");
        r.SetText("P_TYPE", "Used");
        r.SetText("P_CATEGORY", category);
        r.SetText("P_NAME", "Starter");
        r.SetDouble("P_PRICE", price);
        QCOMPARE(form.MissingFields(), lines);
    }

    void buyUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        QTest::newRow("bare host") << "x.com" << "http://x.com";
        QTest::newRow("https kept") << "https://x" << "https://x";
        QTest::newRow("blanks trimmed") << "  http://y.org " << "http://y.org";
    }
    void buyUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QStringList urls;
        // SetUrlOpener swaps in a recorder for the call that would open a browser and returns the
        // opener it replaced. That opener is put back right after the click, before the compare,
        // so later cases open URLs as before.
        const auto previous = GuiUtils::SetUrlOpener([&urls](const QUrl &u) {
            urls << u.toString();
            return true;
        });
        // An ID of 0 opens the dialog on a new record.
        NewInventoryDlg dlg(&f->host, 0);
        Show(dlg);
        Type(&dlg, "urlEdit", typed);
        QTest::mouseClick(Child<QPushButton>(&dlg, "openUrlButton"), Qt::LeftButton);
        GuiUtils::SetUrlOpener(previous);
        QCOMPARE(urls, QStringList{opened});
    }

    // The record shown is the one of the ID given, not the row at a list position.
    void editOpensTheRecordByItsId()
    {
        // The target row sits between two others. Opening by list position would therefore show
        // A-1 or M-5 instead of Z-9.
        AddPart("A-1");
        const qint64 id = AddPart("Z-9", "Volvo");
        AddPart("M-5");
        NewInventoryDlg dlg(&f->host, id);
        Show(dlg);
        QCOMPARE(Child<QLineEdit>(&dlg, "stockEdit")->text(), QString("Z-9"));
        // 2006 is the V_END_YEAR that AddPart wrote, read back from the row with this ID.
        QCOMPARE(Child<QSpinBox>(&dlg, "endYearSpin")->value(), 2006);
        Type(&dlg, "priceEdit", "31.5");
        QTest::mouseClick(Child<QPushButton>(&dlg, "saveCloseButton"), Qt::LeftButton);
        // Save and close must change only that row. The price becomes 31.5, the Volvo make stays,
        // there are still three rows, and the host logs OpenInventoryList|0.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f->Count("SELECT COUNT(*) FROM Inventory WHERE ID = ? AND P_PRICE = 31.5 AND V_MAKE = 'Volvo'", {id}), 1);
        QCOMPARE(f->Count("SELECT COUNT(*) FROM Inventory"), 3);
        QVERIFY(f->host.log.Calls().contains("OpenInventoryList|0"));
    }

    void saveAndNewKeepsTheVehicleAndThePicture()
    {
        // The name is queued before the dialog opens. The picture chooser's Browse gets it when it
        // asks for a file.
        f->t.dialogs.QueueFileName(Picture("part.jpg"));
        NewInventoryDlg dlg(&f->host, 0);
        Show(dlg);
        Type(&dlg, "stockEdit", "N-1");
        Choose(&dlg, "makeCombo", "Ford");
        Choose(&dlg, "modelCombo", "Focus");
        Choose(&dlg, "categoryCombo", "Engine");
        Choose(&dlg, "partNameCombo", "Starter");
        Type(&dlg, "priceEdit", "12");
        // The timer is set before pictureButton is clicked, so it runs while the picture dialog
        // that click opens is up. It finds that dialog, presses Browse to take the queued file and
        // accepts.
        QTimer::singleShot(0, &dlg, [&dlg] {
            auto *picture = dlg.findChild<CSelectPartImage *>();
            QTest::mouseClick(Child<QPushButton>(picture, "browseButton"), Qt::LeftButton);
            picture->accept();
        });
        QTest::mouseClick(Child<QPushButton>(&dlg, "pictureButton"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&dlg, "saveNewButton"), Qt::LeftButton);
        // No message box at all means the save passed validation.
        QCOMPARE(f->t.dialogs.log.Count("MessageBox"), 0);
        const qint64 id = f->Text("SELECT ID FROM Inventory WHERE P_STOCK_NUMBER = 'N-1'").toLongLong();
        QVERIFY(id > 0);
        // The chosen picture must exist at the name GetPhotoFileName builds from part_images, the
        // new ID and number 1.
        QVERIFY(QFile::exists(XPhotoSet::GetPhotoFileName("part_images", QString::number(id), "1", true)));
        // A new record: the vehicle kept, the part back to its defaults, no picture.
        QVERIFY(dlg.isVisible());
        QCOMPARE(Child<QComboBox>(&dlg, "makeCombo")->currentText(), QString("Ford"));
        QVERIFY(Child<QLineEdit>(&dlg, "stockEdit")->text().isEmpty());
        QVERIFY(Child<QLineEdit>(&dlg, "priceEdit")->text().isEmpty());
        QVERIFY(dlg.Picture().PictureFile().isEmpty());
        // Saving N-1 a second time breaks the unique stock rule. The last box names it, and the
        // dialog stays open for a correction.
        Type(&dlg, "stockEdit", "N-1");
        QTest::mouseClick(Child<QPushButton>(&dlg, "saveCloseButton"), Qt::LeftButton);
        QVERIFY(f->t.dialogs.log.Calls().last().contains("- Stock Number (must be unique)"));
        QVERIFY(dlg.isVisible());
    }

    void pictureDialogTakesOnlyPictures()
    {
        // This is a text file with a picture's extension. The chooser must refuse it by its
        // contents, show exactly one box, and keep the picture it already had.
        QFile text(TestEnv::NewFolder() + "/notes.jpg");
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        const QString good = Picture("good.JPG");
        CSelectPartImage dlg;
        dlg.SetPictureFile(good);
        Show(dlg);
        f->t.dialogs.QueueFileName(text.fileName());
        QTest::mouseClick(Child<QPushButton>(&dlg, "browseButton"), Qt::LeftButton);
        QCOMPARE(f->t.dialogs.log.Count("MessageBox"), 1);
        QCOMPARE(dlg.PictureFile(), good);
        QCOMPARE(dlg.Pictures().value(0).file, good);

        // "X" and OK: one picture with an empty path.
        QTest::mouseClick(Child<QPushButton>(&dlg, "clearButton"), Qt::LeftButton);
        // After clearing and OK, Pictures still holds one entry: number 1 with the text
        // part_image, with only its file empty.
        dlg.accept();
        QCOMPARE(dlg.Pictures().size(), 1);
        QVERIFY(dlg.Pictures()[0].file.isEmpty());
        QCOMPARE(dlg.Pictures()[0].text, QString("part_image"));
        QCOMPARE(dlg.Pictures()[0].number, QString("1"));

        // A typed path is kept trimmed.
        Show(dlg);
        // Blanks around a typed path are stripped. The edit still counts when the dialog is left
        // with Escape.
        Type(&dlg, "pathEdit", "  " + good + "  ");
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(dlg.Pictures()[0].file, good);
    }

    // The picture dialog opens in the member's pictures folder, or at home
    // without one; never in the program's own folder.
    void pictureDialogStartsAtThePictures_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::newRow("a pictures folder") << true;
        QTest::newRow("none") << false;
    }
    void pictureDialogStartsAtThePictures()
    {
        QFETCH(bool, pictures);
        QString home;
        {
            // The braces end the FreshHome and the dialog together before the log is read. The
            // start folder is therefore worked out from the fresh home alone.
            const TestEnv::FreshHome fresh;
            home = fresh.Home();
            if (pictures)
                QVERIFY(QDir(home).mkpath("Pictures"));
            CSelectPartImage dlg;
            Show(dlg);
            QTest::mouseClick(Child<QPushButton>(&dlg, "browseButton"), Qt::LeftButton);
        }
        const QStringList asked = f->t.dialogs.log.Calls().filter("GetOpenFileName|");
        QCOMPARE(asked.size(), 1);
        // The logged GetOpenFileName call carries the start folder as its last '|' field.
        // cleanPath on both sides evens out slashes and trailing separators.
        QCOMPARE(QDir::cleanPath(asked[0].section('|', -1)), QDir::cleanPath(pictures ? home + "/Pictures" : home));
    }

    // Every picture chooser opens where the member took the last picture
    // from, whichever chooser that was and however often it opens; the
    // pictures folder before any.
    void pictureChoosersOpenWhereTheLastPictureCameFrom_data()
    {
        QTest::addColumn<QString>("chooser");
        QTest::addColumn<QString>("previous");  // the chooser the last picture came through
        const QStringList choosers{"hot deal", "car sheet", "part picture"};
        // This gives nine rows: each of the three choosers after each of the three, itself
        // included.
        for (const QString &chooser : choosers)
            for (const QString &previous : choosers)
                QTest::addRow("%s after %s", qPrintable(chooser), qPrintable(previous)) << chooser << previous;
    }
    void pictureChoosersOpenWhereTheLastPictureCameFrom()
    {
        QFETCH(QString, chooser);
        QFETCH(QString, previous);
        const TestEnv::FreshHome fresh;
        const QString home = fresh.Home();
        QVERIFY(QDir(home).mkpath("Pictures"));
        // LastPictureFolder is emptied so the first open has only the Pictures folder to fall back
        // on.
        theSettings().SetString(Setting::LastPictureFolder, QString());
        // Opens the chooser in a dialog of its own and returns where it started.
        const auto open = [this](const QString &which, const QString &answer) {
            // An empty answer queues nothing, since only the start folder is wanted from that
            // open.
            if (!answer.isEmpty())
                f->t.dialogs.QueueFileName(answer);
            // Clearing the log first leaves exactly the one GetOpenFileName call this open makes.
            f->t.dialogs.log.Clear();
            std::unique_ptr<QDialog> dlg;
            const char *button = "browseButton";
            // Each chooser has its own button name. The car sheet page is set in a plain QDialog
            // so every chooser can be held as a QDialog.
            if (which == "hot deal") {
                dlg = std::make_unique<HotDealEditorDlg>(&f->host);
                button = "browseButton1";
            } else if (which == "car sheet") {
                dlg = std::make_unique<QDialog>();
                (new QVBoxLayout(dlg.get()))->addWidget(new inventoryImagesDlg(dlg.get()));
                button = "browse1";
            } else {
                dlg = std::make_unique<CSelectPartImage>();
            }
            dlg->show();
            // The failure is returned rather than checked, because QVERIFY's bare return cannot
            // compile in a lambda that returns QString. The compare that follows then shows "not
            // shown".
            if (!QTest::qWaitForWindowExposed(dlg.get()))
                return QString("not shown");
            QTest::mouseClick(Child<QPushButton>(dlg.get(), button), Qt::LeftButton);
            const QStringList asked = f->t.dialogs.log.Calls().filter("GetOpenFileName|");
            // If there were no calls or more than one, they are joined into the result so the
            // compare shows what was asked.
            return asked.size() == 1 ? QDir::cleanPath(asked[0].section('|', -1)) : asked.join(';');
        };
        // Before any picture is taken, every chooser starts in the Pictures folder.
        QCOMPARE(open(chooser, QString()), QDir::cleanPath(home + "/Pictures"));
        const QString picture = Picture("door.jpg");
        QVERIFY(!picture.isEmpty());
        // A picture taken through the previous chooser moves the start folder of all of them to
        // that picture's folder.
        open(previous, picture);
        const QString folder = QFileInfo(picture).absolutePath();
        QCOMPARE(open(chooser, QString()), folder);
        // A second open with nothing queued still starts there, so opening alone does not move the
        // remembered folder.
        QCOMPARE(open(chooser, QString()), folder);
    }

    // Each picture of a car sheet is looked for where the last one was found.
    void carPicturesOpenWhereTheLastCameFrom()
    {
        const QString first = Picture("front.jpg");
        const QString second = Picture("back.jpg");
        inventoryImagesDlg page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        f->t.dialogs.QueueFileName(first);
        QTest::mouseClick(Child<QPushButton>(&page, "browse1"), Qt::LeftButton);
        f->t.dialogs.QueueFileName(second);
        QTest::mouseClick(Child<QPushButton>(&page, "browse2"), Qt::LeftButton);
        const QStringList asked = f->t.dialogs.log.Calls().filter("GetOpenFileName|");
        QCOMPARE(asked.size(), 2);
        // Only the second Browse's start folder is checked. It must be the first picture's folder,
        // even though the second slot had none of its own.
        QCOMPARE(QDir::cleanPath(asked[1].section('|', -1)), QFileInfo(first).absolutePath());
        QCOMPARE(Child<QLineEdit>(&page, "path2")->text(), second);
    }

private:
    // The fixture is held by pointer so init can build it anew and cleanup can destroy it around
    // each case.
    std::unique_ptr<FormsFixture> f;
};

KORVANT_TEST_MAIN(TestInventoryForm)
#include "tst_inventoryform.moc"

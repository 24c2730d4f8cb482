#include "TestEnv.h"

#include "frame/StyleIcons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>

class TestStyleIcons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hicolorOnlyGivesTheStylesOwnPictures();
    void eachIconIsMadeOnce();

private:
    QTemporaryDir m_themes;
};

void TestStyleIcons::initTestCase()
{
    // A desktop without an icon theme of its own: Qt names hicolor. This one
    // holds no icon, so the theme's lookup and the style's pictures agree
    // whatever the machine's own hicolor holds.
    QVERIFY(m_themes.isValid());
    QVERIFY(QDir(m_themes.path()).mkpath(QStringLiteral("hicolor/16x16/apps")));
    QFile index(m_themes.filePath(QStringLiteral("hicolor/index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    index.close();
    QIcon::setThemeSearchPaths({m_themes.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
}

// Every standard icon: the same pixels as the style gives through the theme's
// lookup, and the desktop's settings as they were.
void TestStyleIcons::hicolorOnlyGivesTheStylesOwnPictures()
{
    const QMetaEnum pixmaps = QMetaEnum::fromType<QStyle::StandardPixmap>();
    QStyle *style = QApplication::style();
    QVERIFY(QGuiApplication::desktopSettingsAware());
    int compared = 0;
    for (int i = 0; i < pixmaps.keyCount(); ++i) {
        const auto pixmap = QStyle::StandardPixmap(pixmaps.value(i));
        if (pixmap >= QStyle::SP_CustomBase)
            continue;
        const QIcon &made = StyleIcon(style, pixmap);
        QVERIFY2(QGuiApplication::desktopSettingsAware(), pixmaps.key(i));
        const QIcon looked = style->standardIcon(pixmap);
        QCOMPARE(made.isNull(), looked.isNull());
        for (int size : {16, 24, 32}) {
            QCOMPARE(made.pixmap(size).toImage(), looked.pixmap(size).toImage());
            ++compared;
        }
    }
    QVERIFY(compared > 150);
}

void TestStyleIcons::eachIconIsMadeOnce()
{
    QStyle *style = QApplication::style();
    const QIcon &first = StyleIcon(style, QStyle::SP_TrashIcon);
    const QIcon &again = StyleIcon(style, QStyle::SP_TrashIcon);
    QCOMPARE(&first, &again);
    QVERIFY(&first != &StyleIcon(style, QStyle::SP_BrowserReload));
}

KORVANT_TEST_MAIN(TestStyleIcons)
#include "tst_styleicons.moc"

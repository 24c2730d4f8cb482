/*
 * Implements the widget helpers. Address opening goes through one function-local opener that
 * SetUrlOpener can swap. OpenNewBrowserWindow trims and strictly parses the text, checks it with
 * IsOpenableUrl and only then calls the opener, logging both refusals and failed opens when an
 * application object exists. The filter functions turn a pipe-separated filter string into Qt
 * name-filter entries and can rewrite each pattern to match either letter case.
 */
#include "GuiUtils.h"

#include "app/AppCore.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace GuiUtils {

namespace {

UrlOpener &Opener()
{
    // A function-local static, built on first use and then shared by every call.
    static UrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

class CtrlTabTypesTab : public QObject
{
public:
    explicit CtrlTabTypesTab(QPlainTextEdit *edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Both events are handled: the shortcut override comes first, and the key press reaches
        // the edit only if the override was accepted.
        if (watched != m_edit || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Exact match only: Ctrl+Shift+Tab and plain Tab go on to the edit's normal handling,
        // which with tabChangesFocus moves the focus.
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier)
            return false;
        // Claimed before a page switch of a tabbed sheet could take it.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (!m_edit->isReadOnly())
            m_edit->insertPlainText(QStringLiteral("\t"));
        return true;
    }

private:
    QPlainTextEdit *m_edit;
};

} // namespace

void TabMovesOn(QPlainTextEdit *edit)
{
    edit->setTabChangesFocus(true);
    // The filter is parented to the edit and is deleted with it.
    edit->installEventFilter(new CtrlTabTypesTab(edit));
}

void FillComboBox(const QStringList &list, QComboBox *combo, const QString &selection)
{
    if (!combo)
        return;
    combo->addItems(list);
    if (selection.isEmpty())
        return;
    const int count = combo->count();
    for (int k = 1; k <= count; ++k) {
        // k % count visits index 1, 2, ..., count-1 and then 0; for example, with 3 items the
        // order is 1, 2, 0.
        const int i = k % count;
        if (combo->itemText(i).startsWith(selection, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // Index 1 keeps the first item in first place; an empty box gets the selection at index 0.
    const int at = qMin(1, combo->count());
    combo->insertItem(at, selection);
    combo->setCurrentIndex(at);
}

void SetSingleComboItem(QComboBox *combo, const QString &text)
{
    if (!combo)
        return;
    combo->clear();
    combo->addItem(text);
    combo->setCurrentIndex(0);
}

QString SubmissionErrorText(const QString &fields)
{
    return QStringLiteral("Sorry, the following fields are invalid and/or missing:\n\n") + fields +
           QStringLiteral("\nPlease revise the above field(s) and try again.");
}

void ShowSubmissionError(const QString &fields)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Submission Error"), SubmissionErrorText(fields),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("submissionErrorBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool IsOpenableUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // http and https need a host; mailto needs a path (the address); every other scheme is
    // refused.
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"mailto" && !url.path().isEmpty();
}

bool OpenNewBrowserWindow(const QString &url, const QString &features)
{
    Q_UNUSED(features);
    const QUrl target(url.trimmed(), QUrl::StrictMode);
    if (!IsOpenableUrl(target)) {
        if (AppCore *app = theAppIfAny())
            app->WriteLog(QStringLiteral("refused to open the address \"%1\"").arg(url),
                          QStringLiteral("OpenNewBrowserWindow"), 3);
        return false;
    }
    if (Opener()(target))
        return true;
    if (AppCore *app = theAppIfAny())
        app->WriteLog(QStringLiteral("cannot open the address \"%1\"").arg(target.toDisplayString()),
                      QStringLiteral("OpenNewBrowserWindow"), 3);
    return false;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = Opener();
    // A null opener restores the desktop default rather than leaving nothing to call.
    Opener() = opener ? std::move(opener) : [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return previous;
}

QStringList ConvertFileFilter(const QString &windowsFilter)
{
    QStringList out;
    const QStringList parts = windowsFilter.split(u'|');
    // Strips a trailing parenthesised pattern list from a description, so "CSV Files (*.csv)"
    // becomes "CSV Files" before the patterns are added back.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // Walks pairs of description and patterns; an odd last part without its pair is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patternText = parts[i + 1].trimmed();
        if (description.isEmpty() && patternText.isEmpty())
            break;  // the closing "||"
        QStringList patterns;
        for (QString p : patternText.split(u';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            // Windows' "*.*" means every file; Qt's "*.*" would need a dot.
            patterns << (p == u"*.*" ? QStringLiteral("*") : p);
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        description.remove(trailingPatterns);
        if (description.isEmpty())
            description = patterns.join(u' ');
        out << QStringLiteral("%1 (%2)").arg(description, patterns.join(u' '));
    }
    return out;
}

QStringList CaseInsensitiveFilters(const QStringList &qtFilters)
{
    QStringList out;
    for (const QString &filter : qtFilters) {
        const int open = int(filter.lastIndexOf(u'('));
        const int close = int(filter.lastIndexOf(u')'));
        if (open < 0 || close < open) {
            out << filter;
            continue;
        }
        QStringList patterns;
        for (const QString &p : filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts)) {
            QString any;
            for (const QChar c : p) {
                // Letters without case, and every letter of a pattern that already holds a bracket
                // set, are copied as they are; for example, "*.cap" becomes "*.[cC][aA][pP]".
                if (c.isLetter() && c.toLower() != c.toUpper() && !p.contains(u'['))
                    any += u'[' + c.toLower() + c.toUpper() + u']';
                else
                    any += c;
            }
            patterns << any;
        }
        // The text before the last "(" and from the last ")" on is kept as it was.
        out << filter.left(open + 1) + patterns.join(u' ') + filter.mid(close);
    }
    return out;
}

} // namespace GuiUtils

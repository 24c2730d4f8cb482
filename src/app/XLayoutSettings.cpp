/*
 * Keeps either one window's placement and state or one list's column widths, under settings keys
 * named Settings/Layout/ plus the layout name plus Placement, State or Column. The constructor
 * picks the mode. Load fills the fields, StorePlacement and StoreColumns update them, and the
 * destructor writes them back through Save, which writes nothing while the layout is not valid.
 */
#include "XLayoutSettings.h"

#include "XSettings.h"

namespace {
constexpr char Group[] = "Settings/Layout/";


// Leading decimal number of the text, 0 when it has none.
int LeadingNumber(const QString &text)
{
    // Reads a sign and then digits up to the first other character: "-12px" gives -12, " 5" gives
    // 0, and a long run of digits is clamped at INT_MAX.
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        v = qMin<qint64>(v * 10 + (text[i].unicode() - u'0'), INT_MAX);
    return static_cast<int>(negative ? -v : v);
}
} // namespace

XLayoutSettings::XLayoutSettings(const QString &name) : m_name(name), m_columns(false) {}

XLayoutSettings::XLayoutSettings(const QString &name, int columnCount) : m_name(name), m_columns(true)
{
    // One zero per column; a negative count gives none.
    m_widths.fill(0, qMax(0, columnCount));
}

XLayoutSettings::~XLayoutSettings()
{
    Save();
}

void XLayoutSettings::Load()
{
    XSettings *store = theSettingsIfAny();
    if (!store)
        return;
    if (m_columns) {
        m_valid = true;
        // "error" is what comes back when the key is missing, and it marks the layout invalid.
        QString value = store->StoredValue(Group + m_name + QStringLiteral("Column"), QStringLiteral("error")).toString();
        if (value == u"error") {
            m_valid = false;
            return;
        }
        // The value holds widths, each followed by a comma: "120,80," fills two columns with 120
        // and 80. Fewer commas than columns invalidates the whole layout; extra values are
        // ignored.
        for (int i = 0; i < m_widths.size(); ++i) {
            const int comma = value.indexOf(u',');
            if (comma < 0) {
                m_valid = false;
                return;
            }
            m_widths[i] = LeadingNumber(value.left(comma));
            value.remove(0, comma + 1);
        }
    } else {
        const QVariant v = store->StoredValue(Group + m_name + QStringLiteral("Placement"));
        m_valid = v.isValid();
        if (m_valid) {
            QByteArray bytes = v.toByteArray();
            // The first byte is the minimized flag, 2 when minimized and 1 otherwise, and the
            // geometry bytes follow it.
            m_minimized = !bytes.isEmpty() && bytes.at(0) == 2;
            m_geometry = bytes.mid(1);
        }
        m_state = store->StoredValue(Group + m_name + QStringLiteral("State")).toByteArray();
    }
}

QString XLayoutSettings::FormatColumns(const QList<int> &widths)
{
    // Writes each width with a trailing comma, the form Load expects.
    QString text;
    for (int w : widths)
        text += QString::number(w) + u',';
    return text;
}

void XLayoutSettings::Save()
{
    if (!m_valid)
        return;
    XSettings *store = theSettingsIfAny();
    if (!store)
        return;
    XSettings::StoreChanges changes;
    if (m_columns) {
        changes.append({Group + m_name + QStringLiteral("Column"), FormatColumns(m_widths)});
    } else {
        QByteArray bytes;
        bytes.append(char(m_minimized ? 2 : 1));
        bytes.append(m_geometry);
        changes.append({Group + m_name + QStringLiteral("Placement"), bytes});
        // An empty state leaves the stored one as it was.
        if (!m_state.isEmpty())
            changes.append({Group + m_name + QStringLiteral("State"), m_state});
    }
    store->WriteStore(changes);
}

void XLayoutSettings::StorePlacement(const QByteArray &geometry, bool minimized)
{
    m_geometry = geometry;
    m_minimized = minimized;
    m_valid = true;
}

QByteArray XLayoutSettings::RestorePlacement()
{
    if (!m_valid)
        return {};
    // A minimized placement is not restored and makes the layout invalid, so Save writes nothing
    // unless StorePlacement runs again.
    if (m_minimized) {
        m_valid = false;
        return {};
    }
    return m_geometry;
}

void XLayoutSettings::StoreColumns(const QList<int> &widths)
{
    m_valid = true;
    // Copies only as many widths as both lists have; the remaining columns keep their values.
    for (int i = 0; i < m_widths.size() && i < widths.size(); ++i)
        m_widths[i] = widths[i];
}

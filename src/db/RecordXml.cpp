/*
 * Reads and writes a record set's fields as XML elements through libxml2. Read and ReadField find
 * each field's element by a slash path under a node, take its text and store it in the set
 * according to the field's kind. Write and WriteField do the reverse, adding one child per field
 * that holds the kind's text form. FormatDate gives dates their fixed text, and AddSection wraps a
 * list of fields in a section element.
 */
#include "RecordXml.h"

#include "XBaseSet.h"

#include "app/Utils.h"

#include <libxml/tree.h>

#include <cstring>

namespace RecordXml {

namespace {

// Returns the first element child whose name is exactly the first `len` bytes of `name`, so a path
// segment can be matched in place without copying it; a null node gives null.
xmlNodePtr FirstChild(xmlNodePtr node, const char *name, size_t len)
{
    if (!node)
        return nullptr;
    // Names differ mostly in their first letters: those are compared in
    // place, and only a child that shares it is compared whole.
    const char first = name[0];
    for (xmlNodePtr c = node->children; c; c = c->next) {
        const char *n = reinterpret_cast<const char *>(c->name);
        // The `n[len] == '\0'` test rejects longer names, so segment "ab" does not match a child
        // "abc".
        if (c->type == XML_ELEMENT_NODE && n && n[0] == first && std::strncmp(n, name, len) == 0 && n[len] == '\0')
            return c;
    }
    return nullptr;
}

// Walks "a/b/c" by first matching children.
xmlNodePtr Walk(xmlNodePtr node, const char *path)
{
    // Each segment runs to the next '/' or the end. A segment with no matching child makes `node`
    // null and ends the walk. An empty path returns `node` itself.
    while (node && *path) {
        const char *end = path;
        while (*end && *end != '/')
            ++end;
        node = FirstChild(node, path, size_t(end - path));
        // The last segment has been matched, so the walk stops here instead of stepping past the
        // terminator.
        if (!*end)
            break;
        path = end + 1;
    }
    return node;
}

QString ContentOf(xmlNodePtr n)
{
    if (!n)
        return {};
    // A plain element holds one text node: read it without copying the tree.
    if (n->children && !n->children->next &&
        (n->children->type == XML_TEXT_NODE || n->children->type == XML_CDATA_SECTION_NODE))
        return Utils::FromUtf8Text(reinterpret_cast<const char *>(n->children->content));
    // Mixed or nested content: xmlNodeGetContent joins all descendant text into a new buffer,
    // which must be released with xmlFree.
    xmlChar *s = xmlNodeGetContent(n);
    QString out = Utils::FromUtf8Text(reinterpret_cast<const char *>(s));
    if (s)
        xmlFree(s);
    return out;
}

} // namespace

XmlNode Child(const XmlNode &node, const char *name)
{
    xmlNodePtr n = Walk(node.Raw(), name);
    return n ? XmlNode(node.Doc(), n) : XmlNode();
}

QString ChildText(const XmlNode &node, const char *name)
{
    return ContentOf(Walk(node.Raw(), name));
}

// Only %Y, %m, %d, %H, %M and %S are expanded. Any other `%x` is copied as it stands, as is a lone
// '%' at the end. For example, month 3 and day 5 with "%m-%d" give "03-05"; an invalid value gives
// empty text.
QString FormatDate(const QDateTime &value, const char *format)
{
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    auto two = [&out](int n) {
        // Only the last two digits are written, so 123 becomes "23".
        out += QLatin1Char(char('0' + n / 10 % 10));
        out += QLatin1Char(char('0' + n % 10));
    };
    for (const char *p = format; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out += QLatin1Char(*p);
            continue;
        }
        switch (*++p) {
        // The year is padded to at least four digits, so 987 becomes "0987".
        case 'Y': out += QString::number(d.year()).rightJustified(4, QLatin1Char('0')); break;
        case 'm': two(d.month()); break;
        case 'd': two(d.day()); break;
        case 'H': two(t.hour()); break;
        case 'M': two(t.minute()); break;
        case 'S': two(t.second()); break;
        default:
            out += QLatin1Char('%');
            out += QLatin1Char(*p);
            break;
        }
    }
    return out;
}

namespace {

// A missing element reads as empty text. For a date that cannot be parsed, the column is set null.
void ReadInto(XBaseSet &set, int col, const XmlNode &node, const Field &f)
{
    const QString text = ChildText(node, f.element);
    switch (f.kind) {
    case Int:
        set.SetInt(col, Utils::StrToInt(text));
        break;
    case Real:
    case Money:
    case MoneyOrAny:
        set.SetDouble(col, Utils::StrToDouble(text));
        break;
    case Date:
    case ShortDate:
        if (const XmlTime t = ParseServerDate(text))
            set.SetText(col, SqlValue::FormatSeconds(t));
        else
            set.SetFieldNull(col);
        break;
    case Flag:
    case YesNo:
        // Any non-empty text sets the flag, whatever that text says.
        set.SetBool(col, !text.isEmpty());
        break;
    case Url:
        set.SetText(col, Utils::AddHttpPrefix(text));
        break;
    default:
        // Every other kind is stored as text, cut to `maxChars` when that is positive.
        set.SetText(col, f.maxChars > 0 ? CutToChars(text, f.maxChars) : text);
        break;
    }
}

} // namespace

void ReadField(XBaseSet &set, const XmlNode &node, const Field &f)
{
    ReadInto(set, set.FieldIndex(f.column), node, f);
}

void Read(XBaseSet &set, const XmlNode &node, Table fields)
{
    // `cols[i]` is taken as the column of `fields[i]`, so the indexes must follow the table's
    // order.
    const std::vector<int> &cols = set.FieldIndexes(fields);
    for (size_t i = 0; i < fields.size(); ++i)
        ReadInto(set, cols[i], node, fields[i]);
}

XmlNode WriteField(const XBaseSet &set, XmlNode parent, const Field &f)
{
    const QString name = QLatin1String(f.element);
    const int col = set.FieldIndex(f.column);
    // Kinds that reach the `Text` case leave the switch and are written as plain text below.
    switch (f.kind) {
    case Int:
        return parent.AddChildInt(name, set.GetInt(col));
    case Real:
        return parent.AddChildFloat(name, set.GetDouble(col));
    case Date:
        return parent.AddChild(name, FormatDate(set.GetDate(col), "%Y-%m-%d %H:%M"));
    case ShortDate:
        return parent.AddChild(name, FormatDate(set.GetDate(col), "%m-%d %H:%M"));
    case Flag:
        return parent.AddChild(name, set.GetBool(col) ? QStringLiteral("1") : QStringLiteral("0"));
    case YesNo:
        return parent.AddChild(name, set.GetBool(col) ? QStringLiteral("Yes") : QStringLiteral("No"));
    case TextOrNo: {
        const QString v = set.GetText(col);
        // Text that is empty or only whitespace is written as "No".
        return parent.AddChild(name, v.trimmed().isEmpty() ? QStringLiteral("No") : v);
    }
    case Url:
        return parent.AddChild(name, Utils::AddHttpPrefix(set.GetText(col)));
    case Money:
        return parent.AddChild(name, Utils::FormatMoney(set.GetDouble(col), 2));
    case MoneyOrAny: {
        const double v = set.GetDouble(col);
        // Exactly zero is written as "Any"; any other value is written as money with two decimals.
        return parent.AddChild(name, v == 0.0 ? QStringLiteral("Any") : Utils::FormatMoney(v, 2));
    }
    case Rating: {
        const QString v = set.GetText(col);
        return parent.AddChild(name, v.isEmpty() ? QStringLiteral("0") : v);
    }
    case BlankIfEmpty: {
        const QString v = set.GetText(col);
        // An empty value becomes a single space, so the element never has empty content.
        return parent.AddChild(name, v.isEmpty() ? QStringLiteral(" ") : v);
    }
    case CData:
        return parent.AddChildCData(name, set.GetText(col));
    case Text:
        break;
    }
    return parent.AddChild(name, set.GetText(col));
}

void Write(const XBaseSet &set, XmlNode parent, Table fields)
{
    for (const Field &f : fields)
        WriteField(set, parent, f);
}

XmlNode AddSection(XmlNode root, const QString &name, const QString &caption, const QString &fieldsName)
{
    // The name and caption attributes are set only when a name is given. The caller receives the
    // inner fields element, not the section.
    XmlNode section = root.AddChild(QStringLiteral("section"));
    if (!name.isEmpty()) {
        section.SetAttr(QStringLiteral("name"), name);
        section.SetAttr(QStringLiteral("caption"), caption);
    }
    return section.AddChild(fieldsName);
}

void SetFlag(XmlNode element, const char *name, bool on)
{
    // Off adds nothing, so the attribute is absent rather than "0".
    if (on)
        element.SetAttr(QLatin1String(name), QStringLiteral("1"));
}

} // namespace RecordXml

/*
 * Parses an indented text of groups and entries into a flat list of nodes in source order, where a
 * level number on each node carries the tree. Every line is first split into depth and content.
 * Lines starting with "+" or "*" then open a node, and the others add to the entry opened last, so
 * the meaning of a line depends on those before it. The first rule broken throws a SampleError
 * with a line number, and no partial result comes back.
 */
#include "SampleSource.h"

#include <QRegularExpression>

namespace {

// Matched with case, so "URL" is refused. An unknown key's message lists them in this order.
const QStringList kEntryKeys {QStringLiteral("url"), QStringLiteral("id"), QStringLiteral("subid"),
    QStringLiteral("password"), QStringLiteral("email"), QStringLiteral("stayontop"), QStringLiteral("subidcheck")};

// One source line taken apart: its depth and what follows the indentation.
struct Line
{
    // Counted from 1, as an editor shows it.
    int number = 0;
    int depth = 0;
    QString content;
};

Line splitIndentation(const QString &raw, int number)
{
    int spaces = 0;
    while (spaces < raw.size() && (raw[spaces] == QLatin1Char(' ') || raw[spaces] == QLatin1Char('\t'))) {
        // Checked before anything else is known about the line, so a tab ahead of a comment or on
        // an otherwise blank line is refused too.
        if (raw[spaces] == QLatin1Char('\t'))
            throw SampleError(number, QStringLiteral("a tab in the indentation; indent with two spaces per level"));
        ++spaces;
    }
    Line line;
    line.number = number;
    line.content = raw.mid(spaces);
    // Trailing blanks are invisible in an editor, so they never belong to a value.
    while (!line.content.isEmpty() && line.content.back().isSpace())
        line.content.chop(1);
    // A blank line may have any number of spaces. A comment may not, since its content isn't
    // empty: three spaces before "#" throw.
    if (!line.content.isEmpty() && spaces % 2 != 0)
        throw SampleError(number, QStringLiteral("the indentation must be a multiple of two spaces"));
    line.depth = spaces / 2;
    return line;
}

// Text after the "|" of a description line; one blank after the bar only separates.
QString descriptionText(const QString &content)
{
    // A bar alone gives an empty string, which keeps a blank line inside a description. "|  x"
    // keeps one of its two blanks.
    QString text = content.mid(1);
    if (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    return text;
}

// Good for one run, because run() moves the collected nodes out at the end.
class Parser
{
public:
    SampleSource run(const QString &text)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            QString raw = lines[i];
            if (raw.endsWith(QLatin1Char('\r')))
                raw.chop(1);
            const Line line = splitIndentation(raw, i + 1);
            if (line.content.isEmpty() || line.content.startsWith(QLatin1Char('#')))
                continue;
            if (line.content.startsWith(QLatin1Char('+')) || line.content.startsWith(QLatin1Char('*')))
                node(line);
            else
                detail(line);
        }
        // There is no offending line here, so the error carries the number of the last one.
        if (m_source.nodes.empty())
            throw SampleError(lines.size(), QStringLiteral("the source holds no groups"));
        return std::move(m_source);
    }

private:
    void node(const Line &line)
    {
        const bool entry = line.content.startsWith(QLatin1Char('*'));
        const QString title = line.content.mid(1).trimmed();
        // The blank after the sign is required: "+name" is refused, as is a lone "+".
        if (!line.content.mid(1).startsWith(QLatin1Char(' ')) || title.isEmpty())
            throw SampleError(line.number, QStringLiteral("a node reads \"+ name\" (group) or \"* name\" (entry)"));

        if (m_source.nodes.empty()) {
            if (line.depth != 0)
                throw SampleError(line.number, QStringLiteral("the first node must stand at the top level"));
        } else {
            const SampleNode &above = m_source.nodes.back();
            // A line no deeper than the entry is fine; it starts a sibling or returns to an outer
            // group.
            if (above.entry && line.depth > above.level)
                throw SampleError(line.number,
                    QStringLiteral("an entry cannot have children (the entry \"%1\" is on line %2)")
                        .arg(above.title)
                        .arg(above.line));
            // Going deeper is limited to one step, while coming back may skip several. After a
            // node at level 1, depth 2 is accepted and depth 3 is refused as "2 levels below".
            if (line.depth > above.level + 1)
                throw SampleError(line.number,
                    QStringLiteral("the node is %1 levels below the node on line %2; one level is the most")
                        .arg(line.depth - above.level)
                        .arg(above.line));
        }
        if (entry && line.depth == 0)
            throw SampleError(line.number, QStringLiteral("an entry cannot stand at the top level; put it in a group"));

        SampleNode node;
        node.entry = entry;
        node.level = line.depth;
        node.title = title;
        node.line = line.number;
        m_source.nodes.push_back(std::move(node));
        // A description line after this node must not reach an item of the previous entry.
        m_item = nullptr;
    }

    void detail(const Line &line)
    {
        if (m_source.nodes.empty() || !m_source.nodes.back().entry)
            throw SampleError(line.number, QStringLiteral("only an entry has fields, a description or a check-list"));
        SampleNode &entry = m_source.nodes.back();

        // For an entry at level 1 (two spaces), its own lines stand at four spaces and an item's
        // description at six. Without an open item the deeper line falls through to the depth
        // error below.
        if (line.depth == entry.level + 2 && m_item && line.content.startsWith(QLatin1Char('|'))) {
            m_item->description << descriptionText(line.content);
            return;
        }
        if (line.depth != entry.level + 1)
            throw SampleError(line.number,
                QStringLiteral("the lines of an entry stand one level below it (%1 spaces)")
                    .arg((entry.level + 1) * 2));

        if (line.content.startsWith(QLatin1Char('|'))) {
            entry.remarks << descriptionText(line.content);
            // Closes the item, so a deeper "|" line after the entry's own description is refused
            // instead of joining an earlier item.
            m_item = nullptr;
        } else if (line.content.startsWith(QLatin1Char('['))) {
            item(entry, line);
        } else {
            field(entry, line);
            m_item = nullptr;
        }
    }

    void item(SampleNode &entry, const Line &line)
    {
        // Takes any run of digits as the status, so that a wrong number gets the more precise
        // message below.
        static const QRegularExpression form(QStringLiteral("^\\[([ xX])\\]\\s+(\\d+)\\s+(\\S.*)$"));
        const QRegularExpressionMatch m = form.match(line.content);
        if (!m.hasMatch())
            throw SampleError(
                line.number, QStringLiteral("a check-list item reads \"[x] status name\" or \"[ ] status name\""));
        const int status = m.captured(2).toInt();
        // The length test refuses "07", and also numbers too long for toInt(), which returns 0 for
        // them.
        if (m.captured(2).size() > 1 || status > 7)
            throw SampleError(line.number, QStringLiteral("the status must be 0 to 7, not %1").arg(m.captured(2)));
        SampleItem item;
        item.checked = m.captured(1) != QLatin1String(" ");
        item.status = status;
        item.name = m.captured(3).trimmed();
        item.line = line.number;
        entry.items.push_back(std::move(item));
        // Taken only after the push, as growing the list can move its items; each new item
        // replaces the pointer.
        m_item = &entry.items.back();
    }

    void field(SampleNode &entry, const Line &line)
    {
        // Splits at the first "=", so a value may itself contain more of them, as a URL's query
        // does.
        const qsizetype eq = line.content.indexOf(QLatin1Char('='));
        if (eq < 0)
            throw SampleError(
                line.number, QStringLiteral("expected \"key= value\", \"| description\" or a check-list item"));
        const QString key = line.content.left(eq).trimmed();
        if (!kEntryKeys.contains(key))
            throw SampleError(line.number,
                QStringLiteral("unknown key \"%1\"; the keys are %2").arg(key, kEntryKeys.join(QStringLiteral(", "))));
        if (entry.fields.contains(key))
            throw SampleError(line.number,
                QStringLiteral("\"%1\" is given twice for this entry (first on line %2)")
                    .arg(key)
                    .arg(entry.fields[key].line));
        const SampleValue value {line.content.mid(eq + 1).trimmed(), line.number};
        // Called only for its exception, so a bad value is reported while parsing; the text is
        // stored as written. An empty value fails here, though other keys accept one.
        if (key == QLatin1String("stayontop") || key == QLatin1String("subidcheck"))
            sampleBoolean(value, key);
        entry.fields.insert(key, value);
    }

    SampleSource m_source;
    SampleItem *m_item = nullptr; // the item whose description lines may follow
};

} // namespace

// Ignores case, so "Yes" counts as true. The key serves only the error message, which quotes the
// value as it was written.
bool sampleBoolean(const SampleValue &value, const QString &key)
{
    const QString v = value.text.toLower();
    if (v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("no") || v == QLatin1String("false") || v == QLatin1String("0"))
        return false;
    throw SampleError(value.line, QStringLiteral("%1 takes yes or no, not \"%2\"").arg(key, value.text));
}

SampleSource parseSampleSource(const QString &text)
{
    return Parser().run(text);
}

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// The readable source of the sample files: a tree written as indented lines (the format is
// documented at the top of resources/sample/sample-data.txt).

// A fault in the source, with the line it was found on (1-based).
class SampleError : public std::runtime_error
{
public:
    SampleError(int line, const QString &message)
        : std::runtime_error(message.toStdString())
        , m_line(line)
        , m_message(message)
    {
    }
    int line() const { return m_line; }
    const QString &message() const { return m_message; }

private:
    int m_line;
    QString m_message;
};

struct SampleValue
{
    QString text;
    int line = 0;
};

struct SampleItem
{
    bool checked = false;
    int status = 0;
    QString name;
    QStringList description;
    int line = 0;
};

struct SampleNode
{
    bool entry = false;
    int level = 0;
    QString title;
    int line = 0;
    QHash<QString, SampleValue> fields; // entries only: url, id, subid, password, email, stayontop, subidcheck
    QStringList remarks;
    std::vector<SampleItem> items;
};

// Nodes in depth-first pre-order, as the tree reads from top to bottom.
struct SampleSource
{
    std::vector<SampleNode> nodes;
};

// Raises SampleError for anything the tree or the record store could not hold as written.
SampleSource parseSampleSource(const QString &text);

// Reads a yes/no value; raises SampleError for anything else.
bool sampleBoolean(const SampleValue &value, const QString &key);

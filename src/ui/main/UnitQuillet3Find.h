#pragma once

#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QString>

#include <vector>

class EntrySearchIndex;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidgetItem;
class QWidget;
class TFormQuillet3;

// Finding as the user types: the find bar above the tree (Ctrl+F or the top bar's find button)
// narrows the tree to the entries whose title, URL, ID, sub-ID, e-mail address or description
// contains the typed text, with the groups they lie in. ↑/↓ move among the hits; Enter closes
// the bar keeping the hit, Esc closes it going back to the node selected before. A hit is
// selected as a click selects it, so the tree, the entry table's current row and the detail
// page stay on one node. Finding writes nothing to the data.
//
// Hiding works on the tree as it stands: a node is hidden only where its parent is shown, so a
// keystroke touches the nodes whose visibility changed at the shown levels, not every node. A
// text that extends the previous one is looked for only among the previous hits.
class TreeFinder : public QObject
{
    Q_OBJECT

public:
    explicit TreeFinder(TFormQuillet3 *form);
    ~TreeFinder() override;

    QWidget *PanelFind = nullptr;      // the bar
    QLineEdit *edFind = nullptr;       // the typed text
    QLabel *LabelFindCount = nullptr;  // "2/5": the selected hit and the number of hits
    QToolButton *BtnFindClose = nullptr;

    bool isActive() const { return m_active; }
    void open();          // shows the bar, or focuses it when it shows already
    void closeKeeping();  // Enter: the whole tree, the selected node stays
    void closeRestoring(); // Esc: the whole tree, the node selected before finding
    void step(int direction); // ↓ +1, ↑ -1: the next or previous hit from the selected node

    QList<QTreeWidgetItem *> hits(); // in tree order
    EntrySearchIndex *index() const { return m_index; }

private:
    struct Node
    {
        QTreeWidgetItem *item = nullptr;
        int parent = -1;    // index into m_nodes
        int row = 0;        // place among its parent's children
        int slot = -1;      // search key slot; -1 for a group
        qint32 recId = 0;
        bool hidden = false; // as the tree has it
    };

    void createBar();
    void textChanged(const QString &text);
    void filter(const QString &needle);
    void applyVisibility();
    void showAll(const QTreeWidgetItem *keepOpenFor);
    void ensureSession();
    bool sessionCurrent() const;
    void dropSession();
    void close(bool restore);
    void select(QTreeWidgetItem *item);
    void updateCount();
    int indexOf(const QTreeWidgetItem *item) const;
    void currentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    bool handleKey(int key);

    TFormQuillet3 *m_form;
    EntrySearchIndex *m_index;
    bool m_active = false;
    qint32 m_before = -1;          // RECID of the node selected before finding
    QString m_needle;              // normalised text of the shown result; empty: no narrowing
    bool m_narrowable = false;     // the shown hits are all the rows that contain m_needle

    bool m_sessionValid = false;
    quint64 m_sessionGeneration = 0;
    std::vector<Node> m_nodes;     // the tree in pre-order
    QHash<const QTreeWidgetItem *, int> m_indexOf;
    std::vector<int> m_hits;       // indexes into m_nodes, ascending
    std::vector<char> m_shown;     // per node: a hit or a group holding one
    std::vector<QModelIndex> m_modelIndex; // per node, made while visiting the shown levels
    QSet<qint32> m_expandedByFind; // groups the finding opened, closed again at the end
};

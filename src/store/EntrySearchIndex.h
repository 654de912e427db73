#pragma once

#include "TClientDataSet.h"
#include "TDataSource.h"
#include "TableSnapshot.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

class TDataModuleQuillet3;

// The search keys of the entries, for finding as the user types. An entry's key is its title,
// URL, log-in ID, sub-ID, e-mail address and description, normalised once; a typed text is
// normalised the same way and looked for inside the keys. Normalising folds what a user does not
// mean to tell apart: compatibility forms (NFKC: ｶﾀｶﾅ = カタカナ, Ａ = A), letter case, and
// hiragana against katakana. Passwords are never part of a key.
//
// The keys are made on first use and then follow the entry table through a data source of their
// own: a row is keyed again when a searched value of it is written, posted or cancelled; anything
// else that replaces rows (a load, a delete, a bulk update) drops the keys, to be made again on
// the next use. Groups have no key.
class EntrySearchIndex : public QObject
{
    Q_OBJECT

public:
    explicit EntrySearchIndex(TDataModuleQuillet3 *store, QObject *parent = nullptr);

    // NFKC, case folding, hiragana to katakana.
    static QString normalize(const QString &text);
    // The same, always through the Unicode algorithms (normalize takes a short cut where it can).
    static QString foldedTheFullWay(const QString &text);

    // Where the keys are made: run gets the work (the window's puts it off the GUI thread), which
    // reads a snapshot of the entry table so that the table may go on meanwhile. Without one, here.
    void setRunner(WorkRunner run) { m_run = std::move(run); }
    // Makes the keys when there are none. Cheap when they exist.
    void ensureBuilt();
    bool isBuilt() const { return m_built; }
    // Drops the keys, as a load of the table does; they are made again on the next use.
    void invalidate();
    // Goes up each time the keys are dropped: slots taken before are no longer valid.
    quint64 generation() const { return m_generation; }

    // The slot of the entry with this RECID; -1 for a group or an unknown row. Builds first.
    int slotOf(qint32 recId);
    // Whether the key in the slot contains the normalised text.
    bool slotContains(int slot, const QString &normalizedText) const
    {
        return m_keys[static_cast<size_t>(slot)].contains(normalizedText, Qt::CaseSensitive);
    }
    int size() const { return static_cast<int>(m_keys.size()); }

signals:
    // A row was keyed again or the keys were dropped.
    void keysChanged();

private:
    void build();
    // The keys of a table of the entry table's definitions and their slots by RECID.
    static void keysOf(const TClientDataSet &table, std::vector<QString> &keys, QHash<qint32, int> &slotOf);
    void rekeyCurrentRow();
    QString keyOfCurrentRow() const;
    bool isSearchedField(const TField *field) const;
    void onFieldChanged(TField *field);
    void onStateChanged();

    TDataModuleQuillet3 *m_store;
    TDataSource m_source;
    std::vector<QString> m_keys;
    QHash<qint32, int> m_slotOf;
    bool m_built = false;
    bool m_currentChanged = false;
    TDataSetState m_lastState = TDataSetState::dsInactive;
    quint64 m_generation = 0;
    WorkRunner m_run;
};

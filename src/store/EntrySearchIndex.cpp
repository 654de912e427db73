#include "EntrySearchIndex.h"

#include "UnitDataModuleQuillet3.h"

namespace {

const QChar kFieldSeparator = QLatin1Char('\n'); // never part of a typed one-line text

bool editing(TDataSetState state)
{
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

bool isHiragana(char16_t u)
{
    return (u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E;
}

// Characters common in Japanese text that NFKC leaves as they are and that have no letter case:
// the ideographic comma and full stop, brackets, full-width katakana, the long vowel sign and the
// unified ideographs.
bool keptAsTheyAre(char16_t u)
{
    return (u >= 0x3001 && u <= 0x3002) || (u >= 0x300C && u <= 0x300F) || (u >= 0x30A1 && u <= 0x30FA)
        || (u >= 0x30FC && u <= 0x30FE) || (u >= 0x4E00 && u <= 0x9FFF);
}

} // namespace

EntrySearchIndex::EntrySearchIndex(TDataModuleQuillet3 *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    m_source.SetDataSet(store->ClientDataSet1);
    m_lastState = store->ClientDataSet1->State();
    connect(&m_source, &TDataSource::FieldChanged, this, &EntrySearchIndex::onFieldChanged);
    connect(&m_source, &TDataSource::StateChanged, this, &EntrySearchIndex::onStateChanged);
}

// Most text (ASCII, kana, kanji) is folded in one pass here; anything else takes the full way
// through NFKC and Unicode case folding, which is many times slower.
QString EntrySearchIndex::normalize(const QString &text)
{
    QString folded(text.size(), Qt::Uninitialized);
    QChar *out = folded.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80)
            out[i] = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 0x20) : u);
        else if (isHiragana(u))
            out[i] = QChar(char16_t(u + 0x60));
        else if (keptAsTheyAre(u))
            out[i] = QChar(u);
        else
            return foldedTheFullWay(text);
    }
    return folded;
}

QString EntrySearchIndex::foldedTheFullWay(const QString &text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (QChar &c : folded) {
        if (isHiragana(c.unicode()))
            c = QChar(char16_t(c.unicode() + 0x60));
    }
    return folded;
}

// ---------------------------------------------------------------- keys

void EntrySearchIndex::ensureBuilt()
{
    if (!m_built)
        build();
}

int EntrySearchIndex::slotOf(qint32 recId)
{
    ensureBuilt();
    return m_slotOf.value(recId, -1);
}

// Made from the table's rows here, or with a runner from a snapshot of them where the runner puts
// the work. A table that changed meanwhile (nothing a user does can, while the work runs) is keyed
// again here from its rows.
void EntrySearchIndex::build()
{
    m_keys.clear();
    m_slotOf.clear();
    const TClientDataSet *table = m_store->ClientDataSet1;
    if (table->Active() && !m_run) {
        keysOf(*table, m_keys, m_slotOf);
    } else if (table->Active()) {
        TableSnapshot rows(TDataModuleQuillet3::NewEntryTable(), *table);
        std::vector<QString> keys;
        QHash<qint32, int> slotOf;
        m_run([&] { keysOf(*rows, keys, slotOf); });
        if (table->ChangedSince(*rows)) {
            keys.clear();
            slotOf.clear();
            keysOf(*table, keys, slotOf);
        }
        m_keys = std::move(keys);
        m_slotOf = std::move(slotOf);
    }
    m_built = true;
}

// Reads the rows where they stand: moving the cursor would run the store's scroll rules.
void EntrySearchIndex::keysOf(const TClientDataSet &table, std::vector<QString> &keys, QHash<qint32, int> &slotOf)
{
    const TField *recId = table.FieldByName(QStringLiteral("RECID"));
    const TField *entry = table.FieldByName(QStringLiteral("TYPEENTRY"));
    const TField *texts[] = {table.FieldByName(QStringLiteral("TITLE")), table.FieldByName(QStringLiteral("URL")),
        table.FieldByName(QStringLiteral("LOGINID")), table.FieldByName(QStringLiteral("SUBID")),
        table.FieldByName(QStringLiteral("EMAIL")), table.FieldByName(QStringLiteral("REMARKS"))};
    const int rows = table.RecordCount();
    keys.reserve(static_cast<size_t>(rows));
    slotOf.reserve(rows);
    QString raw;
    for (int i = 0; i < rows; ++i) {
        const qint32 id = table.FieldValueAt(i, recId).toInt();
        if (id < 0 || !table.FieldValueAt(i, entry).toBool())
            continue;
        raw.clear();
        for (const TField *field : texts) {
            raw += table.FieldValueAt(i, field).toString();
            raw += kFieldSeparator;
        }
        slotOf.insert(id, static_cast<int>(keys.size()));
        keys.push_back(normalize(raw));
    }
}

QString EntrySearchIndex::keyOfCurrentRow() const
{
    QString raw;
    for (const TField *field : {m_store->ClientDataSet1TITLE, m_store->ClientDataSet1URL,
             m_store->ClientDataSet1LOGINID, m_store->ClientDataSet1SUBID, m_store->ClientDataSet1EMAIL,
             m_store->ClientDataSet1REMARKS}) {
        raw += field->AsString();
        raw += kFieldSeparator;
    }
    return normalize(raw);
}

void EntrySearchIndex::rekeyCurrentRow()
{
    const TClientDataSet *table = m_store->ClientDataSet1;
    if (!table->Active() || table->IsEmpty())
        return;
    const qint32 id = m_store->ClientDataSet1RECID->AsInteger();
    if (id < 0 || !m_store->ClientDataSet1TYPEENTRY->AsBoolean())
        return;
    const auto it = m_slotOf.constFind(id);
    if (it != m_slotOf.constEnd()) {
        m_keys[static_cast<size_t>(*it)] = keyOfCurrentRow();
    } else {
        m_slotOf.insert(id, static_cast<int>(m_keys.size()));
        m_keys.push_back(keyOfCurrentRow());
    }
    emit keysChanged();
}

void EntrySearchIndex::invalidate()
{
    if (!m_built)
        return;
    m_built = false;
    m_keys.clear();
    m_slotOf.clear();
    ++m_generation;
    emit keysChanged();
}

// ---------------------------------------------------------------- following the table

bool EntrySearchIndex::isSearchedField(const TField *field) const
{
    const TDataModuleQuillet3 *s = m_store;
    return field == s->ClientDataSet1TITLE || field == s->ClientDataSet1URL || field == s->ClientDataSet1LOGINID
        || field == s->ClientDataSet1SUBID || field == s->ClientDataSet1EMAIL || field == s->ClientDataSet1REMARKS
        || field == s->ClientDataSet1RECID || field == s->ClientDataSet1TYPEENTRY;
}

// A value written into the row being edited is found at once, before the row is posted.
void EntrySearchIndex::onFieldChanged(TField *field)
{
    if (!isSearchedField(field))
        return;
    m_currentChanged = true;
    if (m_built)
        rekeyCurrentRow();
}

// Edit or insert back to browse is a post or a cancel of the current row: only that row can have
// changed (a cancel takes back what was written). Browse to browse (or closed) means rows were
// replaced or removed without the table telling which.
void EntrySearchIndex::onStateChanged()
{
    const TDataSetState state = m_store->ClientDataSet1->State();
    const bool wasEditing = editing(m_lastState);
    m_lastState = state;
    if (wasEditing) {
        if (!editing(state)) {
            if (m_currentChanged && m_built)
                rekeyCurrentRow();
            m_currentChanged = false;
        }
        return;
    }
    if (!editing(state))
        invalidate();
}

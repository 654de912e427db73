/*
 * Keeps a table's rows column by column in a row store and shows them through m_view, the handles
 * of the rows that pass the filter, in cursor order. A handle is a row's index in the store; a
 * deleted row stays there as a dead entry, so the other handles keep their meaning. Edits gather
 * in m_buffer and reach the store in Post, which also brings the hash indexes and the row's place
 * in the view up to date. An index finds a row's old key in the store itself, so indexRemove has
 * to run before a key changes and indexAdd after. Binary searches in the view need it sorted
 * exactly as viewLess orders rows.
 */
#include "TClientDataSet.h"

#include "QuilletError.h"
#include "TDataSource.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Three-way comparison: negative, zero or positive. sortHandles repeats this order in its own
// comparison, and the two have to agree, since positionOf searches with this one in a view sorted
// by the other.
int compareCells(const TCell &a, const TCell &b)
{
    const bool aNull = std::holds_alternative<std::monostate>(a);
    const bool bNull = std::holds_alternative<std::monostate>(b);
    // Two nulls are equal and a null comes before any value, so null against 5 gives -1.
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    // Different kinds are ordered by their place in the variant. This also protects the std::get
    // calls below, which would throw if b held another kind than a.
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    if (const auto *ai = std::get_if<qint32>(&a)) {
        const qint32 bi = std::get<qint32>(b);
        return *ai < bi ? -1 : (*ai > bi ? 1 : 0);
    }
    if (const auto *ab = std::get_if<bool>(&a)) {
        const bool bb = std::get<bool>(b);
        // false against true gives 0 - 1 = -1.
        return int(*ab) - int(bb);
    }
    return std::get<QString>(a).compare(std::get<QString>(b));
}

// Puts handles into cursor order: the sort field's value as compareCells orders it, then the
// handle. Sorting compares each key many times; reading the keys into one array first keeps the
// comparisons away from the rows, which lie all over the heap (a sort of 500,000 list items by
// their rows took ten times as long). The order is total, so a plain sort gives the one result.
// Small whole numbers in handle order (order numbers, levels: many rows share a value) are put in
// order by counting: equal keys keep their handle order, which is the tie rule. False when the
// keys are not such.
template<typename Key>
bool countingSort(const std::vector<Key> &keys, std::vector<int> &handles)
{
    if (keys.empty())
        return false;
    qint64 lo = 0;
    qint64 hi = 0;
    bool any = false;
    int kind = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key &k = keys[i];
        // Text cannot be counted. Handles that go down rule it out too: equal keys come out in the
        // order they came in, which is handle order only if the input already was.
        if (k.text >= 0 || (i > 0 && k.handle < keys[i - 1].handle))
            return false;
        if (k.kind == 0)
            continue;
        // A Boolean true and the integer 1 have the same number and would fall into one slot, so
        // mixed kinds are refused. Nulls may mix with either, having a slot of their own.
        if (kind != 0 && k.kind != kind)
            return false;
        kind = k.kind;
        lo = any ? std::min(lo, k.number) : k.number;
        hi = any ? std::max(hi, k.number) : k.number;
        any = true;
    }
    // In 64 bits, since the span of two 32-bit integers can exceed 32 bits. With nothing but nulls
    // the range is 0.
    const qint64 range = any ? hi - lo + 1 : 0;
    // Limits the counting array to the order of the number of keys: 100 keys allow a range of up
    // to 464. Widely scattered values go to the ordinary sort.
    if (range > 4 * static_cast<qint64>(keys.size()) + 64)
        return false;
    // Slot 0 holds the nulls, which come first; slot v - lo + 1 the value v.
    std::vector<int> start(static_cast<size_t>(range) + 2, 0);
    // Counts are written one slot too high, so that after the running sum each slot holds the
    // number of keys before it, which is where its first key goes. Keys 3, null, 5, 3 give lo 3,
    // range 3 and counts 0, 1, 2, 0, 1.
    for (const Key &k : keys)
        ++start[k.kind == 0 ? 1 : static_cast<size_t>(k.number - lo) + 2];
    // The counts of the example become 0, 1, 3, 3, 4: the null goes to place 0, the threes start
    // at 1, the five at 3.
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    // Each placed key moves its slot's start on by one. For handles 0 to 3 in the example the
    // result is 1, 0, 3, 2. Overwriting handles does no harm here, as the keys carry their own
    // copies.
    for (const Key &k : keys)
        handles[static_cast<size_t>(start[k.kind == 0 ? 0 : static_cast<size_t>(k.number - lo) + 1]++)] = k.handle;
    return true;
}

// Sorts by the cheapest way that fits: nothing to do, counting, or a comparison sort. cellOf is
// called once per handle, and not at all without a sort field, when there is no column it could
// read.
template<typename CellOf>
void sortHandles(std::vector<int> &handles, int sortField, CellOf cellOf)
{
    if (sortField < 0) {
        std::sort(handles.begin(), handles.end());
        return;
    }
    struct Key
    {
        qint64 number;
        int text; // its place in texts, or -1
        int kind; // the cell's alternative: null first, then integer, Boolean, text
        int handle;
    };
    // The strings stand apart from the keys, so sorting moves small plain records. Keys refer to
    // them by index because texts may reallocate while it grows.
    std::vector<Key> keys;
    std::vector<QString> texts;
    keys.reserve(handles.size());
    for (const int h : handles) {
        TCell cell = cellOf(h);
        Key key { 0, -1, static_cast<int>(cell.index()), h };
        if (const auto *i = std::get_if<qint32>(&cell)) {
            key.number = *i;
        } else if (const auto *b = std::get_if<bool>(&cell)) {
            key.number = *b ? 1 : 0;
        } else if (auto *s = std::get_if<QString>(&cell)) {
            key.text = static_cast<int>(texts.size());
            texts.push_back(std::move(*s));
        }
        keys.push_back(key);
    }
    // The order of compareCells with the handle as the last tie-break, which is what viewLess
    // computes from the stored rows. Change one and the other must follow, or positionOf will miss
    // rows that are in the view.
    const auto less = [&texts](const Key &a, const Key &b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        // The kinds are equal at this point, so if a has a text, b has one too.
        if (a.text >= 0) {
            const int c = texts[static_cast<size_t>(a.text)].compare(texts[static_cast<size_t>(b.text)]);
            if (c != 0)
                return c < 0;
        } else if (a.number != b.number) {
            return a.number < b.number;
        }
        return a.handle < b.handle;
    };
    // Rows are mostly stored in the order they are shown in (a saved table keeps its order): a
    // view already in order is left as it is.
    if (std::is_sorted(keys.begin(), keys.end(), less))
        return;
    if (countingSort(keys, handles))
        return;
    std::sort(keys.begin(), keys.end(), less);
    for (size_t i = 0; i < keys.size(); ++i)
        handles[i] = keys[i].handle;
}

} // namespace

TClientDataSet::TClientDataSet(QString name) : m_name(std::move(name)) { }

TClientDataSet::~TClientDataSet()
{
    // Walks m_sources itself, not a copy as the notify methods do, so dataSetDestroyed must not
    // attach or detach sources here.
    for (TDataSource *source : m_sources)
        source->dataSetDestroyed();
}

// ---------------------------------------------------------------- field definitions

TField *TClientDataSet::AddField(const TFieldDef &def)
{
    // The row store gets its columns when the table is opened, one per field, so a field added
    // later would have no column.
    if (Active())
        throw QuilletError(QStringLiteral("%1: 開いているテーブルには項目を追加できません").arg(DisplayName()));
    if (FindField(def.Name))
        throw QuilletError(QStringLiteral("%1: 項目 %2 が重複しています").arg(DisplayName(), def.Name));
    // The index is at once the field's place in m_fields, its column in the store and its entry in
    // m_hashIndexOfField, where -1 means no hash index. The three have to grow together.
    const int index = FieldCount();
    m_fields.push_back(std::make_unique<TField>(this, index, def));
    // Keyed in lower case, as FindField looks names up, so field names differ only by more than
    // case.
    m_fieldByName.insert(def.Name.toLower(), index);
    m_hashIndexOfField.push_back(-1);
    return m_fields.back().get();
}

void TClientDataSet::AddHashIndex(const QString &fieldName)
{
    TField *field = FieldByName(fieldName);
    // Index keys are 32-bit integers read from the store. A calculated field has no value there,
    // since it is worked out on reading.
    if (field->DataType() != TFieldType::ftInteger || field->Calculated())
        throw QuilletError(QStringLiteral("%1: 項目 %2 には索引を作れません").arg(DisplayName(), fieldName));
    // Asking again for an index that exists changes nothing.
    if (m_hashIndexOfField[static_cast<size_t>(field->Index())] >= 0)
        return;
    HashIndex index;
    index.field = field->Index();
    m_hashIndexes.push_back(std::move(index));
    m_hashIndexOfField[static_cast<size_t>(field->Index())] = static_cast<int>(m_hashIndexes.size()) - 1;
    for (Handle h = 0; h < static_cast<Handle>(m_rows.size()); ++h) {
        if (m_rows.info[static_cast<size_t>(h)].alive)
            indexAdd(h);
    }
}

// Returns null for an unknown name; FieldByName is the variant that throws.
TField *TClientDataSet::FindField(const QString &name) const
{
    const auto it = m_fieldByName.constFind(name.toLower());
    return it == m_fieldByName.constEnd() ? nullptr : m_fields[static_cast<size_t>(*it)].get();
}

TField *TClientDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        throw QuilletError(QStringLiteral("%1: 項目 %2 が見つかりません").arg(DisplayName(), name));
    return field;
}

// ---------------------------------------------------------------- row store

void TClientDataSet::RowStore::reset(size_t fieldCount)
{
    // Leaves a store with no rows but with a column for each field, which appendRow and set rely
    // on.
    info.clear();
    columns.assign(fieldCount, {});
    bytes.clear();
    texts.clear();
    freeTexts.clear();
}

void TClientDataSet::RowStore::appendRow()
{
    // Every column grows along with info, so one handle indexes them all.
    info.push_back({});
    for (std::vector<Slot> &column : columns)
        column.push_back({});
}

void TClientDataSet::RowStore::popRow()
{
    // Clearing first hands the row's own texts back to the free list; dropping the slots alone
    // would leave them in texts with nothing pointing there. The store must have a row, or size()
    // - 1 wraps round.
    clearRow(info.size() - 1);
    info.pop_back();
    for (std::vector<Slot> &column : columns)
        column.pop_back();
}

// Turns a slot into a cell. What slot.value means depends on the kind: the number itself, an
// offset into bytes for waiting text, with a length in UTF-8 bytes, or a place in texts for owned
// text.
TCell TClientDataSet::RowStore::cell(size_t row, size_t field) const
{
    const Slot slot = columns[field][row];
    switch (slot.kind()) {
    case Slot::Integer:
        // Integers are kept as unsigned bits: -1 is stored as 4294967295 and this cast brings it
        // back.
        return static_cast<qint32>(slot.value);
    case Slot::Boolean:
        return slot.value != 0;
    case Slot::Waiting:
        return QString::fromUtf8(bytes.constData() + slot.value, static_cast<qsizetype>(slot.length()));
    case Slot::Owned:
        return texts[slot.value];
    case Slot::Null:
        break;
    }
    return {};
}

// A full copy of the row with waiting text decoded, as Edit and the calculated fields need it.
TClientDataSet::Cells TClientDataSet::RowStore::cells(size_t row) const
{
    Cells result(columns.size());
    for (size_t f = 0; f < columns.size(); ++f)
        result[f] = cell(row, f);
    return result;
}

// Reads an integer without building a cell. Nulls and other kinds give nullopt, which the filter
// and the indexes take as having no key.
std::optional<qint32> TClientDataSet::RowStore::integer(size_t row, size_t field) const
{
    const Slot slot = columns[field][row];
    if (slot.kind() != Slot::Integer)
        return std::nullopt;
    return static_cast<qint32>(slot.value);
}

// The undecoded bytes of a text still waiting. The view points into the store's buffer and lasts
// only while that buffer stays unchanged.
std::optional<QByteArrayView> TClientDataSet::RowStore::waiting(size_t row, size_t field) const
{
    const Slot slot = columns[field][row];
    if (slot.kind() != Slot::Waiting)
        return std::nullopt;
    return QByteArrayView(bytes.constData() + slot.value, static_cast<qsizetype>(slot.length()));
}

void TClientDataSet::RowStore::set(size_t row, size_t field, const TCell &value)
{
    Slot &slot = columns[field][row];
    const QString *text = std::get_if<QString>(&value);
    // A slot that owns a text either keeps its place for the new text or gives it up before it
    // takes another kind of value.
    if (slot.kind() == Slot::Owned) {
        if (text) {
            texts[slot.value] = *text;
            return;
        }
        // Assigning an empty string lets go of the old text, while the place itself stays so that
        // the other slots' indexes hold.
        texts[slot.value] = QString();
        freeTexts.push_back(slot.value);
    }
    if (const auto *i = std::get_if<qint32>(&value)) {
        slot = Slot::of(Slot::Integer, static_cast<quint32>(*i));
    } else if (const auto *b = std::get_if<bool>(&value)) {
        slot = Slot::of(Slot::Boolean, *b ? 1 : 0);
    } else if (text) {
        quint32 place = 0;
        // Places given up are used again before texts grows. With three texts and place 1 free,
        // the next text goes to place 1 and texts stays at three.
        if (freeTexts.empty()) {
            place = static_cast<quint32>(texts.size());
            texts.push_back(*text);
        } else {
            place = freeTexts.back();
            freeTexts.pop_back();
            texts[place] = *text;
        }
        slot = Slot::of(Slot::Owned, place);
    } else {
        slot = {};
    }
}

void TClientDataSet::RowStore::clearRow(size_t row)
{
    // Through set rather than by emptying the slots, so that owned texts return to the free list.
    for (size_t f = 0; f < columns.size(); ++f)
        set(row, f, TCell {});
}

// ---------------------------------------------------------------- record access

TCell TClientDataSet::readCell(int fieldIndex) const
{
    // Picks the record to read from in a fixed order: the one being calculated, an explicit
    // override or stored row, the edit buffer, then the current row. So while a calculation runs,
    // field reads see the record under calculation, not the cursor's.
    const auto i = static_cast<size_t>(fieldIndex);
    if (m_calcCells)
        return (*m_calcCells)[i];
    const Cells *cells = m_readOverride;
    Handle stored = cells ? -1 : m_readRow;
    if (!cells && stored < 0) {
        if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
            cells = &m_buffer;
        else if (!m_view.empty())
            stored = currentHandle();
    }
    // No record at all, as in an empty view, reads as null.
    if (!cells && stored < 0)
        return {};
    if (m_fields[i]->Calculated()) {
        // A calculated value is worked out from the record each time it is read.
        Cells copy = cells ? *cells : m_rows.cells(static_cast<size_t>(stored));
        // Works on a copy of the whole record, because the handler may read other fields and its
        // results must not land in the store or the edit buffer.
        computeCalcFields(copy);
        return copy[i];
    }
    if (cells)
        return (*cells)[i];
    // Waiting text is decoded for each read: reads leave the table as it is.
    return m_rows.cell(static_cast<size_t>(stored), i);
}

void TClientDataSet::computeCalcFields(Cells &cells) const
{
    // Without a handler the calculated cells stay as they are in the record.
    if (!OnCalcFields)
        return;
    // While m_calcCells is set, readCell and writeCell work on this record. The earlier pointer is
    // put back rather than null, also on an exception, so a calculation started inside another one
    // returns to the outer record.
    Cells *saved = m_calcCells;
    m_calcCells = &cells;
    try {
        OnCalcFields(const_cast<TClientDataSet *>(this));
    } catch (...) {
        m_calcCells = saved;
        throw;
    }
    m_calcCells = saved;
}

void TClientDataSet::writeCell(int fieldIndex, TCell value)
{
    const auto i = static_cast<size_t>(fieldIndex);
    if (m_calcCells) {
        // A handler may fill in calculated fields and nothing else, since the cells it works on
        // are not written back to the row.
        if (!m_fields[i]->Calculated())
            throw QuilletError(QStringLiteral("%1: 計算項目以外は計算中に変更できません").arg(DisplayName()));
        (*m_calcCells)[i] = std::move(value);
        return;
    }
    if (m_fields[i]->Calculated())
        throw QuilletError(QStringLiteral("%1: 計算項目 %2 には書き込めません").arg(DisplayName(), m_fields[i]->FieldName()));
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw QuilletError(QStringLiteral("%1: 編集中ではないので項目 %2 に書き込めません")
                               .arg(DisplayName(), m_fields[i]->FieldName()));
    // The value goes to the buffer and stays out of the store until Post, so Cancel has only to
    // drop the buffer. m_modified is what CheckBrowseMode uses to choose between the two.
    m_buffer[i] = std::move(value);
    m_modified = true;
    notifyFieldChanged(m_fields[i].get());
}

// Reads from the row at a cursor position without moving the cursor; the current row in edit or
// insert state reads its edited values.
template<typename Read>
auto TClientDataSet::readAt(int position, Read read) const -> decltype(read())
{
    // A position outside the view gives a default value, such as an invalid QVariant or an empty
    // string, not an error.
    if (position < 0 || position >= RecordCount())
        return {};
    const bool current = position == m_pos && m_state != TDataSetState::dsBrowse;
    // Kept as a named object so that the redirection lasts while read() runs.
    const ReadRow reading(this, current ? &m_buffer : nullptr, current ? -1 : m_view[static_cast<size_t>(position)]);
    return read();
}

QVariant TClientDataSet::FieldValueAt(int position, const TField *field) const
{
    return readAt(position, [field] { return field->Value(); });
}

QString TClientDataSet::DisplayTextAt(int position, const TField *field) const
{
    return readAt(position, [field] { return field->DisplayText(); });
}

// The value in the store, whatever the edit buffer or the filter says. The handle is not checked
// and must lie within the store.
TCell TClientDataSet::StoredCell(Handle row, const TField *field) const
{
    return m_rows.cell(static_cast<size_t>(row), static_cast<size_t>(field->Index()));
}

std::optional<qint32> TClientDataSet::StoredInteger(Handle row, const TField *field) const
{
    return m_rows.integer(static_cast<size_t>(row), static_cast<size_t>(field->Index()));
}

// The lowest handle of a live row holding value, or -1. The filter plays no part.
TClientDataSet::Handle TClientDataSet::FindStored(const TField *field, qint32 value) const
{
    const auto f = static_cast<size_t>(field->Index());
    if (const int which = m_hashIndexOfField[f]; which >= 0) {
        Handle first = -1;
        // A chain follows the order of adding, not of handles, so it is walked to its end to find
        // the lowest.
        forEachWithKey(m_hashIndexes[static_cast<size_t>(which)], value, [&](Handle h) {
            if (first < 0 || h < first)
                first = h;
        });
        return first;
    }
    const std::vector<Slot> &column = m_rows.columns[f];
    // Comparing raw slots saves decoding. The tag has to match as well, because a Boolean or a
    // place in texts can have the same value bits.
    const Slot wanted = Slot::of(Slot::Integer, static_cast<quint32>(value));
    for (size_t h = 0; h < column.size(); ++h) {
        if (column[h].value == wanted.value && column[h].tag == wanted.tag && m_rows.info[h].alive)
            return static_cast<Handle>(h);
    }
    return -1;
}

// Writes one stored value without Edit and Post and without their events. It is refused during an
// edit, since the edit buffer holds a copy of its row and a later Post would write the old value
// back.
void TClientDataSet::SetStoredValue(Handle row, const TField *field, const TCell &value)
{
    requireActive();
    if (m_state != TDataSetState::dsBrowse)
        throw QuilletError(QStringLiteral("%1: 編集中は行を直接書き換えられません").arg(DisplayName()));
    const auto f = static_cast<size_t>(field->Index());
    if (field->Calculated() || row < 0 || row >= static_cast<Handle>(m_rows.size())
        || !m_rows.info[static_cast<size_t>(row)].alive)
        throw QuilletError(
            QStringLiteral("%1: 項目 %2 の値を書き込む行がありません").arg(DisplayName(), field->FieldName()));
    // An equal value is not counted as a change and does not mark the row.
    if (m_rows.cell(static_cast<size_t>(row), f) == value)
        return;
    const bool keyed = m_hashIndexOfField[f] >= 0;
    // Before set: indexRemove finds the chain by the key still in the store.
    if (keyed)
        indexRemove(row);
    m_rows.set(static_cast<size_t>(row), f, value);
    rowChanged(row);
    if (keyed)
        indexAdd(row);
    // The view needs rebuilding only when it depends on this field. Until then it may be out of
    // order, so the current row is remembered by handle. For other fields the data sources are not
    // told of the change.
    if (static_cast<int>(f) == m_sortField || (m_filtered && m_filterValid && static_cast<int>(f) == m_filter.field)) {
        const Handle current = currentHandle();
        rebuildView(current);
        // The filter no longer lets the current row through, so the cursor goes to the first row.
        if (positionOf(current) < 0) {
            m_pos = 0;
            m_bof = true;
            m_eof = m_view.empty();
        }
        notifyDataSetChanged();
    }
}

void TClientDataSet::rowChanged(Handle row)
{
    // Marks the row and counts the change for the table. Delete and resetRows raise m_changes
    // themselves, having no surviving row to mark.
    m_rows.info[static_cast<size_t>(row)].changed = true;
    ++m_changes;
}

// ---------------------------------------------------------------- helpers

void TClientDataSet::fire(const TDataSetNotifyEvent &event)
{
    if (event)
        event(this);
}

void TClientDataSet::requireActive() const
{
    if (!Active())
        throw QuilletError(QStringLiteral("%1: テーブルが開いていません").arg(DisplayName()));
}

TCell TClientDataSet::cellFromVariant(int fieldIndex, const QVariant &value) const
{
    // A null or invalid value becomes a null cell rather than 0, false or an empty text, so Locate
    // can look for rows whose field is null.
    if (!value.isValid() || value.isNull())
        return std::monostate {};
    const TField *field = m_fields[static_cast<size_t>(fieldIndex)].get();
    switch (field->DataType()) {
    case TFieldType::ftInteger:
        return static_cast<qint32>(value.toLongLong());
    case TFieldType::ftBoolean:
        return value.toBool();
    default:
        return value.toString();
    }
}

// ---------------------------------------------------------------- view and indexes

bool TClientDataSet::passesFilter(Handle row) const
{
    if (!m_filtered || !m_filterValid)
        return true;
    const std::optional<qint32> v = m_rows.integer(static_cast<size_t>(row), static_cast<size_t>(m_filter.field));
    // A null fails every comparison, "<>" included: with level<>3 a row without a level is hidden.
    if (!v)
        return false;
    switch (m_filter.op) {
    case FilterOp::Eq:
        return *v == m_filter.value;
    case FilterOp::Ne:
        return *v != m_filter.value;
    case FilterOp::Lt:
        return *v < m_filter.value;
    case FilterOp::Le:
        return *v <= m_filter.value;
    case FilterOp::Gt:
        return *v > m_filter.value;
    case FilterOp::Ge:
        return *v >= m_filter.value;
    }
    return true;
}

// Cursor order: the index field's value, then insertion order. A total order, so a row's place
// in the view can be found by binary search.
bool TClientDataSet::viewLess(Handle a, Handle b) const
{
    if (m_sortField >= 0) {
        const auto f = static_cast<size_t>(m_sortField);
        const int c = compareCells(m_rows.cell(static_cast<size_t>(a), f), m_rows.cell(static_cast<size_t>(b), f));
        if (c != 0)
            return c < 0;
    }
    return a < b;
}

// The row's place in the view, or -1 when it is dead, out of range or filtered out. Relies on the
// view being in viewLess order, so it must not be called between changing a sort value and
// re-sorting.
int TClientDataSet::positionOf(Handle handle) const
{
    if (handle < 0 || handle >= static_cast<Handle>(m_rows.size()) || !m_rows.info[static_cast<size_t>(handle)].alive)
        return -1;
    const auto it = std::lower_bound(m_view.begin(), m_view.end(), handle,
                                     [this](Handle a, Handle b) { return viewLess(a, b); });
    // lower_bound gives the place where the row would stand; for a row that is filtered out
    // another one is found there.
    if (it != m_view.end() && *it == handle)
        return static_cast<int>(it - m_view.begin());
    return -1;
}

// Builds the view afresh from the store, filter and sort field, and keeps the cursor on keep if
// that row is still shown. If it is, m_bof and m_eof stay as they were; the caller sets them if
// needed.
void TClientDataSet::rebuildView(Handle keep)
{
    m_view.clear();
    bool indexed = false;
    // An equality filter on an indexed field takes its rows from the index and spares the scan of
    // the whole store.
    if (m_filtered && m_filterValid && m_filter.op == FilterOp::Eq) {
        const std::vector<Handle> candidates = candidatesFor(m_filter.field, TCell(m_filter.value), indexed);
        if (indexed)
            m_view = candidates;
    }
    if (!indexed) {
        m_view.reserve(m_rows.size());
        for (Handle h = 0; h < static_cast<Handle>(m_rows.size()); ++h) {
            if (m_rows.info[static_cast<size_t>(h)].alive && passesFilter(h))
                m_view.push_back(h);
        }
    }
    // The scan yields handle order, which is cursor order when there is no sort field. Rows from
    // an index come in chain order and need sorting in either case.
    if (m_sortField >= 0 || indexed) {
        sortHandles(m_view, m_sortField,
            [this](Handle h) { return m_rows.cell(static_cast<size_t>(h), static_cast<size_t>(m_sortField)); });
    }
    const int keptAt = keep >= 0 ? positionOf(keep) : -1;
    m_pos = keptAt >= 0 ? keptAt : 0;
    if (m_view.empty()) {
        m_bof = m_eof = true;
    } else if (keptAt < 0) {
        m_bof = true;
        m_eof = false;
    }
}

void TClientDataSet::placeInView(Handle handle)
{
    // The row being posted is the current one, unless a handler moved the cursor meanwhile.
    auto old = m_view.end();
    // positionOf cannot be used here: the row already has its new values while its place in the
    // view still follows the old ones.
    if (m_pos >= 0 && m_pos < RecordCount() && m_view[static_cast<size_t>(m_pos)] == handle)
        old = m_view.begin() + m_pos;
    else
        old = std::find(m_view.begin(), m_view.end(), handle);
    // Most posts leave the row where it is: check its neighbours before moving it.
    if (old != m_view.end()) {
        // The rest of the view is in order, so fitting between both neighbours is enough to prove
        // the place right.
        const bool afterPrev = old == m_view.begin() || viewLess(*(old - 1), handle);
        const bool beforeNext = old + 1 == m_view.end() || viewLess(handle, *(old + 1));
        if (afterPrev && beforeNext && passesFilter(handle)) {
            m_pos = static_cast<int>(old - m_view.begin());
            return;
        }
        m_view.erase(old);
    }
    if (!passesFilter(handle)) {
        // The filter hides the posted row, so the cursor falls on the row that followed, or on the
        // last one: with five rows and position 4, four remain and the position becomes 3.
        m_pos = std::clamp(m_pos, 0, std::max(0, RecordCount() - 1));
        return;
    }
    // With the row taken out, what remains is sorted again and can be searched.
    const auto at = std::lower_bound(m_view.begin(), m_view.end(), handle,
                                     [this](Handle a, Handle b) { return viewLess(a, b); });
    m_pos = static_cast<int>(m_view.insert(at, handle) - m_view.begin());
}

// A key's rows form a chain through next, from the one added last: no allocation per row beyond
// the key's entry.
void TClientDataSet::indexAdd(Handle handle)
{
    // The row must not be in the chains yet: adding a row that heads its chain would link it to
    // itself, and walking the chain would not end.
    const auto h = static_cast<size_t>(handle);
    for (HashIndex &index : m_hashIndexes) {
        if (index.next.size() <= h)
            index.next.resize(std::max(m_rows.size(), h + 1), -1);
        // Rows with a null key are left out, so an index cannot answer a search for null.
        const std::optional<qint32> key = m_rows.integer(h, static_cast<size_t>(index.field));
        if (!key)
            continue;
        // For a new key the row becomes the sole link. Otherwise it goes in front: rows 4, 7 and 9
        // added with one key give the chain 9, 7, 4, -1. The old head has to be saved in next
        // before it is overwritten.
        const auto [head, added] = index.heads.tryEmplace(*key, handle);
        index.next[h] = added ? -1 : *head;
        *head = handle;
    }
}

// Visits the rows with this key, last added first; an unknown key visits none. visit must not
// change the index, since the walk reads next after the call.
template<typename Visit>
void TClientDataSet::forEachWithKey(const HashIndex &index, qint32 key, Visit visit)
{
    const int *head = index.heads.find(key);
    for (Handle h = head ? *head : -1; h >= 0; h = index.next[static_cast<size_t>(h)])
        visit(h);
}

// Unlinks the row from its chain in every index. It must run while the store still holds the old
// key: after a change the wrong chain would be searched and a stale link left behind.
void TClientDataSet::indexRemove(Handle handle)
{
    for (HashIndex &index : m_hashIndexes) {
        const std::optional<qint32> key = m_rows.integer(static_cast<size_t>(handle), static_cast<size_t>(index.field));
        if (!key)
            continue;
        int *head = index.heads.find(*key);
        if (!head)
            continue;
        const Handle after = index.next[static_cast<size_t>(handle)];
        if (*head == handle) {
            // The last row of a key takes the entry with it, so a key in heads has at least one
            // row.
            if (after >= 0)
                *head = after;
            else
                index.heads.erase(*key);
        } else {
            // The chain is singly linked, so the row before this one has to be searched for; the
            // cost grows with the number of rows sharing the key. Removing 7 from 9, 7, 4 makes 9
            // point to 4.
            for (Handle h = *head; h >= 0; h = index.next[static_cast<size_t>(h)]) {
                if (index.next[static_cast<size_t>(h)] == handle) {
                    index.next[static_cast<size_t>(h)] = after;
                    break;
                }
            }
        }
        index.next[static_cast<size_t>(handle)] = -1;
    }
}

std::vector<TClientDataSet::Handle> TClientDataSet::candidatesFor(int fieldIndex, const TCell &value,
                                                                   bool &indexed) const
{
    const int which = m_hashIndexOfField[static_cast<size_t>(fieldIndex)];
    // False means that the index cannot tell and the caller must scan; an empty result with
    // indexed true means that no row matches.
    indexed = which >= 0 && std::holds_alternative<qint32>(value);
    if (!indexed)
        return {};
    std::vector<Handle> result;
    forEachWithKey(m_hashIndexes[static_cast<size_t>(which)], std::get<qint32>(value), [&](Handle h) {
        if (passesFilter(h))
            result.push_back(h);
    });
    // The chain runs from the row added last: in storage order the rows are mostly in cursor order
    // already, which sorting them then finds at once.
    std::reverse(result.begin(), result.end());
    return result;
}

// The first position in cursor order whose stored value equals value, or -1. Text has to match
// exactly, case included.
int TClientDataSet::findFirst(int fieldIndex, const TCell &value) const
{
    bool indexed = false;
    const std::vector<Handle> candidates = candidatesFor(fieldIndex, value, indexed);
    if (indexed) {
        int best = -1;
        // Candidates come in storage order, so the smallest view position has to be picked from
        // them.
        for (Handle h : candidates) {
            const int pos = positionOf(h);
            if (pos >= 0 && (best < 0 || pos < best))
                best = pos;
        }
        return best;
    }
    const auto f = static_cast<size_t>(fieldIndex);
    const bool calculated = m_fields[f]->Calculated();
    for (size_t pos = 0; pos < m_view.size(); ++pos) {
        if (calculated) {
            // A calculated field has no stored value, so the handler runs for each row passed
            // until one matches.
            Cells copy = m_rows.cells(static_cast<size_t>(m_view[pos]));
            computeCalcFields(copy);
            if (compareCells(copy[f], value) == 0)
                return static_cast<int>(pos);
        } else if (compareCells(m_rows.cell(static_cast<size_t>(m_view[pos]), f), value) == 0) {
            return static_cast<int>(pos);
        }
    }
    return -1;
}

// ---------------------------------------------------------------- opening

void TClientDataSet::resetRows(RowStore rows)
{
    // Takes over a new store and drops any edit in progress. m_view still holds the old handles
    // afterwards, so openCursor has to follow before the cursor is used.
    m_state = TDataSetState::dsBrowse;
    m_buffer.clear();
    m_editHandle = -1;
    m_modified = false;
    m_rows = std::move(rows);
    m_currentFile = {};
    m_highestRow = 0;
    forgetEarlierFiles();
    ++m_changes;
    for (HashIndex &index : m_hashIndexes) {
        // Chains hold handles of the old store and are built anew for the new one.
        index.heads.clear();
        index.heads.reserve(m_rows.size());
        index.next.assign(m_rows.size(), -1);
    }
    for (Handle h = 0; h < static_cast<Handle>(m_rows.size()); ++h)
        indexAdd(h);
}

void TClientDataSet::openCursor()
{
    rebuildView(-1);
    showFirstRow();
}

void TClientDataSet::showFirstRow()
{
    // Puts the cursor on the first row and tells the data sources. AfterScroll is left out for an
    // empty view, where there is no row to arrive at.
    m_pos = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyStateChanged();
    notifyDataSetChanged();
    if (!m_view.empty())
        fire(AfterScroll);
}

void TClientDataSet::requireSameFields(const TClientDataSet &other, const char *operation) const
{
    const auto sameFields = [&] {
        // Rows and indexes are exchanged by position, so type, calculation, size and index layout
        // must agree field by field. Names are not compared.
        if (m_fields.size() != other.m_fields.size() || m_hashIndexOfField != other.m_hashIndexOfField)
            return false;
        for (size_t f = 0; f < m_fields.size(); ++f) {
            if (m_fields[f]->DataType() != other.m_fields[f]->DataType()
                || m_fields[f]->Calculated() != other.m_fields[f]->Calculated()
                || m_fields[f]->Size() != other.m_fields[f]->Size())
                return false;
        }
        return true;
    };
    if (!sameFields())
        throw QuilletError(QStringLiteral("%1: 項目の定義が異なるテーブルとは行を%2")
                               .arg(DisplayName(), QString::fromUtf8(operation)));
}

void TClientDataSet::CopyRowsOf(const TClientDataSet &source)
{
    if (&source == this)
        return;
    requireSameFields(source, "写せません");
    if (!source.Active()) {
        CreateDataSet(); // a closed table has no rows to give
        return;
    }
    // Order and filter come along with the rows, so the copied view is valid as it stands. Values
    // still in the source's edit buffer are not taken, and no data source or event is told.
    m_rows = source.m_rows;
    m_currentFile = source.m_currentFile;
    m_highestRow = source.m_highestRow;
    m_earlier[0] = source.m_earlier[0];
    m_earlier[1] = source.m_earlier[1];
    m_changes = source.m_changes;
    // The record of the last write is not copied; TookWriteOf can bring one over from another
    // table.
    m_lastWrite = {};
    m_lastSaveIncremental = false;
    m_hashIndexes = source.m_hashIndexes;
    m_view = source.m_view;
    m_indexFieldNames = source.m_indexFieldNames;
    m_sortField = source.m_sortField;
    m_filterText = source.m_filterText;
    m_filter = source.m_filter;
    m_filterValid = source.m_filterValid;
    m_filtered = source.m_filtered;
    m_state = TDataSetState::dsBrowse;
    m_buffer.clear();
    m_editHandle = -1;
    m_modified = false;
    m_pos = 0;
    m_bof = true;
    m_eof = m_view.empty();
}

void TClientDataSet::TookWriteOf(const TClientDataSet &snapshot)
{
    // Takes over the record of the last write alone; rows and change count stay as they are.
    m_lastWrite = snapshot.m_lastWrite;
    m_lastSaveIncremental = snapshot.m_lastSaveIncremental;
}

void TClientDataSet::swapRows(TClientDataSet &other)
{
    if (&other == this)
        return;
    requireSameFields(other, "入れ替えられません");
    // Each table keeps its own order and filter while the rows change hands. If these agree, the
    // views can move with the rows; if not, both must be rebuilt.
    const bool sameView = m_sortField == other.m_sortField && m_filtered == other.m_filtered
        && m_filterValid == other.m_filterValid && m_filter.field == other.m_filter.field
        && m_filter.op == other.m_filter.op && m_filter.value == other.m_filter.value;
    using std::swap;
    swap(m_rows, other.m_rows);
    swap(m_currentFile, other.m_currentFile);
    swap(m_highestRow, other.m_highestRow);
    swap(m_earlier, other.m_earlier);
    swap(m_hashIndexes, other.m_hashIndexes);
    swap(m_view, other.m_view);
    // Higher than either count so far, so a count noted earlier for either table no longer
    // matches: 7 and 12 both become 13.
    const quint64 changes = std::max(m_changes, other.m_changes) + 1;
    for (TClientDataSet *table : {this, &other}) {
        table->m_changes = changes;
        table->m_lastWrite = {};
        table->m_lastSaveIncremental = false;
        // An edit in progress in either table is dropped without posting and without cancel
        // events.
        table->m_state = TDataSetState::dsBrowse;
        table->m_buffer.clear();
        table->m_editHandle = -1;
        table->m_modified = false;
        if (!sameView)
            table->rebuildView(-1);
    }
    // Announced only once both tables are complete, so a handler of one can already read the
    // other.
    other.showFirstRow();
    showFirstRow();
}

void TClientDataSet::CreateDataSet()
{
    // Any rows the table held are dropped, and it is open and empty afterwards.
    RowStore empty;
    empty.reset(m_fields.size());
    resetRows(std::move(empty));
    openCursor();
}

void TClientDataSet::Close()
{
    // A pending edit is dropped, not posted. Fields, index definitions, order and filter survive,
    // and the indexes are filled again by resetRows.
    m_state = TDataSetState::dsInactive;
    m_rows = {};
    m_currentFile = {};
    m_highestRow = 0;
    forgetEarlierFiles();
    ++m_changes;
    m_view.clear();
    m_buffer.clear();
    m_editHandle = -1;
    m_modified = false;
    for (HashIndex &index : m_hashIndexes) {
        index.heads.clear();
        index.next.clear();
    }
    m_pos = 0;
    m_bof = m_eof = true;
    notifyStateChanged();
    notifyDataSetChanged();
}

// ---------------------------------------------------------------- cursor

void TClientDataSet::First()
{
    requireActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    m_pos = 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyScrolled();
    fire(AfterScroll);
}

void TClientDataSet::Last()
{
    requireActive();
    // Posts or cancels a pending edit first, as the other cursor moves do.
    CheckBrowseMode();
    fire(BeforeScroll);
    // An empty view keeps position 0 rather than -1.
    m_pos = std::max(0, RecordCount() - 1);
    m_eof = true;
    m_bof = m_view.empty();
    notifyScrolled();
    fire(AfterScroll);
}

// Moves by up to distance rows and returns how far the cursor really went. With 10 rows and
// position 7, MoveBy(5) aims at 12, stops at 9, sets m_eof and returns 2.
int TClientDataSet::MoveBy(int distance)
{
    requireActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    // Already at that end, or distance 0: nothing moves and AfterScroll is not fired, though
    // BeforeScroll has been.
    if (!((distance > 0 && !m_eof) || (distance < 0 && !m_bof)))
        return 0;
    // Reaching the last row exactly leaves m_eof false; it takes a step beyond to set it. A loop
    // that runs until the end therefore still sees the last row.
    m_bof = m_eof = false;
    const int last = RecordCount() - 1;
    // In 64 bits, so that a very large distance cannot overflow before it is cut to the view.
    long long target = static_cast<long long>(m_pos) + distance;
    if (m_view.empty()) {
        m_bof = m_eof = true;
        target = 0;
    } else if (target > last) {
        target = last;
        m_eof = true;
    } else if (target < 0) {
        target = 0;
        m_bof = true;
    }
    const int moved = static_cast<int>(target) - m_pos;
    m_pos = static_cast<int>(target);
    notifyScrolled();
    fire(AfterScroll);
    return moved;
}

// ---------------------------------------------------------------- editing

void TClientDataSet::UpdateRecord()
{
    // Lets bound controls write input they still hold into the fields. While controls are disabled
    // they are not asked.
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    if (m_disableCount > 0)
        return;
    // Copy: a control may detach itself while writing.
    const std::vector<TDataSource *> sources = m_sources;
    for (TDataSource *source : sources)
        source->notifyUpdateData();
}

void TClientDataSet::CheckBrowseMode()
{
    requireActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    // Has to come before the test, because a control writing its value is what may set m_modified.
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void TClientDataSet::Insert()
{
    requireActive();
    CheckBrowseMode();
    fire(BeforeInsert);
    fire(BeforeScroll);
    // New rows go at the end of the store, so the handle is the present row count and must be
    // taken before appendRow.
    const Handle handle = static_cast<Handle>(m_rows.size());
    m_rows.appendRow();
    // The row stands in front of the current one for now, whatever the sort order says; Post moves
    // it to its proper place.
    const int at = m_view.empty() ? 0 : m_pos;
    m_view.insert(m_view.begin() + at, handle);
    m_pos = at;
    m_bof = m_eof = false;
    m_buffer.assign(m_fields.size(), TCell {});
    m_editHandle = handle;
    m_state = TDataSetState::dsInsert;
    try {
        // The state is already dsInsert, so the handler can write default values into the buffer.
        fire(OnNewRecord);
    } catch (...) {
        // Undoes the steps above in the store, the view and the state, so a failing handler leaves
        // no half-made row.
        m_view.erase(m_view.begin() + at);
        m_rows.popRow();
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        m_editHandle = -1;
        m_pos = std::clamp(m_pos, 0, std::max(0, RecordCount() - 1));
        m_bof = m_eof = m_view.empty();
        throw;
    }
    // Defaults do not count as changes: if nothing else is written, CheckBrowseMode cancels the
    // new row instead of posting it.
    m_modified = false;
    notifyStateChanged();
    notifyDataSetChanged();
    fire(AfterInsert);
    fire(AfterScroll);
}

void TClientDataSet::Edit()
{
    requireActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    // With no row to edit, a new one is started.
    if (m_view.empty()) {
        Insert();
        return;
    }
    fire(BeforeEdit);
    // Post writes to this handle, so the edited row stays fixed even if the cursor position
    // changes meanwhile.
    m_editHandle = currentHandle();
    m_buffer = m_rows.cells(static_cast<size_t>(m_editHandle));
    m_state = TDataSetState::dsEdit;
    m_modified = false;
    notifyStateChanged();
    fire(AfterEdit);
}

void TClientDataSet::Post()
{
    requireActive();
    // Before the event, so that BeforePost sees what the controls still held. Outside an edit it
    // does nothing, and Post returns quietly.
    UpdateRecord();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    fire(BeforePost);
    // BeforePost may have cancelled or posted the row itself.
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    const Handle handle = m_editHandle;
    const auto row = static_cast<size_t>(handle);
    // Taken after the handlers have run, since a row appended by one of them could move the array.
    RowInfo &info = m_rows.info[row];
    // A row whose keys stay keeps its place in the indexes.
    bool rekey = !info.alive;
    // One changed key is enough to take the row out of all indexes and add it again.
    for (const HashIndex &index : m_hashIndexes) {
        const auto f = static_cast<size_t>(index.field);
        rekey = rekey || m_rows.cell(row, f) != m_buffer[f];
    }
    // Before the slots are written, while the store still has the old keys.
    if (info.alive && rekey)
        indexRemove(handle);
    // A value that stays keeps its slot: text read from the file goes on waiting as its bytes.
    for (size_t f = 0; f < m_buffer.size(); ++f) {
        if (!info.alive || m_rows.cell(row, f) != m_buffer[f])
            m_rows.set(row, f, m_buffer[f]);
    }
    info.alive = true;
    rowChanged(handle);
    if (rekey)
        indexAdd(handle);
    // The edit is over before the view is touched and anyone is told, so handlers read the stored
    // values and may start a new edit.
    m_buffer.clear();
    m_editHandle = -1;
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    placeInView(handle);
    m_bof = m_eof = m_view.empty();
    notifyStateChanged();
    notifyDataSetChanged();
    fire(AfterPost);
}

void TClientDataSet::Cancel()
{
    requireActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    fire(BeforeCancel);
    if (m_state == TDataSetState::dsInsert) {
        // Searched from the start, because a row not yet posted need not stand in sort order.
        const auto it = std::find(m_view.begin(), m_view.end(), m_editHandle);
        if (it != m_view.end())
            m_view.erase(it);
        // Only the last row can be taken from the store without shifting the handles of others.
        if (m_editHandle == static_cast<Handle>(m_rows.size()) - 1)
            m_rows.popRow();
    }
    m_buffer.clear();
    m_editHandle = -1;
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    m_pos = std::clamp(m_pos, 0, std::max(0, RecordCount() - 1));
    m_bof = m_eof = m_view.empty();
    notifyStateChanged();
    notifyDataSetChanged();
    fire(AfterCancel);
}

void TClientDataSet::Delete()
{
    requireActive();
    // A row not yet posted is simply cancelled; the delete events are not fired.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty())
        throw QuilletError(QStringLiteral("%1: 削除する行がありません").arg(DisplayName()));
    UpdateRecord();
    fire(BeforeDelete);
    fire(BeforeScroll);
    // Checked again, since the handlers above may have removed rows. The handle is read after them
    // for the same reason.
    if (m_view.empty())
        throw QuilletError(QStringLiteral("%1: 削除する行がありません").arg(DisplayName()));
    const Handle handle = currentHandle();
    // Before clearRow, which turns the key into null and so would hide the row's chain from
    // indexRemove.
    indexRemove(handle);
    m_rows.info[static_cast<size_t>(handle)].alive = false;
    m_rows.clearRow(static_cast<size_t>(handle));
    ++m_changes;
    // The same position now belongs to the next row, and the clamp below steps back when the last
    // row was deleted.
    m_view.erase(m_view.begin() + m_pos);
    m_buffer.clear();
    m_editHandle = -1;
    m_state = TDataSetState::dsBrowse;
    m_modified = false;
    m_pos = std::clamp(m_pos, 0, std::max(0, RecordCount() - 1));
    m_bof = m_eof = m_view.empty();
    notifyStateChanged();
    notifyDataSetChanged();
    fire(AfterDelete);
    fire(AfterScroll);
}

// ---------------------------------------------------------------- search

bool TClientDataSet::Locate(const QString &fieldName, const QVariant &value)
{
    requireActive();
    const TField *field = FieldByName(fieldName);
    // Posting first lets the search see the values just entered.
    CheckBrowseMode();
    fire(BeforeScroll);
    // The value is converted to the field's type first, so the text "12" finds the integer 12.
    const int pos = findFirst(field->Index(), cellFromVariant(field->Index(), value));
    // Not found: the cursor and its flags stay as they are, but BeforeScroll has been fired and a
    // pending edit settled.
    if (pos < 0)
        return false;
    m_pos = pos;
    m_bof = m_eof = false;
    notifyScrolled();
    fire(AfterScroll);
    return true;
}

// Looks a value up among the rows in the view without moving the cursor, firing scroll events or
// posting an edit. An invalid QVariant means that no row was found.
QVariant TClientDataSet::Lookup(const QString &keyField, const QVariant &keyValue, const QString &resultField) const
{
    requireActive();
    const TField *key = FieldByName(keyField);
    const TField *result = FieldByName(resultField);
    const int pos = findFirst(key->Index(), cellFromVariant(key->Index(), keyValue));
    if (pos < 0)
        return {};
    const ReadRow reading(this, nullptr, m_view[static_cast<size_t>(pos)]);
    return result->Value();
}

std::optional<qint32> TClientDataSet::MaxIntegerOf(const TField *field) const
{
    // Goes through the store, so rows hidden by the filter count as well. Without any integer
    // value the result is nullopt, not 0.
    std::optional<qint32> best;
    const auto f = static_cast<size_t>(field->Index());
    for (size_t h = 0; h < m_rows.size(); ++h) {
        if (!m_rows.info[h].alive)
            continue;
        if (const std::optional<qint32> v = m_rows.integer(h, f); v && (!best || *v > *best))
            best = v;
    }
    return best;
}

TClientDataSet::Handle TClientDataSet::GetBookmark() const
{
    // A row being inserted may still be cancelled, so it gets no bookmark.
    if (m_state == TDataSetState::dsInsert)
        return -1;
    return currentHandle();
}

bool TClientDataSet::BookmarkValid(Handle bookmark) const
{
    // A bookmark is a handle, so it outlasts re-sorting, but it is not valid while the filter
    // hides its row.
    return positionOf(bookmark) >= 0;
}

void TClientDataSet::GotoBookmark(Handle bookmark)
{
    requireActive();
    CheckBrowseMode();
    // Looked up after CheckBrowseMode, since posting may shift positions in the view.
    const int pos = positionOf(bookmark);
    if (pos < 0)
        throw QuilletError(QStringLiteral("%1: 行が見つかりません").arg(DisplayName()));
    fire(BeforeScroll);
    m_pos = pos;
    m_bof = m_eof = false;
    notifyScrolled();
    fire(AfterScroll);
}

// ---------------------------------------------------------------- order and filter

void TClientDataSet::SetIndexFieldNames(const QString &fieldName)
{
    // An empty name means order of insertion. The name is resolved before anything changes, so an
    // unknown field leaves the old order in place.
    int sortField = -1;
    if (!fieldName.trimmed().isEmpty())
        sortField = FieldByName(fieldName.trimmed())->Index();
    // A pending edit has to be posted under the old order: placeInView searches the view by
    // m_sortField, and the two must match.
    if (Active())
        CheckBrowseMode();
    m_indexFieldNames = fieldName;
    if (sortField == m_sortField)
        return;
    m_sortField = sortField;
    if (Active()) {
        rebuildView(currentHandle());
        notifyDataSetChanged();
    }
}

void TClientDataSet::SetFilter(const QString &text)
{
    // One comparison of a field with a whole number, such as "level >= 3"; there is no way to join
    // conditions.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\w+)\\s*(>=|<=|<>|=|>|<)\\s*(-?\\d+)\\s*$"));
    FilterExpr expr;
    bool valid = false;
    if (!text.trimmed().isEmpty()) {
        const QRegularExpressionMatch m = form.match(text);
        const TField *field = m.hasMatch() ? FindField(m.captured(1)) : nullptr;
        bool ok = false;
        const qint32 value = m.hasMatch() ? m.captured(3).toInt(&ok) : 0;
        // toInt also fails on numbers beyond 32 bits, so level=3000000000 is refused. This happens
        // before any member changes, and the old filter stays in force.
        if (!field || !ok || field->DataType() != TFieldType::ftInteger || field->Calculated())
            throw QuilletError(QStringLiteral("%1: 絞り込み条件「%2」は使えません").arg(DisplayName(), text));
        static const QHash<QString, FilterOp> ops {
            { QStringLiteral("="), FilterOp::Eq },  { QStringLiteral("<>"), FilterOp::Ne },
            { QStringLiteral("<"), FilterOp::Lt },  { QStringLiteral("<="), FilterOp::Le },
            { QStringLiteral(">"), FilterOp::Gt },  { QStringLiteral(">="), FilterOp::Ge },
        };
        expr = FilterExpr { field->Index(), ops.value(m.captured(2)), value };
        valid = true;
    }
    if (Active())
        CheckBrowseMode();
    m_filterText = text;
    m_filter = expr;
    m_filterValid = valid;
    // A filter set while filtering is off is just remembered until SetFiltered(true).
    if (Active() && m_filtered) {
        rebuildView(currentHandle());
        notifyDataSetChanged();
        First();
    }
}

void TClientDataSet::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    // The pending edit is settled while the view still matches the old setting.
    if (Active())
        CheckBrowseMode();
    m_filtered = on;
    if (Active()) {
        rebuildView(currentHandle());
        notifyDataSetChanged();
        First();
    }
}

// ---------------------------------------------------------------- bound controls

void TClientDataSet::DisableControls()
{
    // Calls nest: notifications resume when EnableControls has been called as often as this.
    ++m_disableCount;
}

void TClientDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    // One refresh of state and rows stands in for the notifications held back meanwhile.
    if (--m_disableCount == 0) {
        notifyStateChanged();
        notifyDataSetChanged();
    }
}

void TClientDataSet::AddDataSource(TDataSource *source)
{
    // A source is entered once, however often it is added, so it is not told twice. The table does
    // not own it.
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void TClientDataSet::RemoveDataSource(TDataSource *source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void TClientDataSet::notifyDataSetChanged()
{
    if (m_disableCount > 0)
        return;
    // A source that another one detaches during this round is still in the copy and gets the call,
    // so it has to exist until the round ends.
    const std::vector<TDataSource *> sources = m_sources;
    for (TDataSource *source : sources)
        source->notifyDataSetChanged();
}

void TClientDataSet::notifyScrolled()
{
    if (m_disableCount > 0)
        return;
    const std::vector<TDataSource *> sources = m_sources;
    for (TDataSource *source : sources)
        source->notifyScrolled();
}

void TClientDataSet::notifyStateChanged()
{
    if (m_disableCount > 0)
        return;
    const std::vector<TDataSource *> sources = m_sources;
    for (TDataSource *source : sources)
        source->notifyStateChanged();
}

void TClientDataSet::notifyFieldChanged(TField *field)
{
    if (m_disableCount > 0)
        return;
    const std::vector<TDataSource *> sources = m_sources;
    for (TDataSource *source : sources)
        source->notifyFieldChanged(field);
}

#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

// A map from 32-bit keys to non-negative int values in one array: open addressing with linear
// probing, no allocation per key. A table's index over 100,000 keys takes a fifth of what a
// node-based map takes. Values must be >= 0 (a negative value marks a free place).
class FlatIntMap
{
public:
    size_t size() const { return m_used; }

    void clear()
    {
        m_slots.clear();
        m_used = 0;
    }

    // Room for count keys without growing.
    void reserve(size_t count)
    {
        if (capacityFor(count) > m_slots.size())
            rehash(capacityFor(count));
    }

    // The value of the key, or nullptr; valid until the map changes.
    int *find(qint32 key)
    {
        const size_t i = placeOf(key);
        return i == kNone ? nullptr : &m_slots[i].value;
    }
    const int *find(qint32 key) const
    {
        const size_t i = placeOf(key);
        return i == kNone ? nullptr : &m_slots[i].value;
    }

    // The key's value, set to value when the key was not there (then true).
    std::pair<int *, bool> tryEmplace(qint32 key, int value)
    {
        Q_ASSERT(value >= 0);
        if (int *existing = find(key))
            return {existing, false};
        if (capacityFor(m_used + 1) > m_slots.size())
            rehash(capacityFor(m_used + 1));
        size_t i = home(key);
        while (m_slots[i].value >= 0)
            i = (i + 1) & mask();
        m_slots[i] = Slot {key, value};
        ++m_used;
        return {&m_slots[i].value, true};
    }

    void erase(qint32 key)
    {
        size_t hole = placeOf(key);
        if (hole == kNone)
            return;
        // Backward shift: the keys after the freed place that could live in it move up, so no
        // search ever stops early at a place freed here.
        for (size_t next = (hole + 1) & mask();; next = (next + 1) & mask()) {
            if (m_slots[next].value < 0)
                break;
            const size_t wanted = home(m_slots[next].key);
            // The key at next stays when its home lies cyclically after the hole, up to next.
            const bool stays = hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
            if (stays)
                continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole] = Slot {};
        --m_used;
    }

private:
    struct Slot
    {
        qint32 key = 0;
        int value = -1; // -1: a free place
    };
    static_assert(sizeof(Slot) == 8);
    static constexpr size_t kNone = ~size_t(0);

    size_t placeOf(qint32 key) const
    {
        if (m_slots.empty())
            return kNone;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            if (m_slots[i].value < 0)
                return kNone;
            if (m_slots[i].key == key)
                return i;
        }
    }

    // At most three quarters full; a power of two.
    static size_t capacityFor(size_t count)
    {
        size_t capacity = 8;
        while (capacity * 3 < count * 4 + 4)
            capacity *= 2;
        return capacity;
    }
    size_t mask() const { return m_slots.size() - 1; }
    size_t home(qint32 key) const
    {
        // Fibonacci hashing: consecutive keys, the common case, spread over the table.
        return static_cast<size_t>((static_cast<quint64>(static_cast<quint32>(key)) * 0x9E3779B97F4A7C15ULL) >> 32)
            & mask();
    }
    void rehash(size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        m_used = 0;
        for (const Slot &slot : old) {
            if (slot.value >= 0)
                tryEmplace(slot.key, slot.value);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

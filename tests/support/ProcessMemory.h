#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

// A core-like look at the process's own memory: every writable mapping (heap, stacks, anonymous
// memory, sodium_malloc's pages), read through /proc/self/mem, searched for a secret. A test keeps
// the secret's bytes where the search does not look (a string literal, in read-only memory) or
// names the buffer it holds them in, so that its own copy is not counted.
//
// The process must be dumpable (tests do not apply ProcessPrivacy). Mappings that cannot be read
// (guard pages) are skipped, and so are reservations larger than 1 GiB, such as a sanitizer's
// shadow memory, which are almost all untouched.
namespace ProcessMemory {

struct Range
{
    uintptr_t begin = 0;
    uintptr_t end = 0;
    bool contains(uintptr_t a) const { return a >= begin && a < end; }
};

inline Range rangeOf(QByteArrayView bytes)
{
    const auto b = reinterpret_cast<uintptr_t>(bytes.data());
    return {b, b + static_cast<uintptr_t>(bytes.size())};
}

// The addresses where needle stands in writable memory, outside the ranges given.
inline QList<uintptr_t> find(QByteArrayView needle, const QList<Range> &exclude = {})
{
    QList<uintptr_t> found;
    if (needle.isEmpty())
        return found;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return found;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    maps.close();
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return found;

    constexpr size_t kChunk = size_t(1) << 20;
    QByteArray buffer(qsizetype(kChunk + needle.size()), Qt::Uninitialized);
    QList<Range> skip = exclude;
    skip << rangeOf(buffer) << rangeOf(needle);
    const auto excluded = [&](uintptr_t a) {
        return std::any_of(skip.begin(), skip.end(), [&](const Range &r) { return r.contains(a); });
    };

    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[1].size() < 2 || fields[1][1] != 'w' || fields[1][0] != 'r')
            continue;
        const QList<QByteArray> span = fields[0].split('-');
        if (span.size() != 2)
            continue;
        bool ok1 = false, ok2 = false;
        const uintptr_t begin = span[0].toULongLong(&ok1, 16);
        const uintptr_t end = span[1].toULongLong(&ok2, 16);
        if (!ok1 || !ok2 || end <= begin || end - begin > (uintptr_t(1) << 30))
            continue;
        // Chunks that overlap by the needle's length less one, so that no match is cut in two.
        for (uintptr_t at = begin; at < end;) {
            const size_t want = std::min<uintptr_t>(kChunk + needle.size() - 1, end - at);
            const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const QByteArrayView chunk(buffer.constData(), got);
            for (qsizetype i = chunk.indexOf(needle); i >= 0; i = chunk.indexOf(needle, i + 1)) {
                const uintptr_t a = at + static_cast<uintptr_t>(i);
                if (!excluded(a) && !found.contains(a))
                    found << a;
            }
            if (static_cast<size_t>(got) < want)
                break;
            at += kChunk;
        }
    }
    ::close(mem);
    return found;
}

} // namespace ProcessMemory

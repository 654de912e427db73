#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: a Qt application object, a private folder for the files a target
// writes, a stop that names the broken property, and a reader that draws typed values from the
// fuzzer's bytes.
namespace Fuzz {

// Call from LLVMFuzzerInitialize: the application object and the work folder.
void init(int *argc, char ***argv);
// A private folder (0700), removed when the program ends.
QString workDir();
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// A broken property: says which, and aborts so that the fuzzer keeps the input.
[[noreturn]] void fail(const char *what, const QString &detail = QString());
inline void check(bool ok, const char *what, const QString &detail = QString())
{
    if (!ok)
        fail(what, detail);
}

// Typed values from the fuzzer's bytes; once the bytes run out every value is zero or empty.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_left(size)
    {
    }

    bool empty() const { return m_left == 0; }
    uint8_t byte();
    uint32_t u32();
    int64_t i64();
    bool flag() { return byte() & 1; }
    // A length byte, then that many bytes (at most max).
    QByteArray bytes(size_t max);
    // Text of at most maxChars UTF-16 units: mostly ASCII (separators, quotes, line breaks), also
    // Japanese and half-width kana, and now and then any unit at all (lone surrogates included).
    QString text(size_t maxChars);
    QByteArray rest();

private:
    const uint8_t *m_data;
    size_t m_left;
};

} // namespace Fuzz

/*
 * Sets up the process a fuzz target runs in and turns its raw bytes into typed values. init has to
 * run before workDir, because it creates the folder whose path workDir returns. The Input readers
 * share one pointer and one count of bytes left, and each takes its bytes off the front, so the
 * order of calls decides what a value is made from.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Fuzz {

namespace {

std::unique_ptr<QCoreApplication> g_app;
std::unique_ptr<QTemporaryDir> g_dir;
// QCoreApplication refers to argc and argv for as long as it lives, so they have static storage;
// init ignores the fuzzer's own arguments.
int g_argc = 1;
char g_arg0[] = "fuzz";
char *g_argv[] = {g_arg0, nullptr};

} // namespace

void init(int *, char ***)
{
    if (g_app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = std::make_unique<QCoreApplication>(g_argc, g_argv);
    // In memory where there is such a folder: the files are synced to disk at every save.
    const QString shm = QStringLiteral("/dev/shm");
    g_dir = QFileInfo(shm).isWritable() ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/quillet-fuzz-XXXXXX"))
                                         : std::make_unique<QTemporaryDir>();
    if (!g_dir->isValid())
        fail("no work folder", g_dir->errorString());
    // Registered at run time, this handler runs before the destructors of the globals above: first
    // the folder goes, then the application object.
    std::atexit([] {
        g_dir.reset();
        g_app.reset();
    });
}

QString workDir()
{
    return g_dir->path();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write a work file", path);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read a work file", path);
    return file.readAll();
}

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "\nPROPERTY BROKEN: %s\n%s\n", what, detail.toUtf8().constData());
    std::fflush(stderr);
    // abort runs no exit handlers, so the work folder stays on disk.
    std::abort();
}

uint8_t Input::byte()
{
    if (m_left == 0)
        return 0;
    --m_left;
    return *m_data++;
}

// The first byte is the highest, and input that ends early is filled up with zeros: 01 02 alone
// gives 0x01020000.
uint32_t Input::u32()
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | byte();
    return v;
}

int64_t Input::i64()
{
    // Collected unsigned so that the shifts never touch a sign bit; eight FF bytes become -1 in
    // the final cast.
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | byte();
    return static_cast<int64_t>(v);
}

QByteArray Input::bytes(size_t max)
{
    // A braced list is evaluated left to right, so the length byte is taken before m_left is read.
    // With 05 and two more bytes, and max 16, n is 2.
    const size_t n = std::min<size_t>({byte(), max, m_left});
    QByteArray out(reinterpret_cast<const char *>(m_data), static_cast<qsizetype>(n));
    m_data += n;
    m_left -= n;
    return out;
}

QString Input::text(size_t maxChars)
{
    // The length is a single byte, so 255 units is the ceiling even for a larger maxChars.
    const size_t n = std::min<size_t>(byte(), maxChars);
    QString out;
    for (size_t i = 0; i < n && m_left > 0; ++i) {
        // From A0 to EF the byte picks a block of 256 characters and the next byte a place in it:
        // A0 42 gives U+3042, EF FF gives U+7FFF.
        const uint8_t b = byte();
        if (b < 0x80)
            out += QChar(b);
        else if (b < 0xA0)
            out += QChar(char16_t(0xFF61 + (b - 0x80))); // half-width kana
        else if (b < 0xF0)
            out += QChar(char16_t(0x3000 + ((b - 0xA0) << 8) + byte())); // kana, CJK symbols, kanji
        else
            out += QChar(char16_t((byte() << 8) | byte())); // any unit
    }
    return out;
}

QByteArray Input::rest()
{
    QByteArray out(reinterpret_cast<const char *>(m_data), static_cast<qsizetype>(m_left));
    m_data += m_left;
    m_left = 0;
    return out;
}

} // namespace Fuzz

#include "AnsiCodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <utility>
#include <vector>

namespace {

bool isHalfWidthKatakana(char32_t c)
{
    return c >= 0xFF61 && c <= 0xFF9F;
}

// YEN SIGN and OVERLINE are folded onto the single bytes 0x5C and 0x7E by the conversion.
bool isSingleByteFold(char32_t c)
{
    return c == 0x00A5 || c == 0x203E;
}

// Expects one UTF-16 unit that is not part of a surrogate pair; callers handle pairs themselves as
// two bytes.
int charBytes(char32_t c)
{
    return (c < 0x80 || isHalfWidthKatakana(c) || isSingleByteFold(c)) ? 1 : 2;
}

// Length in UTF-8 of the sequence that starts with this byte (1 for a stray byte).
int utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Owns one iconv descriptor and closes it on destruction. Copying is disabled because two copies
// would close the same descriptor twice. Check valid() before calling convert.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) { }
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // iconv_open reports failure with the value -1 cast to iconv_t, not with null.
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; onBad is called at every position iconv cannot convert and returns
    // the replacement bytes and how many input bytes to skip.
    template<typename OnBad>
    QByteArray convert(const QByteArray &in, OnBad onBad)
    {
        QByteArray out;
        out.reserve(in.size() * 2 + 8);
        char *inPtr = const_cast<char *>(in.constData());
        size_t inLeft = static_cast<size_t>(in.size());
        char buffer[4096];
        while (inLeft > 0) {
            char *outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            // Appended before the result is examined, because iconv may have converted a good
            // stretch before it stopped, and those bytes are already in the buffer.
            out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
            if (rc == static_cast<size_t>(-1)) {
                // The buffer was full, and its content has just been saved. iconv has advanced
                // inPtr and inLeft, so the next round carries on from there with an empty buffer.
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL: an unconvertible or incomplete sequence.
                const auto [replacement, skip] = onBad(static_cast<unsigned char>(*inPtr), inLeft);
                out.append(replacement);
                // A sequence cut off at the end of the input can be shorter than its lead byte
                // promises: skip 3 with 2 bytes left must step 2, or inLeft would wrap around. The
                // callback must return at least 1, or the loop would not advance.
                const size_t step = std::min(static_cast<size_t>(skip), inLeft);
                inPtr += step;
                inLeft -= step;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t m_cd;
};

// The code page's bytes of every character of the Basic Multilingual Plane, made once through the
// system's converter one character at a time: a single byte below 0x100, a lead and a trail byte
// above, 0 for a character the code page lacks. Empty when the system has no converter for it.
const std::vector<quint16> &encodingTable()
{
    static const std::vector<quint16> table = [] {
        std::vector<quint16> t;
        iconv_t cd = iconv_open("CP932", "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return t;
        t.assign(0x10000, 0);
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue; // half of a pair: never a character by itself
            char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            char out[8];
            char *inPtr = in;
            char *outPtr = out;
            size_t inLeft = sizeof in;
            size_t outLeft = sizeof out;
            const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            const auto written = sizeof out - outLeft;
            if (rc != static_cast<size_t>(-1) && inLeft == 0 && (written == 1 || written == 2)) {
                const auto byte = [&](size_t i) { return static_cast<quint16>(static_cast<unsigned char>(out[i])); };
                t[c] = written == 1 ? byte(0) : static_cast<quint16>(byte(0) << 8 | byte(1));
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(cd);
        return t;
    }();
    return table;
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

namespace AnsiCodePage {

// The text "Aｱ漢" gives 1 + 1 + 2 = 4. A surrogate pair counts as two bytes although fromUnicode
// writes a single '?' for it, so the count can exceed the bytes written.
int byteLength(QStringView text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 2;
            ++i;
        } else {
            bytes += charBytes(c.unicode());
        }
    }
    return bytes;
}

QString truncateToBytes(const QString &text, int maxBytes)
{
    // No UTF-16 unit needs more than two bytes, so text this short fits without being measured.
    if (text.size() * 2 <= maxBytes)
        return text;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const int need = pair ? 2 : charBytes(c.unicode());
        // The cut falls before the character that does not fit, and i is the first half of a pair,
        // so pairs stay whole. With "A漢字" and maxBytes 4 the sum goes 1, 3, then 5, and "A漢" is
        // returned.
        if (bytes + need > maxBytes)
            return text.left(i);
        bytes += need;
        if (pair)
            ++i;
    }
    return text;
}

QByteArray fromUnicode(QStringView text)
{
    if (isAscii(text))
        return text.toLatin1();
    // Character by character from the table: what the converter gives, with "?" for a character the
    // code page lacks (a pair of surrogates, or half of one, counts as one character).
    if (const std::vector<quint16> &table = encodingTable(); !table.empty()) {
        QByteArray out;
        out.reserve(text.size() * 2);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c < 0x80) {
                out.append(static_cast<char>(c));
                continue;
            }
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
                ++i;
            const quint16 bytes = QChar::isSurrogate(c) ? 0 : table[c];
            if (bytes == 0)
                out.append('?');
            else if (bytes < 0x100)
                out.append(static_cast<char>(bytes));
            else
                out.append(static_cast<char>(bytes >> 8)).append(static_cast<char>(bytes & 0xFF));
        }
        return out;
    }
    Converter converter("CP932", "UTF-8");
    if (!converter.valid())
        return text.toLocal8Bit();
    return converter.convert(text.toUtf8(), [](unsigned char lead, size_t) {
        return std::pair<QByteArray, int>(QByteArray("?"), utf8SequenceLength(lead));
    });
}

QString toUnicode(const QByteArray &bytes)
{
    bool ascii = true;
    for (char b : bytes) {
        if (static_cast<unsigned char>(b) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    Converter converter("UTF-8", "CP932");
    if (!converter.valid())
        return QString::fromLocal8Bit(bytes);
    // Skips one byte, so the byte after a bad one is tried again as the start of a character. The
    // replacement is U+FFFD in UTF-8.
    const QByteArray utf8 = converter.convert(bytes, [](unsigned char, size_t) {
        return std::pair<QByteArray, int>(QByteArray("\xEF\xBF\xBD"), 1);
    });
    return QString::fromUtf8(utf8);
}

} // namespace AnsiCodePage

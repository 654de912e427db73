/*
 * Encrypts a byte image with XChaCha20-Poly1305 under a key derived from a password with Argon2id,
 * and opens it again. seal() writes a header, the ciphertext with its tag, and a checksum over all
 * of that; readHeader() checks everything that can be checked without a key, and open() then
 * decrypts. Because the checksum has passed by then, a failed decryption is reported as a wrong
 * password and not as damage. A SealingKey keeps the salt and parameters it was made with: seal()
 * stores them in the header and fits() compares them, so that one slow derivation can serve many
 * calls.
 */
#include "SealedFile.h"

#include <QDir>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <sodium.h>

namespace {

// The CR LF and the lone LF change when a transfer converts line ends, and the magic then no
// longer matches.
constexpr char kMagic[SealedFile::kMagicSize] = {'\x89', 'Q', 'S', 'F', '\r', '\n', '\x1a', '\n'};
constexpr size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kSaltSize = crypto_pwhash_SALTBYTES;
constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

// Offsets of the header's fields (SealedFile.h).
constexpr size_t kVersionAt = 8;
// The integers are little-endian: 4 bytes of version at 8, 4 of opslimit at 12, 8 of memlimit at
// 16, which brings the salt to 24.
constexpr size_t kOpsAt = 12;
constexpr size_t kMemAt = 16;
constexpr size_t kSaltAt = 24;
constexpr size_t kNonceAt = 40;
constexpr size_t kLengthAt = 64;

// 24 + 16 = 40, 40 + 24 = 64 and 64 + 8 is the header's end: the fields follow without a gap, and
// a changed offset or size stops the build.
static_assert(
    kSaltAt + kSaltSize == kNonceAt && kNonceAt + kNonceSize == kLengthAt && kLengthAt + 8 == SealedFile::kHeaderSize);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == SealedFile::kTagSize);
// These sizes are fixed by the file layout, so a library with other ones must not compile.
static_assert(kKeySize == 32 && kSaltSize == 16 && kNonceSize == 24);

// The bounds on what a file may ask of the derivation (SealingParameters).
constexpr quint64 kMaxMemLimit = quint64(1) << 30;
constexpr quint32 kMaxOpsLimit = 64;
// At the full 1 GiB this leaves 4 passes; 64 passes are accepted only up to 64 MiB.
constexpr quint64 kMaxWork = quint64(4) << 30; // opslimit × memlimit

void initSodium()
{
    // sodium_init() returns 1 when the library was set up before, so only a negative result is a
    // failure. It runs once, and after a failure each later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw QuilletError(QStringLiteral("暗号ライブラリを初期化できません。"));
}

const uchar *bytesOf(QByteArrayView v)
{
    return reinterpret_cast<const uchar *>(v.data());
}

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

SealedFileError damaged(const QString &fileName, const QString &why)
{
    return SealedFileError(SealedFileError::Kind::Damaged,
        QStringLiteral("ファイル「%1」は壊れているため読み込めません（%2）。").arg(native(fileName), why));
}

SealedFileError truncated(const QString &fileName)
{
    return SealedFileError(SealedFileError::Kind::Truncated,
        QStringLiteral("ファイル「%1」は壊れているため読み込めません（ファイルが途中で切れています）。")
            .arg(native(fileName)));
}

// fileName is empty when the key is not being made to open a named file, as from generate().
SealedFileError noMemory(const QString &fileName)
{
    const QString text = fileName.isEmpty()
        ? QStringLiteral("暗号化の鍵を作れません（メモリが足りません）。")
        : QStringLiteral("ファイル「%1」を開く鍵を作れません（メモリが足りません）。").arg(native(fileName));
    return SealedFileError(SealedFileError::Kind::NoMemory, text);
}

// Memory for a secret: sodium_malloc'd, wiped and freed on every path out.
class SecretBytes
{
public:
    // Does not throw when memory runs out: data() is null then, and the caller must test it. An
    // empty password asks for 0 bytes and still gets 1.
    explicit SecretBytes(size_t size)
        : m_data(static_cast<unsigned char *>(sodium_malloc(size ? size : 1)))
        , m_size(size)
    {
    }
    ~SecretBytes()
    {
        if (m_data)
            sodium_free(m_data); // wipes first
    }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    unsigned char *data() const { return m_data; }
    size_t size() const { return m_size; }
    // Changes the reported length only, not the allocation.
    void setSize(size_t size) { m_size = size; }
    // The new owner must free the buffer with sodium_free(); the destructor then finds null and
    // does nothing.
    unsigned char *release() { return std::exchange(m_data, nullptr); }

private:
    unsigned char *m_data;
    size_t m_size;
};

// Room for the UTF-8 bytes of text.
size_t utf8Room(const QString &text)
{
    // One UTF-16 unit needs at most 3 bytes, and a pair needs 4 where 6 are counted. writeUtf8()
    // checks no bounds and relies on this.
    return static_cast<size_t>(text.size()) * 3;
}

// The password's UTF-8 bytes, written straight into secret memory (of utf8Room) so that no unwiped
// copy of them is left on the heap. A lone surrogate becomes U+FFFD.
void writeUtf8(const QString &password, SecretBytes &out)
{
    unsigned char *p = out.data();
    const QChar *s = password.constData();
    const qsizetype n = password.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        // The pair D83D DE00 gives U+1F600, written below as F0 9F 98 80. A high surrogate in the
        // last place has no partner and counts as a lone one.
        if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        } else if (s[i].isSurrogate()) {
            c = 0xFFFD;
        }
        // U+3042, for example, takes the three-byte branch: E0 | 3, 80 | 1, 80 | 2, which is E3 81
        // 82.
        if (c < 0x80) {
            *p++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            // Four bytes from a surrogate pair, which took two units (six bytes of room).
            *p++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    out.setSize(static_cast<size_t>(p - out.data()));
}

// The checksum of bytes: Poly1305 under a key made from the file's nonce. It is no secret and no
// protection (anyone can compute it); it only tells damage from a wrong password, at several times
// the speed of a hash.
void checksum(unsigned char *out, QByteArrayView bytes, const unsigned char *nonce)
{
    static_assert(crypto_onetimeauth_BYTES == SealedFile::kChecksumSize);
    unsigned char key[crypto_onetimeauth_KEYBYTES];
    // Hashes the 24-byte nonce to the 32 bytes Poly1305 needs. The nonce stands in the header, so
    // a reader can make the same key without the password.
    crypto_generichash(key, sizeof key, nonce, kNonceSize, nullptr, 0);
    crypto_onetimeauth(out, bytesOf(bytes), static_cast<unsigned long long>(bytes.size()), key);
}

} // namespace

// --- SealingParameters ---

SealingParameters SealingParameters::standard()
{
    // 5 passes over 256 MiB count as 1.25 GiB of work, within the bounds of acceptable().
    return {5, quint64(256) << 20};
}

bool SealingParameters::acceptable() const
{
    // Each factor is bounded before the product is formed, which is thus at most 64 × 2^30 = 2^36
    // and cannot overflow.
    return opsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN && opsLimit <= kMaxOpsLimit
        && memLimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN && memLimit <= kMaxMemLimit
        && quint64(opsLimit) * memLimit <= kMaxWork;
}

// --- SealingKey ---

SealingKey::~SealingKey()
{
    clear();
}

// Takes the pointer and leaves null behind, so that the key memory has one owner and is freed
// once.
SealingKey::SealingKey(SealingKey &&other) noexcept
    : m_key(std::exchange(other.m_key, nullptr))
    , m_salt(std::move(other.m_salt))
    , m_parameters(other.m_parameters)
{
}

SealingKey &SealingKey::operator=(SealingKey &&other) noexcept
{
    // Without this test a move onto itself would wipe the key it is meant to keep.
    if (this != &other) {
        clear();
        m_key = std::exchange(other.m_key, nullptr);
        m_salt = std::move(other.m_salt);
        m_parameters = other.m_parameters;
    }
    return *this;
}

void SealingKey::clear()
{
    if (m_key) {
        sodium_memzero(m_key, kKeySize);
        sodium_free(m_key);
        m_key = nullptr;
    }
}

bool SealingKey::fits(const SealedHeader &header) const
{
    // The password plays no part here: a key that fits may still be the wrong one, which only
    // decryption shows. An empty key never fits.
    return m_key && header.parameters == m_parameters && header.salt == m_salt;
}

SealingKey SealingKey::generate(const QString &password, SealingParameters parameters)
{
    initSodium();
    // A new random salt for each call, so the same password gives a different key every time.
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    randombytes_buf(salt.data(), kSaltSize);
    return derive(password, salt, parameters, QString());
}

SealingKey SealingKey::derive(const QString &password, const SealedHeader &header)
{
    return derive(password, header.salt, header.parameters, QString());
}

// The one place where keys are made. fileName serves only the error text.
SealingKey SealingKey::derive(
    const QString &password, const QByteArray &salt, SealingParameters parameters, const QString &fileName)
{
    initSodium();
    // A reader has checked a file's parameters already; these are a caller's.
    if (!parameters.acceptable() || salt.size() != kSaltSize)
        throw QuilletError(QStringLiteral("暗号化の鍵の設定（%1 回、%2 バイト）は使えません。")
                               .arg(parameters.opsLimit)
                               .arg(parameters.memLimit));
    // Both buffers are requested before the slow hash and tested together; whichever was obtained
    // is freed if the other was not.
    SecretBytes key(kKeySize);
    SecretBytes utf8(utf8Room(password));
    if (!key.data() || !utf8.data())
        throw noMemory(fileName);
    writeUtf8(password, utf8);
    const int rc = crypto_pwhash(key.data(), kKeySize, reinterpret_cast<const char *>(utf8.data()), utf8.size(),
        bytesOf(salt), parameters.opsLimit, static_cast<size_t>(parameters.memLimit), crypto_pwhash_ALG_ARGON2ID13);
    // The hash's last step leaves the key in a buffer on the stack, unwiped (libsodium 1.0.18).
    sodium_stackzero(16 * 1024);
    // The parameters were checked above, so a failure of the hash is reported as a lack of memory.
    if (rc != 0)
        throw noMemory(fileName);
    SealingKey result;
    // Ownership passes to the SealingKey, whose clear() wipes and frees the buffer.
    result.m_key = key.release();
    result.m_salt = salt;
    result.m_parameters = parameters;
    return result;
}

// --- SealedFile ---

bool SealedFile::looksSealed(QByteArrayView firstBytes)
{
    // Fewer than 8 bytes never look sealed, whereas readHeader() calls a matching start of the
    // magic a truncated file.
    return firstBytes.size() >= qsizetype(kMagicSize) && std::memcmp(firstBytes.data(), kMagic, kMagicSize) == 0;
}

// An image of 100 bytes gives 204: the header in 0 to 71, the ciphertext in 72 to 171, the tag in
// 172 to 187 and the checksum in 188 to 203.
QByteArray SealedFile::seal(QByteArrayView image, const SealingKey &key)
{
    initSodium();
    if (key.isNull())
        throw QuilletError(QStringLiteral("暗号化の鍵がありません。"));
    const size_t length = static_cast<size_t>(image.size());
    if (length > size_t(std::numeric_limits<qsizetype>::max()) - kOverhead)
        throw QuilletError(QStringLiteral("暗号化するデータが大きすぎます。"));

    // Left uninitialized because the steps below write every byte of it.
    QByteArray out(qsizetype(kOverhead + length), Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    std::memcpy(o, kMagic, kMagicSize);
    qToLittleEndian<quint32>(kVersion, o + kVersionAt);
    qToLittleEndian<quint32>(key.parameters().opsLimit, o + kOpsAt);
    qToLittleEndian<quint64>(key.parameters().memLimit, o + kMemAt);
    std::memcpy(o + kSaltAt, key.salt().constData(), kSaltSize);
    // Fresh for each call, since one key may seal many images and a nonce repeated under the same
    // key would break the encryption.
    randombytes_buf(o + kNonceAt, kNonceSize);
    // The last header field; the whole header must stand before the encryption, which
    // authenticates it.
    qToLittleEndian<quint64>(length, o + kLengthAt);

    unsigned long long written = 0;
    // The header goes in as associated data: it stays readable, but a change to any of its bytes
    // makes decryption fail.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        o + kHeaderSize, &written, bytesOf(image), length, o, kHeaderSize, nullptr, o + kNonceAt, key.bytes());
    Q_ASSERT(written == length + kTagSize);
    // Comes last, as it covers the header, the ciphertext and the tag.
    checksum(o + kHeaderSize + length + kTagSize, QByteArrayView(out).first(qsizetype(kHeaderSize + length + kTagSize)),
             o + kNonceAt);
    return out;
}

// The order of the checks decides which error the user sees. All of them come before any key is
// needed, and open() relies on the sizes established here.
SealedHeader SealedFile::readHeader(QByteArrayView sealed, const QString &fileName)
{
    initSodium();
    const size_t size = static_cast<size_t>(sealed.size());
    const auto *s = bytesOf(sealed);

    // The magic: a start of it is a file cut short, anything else is no sealed file.
    if (size > 0 && std::memcmp(s, kMagic, std::min(size, kMagicSize)) != 0)
        throw SealedFileError(SealedFileError::Kind::NotSealed,
            QStringLiteral("ファイル「%1」は暗号化されたデータファイルではありません。").arg(native(fileName)));
    // Only the magic and version are required so far, so that a file of a newer version is
    // reported as such even if it is shorter than this header.
    if (size < kVersionAt + 4)
        throw truncated(fileName);

    SealedHeader header;
    header.version = qFromLittleEndian<quint32>(s + kVersionAt);
    if (header.version == 0)
        throw damaged(fileName, QStringLiteral("形式の版がありません"));
    if (header.version > kVersion)
        throw SealedFileError(SealedFileError::Kind::NewerVersion,
            QStringLiteral("ファイル「%1」はこのプログラムより新しい形式（版 %2）で書かれているため読み込めません。")
                .arg(native(fileName))
                .arg(header.version));
    if (size < kHeaderSize)
        throw truncated(fileName);

    // The length, compared without arithmetic on it that could overflow.
    const quint64 length = qFromLittleEndian<quint64>(s + kLengthAt);
    // With 204 bytes room is 132, and 132 - 16 - 16 leaves 100, which the recorded length must
    // equal. A larger length means that the end is missing, a smaller one that something follows.
    const size_t room = size - kHeaderSize;
    if (room < kTagSize + kChecksumSize || length > room - kTagSize - kChecksumSize)
        throw truncated(fileName);
    if (length < room - kTagSize - kChecksumSize)
        throw damaged(fileName, QStringLiteral("記録された長さより後ろにデータがあります"));

    unsigned char sum[kChecksumSize];
    // Everything except the checksum itself, the same range that seal() covered.
    checksum(sum, sealed.first(qsizetype(size - kChecksumSize)), s + kNonceAt);
    if (sodium_memcmp(sum, s + size - kChecksumSize, kChecksumSize) != 0)
        throw damaged(fileName, QStringLiteral("検査値が一致しません"));

    // Read after the checksum, so that plain damage is reported as damage, and before any
    // derivation, so that a file cannot ask for unbounded time or memory.
    header.parameters.opsLimit = qFromLittleEndian<quint32>(s + kOpsAt);
    header.parameters.memLimit = qFromLittleEndian<quint64>(s + kMemAt);
    if (!header.parameters.acceptable())
        throw damaged(fileName,
            QStringLiteral("鍵の導出の設定（%1 回、%2 バイト）が範囲外です")
                .arg(header.parameters.opsLimit)
                .arg(header.parameters.memLimit));
    // A copy of the bytes, so the header may outlive sealed.
    header.salt = QByteArray(reinterpret_cast<const char *>(s + kSaltAt), kSaltSize);
    return header;
}

QByteArray SealedFile::open(QByteArrayView sealed, const SealingKey &key, const QString &fileName)
{
    return open(sealed, readHeader(sealed, fileName), key, fileName);
}

// header must come from readHeader() on the same bytes: that guarantees at least kOverhead bytes,
// without which the subtraction for length would wrap around.
QByteArray SealedFile::open(
    QByteArrayView sealed, const SealedHeader &header, const SealingKey &key, const QString &fileName)
{
    const auto wrongPassword = [&] {
        return SealedFileError(SealedFileError::Kind::WrongPassword,
            QStringLiteral("ファイル「%1」を開けません。パスワードが正しくありません。").arg(native(fileName)));
    };
    // A key of another salt or other parameters cannot open the file, so it is refused without
    // trying.
    if (!key.fits(header))
        throw wrongPassword();

    const auto *s = bytesOf(sealed);
    const size_t length = static_cast<size_t>(sealed.size()) - kOverhead;
    QByteArray image(qsizetype(length), Qt::Uninitialized);
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<uchar *>(image.data()), &opened, nullptr,
            s + kHeaderSize, length + kTagSize, s, kHeaderSize, s + kNonceAt, key.bytes())
        != 0) {
        wipe(image);
        throw wrongPassword();
    }
    Q_ASSERT(opened == length);
    return image;
}

QByteArray SealedFile::open(QByteArrayView sealed, const QString &password, SealingKey &key, const QString &fileName)
{
    // A damaged or foreign file throws here, before time is spent on a derivation.
    const SealedHeader header = readHeader(sealed, fileName);
    if (!key.fits(header))
        key = SealingKey::derive(password, header.salt, header.parameters, fileName);
    return open(sealed, header, key, fileName);
}

void SealedFile::wipe(QByteArray &bytes)
{
    // A shared buffer is left to its last holder: data() would copy it, and only the copy be wiped.
    if (!bytes.isEmpty() && bytes.isDetached())
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    // Done in either case: bytes ends up empty even when its buffer was shared and not wiped.
    bytes.clear();
}

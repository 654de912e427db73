#pragma once

#include "QuilletError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

// A file image sealed under a key derived from a password: whoever holds the file without the
// password learns nothing of it but its length, and any change to it is refused.
//
// The format, version 1 (integers little-endian):
//
//     offset  size  field
//          0     8  magic 89 'Q' 'S' 'F' 0D 0A 1A 0A (a sealed file; never the start of an SQLite file)
//          8     4  format version (1)
//         12     4  Argon2id opslimit
//         16     8  Argon2id memlimit in bytes
//         24    16  salt, random per key
//         40    24  nonce, random per seal
//         64     8  n, the length of the image
//         72     n  the image, encrypted (XChaCha20-Poly1305, IETF; bytes 0 to 71 as associated data)
//       72+n    16  the authentication tag
//       88+n    16  checksum: Poly1305 of every byte before it, under BLAKE2b-256 of the nonce
//
// The key is Argon2id (crypto_pwhash, ALG_ARGON2ID13) of the password's UTF-8 bytes with the salt
// and the parameters of the header, so the parameters can change later without a change of format.
// Nothing derived from the password is stored: a wrong password shows only as a failed tag. The
// checksum covers public bytes under a public key, so it proves nothing about the password; it tells
// a damaged or cut file (a checksum that does not match) from a wrong password (a matching checksum,
// a failed tag). A file forged with a fitting checksum is refused as a wrong password.
//
// A reader checks, in this order, without deriving anything: the magic, the version, the length,
// the checksum, the parameters (bounded, see SealingParameters::acceptable); only then derives the
// key and opens the image. Errors are SealedFileError with a text for the user.

// The cost of deriving a key. standard() is what new keys get: on the development machine
// (x86-64 with AVX-512) opslimit 5 with memlimit 256 MiB takes about 0.5 s, libsodium's "moderate" memory
// with a few more passes. A file may carry any parameters within acceptable(): between libsodium's
// minimum and 1 GiB of memory, at most 64 passes, and at most 4 GiB passes of work in all (about 4
// times the standard's), so that a hostile file can neither make us allocate more than 1 GiB nor
// keep us busy for long.
struct SealingParameters
{
    quint32 opsLimit = 0;
    quint64 memLimit = 0;

    static SealingParameters standard();
    bool acceptable() const;
    bool operator==(const SealingParameters &) const = default;
};

class SealedFileError : public QuilletError
{
public:
    enum class Kind
    {
        NotSealed, // not a sealed file at all (no magic)
        Truncated, // shorter than its header or its length says
        Damaged, // the checksum does not match, extra bytes, a format it cannot hold
        NewerVersion, // a format version this program does not know
        WrongPassword, // everything in place, but the key does not open it
        NoMemory // the key could not be derived for lack of memory
    };

    SealedFileError(Kind kind, QString text)
        : QuilletError(std::move(text))
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// What the header of a sealed file says, once checked (SealedFile::readHeader).
struct SealedHeader
{
    quint32 version = 0;
    SealingParameters parameters;
    QByteArray salt;
};

// A key derived from a password, with the salt and parameters it was derived with. It lives in
// memory of its own (sodium_malloc: guard pages, locked against swapping where the system allows)
// that is wiped and freed when the key goes; it cannot be copied, only moved. One key seals any
// number of images, each with a fresh nonce.
class SealingKey
{
public:
    SealingKey() = default; // no key
    ~SealingKey();
    SealingKey(SealingKey &&other) noexcept;
    SealingKey &operator=(SealingKey &&other) noexcept;
    SealingKey(const SealingKey &) = delete;
    SealingKey &operator=(const SealingKey &) = delete;

    // A key for new files: a fresh random salt. Raises SealedFileError (NoMemory) or QuilletError.
    static SealingKey generate(const QString &password, SealingParameters parameters = SealingParameters::standard());
    // The key a file's header asks for: its salt and parameters. Raises SealedFileError.
    static SealingKey derive(const QString &password, const SealedHeader &header);

    bool isNull() const { return m_key == nullptr; }
    // True when this key was derived with the header's salt and parameters, so that it opens the
    // file if the password was right.
    bool fits(const SealedHeader &header) const;
    const QByteArray &salt() const { return m_salt; }
    const SealingParameters &parameters() const { return m_parameters; }

    // Wipes and frees the key now.
    void clear();

private:
    friend class SealedFile;
    static SealingKey derive(
        const QString &password, const QByteArray &salt, SealingParameters parameters, const QString &fileName);
    const unsigned char *bytes() const { return m_key; }

    unsigned char *m_key = nullptr;
    QByteArray m_salt;
    SealingParameters m_parameters;
};

class SealedFile
{
public:
    static constexpr size_t kMagicSize = 8;
    static constexpr size_t kHeaderSize = 72;
    static constexpr size_t kTagSize = 16;
    static constexpr size_t kChecksumSize = 16;
    static constexpr size_t kOverhead = kHeaderSize + kTagSize + kChecksumSize;
    static constexpr quint32 kVersion = 1;

    // True when the bytes start like a sealed file (at least the magic's 8 bytes are needed). A plain
    // SQLite file never does.
    static bool looksSealed(QByteArrayView firstBytes);

    // The sealed form of image under key: a fresh random nonce each time. Raises QuilletError.
    static QByteArray seal(QByteArrayView image, const SealingKey &key);

    // Checks everything that can be checked without the password (see above) and returns the header.
    // fileName only names the file in the messages. Raises SealedFileError.
    static SealedHeader readHeader(QByteArrayView sealed, const QString &fileName);

    // The image, opened with key, which must fit the file's header (a key that does not fit is
    // refused like a wrong password). Raises SealedFileError. The image is in ordinary memory: the
    // caller wipes it (wipe()) once it is no longer needed.
    static QByteArray open(QByteArrayView sealed, const SealingKey &key, const QString &fileName);

    // The image, opened with key when it fits the file, else with a key derived from password that
    // then replaces key; so one derivation serves every file sealed with the same key. Raises
    // SealedFileError; key is left as it was when the derivation fails.
    static QByteArray open(QByteArrayView sealed, const QString &password, SealingKey &key, const QString &fileName);

    // Overwrites the bytes of a buffer that held a secret (an image, a password's bytes) and empties it.
    static void wipe(QByteArray &bytes);

private:
    static QByteArray open(
        QByteArrayView sealed, const SealedHeader &header, const SealingKey &key, const QString &fileName);
};

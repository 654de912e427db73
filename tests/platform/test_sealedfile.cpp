// Sealed files: an image sealed under a password-derived key opens with that password only, and
// every damaged, cut or foreign form of the file is refused with its own message, never a crash.

#include "ProcessMemory.h"
#include "SealedFile.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

// Small parameters keep the suite fast; the format stores them, so the reader takes them too.
const SealingParameters kFast {1, 8192};
const char kPasswordUtf8[] = "correct horse 正しい馬";
const QString kPassword = QString::fromUtf8(kPasswordUtf8);
const QString kFile = QStringLiteral("/data/Quillet3.cds");

using Kind = SealedFileError::Kind;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(size));
    return bytes;
}

// The sealed file's checksum made to fit its bytes again, as a forger would.
void refitChecksum(QByteArray &sealed)
{
    const size_t body = static_cast<size_t>(sealed.size()) - SealedFile::kChecksumSize;
    auto *s = reinterpret_cast<unsigned char *>(sealed.data());
    unsigned char key[crypto_onetimeauth_KEYBYTES];
    crypto_generichash(key, sizeof key, s + 40, 24, nullptr, 0);
    crypto_onetimeauth(s + body, s, body, key);
}

} // namespace

class SealedFileTest : public ::testing::Test
{
protected:
    SealingKey key = SealingKey::generate(kPassword, kFast);
};

TEST_F(SealedFileTest, ImagesOfEverySizeComeBackWithTheKeyOrThePassword)
{
    for (const QByteArray &image : {QByteArray(), QByteArray("SQLite format 3"), randomBytes(5 * 1024 * 1024 + 7)}) {
        SCOPED_TRACE(image.size());
        const QByteArray sealed = SealedFile::seal(image, key);
        EXPECT_EQ(static_cast<size_t>(sealed.size()), image.size() + SealedFile::kOverhead);
        EXPECT_TRUE(SealedFile::looksSealed(sealed));
        EXPECT_EQ(SealedFile::open(sealed, key, kFile), image);

        SealingKey fresh;
        EXPECT_EQ(SealedFile::open(sealed, kPassword, fresh, kFile), image);
        EXPECT_TRUE(fresh.fits(SealedFile::readHeader(sealed, kFile)));

        // A fresh nonce each time: the same image never seals to the same bytes.
        if (!image.isEmpty()) {
            const QByteArray again = SealedFile::seal(image, key);
            EXPECT_NE(again, sealed);
            EXPECT_EQ(SealedFile::open(again, key, kFile), image);
            // Nothing of the image stands in the file in the clear.
            EXPECT_FALSE(sealed.contains(image.first(std::min<qsizetype>(image.size(), 15))));
        }
    }
}

TEST_F(SealedFileTest, TheHeaderCarriesTheKeysSaltAndParametersAndNoFormOfThePassword)
{
    const QByteArray sealed = SealedFile::seal("image", key);
    const SealedHeader header = SealedFile::readHeader(sealed, kFile);
    EXPECT_EQ(header.version, SealedFile::kVersion);
    EXPECT_EQ(header.parameters, kFast);
    EXPECT_EQ(header.salt, key.salt());
    EXPECT_EQ(key.salt().size(), 16);
    EXPECT_NE(SealingKey::generate(kPassword, kFast).salt(), key.salt());

    // The key is Argon2id of the password's UTF-8 bytes with that salt, nothing else.
    unsigned char expected[32];
    ASSERT_EQ(crypto_pwhash(expected, sizeof expected, kPasswordUtf8, sizeof kPasswordUtf8 - 1,
                  reinterpret_cast<const unsigned char *>(header.salt.constData()), kFast.opsLimit, kFast.memLimit,
                  crypto_pwhash_ALG_ARGON2ID13),
        0);
    const QByteArrayView keyBytes(reinterpret_cast<const char *>(expected), sizeof expected);
    EXPECT_FALSE(sealed.contains(keyBytes));
    EXPECT_FALSE(sealed.contains(QByteArrayView(kPasswordUtf8, sizeof kPasswordUtf8 - 1))); // no heap copy of it
    EXPECT_FALSE(ProcessMemory::find(keyBytes).isEmpty()); // the live key, in its own memory
}

TEST_F(SealedFileTest, OneDerivedKeyOpensEveryFileSealedWithIt)
{
    const QByteArray data = SealedFile::seal("data", key);
    const QByteArray list = SealedFile::seal("list", key);
    SealingKey opened;
    EXPECT_EQ(SealedFile::open(data, kPassword, opened, kFile), "data");
    // The key fits the second file, so the password is not even looked at again.
    EXPECT_EQ(SealedFile::open(list, QStringLiteral("not asked"), opened, kFile), "list");
}

TEST_F(SealedFileTest, AWrongPasswordFailsTheTagAndLeavesTheKeyAlone)
{
    const QByteArray sealed = SealedFile::seal("image", key);
    const QString wrongText
        = QStringLiteral("ファイル「/data/Quillet3.cds」を開けません。パスワードが正しくありません。");
    for (const QString &wrong : {QStringLiteral("correct horse 正しい鹿"), QString(), kPassword + QLatin1Char(' ')}) {
        SealingKey other;
        try {
            SealedFile::open(sealed, wrong, other, kFile);
            ADD_FAILURE() << "opened with " << wrong.toStdString();
        } catch (const SealedFileError &e) {
            EXPECT_EQ(e.kind(), Kind::WrongPassword);
            EXPECT_EQ(e.message(), wrongText);
        }
    }
    // A key of another file (another salt) does not open it either.
    const SealingKey stranger = SealingKey::generate(kPassword, kFast);
    try {
        SealedFile::open(sealed, stranger, kFile);
        ADD_FAILURE() << "opened with another key";
    } catch (const SealedFileError &e) {
        EXPECT_EQ(e.kind(), Kind::WrongPassword);
    }
}

// Every damaged form of a file: cut at each field's boundary and inside the body, a bit flipped in
// each part, a foreign magic, a newer or missing version, parameters no file of ours has. Forged
// ones get a checksum that fits again, so that the checks behind the checksum are reached.
TEST_F(SealedFileTest, EveryDamagedFormIsRefusedWithItsOwnMessage)
{
    const QByteArray image = randomBytes(1000);
    const QByteArray good = SealedFile::seal(image, key);
    const qsizetype body = SealedFile::kHeaderSize;
    const qsizetype tag = body + image.size();
    const qsizetype sum = tag + qsizetype(SealedFile::kTagSize);

    const auto cut = [](qsizetype n) { return [n](QByteArray &s) { s.truncate(n); }; };
    const auto flip = [](qsizetype at) { return [at](QByteArray &s) { s[at] = char(s[at] ^ 0x10); }; };
    const auto setU32 = [](qsizetype at, quint32 v) {
        return [at, v](QByteArray &s) { qToLittleEndian(v, reinterpret_cast<uchar *>(s.data()) + at); };
    };
    const auto setU64 = [](qsizetype at, quint64 v) {
        return [at, v](QByteArray &s) { qToLittleEndian(v, reinterpret_cast<uchar *>(s.data()) + at); };
    };
    const auto forged = [](std::function<void(QByteArray &)> change) {
        return [change](QByteArray &s) {
            change(s);
            refitChecksum(s);
        };
    };

    const QString file = QStringLiteral("ファイル「/data/Quillet3.cds」");
    const QString cutShort = file + QStringLiteral("は壊れているため読み込めません（ファイルが途中で切れています）。");
    const QString badSum = file + QStringLiteral("は壊れているため読み込めません（検査値が一致しません）。");
    const QString wrongPassword = file + QStringLiteral("を開けません。パスワードが正しくありません。");
    const auto badParameters = [&](quint32 ops, quint64 mem) {
        return file
            + QStringLiteral("は壊れているため読み込めません（鍵の導出の設定（%1 回、%2 バイト）が範囲外です）。")
                  .arg(ops)
                  .arg(mem);
    };

    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> change;
        Kind kind;
        QString message;
    };
    const QList<Case> cases {
        {"empty", cut(0), Kind::Truncated, cutShort},
        {"cut in the magic", cut(4), Kind::Truncated, cutShort},
        {"cut after the magic", cut(8), Kind::Truncated, cutShort},
        {"cut in the version", cut(10), Kind::Truncated, cutShort},
        {"cut after the version", cut(12), Kind::Truncated, cutShort},
        {"cut after the opslimit", cut(16), Kind::Truncated, cutShort},
        {"cut after the memlimit", cut(24), Kind::Truncated, cutShort},
        {"cut after the salt", cut(40), Kind::Truncated, cutShort},
        {"cut after the nonce", cut(64), Kind::Truncated, cutShort},
        {"cut in the length", cut(70), Kind::Truncated, cutShort},
        {"cut after the header", cut(body), Kind::Truncated, cutShort},
        {"cut in the body", cut(body + 500), Kind::Truncated, cutShort},
        {"cut after the body", cut(tag), Kind::Truncated, cutShort},
        {"cut in the tag", cut(tag + 8), Kind::Truncated, cutShort},
        {"cut before the checksum", cut(sum), Kind::Truncated, cutShort},
        {"last byte missing", cut(good.size() - 1), Kind::Truncated, cutShort},
        {"a longer length", setU64(64, quint64(image.size()) + 1), Kind::Truncated, cutShort},
        {"a huge length", setU64(64, ~quint64(0)), Kind::Truncated, cutShort},
        {"a byte appended", [](QByteArray &s) { s.append('\0'); }, Kind::Damaged,
            file + QStringLiteral("は壊れているため読み込めません（記録された長さより後ろにデータがあります）。")},
        {"a foreign magic", flip(1), Kind::NotSealed,
            file + QStringLiteral("は暗号化されたデータファイルではありません。")},
        {"an SQLite file", [](QByteArray &s) { s.replace(0, 16, QByteArray("SQLite format 3\0", 16)); },
            Kind::NotSealed, file + QStringLiteral("は暗号化されたデータファイルではありません。")},
        {"a newer version", setU32(8, 2), Kind::NewerVersion,
            file + QStringLiteral("はこのプログラムより新しい形式（版 2）で書かれているため読み込めません。")},
        {"no version", setU32(8, 0), Kind::Damaged,
            file + QStringLiteral("は壊れているため読み込めません（形式の版がありません）。")},
        {"a bit flipped in the opslimit", flip(12), Kind::Damaged, badSum},
        {"a bit flipped in the memlimit", flip(17), Kind::Damaged, badSum},
        {"a bit flipped in the salt", flip(30), Kind::Damaged, badSum},
        {"a bit flipped in the nonce", flip(50), Kind::Damaged, badSum},
        {"a bit flipped in the body", flip(body + 500), Kind::Damaged, badSum},
        {"a bit flipped in the tag", flip(tag + 3), Kind::Damaged, badSum},
        {"a bit flipped in the checksum", flip(sum + 5), Kind::Damaged, badSum},
        {"forged salt", forged(flip(30)), Kind::WrongPassword, wrongPassword},
        {"forged nonce", forged(flip(50)), Kind::WrongPassword, wrongPassword},
        {"forged body", forged(flip(body + 500)), Kind::WrongPassword, wrongPassword},
        {"forged tag", forged(flip(tag + 3)), Kind::WrongPassword, wrongPassword},
        {"forged opslimit 2", forged(setU32(12, 2)), Kind::WrongPassword, wrongPassword},
        {"no passes", forged(setU32(12, 0)), Kind::Damaged, badParameters(0, 8192)},
        {"65 passes", forged(setU32(12, 65)), Kind::Damaged, badParameters(65, 8192)},
        {"4 billion passes", forged(setU32(12, 0xFFFFFFFF)), Kind::Damaged, badParameters(0xFFFFFFFF, 8192)},
        {"1 KiB of memory", forged(setU64(16, 1024)), Kind::Damaged, badParameters(1, 1024)},
        {"1 GiB and one byte", forged(setU64(16, (quint64(1) << 30) + 1)), Kind::Damaged,
            badParameters(1, (quint64(1) << 30) + 1)},
        {"16 EiB of memory", forged(setU64(16, ~quint64(0))), Kind::Damaged, badParameters(1, ~quint64(0))},
        {"8 passes over 1 GiB", forged([&](QByteArray &s) {
             setU32(12, 8)(s);
             setU64(16, quint64(1) << 30)(s);
         }),
            Kind::Damaged, badParameters(8, quint64(1) << 30)},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray sealed = good;
        c.change(sealed);
        for (int withKey = 0; withKey < 2; ++withKey) {
            SealingKey derived;
            try {
                if (withKey)
                    SealedFile::open(sealed, key, kFile);
                else
                    SealedFile::open(sealed, kPassword, derived, kFile);
                ADD_FAILURE() << "opened";
            } catch (const SealedFileError &e) {
                EXPECT_EQ(e.kind(), c.kind);
                EXPECT_EQ(e.message(), c.message);
            }
            // Only a file that passes every check without the password costs a derivation.
            EXPECT_EQ(!derived.isNull(), c.kind == Kind::WrongPassword && !withKey);
        }
    }
}

TEST(SealedFileLooks, TellsASealedFileFromAPlainOneByItsFirstBytes)
{
    const SealingKey key = SealingKey::generate(kPassword, kFast);
    const QByteArray sealed = SealedFile::seal("x", key);
    EXPECT_TRUE(SealedFile::looksSealed(sealed.first(8)));
    EXPECT_FALSE(SealedFile::looksSealed(sealed.first(7)));
    EXPECT_FALSE(SealedFile::looksSealed(QByteArray()));
    EXPECT_FALSE(SealedFile::looksSealed(QByteArray("SQLite format 3\0", 16)));
}

TEST(SealingParametersTest, NewKeysGetAboutHalfASecondAndFilesAreHeldToBounds)
{
    EXPECT_TRUE(SealingParameters::standard().acceptable());
    EXPECT_EQ(SealingParameters::standard(), (SealingParameters {5, quint64(256) << 20}));
    EXPECT_TRUE((SealingParameters {4, quint64(1) << 30}).acceptable());
    EXPECT_FALSE((SealingParameters {5, quint64(1) << 30}).acceptable());
    EXPECT_THROW(SealingKey::generate(kPassword, {0, 8192}), QuilletError);
    // A header made by hand is held to the same bounds before anything is allocated.
    EXPECT_THROW(
        SealingKey::derive(kPassword, SealedHeader {1, {1, quint64(1) << 40}, QByteArray(16, '\0')}), QuilletError);

    // The real parameters, once (one derivation): what a user's file takes.
    SealingKey key = SealingKey::generate(kPassword);
    const QByteArray sealed = SealedFile::seal("image", key);
    EXPECT_EQ(SealedFile::readHeader(sealed, kFile).parameters, SealingParameters::standard());
    EXPECT_EQ(SealedFile::open(sealed, key, kFile), "image");
}

// The key lives in memory of its own and is wiped when it goes: a search of the process's whole
// writable memory finds it while the key lives and nowhere once it is gone, nor the password's
// UTF-8 bytes that the derivation read.
TEST(SealingKeyMemory, NoCopyOfTheKeyOrThePasswordIsLeftOnceTheKeyIsDropped)
{
    ASSERT_GE(sodium_init(), 0);
    auto *expected = static_cast<unsigned char *>(sodium_malloc(32));
    ASSERT_NE(expected, nullptr);
    const QByteArrayView keyBytes(reinterpret_cast<const char *>(expected), 32);
    const QByteArrayView passwordBytes(kPasswordUtf8, sizeof kPasswordUtf8 - 1);
    {
        SealingKey key = SealingKey::generate(kPassword, kFast);
        ASSERT_EQ(crypto_pwhash(expected, 32, kPasswordUtf8, passwordBytes.size(),
                      reinterpret_cast<const unsigned char *>(key.salt().constData()), kFast.opsLimit, kFast.memLimit,
                      crypto_pwhash_ALG_ARGON2ID13),
            0);
        sodium_stackzero(16 * 1024); // the test's own derivation leaves the key on the stack too
        // Moving hands the one copy on.
        SealingKey moved = std::move(key);
        EXPECT_TRUE(key.isNull());
        EXPECT_EQ(ProcessMemory::find(keyBytes).size(), 1);

        // A key sealed with and opened from: still one copy.
        SealingKey opened;
        SealedFile::open(SealedFile::seal("x", moved), kPassword, opened, kFile);
        EXPECT_EQ(ProcessMemory::find(keyBytes).size(), 2);

        opened.clear();
        EXPECT_EQ(ProcessMemory::find(keyBytes).size(), 1);
    }
    EXPECT_TRUE(ProcessMemory::find(keyBytes).isEmpty());
    EXPECT_TRUE(ProcessMemory::find(passwordBytes).isEmpty());
    sodium_free(expected);
}

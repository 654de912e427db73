// The sealed-file reader over any file contents: every input is refused with a SealedFileError of
// the kind its first bytes call for, or opens, and what opens seals and opens again unchanged.
//
// Input: the file's bytes. The seeds are sealed with the password "fuzz", an all-zero salt and the
// smallest parameters; a file that asks for a derivation of more than 64 KiB is tried with that
// key only, so that no input costs a real derivation.

#include "FuzzSupport.h"
#include "SealedFile.h"

namespace {

const QString kPassword = QStringLiteral("fuzz");
const QString kFile = QStringLiteral("Quillet3.cds");

const SealingKey &seedKey()
{
    static const SealingKey key = SealingKey::derive(kPassword, SealedHeader {1, {1, 8192}, QByteArray(16, '\0')});
    return key;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    using Kind = SealedFileError::Kind;
    try {
        const SealedHeader header = SealedFile::readHeader(bytes, kFile);
        Fuzz::check(SealedFile::looksSealed(bytes), "a file without the magic passed the header checks");
        Fuzz::check(header.parameters.acceptable() && header.salt.size() == 16,
            "the header checks let parameters or a salt through that the reader must refuse");
        Fuzz::check(size >= SealedFile::kOverhead, "a file shorter than its header and tag passed the header checks");

        const bool cheap = quint64(header.parameters.opsLimit) * header.parameters.memLimit <= 65536;
        SealingKey key;
        const QByteArray image
            = cheap ? SealedFile::open(bytes, kPassword, key, kFile) : SealedFile::open(bytes, seedKey(), kFile);
        Fuzz::check(static_cast<size_t>(image.size()) + SealedFile::kOverhead == size, "the image has a wrong length");
        const SealingKey &used = cheap ? key : seedKey();
        Fuzz::check(SealedFile::open(SealedFile::seal(image, used), used, kFile) == image,
            "an opened image does not seal and open again unchanged");
    } catch (const SealedFileError &e) {
        Fuzz::check(!e.message().isEmpty(), "a refusal without a message");
        if (!SealedFile::looksSealed(bytes))
            Fuzz::check(e.kind() == Kind::NotSealed || (e.kind() == Kind::Truncated && size < SealedFile::kMagicSize),
                "a file without the magic was refused as something else", e.message());
    }
    return 0;
}

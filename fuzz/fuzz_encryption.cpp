// The password cipher: DecryptStr takes any text (a damaged file, a value stored in plain text),
// and EncryptStr then DecryptStr gives the text back.
//
// Input: two bytes of key, then the text.

#include "FuzzSupport.h"
#include "UnitEncryption.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    const quint16 key = static_cast<quint16>(in.byte() << 8 | in.byte());
    const QString text = in.text(4096);

    (void)DecryptStr(text, key);

    // The cipher works on UTF-8: a lone surrogate has no UTF-8 form and comes back as U+FFFD.
    const QString expected = QString::fromUtf8(text.toUtf8());
    const QString cipher = EncryptStr(text, key);
    Fuzz::check(cipher.size() == 2 * text.toUtf8().size(), "the cipher text is not two hex digits a byte");
    const QString back = DecryptStr(cipher, key);
    Fuzz::check(back == expected, "EncryptStr then DecryptStr changed the text", text + QStringLiteral(" -> ") + back);
    Fuzz::check(DecryptStr(cipher.toLower(), key) == expected, "lower-case cipher text reads otherwise");
    return 0;
}

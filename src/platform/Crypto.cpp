/*
 * Converts bytes to and from Base64, derives keys with PBKDF2, and enciphers and deciphers
 * DES-CBC, with nettle doing the arithmetic. Each fallible operation checks its arguments before
 * nettle sees them, and reports a refusal as a result that carries an error and no bytes. Nothing
 * is shared between calls: cipher and decoder contexts live on the stack.
 */
#include "platform/Crypto.h"

#include <cstring>

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/pbkdf2.h>

namespace pw {

// The returned texts are string literals, so the caller never frees them. A value outside the enum
// drops out of the switch to the last line.
const char* CryptoErrorText(CryptoError e) {
    switch (e) {
        case CryptoError::None:
            return "no error";
        case CryptoError::BadBase64:
            return "not valid Base64";
        case CryptoError::BadKey:
            return "bad DES key";
        case CryptoError::BadIv:
            return "bad DES initialisation vector";
        case CryptoError::BadLength:
            return "cipher text is not whole DES blocks";
        case CryptoError::BadPadding:
            return "bad PKCS#7 padding";
        case CryptoError::BadArgument:
            return "bad argument";
    }
    return "unknown error";
}

namespace crypto {
namespace {
// The bytes stay empty, so a decryption that fails its padding check does not hand out the text it
// had already produced.
CryptoResult Fail(CryptoError e) {
    CryptoResult r;
    r.error = e;
    return r;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Sets up the key schedule; false for a weak key or a wrong size.
bool SetKey(des_ctx& ctx, std::span<const uint8_t> key) {
    // The size must be checked first, because des_set_key takes a bare pointer and reads eight
    // bytes from it.
    if (key.size() != kDesKeySize) return false;
    return des_set_key(&ctx, key.data()) == 1;
}
}  // namespace

std::string Base64Encode(std::span<const uint8_t> data) {
    // Four characters for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    std::string out(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    if (!data.empty()) base64_encode_raw(out.data(), data.size(), data.data());
    return out;
}

CryptoResult Base64Decode(std::string_view text) {
    // Checked here rather than left to nettle, which is lenient about missing padding.
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (!IsBlank(c)) compact.push_back(c);
    // Empty or all-blank text passes this test and decodes to zero bytes without an error.
    if (compact.size() % 4 != 0) return Fail(CryptoError::BadBase64);
    size_t padding = 0;
    for (size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        // Once an "=" has been seen, no other character may follow, so "AB=C" fails here.
        if (padding > 0 || !IsAlphabet(c)) return Fail(CryptoError::BadBase64);
    }
    if (padding > 2) return Fail(CryptoError::BadBase64);
    if (padding > 0) {
        // The unused low bits of the last character are ignored, as most decoders do; nettle
        // insists on zeros, so clear them.
        static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        char& last = compact[compact.size() - padding - 1];
        const int value = int(std::strchr(kAlphabet, last) - kAlphabet);
        // With two "=" the last character carries two data bits (mask 0x30), with one it carries
        // four (0x3C). In "QR==" the R is 17, which masks to 16, so nettle gets "QQ==".
        last = kAlphabet[value & (padding == 2 ? 0x30 : 0x3C)];
    }

    CryptoResult r;
    r.bytes.resize(BASE64_DECODE_LENGTH(compact.size()));
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // Goes in as the room available and comes out as the bytes written: "QQ==" reserves 3 and
    // yields 1, hence the second resize.
    size_t written = r.bytes.size();
    if (!base64_decode_update(&ctx, &written, r.bytes.data(), compact.size(), compact.data()) ||
        !base64_decode_final(&ctx))
        return Fail(CryptoError::BadBase64);
    r.bytes.resize(written);
    return r;
}

CryptoResult Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt, unsigned iterations,
                            size_t length) {
    if (iterations == 0 || length == 0) return Fail(CryptoError::BadArgument);
    CryptoResult r;
    r.bytes.resize(length);
    static const uint8_t kEmpty = 0;  // nettle reads through the pointer even for length 0
    pbkdf2_hmac_sha1(password.size(), password.empty() ? &kEmpty : password.data(), iterations, salt.size(),
                     salt.empty() ? &kEmpty : salt.data(), length, r.bytes.data());
    return r;
}

CryptoResult DesCbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> plain) {
    struct CBC_CTX(struct des_ctx, DES_BLOCK_SIZE) c;
    if (!SetKey(c.ctx, key)) return Fail(CryptoError::BadKey);
    if (iv.size() != kDesBlockSize) return Fail(CryptoError::BadIv);
    CBC_SET_IV(&c, iv.data());

    // Five bytes get three of padding; eight bytes get a whole extra block, so the decrypting side
    // can remove padding unconditionally.
    const size_t pad = kDesBlockSize - plain.size() % kDesBlockSize;  // 1..8, always present
    Bytes padded(plain.begin(), plain.end());
    padded.insert(padded.end(), pad, uint8_t(pad));
    CryptoResult r;
    r.bytes.resize(padded.size());
    CBC_ENCRYPT(&c, des_encrypt, padded.size(), r.bytes.data(), padded.data());
    return r;
}

CryptoResult DesCbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> cipher) {
    struct CBC_CTX(struct des_ctx, DES_BLOCK_SIZE) c;
    if (!SetKey(c.ctx, key)) return Fail(CryptoError::BadKey);
    if (iv.size() != kDesBlockSize) return Fail(CryptoError::BadIv);
    // Padding makes even an empty plain text one block long, so empty input is refused; back()
    // below relies on that.
    if (cipher.empty() || cipher.size() % kDesBlockSize != 0) return Fail(CryptoError::BadLength);
    CBC_SET_IV(&c, iv.data());

    CryptoResult r;
    r.bytes.resize(cipher.size());
    CBC_DECRYPT(&c, des_decrypt, cipher.size(), r.bytes.data(), cipher.data());
    const uint8_t pad = r.bytes.back();
    // This range check must come before the subtraction below, which could otherwise wrap below
    // zero.
    if (pad < 1 || pad > kDesBlockSize) return Fail(CryptoError::BadPadding);
    for (size_t i = r.bytes.size() - pad; i < r.bytes.size(); ++i)
        if (r.bytes[i] != pad) return Fail(CryptoError::BadPadding);
    r.bytes.resize(r.bytes.size() - pad);
    return r;
}

}  // namespace crypto
}  // namespace pw

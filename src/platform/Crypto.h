#pragma once
// Cryptographic primitives: DES-CBC with PKCS#7 padding, PBKDF2-HMAC-SHA1 and Base64 (standard
// alphabet, "=" padding, no line breaks). A thin layer over nettle whose failures are values:
// malformed Base64, a cipher text that is not whole blocks, or padding that does not check out
// come back as a CryptoError, never as an exception or a crash.
//
// DES is kept only to read and write an existing stored format; it is not a protection of
// anything that matters.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pw {

using Bytes = std::vector<uint8_t>;

enum class CryptoError {
    None,
    BadBase64,    // a character outside the alphabet, misplaced "=", or a length not a multiple of 4
    BadKey,       // not 8 bytes, or a DES weak key
    BadIv,        // not 8 bytes
    BadLength,    // cipher text empty or not a whole number of 8-byte blocks
    BadPadding,   // the last block's PKCS#7 padding is not 1..8 bytes all equal to their count
    BadArgument,  // an iteration count of 0 or an output length of 0
};
const char* CryptoErrorText(CryptoError e);

struct CryptoResult {
    Bytes bytes;
    CryptoError error = CryptoError::None;
    explicit operator bool() const { return error == CryptoError::None; }
};

namespace crypto {

constexpr size_t kDesBlockSize = 8;
constexpr size_t kDesKeySize = 8;

std::string Base64Encode(std::span<const uint8_t> data);
// Blanks (space, tab, CR, LF) anywhere are skipped; what is left must be whole groups of four.
CryptoResult Base64Decode(std::string_view text);

// `length` bytes of PBKDF2 with HMAC-SHA1 over the password bytes and the salt.
CryptoResult Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt, unsigned iterations,
                            size_t length);

// Pads with PKCS#7 (always 1 to 8 bytes) and enciphers in CBC mode. DES ignores the parity
// bit of each key byte; the 16 weak and semi-weak keys are refused (BadKey).
CryptoResult DesCbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> plain);
// Deciphers and checks and removes the PKCS#7 padding.
CryptoResult DesCbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> cipher);

inline std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string AsString(std::span<const uint8_t> b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace crypto
}  // namespace pw

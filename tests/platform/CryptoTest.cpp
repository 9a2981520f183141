// Known answers come from tests/data/crypto/vectors.json, made by make_vectors.py in the same
// folder with its own DES and hashlib's PBKDF2, so nettle is checked against an independent
// implementation.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Crypto.h"

using namespace pw;
using namespace pw::crypto;

namespace {
// The file is read and parsed on the first call only, and the static keeps the returned reference
// valid for the whole run. If the file cannot be opened the text is empty and `parse` throws, so
// the test using it fails.
const nlohmann::json& Vectors() {
    static const nlohmann::json v = [] {
        std::ifstream in(std::string(PW_TEST_DATA_DIR) + "/crypto/vectors.json");
        std::stringstream ss;
        ss << in.rdbuf();
        return nlohmann::json::parse(ss.str());
    }();
    return v;
}

// Takes two digits at a time; a single digit left over at the end is dropped, so "0A1" gives the
// one byte 0x0A.
Bytes Hex(const std::string& hex) {
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}
std::string ToHex(std::span<const uint8_t> b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t c : b) {
        // High half first, in capitals: 0xAF gives 'A' (10) and then 'F' (15). The texts in the
        // vectors must use capitals too, since they are compared as strings.
        s.push_back(d[c >> 4]);
        s.push_back(d[c & 15]);
    }
    return s;
}
}  // namespace

TEST(Crypto, DesBlockMatchesKnownAnswers) {
    // CBC with a zero IV enciphers the first block exactly as DES itself does.
    const Bytes zero(8, 0);
    for (const auto& v : Vectors()["des_ecb"]) {
        CryptoResult r = DesCbcEncrypt(Hex(v["key"]), zero, Hex(v["plain"]));
        ASSERT_TRUE(r) << CryptoErrorText(r.error);
        ASSERT_EQ(r.bytes.size(), 16u) << "8 bytes of text get a whole block of padding";
        EXPECT_EQ(ToHex(std::span(r.bytes).first(8)), v["cipher"].get<std::string>()) << v["key"];
    }
}

TEST(Crypto, Pbkdf2MatchesKnownAnswers) {
    for (const auto& v : Vectors()["pbkdf2"]) {
        const Bytes want = Hex(v["key"]);
        // The length to derive is taken from the expected key, so vectors of different lengths can
        // share this loop.
        CryptoResult r = Pbkdf2HmacSha1(AsBytes(v["password"].get<std::string>()),
                                        AsBytes(v["salt"].get<std::string>()), v["iterations"], want.size());
        ASSERT_TRUE(r);
        EXPECT_EQ(ToHex(r.bytes), v["key"].get<std::string>()) << v["password"] << " x" << v["iterations"];
    }
    EXPECT_EQ(Pbkdf2HmacSha1(AsBytes("p"), AsBytes("salt"), 0, 8).error, CryptoError::BadArgument);
    EXPECT_EQ(Pbkdf2HmacSha1(AsBytes("p"), AsBytes("salt"), 1, 0).error, CryptoError::BadArgument);
}

TEST(Crypto, DesCbcRoundTripsKnownAnswers) {
    for (const auto& v : Vectors()["des_cbc"]) {
        const Bytes key = Hex(v["key"]), iv = Hex(v["iv"]), plain = Hex(v["plain"]);
        CryptoResult enc = DesCbcEncrypt(key, iv, plain);
        ASSERT_TRUE(enc);
        EXPECT_EQ(ToHex(enc.bytes), v["cipher"].get<std::string>()) << "plain " << v["plain"];
        CryptoResult dec = DesCbcDecrypt(key, iv, enc.bytes);
        ASSERT_TRUE(dec);
        EXPECT_EQ(dec.bytes, plain);
    }
}

TEST(Crypto, DesCbcDecryptReportsBadInputAsErrors) {
    // The index relies on the order of the entries in the vectors file; a new entry has to go
    // after this one.
    const auto v = Vectors()["des_cbc"][4];  // three blocks
    const Bytes key = Hex(v["key"]), iv = Hex(v["iv"]), cipher = Hex(v["cipher"]);

    Bytes tampered = cipher;
    // The result is the same on every run because key and text are fixed. With other values the
    // scrambled block could by chance end in valid padding.
    tampered.back() ^= 0x5A;  // scrambles the last plain block, so its padding byte
    Bytes truncated(cipher.begin(), cipher.end() - 1);
    // This key has the full eight bytes, so the BadKey expected for it comes from its value and
    // not from its length.
    Bytes weakKey = Hex("0101010101010101");

    struct Case {
        const char* what;
        Bytes key, iv, cipher;
        CryptoError want;
    } cases[] = {
        {"padding broken", key, iv, tampered, CryptoError::BadPadding},
        {"not whole blocks", key, iv, truncated, CryptoError::BadLength},
        {"empty", key, iv, {}, CryptoError::BadLength},
        {"short key", Bytes(key.begin(), key.end() - 1), iv, cipher, CryptoError::BadKey},
        {"weak key", weakKey, iv, cipher, CryptoError::BadKey},
        {"short iv", key, Bytes(7, 0), cipher, CryptoError::BadIv},
    };
    for (const Case& c : cases) {
        CryptoResult r = DesCbcDecrypt(c.key, c.iv, c.cipher);
        EXPECT_EQ(r.error, c.want) << c.what;
        // A failed call must not hand out partly decrypted bytes along with the error.
        EXPECT_TRUE(r.bytes.empty()) << c.what;
    }
    EXPECT_EQ(DesCbcEncrypt(weakKey, iv, AsBytes("x")).error, CryptoError::BadKey);

    // A zero or over-long padding byte is refused, not read as a length.
    for (uint8_t last : {uint8_t(0), uint8_t(9)}) {
        Bytes plain(7, 'a');
        plain.push_back(last);
        // Encipher plain||last without our padding: take the first block of a padded run.
        CryptoResult enc = DesCbcEncrypt(key, iv, plain);
        ASSERT_TRUE(enc);
        // The eight bytes of `plain` fill the first block and the padding goes into a second.
        // Keeping only the first makes `last` the byte that decryption reads as padding.
        Bytes oneBlock(enc.bytes.begin(), enc.bytes.begin() + 8);
        EXPECT_EQ(DesCbcDecrypt(key, iv, oneBlock).error, CryptoError::BadPadding) << int(last);
    }
}

TEST(Crypto, Base64RoundTripsAndMatchesStoredTexts) {
    for (size_t n = 0; n <= 10; ++n) {
        Bytes b;
        // The bytes start at 250 and wrap round: 250, 31, 68 and so on, which brings in values
        // above 127.
        for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(i * 37 + 250));
        std::string text = Base64Encode(b);
        // Every started group of three bytes gives four characters: 4 bytes give (4 + 2) / 3 * 4 =
        // 8, and 0 bytes give an empty text.
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        CryptoResult back = Base64Decode(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back.bytes, b);
    }
    EXPECT_EQ(Base64Encode(AsBytes("QuietHarborMint")), "UXVpZXRIYXJib3JNaW50");
    // Spaces, tabs and line ends are skipped wherever they stand, which leaves "QUJDRA==".
    CryptoResult spaced = Base64Decode(" QU\tJD\r\nRA== ");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(AsString(spaced.bytes), "ABCD");
    // Unused low bits in the last character do not change the bytes.
    for (const char* loose : {"QR==", "QUJ="}) {
        CryptoResult r = Base64Decode(loose);
        ASSERT_TRUE(r) << loose;
        // "QR==" holds the bits 010000 010001; the first eight are 'A' and the last four are
        // dropped, so encoding again gives "QQ==". In the same way "QUJ=" loses its last two bits
        // and comes back as "QUI=".
        EXPECT_EQ(Base64Encode(r.bytes), loose[2] == 'J' ? "QUI=" : "QQ==");
    }
}

TEST(Crypto, Base64RejectsMalformedText) {
    // The cases cover lengths that are not a multiple of four, '=' too early or too often, text
    // after the padding, bytes outside ASCII and characters outside the standard alphabet, such as
    // the '-' of the URL variant.
    for (const char* bad : {"abc", "ab=c", "a===", "====", "ab!d", "QQ=", "QQ==QQ==", "ÿÿÿÿ", "UXVp-XRI"}) {
        CryptoResult r = Base64Decode(bad);
        EXPECT_EQ(r.error, CryptoError::BadBase64) << bad;
        EXPECT_TRUE(r.bytes.empty());
    }
}

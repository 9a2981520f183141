/*
 * Stores typed values as enciphered text in the preference store and reads them back. The typed
 * setters turn a value into text and go through SetString, which enciphers key and value with Enc;
 * the typed getters go through GetString and Dec and then parse strictly, so missing or unreadable
 * text ends in the default. Enc and Dec take password and salt from the settings asset on each
 * call, and Encrypt and Decrypt hold the format itself. Key names are found by enciphering them
 * again, so password, salt and Iterations must stay the same for existing entries to be found.
 */
#include "services/SecuredPrefs.h"

#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>

#include "platform/Prefs.h"
#include "platform/Utf8.h"
#include "services/Global.h"
#include "util/Format.h"

namespace pw {
namespace {
constexpr size_t kSaltLength = GlobalScriptableObject::kSaltLength;

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Bytes to text the way a lenient UTF-8 reader does: every maximal ill-formed subsequence becomes
// one U+FFFD, and a leading byte-order mark is dropped.
std::string DecodeUtf8(std::span<const uint8_t> b) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(b.size());
    size_t i = 0;
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) i = 3;
    const size_t n = b.size();
    while (i < n) {
        const uint8_t c = b[i];
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        const utf8::Sequence seq = utf8::ReadSequence(&b[i], n - i);
        if (seq.complete) {
            out.append(reinterpret_cast<const char*>(&b[i]), seq.length);
        } else {
            out += kReplacement;
        }
        // Ill-formed input advances by its own length too, so one replacement stands for the whole
        // subsequence.
        i += seq.length;
    }
    return out;
}

// The password of the settings asset, or nothing without a usable asset.
const GlobalScriptableObject* Asset() { return Global::globalScriptableObject(); }

// enc(x) under the current settings; nothing when secured storage is unavailable.
std::optional<std::string> Enc(std::string_view text) {
    // An empty optional means there is no asset, and callers then leave the store alone. That
    // differs from Encrypt, which answers the same case with the plain text.
    if (!SecuredPrefs::useSecure) return std::string(text);
    const GlobalScriptableObject* a = Asset();
    if (!a) return std::nullopt;
    return SecuredPrefs::Encrypt(text, a->securePrefPassword, a->securePrefSalt);
}

std::string Dec(std::string_view stored) {
    if (!SecuredPrefs::useSecure) return std::string(stored);
    const GlobalScriptableObject* a = Asset();
    if (!a) return std::string(stored);
    // The password is enough here, because the salt travels at the front of the stored data.
    return SecuredPrefs::Decrypt(stored, a->securePrefPassword);
}
}  // namespace

// ---- the format ------------------------------------------------------------------------------
std::string SecuredPrefs::Encrypt(std::string_view plain, std::string_view password) {
    const GlobalScriptableObject* a = Asset();
    if (!a) return std::string(plain);
    return Encrypt(plain, password, a->securePrefSalt);
}

// Decrypt splits the data at kSaltLength, so the result reads back only if the salt has exactly
// that length; the check below asks just for the 8 bytes the IV needs.
std::string SecuredPrefs::Encrypt(std::string_view plain, std::string_view password, std::string_view salt) {
    if (!useSecure) return std::string(plain);
    if (salt.size() < crypto::kDesBlockSize) return std::string(plain);
    const CryptoResult key =
        crypto::Pbkdf2HmacSha1(crypto::AsBytes(password), crypto::AsBytes(salt), Iterations, crypto::kDesKeySize);
    if (!key) return std::string(plain);
    const auto saltBytes = crypto::AsBytes(salt);
    const CryptoResult cipher =
        crypto::DesCbcEncrypt(key.bytes, saltBytes.first(crypto::kDesBlockSize), crypto::AsBytes(plain));
    if (!cipher) return std::string(plain);
    // The salt goes in front unenciphered, since the reader needs it to derive the key. With 15
    // salt bytes, a text of 0 to 7 bytes pads to one block, giving 23 bytes or 32 Base64
    // characters; a text of 8 bytes pads to two blocks, giving 31 bytes or 44 characters.
    Bytes all(saltBytes.begin(), saltBytes.end());
    all.insert(all.end(), cipher.bytes.begin(), cipher.bytes.end());
    return crypto::Base64Encode(all);
}

std::string SecuredPrefs::Decrypt(std::string_view secured, std::string_view password) {
    if (!useSecure) return std::string(secured);
    const CryptoResult raw = crypto::Base64Decode(secured);
    // Padding makes even an empty text one full block, so anything shorter than salt plus one
    // block cannot come from Encrypt.
    if (!raw || raw.bytes.size() < kSaltLength + crypto::kDesBlockSize) return std::string(secured);
    const std::span<const uint8_t> all(raw.bytes);
    const std::span<const uint8_t> salt = all.first(kSaltLength);
    const CryptoResult key = crypto::Pbkdf2HmacSha1(crypto::AsBytes(password), salt, Iterations, crypto::kDesKeySize);
    if (!key) return std::string(secured);
    const CryptoResult plain =
        crypto::DesCbcDecrypt(key.bytes, salt.first(crypto::kDesBlockSize), all.subspan(kSaltLength));
    if (!plain) return std::string(secured);
    return DecodeUtf8(plain.bytes);
}

// Gives the whole salt, although the cipher uses only its first 8 bytes as the IV.
Bytes SecuredPrefs::GetIV() {
    const GlobalScriptableObject* a = Asset();
    if (!a) return {};
    const auto b = crypto::AsBytes(a->securePrefSalt);
    return Bytes(b.begin(), b.end());
}

// ---- numbers -------------------------------------------------------------------------------
std::string SecuredPrefs::FormatFloat(float value) { return FormatGeneral(value); }

bool SecuredPrefs::ParseInt(std::string_view text, int64_t& out, int64_t min, int64_t max) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    // Accumulate as a negative number so that the most negative value fits.
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        const int d = c - '0';
        // Tests before multiplying, so v * 10 - d cannot overflow. Division truncates toward zero,
        // which makes the bound exact: at v = -922337203685477580 the digit 8 passes and gives the
        // minimum, while 9 moves the bound to -922337203685477579 and is refused.
        if (v < (std::numeric_limits<int64_t>::min() + d) / 10) return false;
        v = v * 10 - d;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so negating it would overflow.
        if (v == std::numeric_limits<int64_t>::min()) return false;
        v = -v;
    }
    if (v < min || v > max) return false;
    out = v;
    return true;
}

// Checks the whole grammar by hand before the stream converts, so the stream never decides what is
// acceptable.
bool SecuredPrefs::ParseFloat(std::string_view text, float& out) {
    std::string_view s = Trim(text);
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (EqualsIgnoreCase(body, "Infinity")) {
        out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return true;
    }
    // Compared with the sign still on, so "-NaN" does not match here and fails below for want of
    // digits.
    if (EqualsIgnoreCase(s, "NaN")) {
        out = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    // digits [. digits] [(e|E) [sign] digits], with at least one digit in the mantissa.
    size_t i = 0, mantissaDigits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissaDigits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissaDigits;
    }
    // ".5" and "5." pass, "." alone does not.
    if (mantissaDigits == 0) return false;
    bool negativeExponent = false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        // Remembered because a failed conversion below needs it to tell underflow from overflow:
        // "1e-400" reads as 0, "1e400" as infinity.
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negativeExponent = body[i++] == '-';
        size_t expDigits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != body.size()) return false;
    // The classic locale reads "." whatever the process locale says.
    std::istringstream in{std::string(body)};
    in.imbue(std::locale::classic());
    double d = 0;
    in >> d;
    // Beyond a double's range: an overflow reads as infinity, an underflow as zero.
    if (in.fail()) d = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    // The stream saw the text without its sign, so the sign is put back here; "-0" becomes
    // negative zero.
    out = float(negative ? -d : d);
    return true;
}

// Takes only the two words, in any letter case; "1" and "0" fail. `out` is set only on success.
bool SecuredPrefs::ParseBool(std::string_view text, bool& out) {
    std::string_view s = Trim(text);
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    if (EqualsIgnoreCase(s, "True")) return out = true, true;
    if (EqualsIgnoreCase(s, "False")) return out = false, true;
    return false;
}

// ---- the store -----------------------------------------------------------------------------
void SecuredPrefs::SetString(std::string_view key, std::string_view value) {
    auto k = Enc(key);
    if (!k) return;
    // Both texts are ready before the store is touched, so a failure leaves the old entry as it
    // was.
    auto v = Enc(value);
    if (!v) return;
    Prefs::SetString(*k, *v);
}

std::string SecuredPrefs::GetString(std::string_view key) {
    auto k = Enc(key);
    if (!k) return {};
    return Dec(Prefs::GetString(*k));
}

std::string SecuredPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    auto k = Enc(key);
    if (!k) return std::string(defaultValue);
    // The default is enciphered because Dec runs on whatever the store returns, be it the entry or
    // this default.
    auto d = Enc(defaultValue);
    if (!d) return std::string(defaultValue);
    return Dec(Prefs::GetString(*k, *d));
}

// Looks up like GetString but skips Dec.
std::string SecuredPrefs::GetRowString(std::string_view key) {
    auto k = Enc(key);
    if (!k) return {};
    return Prefs::GetString(*k);
}

std::string SecuredPrefs::GetRowString(std::string_view key, std::string_view defaultValue) {
    auto k = Enc(key);
    auto d = Enc(defaultValue);
    if (!k || !d) return std::string(defaultValue);
    return Prefs::GetString(*k, *d);
}

// Ints and longs share one decimal text form, so a value written by one setter can be read by the
// other getter if it fits.
void SecuredPrefs::SetInt(std::string_view key, int32_t value) { SetString(key, std::to_string(value)); }

int32_t SecuredPrefs::GetInt(std::string_view key, int32_t defaultValue) {
    int64_t v = 0;
    // A missing key gives "", which does not parse. A stored 3000000000 is out of range and also
    // gives the default instead of being cut to 32 bits.
    if (!ParseInt(GetString(key), v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
        return defaultValue;
    return int32_t(v);
}

void SecuredPrefs::SetFloat(std::string_view key, float value) { SetString(key, FormatFloat(value)); }

float SecuredPrefs::GetFloat(std::string_view key, float defaultValue) {
    float v = 0;
    return ParseFloat(GetString(key), v) ? v : defaultValue;
}

void SecuredPrefs::SetLong(std::string_view key, int64_t value) { SetString(key, std::to_string(value)); }

int64_t SecuredPrefs::GetLong(std::string_view key, int64_t defaultValue) {
    int64_t v = 0;
    if (!ParseInt(GetString(key), v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()))
        return defaultValue;
    return v;
}

void SecuredPrefs::SetBool(std::string_view key, bool value) { SetString(key, value ? "True" : "False"); }

bool SecuredPrefs::GetBool(std::string_view key, bool defaultValue) {
    bool v = false;
    return ParseBool(GetString(key), v) ? v : defaultValue;
}

// Without a usable asset the answer is false, even if the entry exists.
bool SecuredPrefs::HasKey(std::string_view key) {
    auto k = Enc(key);
    return k && Prefs::HasKey(*k);
}

void SecuredPrefs::DeleteKey(std::string_view key) {
    if (auto k = Enc(key)) Prefs::DeleteKey(*k);
}

// Needs no key name, so it works without the settings asset.
void SecuredPrefs::DeleteAll() { Prefs::DeleteAll(); }
void SecuredPrefs::Save() { Prefs::Save(); }

}  // namespace pw

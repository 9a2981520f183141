#pragma once
// Enciphered entries in the preference store: the key name and the value are each stored as a
// secured text, so the preference file shows neither for these entries.
//
// Secured text of T under password W and the 15-byte salt S (the settings asset's):
//   K = first 8 bytes of PBKDF2-HMAC-SHA1(UTF-8(W), S, 5 iterations), IV = first 8 bytes of S,
//   text = Base64(S || DES-CBC-PKCS#7(K, IV, UTF-8(T))).
// It is deterministic, which is what lets an enciphered key name serve as the lookup key. A
// reader takes the salt from the first 15 bytes of the data rather than from the settings.
//
// A stored text that does not decipher (not Base64, too short, not whole blocks, wrong padding)
// reads as itself, unchanged, and the typed getters then fall back to their default because it
// does not parse. Nothing here reports or logs such failures. Without a usable settings asset the
// setters store nothing and the getters return their defaults (Global reports that once).
//
// Numbers are written and read in the invariant form ("." decimal point, "-" sign, no grouping);
// reading allows surrounding blanks and a leading sign. Setting does not save: the store writes
// on its own schedule, or now through Save. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Crypto.h"

namespace pw {

class SecuredPrefs {
public:
    // When false, key names and values are stored in plain text. Nothing in the game turns it off.
    static inline bool useSecure = true;
    static constexpr unsigned Iterations = 5;

    static void SetString(std::string_view key, std::string_view value);
    // "" when missing.
    static std::string GetString(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue);
    // The stored, still enciphered text: "" (or the secured default) when missing.
    static std::string GetRowString(std::string_view key);
    static std::string GetRowString(std::string_view key, std::string_view defaultValue);

    static void SetInt(std::string_view key, int32_t value);
    static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.f);
    static void SetLong(std::string_view key, int64_t value);
    static int64_t GetLong(std::string_view key, int64_t defaultValue = 0);
    static void SetBool(std::string_view key, bool value);  // "True" / "False"
    static bool GetBool(std::string_view key, bool defaultValue);

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    // Removes every entry of the store, plain ones included.
    static void DeleteAll();
    static void Save();

    // ---- the format itself (internal; public for tests and tools) ----------------------------
    // The secured text of `plain`; `plain` unchanged when enciphering fails (a DES weak key) or
    // when useSecure is off. The salt is the settings asset's unless one is given.
    static std::string Encrypt(std::string_view plain, std::string_view password);
    static std::string Encrypt(std::string_view plain, std::string_view password, std::string_view salt);
    // The text of a secured text; the input unchanged when it does not decipher or useSecure is off.
    static std::string Decrypt(std::string_view secured, std::string_view password);
    // The salt bytes of the settings asset (empty without a usable asset).
    static Bytes GetIV();

    // Invariant number texts, exposed for tests.
    static std::string FormatFloat(float value);
    static bool ParseInt(std::string_view text, int64_t& out, int64_t min, int64_t max);
    static bool ParseFloat(std::string_view text, float& out);
    static bool ParseBool(std::string_view text, bool& out);
};

}  // namespace pw

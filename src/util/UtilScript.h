#pragma once
// General helpers shared by the studio services and the presentation: the tagged log writers,
// a small file cache under the data folder, a millisecond time stamp, colour conversions, scene
// restart, quit, link opening, chained delayed actions and typed readers of JSON fields.
// Main thread only; the file operations block the calling frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Sequence.h"

namespace pw {

class Component;
class Image;
class RenderTexture;

// A sprite: a rectangle of a texture (pixels, from the bottom-left) and its pivot as a fraction of
// the rectangle.
struct Sprite {
    std::shared_ptr<const Image> texture;
    Vec2 rectMin{0.f};
    Vec2 rectSize{0.f};
    Vec2 pivot{0.5f, 0.5f};
    explicit operator bool() const { return texture != nullptr; }
};

// A colour of four bytes, 0..255 per channel.
struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color32&) const = default;
    // Channels rounded to the nearest byte after clamping to 0..1.
    static Color32 FromColor(const Color& c);
    Color ToColor() const { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
};

class UtilScript {
public:
    static constexpr const char* logTag = "UtilScript";
    static constexpr const char* kCacheFolderName = "CachedData";

    // ---- log writers: "#" + source + ": " + message ----------------------------------------
    static void Log(std::string_view source, std::string_view message);
    // The same wrapped in a colour tag: "<color=#RRGGBB>###source: message</color>".
    static void Log(std::string_view source, std::string_view message, Color color);
    static void LogError(std::string_view source, std::string_view message);

    // ---- file cache: files directly inside <data folder>/CachedData ------------------------
    // File names come from callers and may come from outside: a name that is empty, ".", holds a
    // path separator ("/" or "\"), "..", or a NUL byte is refused with one error line naming it,
    // and then nothing is read or written. File system failures are not thrown.
    static std::string CacheFolder();
    // Creates the folder when needed and replaces the file's content atomically. False when the
    // name was refused or the write failed (the old content, if any, is then kept whole).
    static bool CacheCreate(std::string_view fileName, std::string_view data);
    // The whole file, or nothing when the folder or the file is missing, the read fails or the
    // name is refused.
    static std::optional<std::string> CacheRead(std::string_view fileName);
    static bool IsCached(std::string_view fileName);
    // Deletes the file if it is there. False only when a file is left behind.
    static bool CacheDelete(std::string_view fileName);
    // Whether the cache accepts this file name (no log line).
    static bool IsSafeCacheName(std::string_view fileName);

    // ---- textures and sprites ----------------------------------------------------------------
    // The image encoded in the bytes (PNG or JPEG), at its own size; nothing (with an error line)
    // when they do not decode.
    static std::optional<Image> GetTextureFromByte(std::string_view bytes);
    // A sprite of the whole texture, pivot at the centre; an empty sprite for no texture.
    static Sprite GetSpriteFromTexture(std::shared_ptr<const Image> texture);
    // The sprite of the cache file's image; empty when it is not cached or does not decode.
    static Sprite GetSpriteFromTexture(std::string_view fileName);
    // A width × height copy of the render texture's pixels, bottom-left corners aligned (what lies
    // outside it stays clear). Leaves the render texture bound as the draw target. Needs the GL
    // context; nothing when the texture is not valid or cannot be read.
    static std::optional<Image> ToTexture2D(const RenderTexture& texture, int width, int height);
    static Sprite GetSpriteFromRenderTexture(const RenderTexture& texture, int width, int height);

    // ---- time and colours --------------------------------------------------------------------
    // Milliseconds since 1970-01-01 00:00 UTC, truncated.
    static int64_t Timestamp();
    // "RRGGBB" in capital hexadecimal; alpha is not written.
    static std::string ColorToHex(Color32 c);
    // Characters 0-5 as red, green and blue bytes (no "#"), alpha 255. Nothing when the text has
    // fewer than six characters or they are not hexadecimal digits.
    static std::optional<Color32> HexToColor(std::string_view hex);
    // Black when the luminance 0.2126 r + 0.7152 g + 0.0722 b is above 0.5, else white.
    static Color ContrastColor(Color c);

    // ---- application -------------------------------------------------------------------------
    // Reloads the scene at the end of the frame.
    static void RestartGame();
    static void QuitGame();
    // Hands an http or https address to the link opener. Anything else (another scheme, control
    // characters, blanks) is refused with one error line: the text may come from outside. The
    // default opener only logs "#UtilScript: OpenURL: <url>"; a host that can open links installs
    // its own.
    using UrlOpener = std::function<void(const std::string& url)>;
    static void OpenURL(std::string_view url);
    static void SetUrlOpener(UrlOpener opener);  // empty: back to the logging default
    static bool IsOpenableUrl(std::string_view url);
    // Nothing to do in a built application.
    static void ClearEditorLog() {}

    // ---- chained actions ---------------------------------------------------------------------
    struct ChainableMethod {
        float delay = 0;  // seconds of game time before `action`
        std::function<void()> action;
    };
    // One sequence owned by `owner`: for each entry in order, wait its delay (game time; none when
    // it is not positive), then run its action, so the delays add up. An action that throws ends
    // the chain, and the error is logged.
    static SequenceHandle ChainMethod(Component& owner, std::vector<ChainableMethod> actions);

    // ---- JSON field readers --------------------------------------------------------------------
    // A field counts as missing when the node has no such field or it is JSON null. The node type
    // provides, for a field: `const Node* Find(std::string_view key) const` (nullptr when absent),
    // `IsNull()`, `IsString()`, `IsNumber()`, `IsBool()`, `std::string String()` (a string's
    // text), `double Number()`, `bool Bool()` and `std::string Dump()` (the field's JSON text).

    // "" when missing; a string's text, or the JSON text of any other kind.
    template <class Node>
    static std::string GetString(std::string_view key, const Node& data, bool catcher = false) {
        const Node* f = Field(key, data);
        if (!f) return {};
        return f->IsString() ? f->String() : f->Dump();
    }
    // 0 when missing; the JSON text read as a 32-bit integer; when it is not one: 0 with
    // `catcher`, else the string value read as one, and std::invalid_argument if that fails too.
    template <class Node>
    static int GetInt(std::string_view key, const Node& data, bool catcher = false) {
        const Node* f = Field(key, data);
        if (!f) return 0;
        int v = 0;
        if (ParseInt(f->Dump(), v)) return v;
        if (catcher) return 0;
        if (f->IsString() && ParseInt(f->String(), v)) return v;
        throw std::invalid_argument("GetInt: field \"" + std::string(key) + "\" is not a 32-bit integer");
    }
    template <class Node>
    static bool GetIntAsBool(std::string_view key, const Node& data) {
        if (!Field(key, data)) return false;
        return GetInt(key, data) != 0;
    }
    // A boolean's value; a string is true when its text is exactly "true"; anything else false.
    template <class Node>
    static bool GetBool(std::string_view key, const Node& data) {
        const Node* f = Field(key, data);
        if (!f) return false;
        if (f->IsBool()) return f->Bool();
        if (f->IsString()) return f->String() == "true";
        return false;
    }
    // A number's value (single precision); a string holding a number reads as it; else 0.
    template <class Node>
    static float GetFloat(std::string_view key, const Node& data) {
        const Node* f = Field(key, data);
        return f ? float(NumberOf(*f)) : 0.f;
    }
    // An integer literal exactly as 64 bits; other numbers truncated toward zero (saturated at
    // the 64-bit limits; not a number gives 0).
    template <class Node>
    static int64_t GetLong(std::string_view key, const Node& data) {
        const Node* f = Field(key, data);
        if (!f) return 0;
        int64_t v = 0;
        if (f->IsNumber() && ParseInt64(f->Dump(), v)) return v;
        return TruncateToInt64(NumberOf(*f));
    }

    // Text parsing used by the readers: optional blanks around, an optional sign, digits only.
    static bool ParseInt(std::string_view text, int& out);
    static bool ParseInt64(std::string_view text, int64_t& out);
    static bool ParseDouble(std::string_view text, double& out);
    static int64_t TruncateToInt64(double v);

private:
    template <class Node>
    static const Node* Field(std::string_view key, const Node& data) {
        const Node* f = data.Find(key);
        return f && !f->IsNull() ? f : nullptr;
    }
    template <class Node>
    static double NumberOf(const Node& f) {
        if (f.IsNumber()) return f.Number();
        double d = 0;
        if (f.IsString() && ParseDouble(f.String(), d)) return d;
        return 0;
    }
};

}  // namespace pw

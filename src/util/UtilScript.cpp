/*
 * Formats tagged log lines, keeps files in one flat cache folder, turns encoded bytes or
 * render-texture pixels into sprites, and converts colours, text and numbers. The cache operations
 * get their path from CachePath, so a name it refuses never reaches the file system. Sprite
 * loading is a chain: cached bytes are decoded to an image, and the image is moved into shared
 * ownership by the sprite. Failures come back as false, nullopt or an empty sprite, often with an
 * error line. The link opener is the one piece of state kept between calls.
 */
#include "util/UtilScript.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <locale>
#include <sstream>

#include "platform/Engine.h"
#include "platform/FileIo.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/RenderTexture.h"

namespace pw {

Color32 Color32::FromColor(const Color& c) {
    // Clamping comes first because the cast to a byte would wrap: 1.2 * 255 is 306, which would
    // become 50. Halves round away from zero, so 0.5 gives 127.5 and then 128.
    auto byte = [](float v) { return uint8_t(std::lround(Clamp01(v) * 255.f)); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// ---- log writers -------------------------------------------------------------------------
namespace {
std::string Tagged(std::string_view source, std::string_view message) {
    std::string line;
    // The extra 3 is for the hash sign, the colon and the blank.
    line.reserve(source.size() + message.size() + 3);
    line += '#';
    line += source;
    line += ": ";
    line += message;
    return line;
}

// A name from outside, printable in one log line: control bytes as \xNN.
std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Read as unsigned, bytes of 0x80 and above are large rather than negative, so UTF-8 text
    // passes through unchanged.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            // An escape takes four characters and the terminator, so it fits; a newline becomes
            // \x0A.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}
}  // namespace

void UtilScript::Log(std::string_view source, std::string_view message) { pw::Log::Info(Tagged(source, message)); }

void UtilScript::Log(std::string_view source, std::string_view message, Color color) {
    // Two of the three hash signs are added here and the third by Tagged.
    pw::Log::Info("<color=#" + ColorToHex(Color32::FromColor(color)) + ">##" + Tagged(source, message) + "</color>");
}

void UtilScript::LogError(std::string_view source, std::string_view message) {
    pw::Log::Error(Tagged(source, message));
}

// ---- file cache --------------------------------------------------------------------------
std::string UtilScript::CacheFolder() { return Engine::Get().dataDir() + "/" + kCacheFolderName; }

bool UtilScript::IsSafeCacheName(std::string_view name) {
    // A single dot would name the cache folder itself.
    if (name.empty() || name == ".") return false;
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.find("..") != std::string_view::npos) return false;
    // A NUL is refused along with the separators because C file calls take it as the end of the
    // path.
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;  // no separator, so it cannot be absolute either
}

namespace {
// The file's path, or nothing (with one error line for a name that is not empty) when the cache
// refuses the name.
std::optional<std::string> CachePath(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (!UtilScript::IsSafeCacheName(name)) {
        UtilScript::LogError(UtilScript::logTag, "refused cache file name \"" + Printable(name) + "\"");
        return std::nullopt;
    }
    return UtilScript::CacheFolder() + "/" + std::string(name);
}
}  // namespace

bool UtilScript::CacheCreate(std::string_view fileName, std::string_view data) {
    const auto path = CachePath(fileName);
    if (!path) return false;
    std::string error;
    // The folder must exist before the file can be written. The short circuit skips the write when
    // the folder fails, so the error text then belongs to the folder step.
    if (!EnsureDirectory(CacheFolder(), &error) || !WriteFileAtomic(*path, data, &error)) {
        LogError(logTag, "cache write failed: " + error);
        return false;
    }
    return true;
}

std::optional<std::string> UtilScript::CacheRead(std::string_view fileName) {
    const auto path = CachePath(fileName);
    if (!path) return std::nullopt;
    return ReadFile(*path);
}

bool UtilScript::IsCached(std::string_view fileName) {
    const auto path = CachePath(fileName);
    // The path is tested before it is dereferenced; a refused name therefore reads as not cached.
    return path && FileExists(*path);
}

bool UtilScript::CacheDelete(std::string_view fileName) {
    const auto path = CachePath(fileName);
    if (!path) return false;
    return RemoveFile(*path);
}

// ---- textures and sprites ----------------------------------------------------------------
std::optional<Image> UtilScript::GetTextureFromByte(std::string_view bytes) {
    std::string error;
    std::optional<Image> image = Image::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error);
    if (!image) LogError(logTag, "cannot decode the image: " + error);
    return image;
}

Sprite UtilScript::GetSpriteFromTexture(std::shared_ptr<const Image> texture) {
    Sprite s;
    if (!texture) return s;
    // The size is read before the pointer is moved on the next line, which leaves the parameter
    // null.
    s.rectSize = {float(texture->width()), float(texture->height())};
    s.texture = std::move(texture);
    return s;
}

// Any step that fails ends in an empty sprite, so the caller cannot tell a missing file from one
// that does not decode except by the log.
Sprite UtilScript::GetSpriteFromTexture(std::string_view fileName) {
    const std::optional<std::string> bytes = CacheRead(fileName);
    if (!bytes) return {};
    std::optional<Image> image = GetTextureFromByte(*bytes);
    if (!image) return {};
    // Passing a shared_ptr selects the other overload, which sets the rectangle. The pixels are
    // moved, not copied.
    return GetSpriteFromTexture(std::make_shared<const Image>(std::move(*image)));
}

std::optional<Image> UtilScript::ToTexture2D(const RenderTexture& texture, int width, int height) {
    if (!texture.valid()) return std::nullopt;
    texture.Bind();
    Image pixels;
    if (!texture.ReadPixels(pixels)) return std::nullopt;
    Image out(width, height);
    // Both rows run from the top; the copy aligns the bottom rows, as texture space starts there.
    const int rows = std::min(out.height(), pixels.height());
    // Taking the smaller size on both axes keeps the copy inside both images: a smaller request
    // crops, and a larger one leaves a margin.
    const int columns = std::min(out.width(), pixels.width());
    uint8_t* dst = out.MutableData();
    const uint8_t* src = pixels.data();
    for (int y = 0; y < rows; ++y) {
        // Rows are counted up from the bottom of both images. With a source 3 rows high and an
        // output of 5, y = 0 copies row 2 to row 4 and y = 2 copies row 0 to row 2, so output rows
        // 0 and 1 stay as they were created.
        const int srcRow = pixels.height() - 1 - y;
        const int dstRow = out.height() - 1 - y;
        // A pixel is four bytes. Widening to size_t before multiplying keeps the offsets of large
        // images from overflowing int.
        std::copy_n(src + size_t(srcRow) * size_t(pixels.width()) * 4, size_t(columns) * 4,
                    dst + size_t(dstRow) * size_t(out.width()) * 4);
    }
    return out;
}

Sprite UtilScript::GetSpriteFromRenderTexture(const RenderTexture& texture, int width, int height) {
    std::optional<Image> image = ToTexture2D(texture, width, height);
    if (!image) return {};
    return GetSpriteFromTexture(std::make_shared<const Image>(std::move(*image)));
}

// ---- time and colours --------------------------------------------------------------------
int64_t UtilScript::Timestamp() {
    using namespace std::chrono;
    // This is the wall clock, which can be set back or forward, so a difference of two stamps is
    // not a reliable duration.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string UtilScript::ColorToHex(Color32 c) {
    char buf[8];
    // Padding to two digits keeps the length at six: (255, 128, 10) gives FF800A.
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

std::optional<Color32> UtilScript::HexToColor(std::string_view hex) {
    // Longer text is accepted and the rest ignored, so "FF8000CC" gives (255, 128, 0) with alpha
    // 255.
    if (hex.size() < 6) return std::nullopt;
    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        const char* first = hex.data() + 2 * i;
        unsigned v = 0;
        const auto r = std::from_chars(first, first + 2, v, 16);
        // The end pointer must be checked too: for "1G" the parser reads 1 without an error and
        // stops at the G.
        if (r.ec != std::errc() || r.ptr != first + 2) return std::nullopt;
        bytes[i] = uint8_t(v);
    }
    return Color32{bytes[0], bytes[1], bytes[2], 255};
}

Color UtilScript::ContrastColor(Color c) {
    // The weights add up to 1, with green counting most: pure green gives 0.7152 and so black,
    // pure red gives 0.2126 and so white.
    const float luminance = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    return luminance > 0.5f ? Color::Black() : Color::White();
}

// ---- application -------------------------------------------------------------------------
void UtilScript::RestartGame() { Engine::Get().scene().RequestReload(); }

void UtilScript::QuitGame() { Engine::Get().RequestQuit(); }

namespace {
// The static is built on the first call, so the opener can be installed even while other globals
// are being initialised.
UtilScript::UrlOpener& Opener() {
    static UtilScript::UrlOpener opener;
    return opener;
}

// Only the text is lowered, so the prefix must be given in lower case. ASCII letters alone are
// folded, whatever the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}
}  // namespace

bool UtilScript::IsOpenableUrl(std::string_view url) {
    const size_t schemeEnd = StartsWithNoCase(url, "https://") ? 8 : StartsWithNoCase(url, "http://") ? 7 : 0;
    if (schemeEnd == 0 || url.size() == schemeEnd) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

void UtilScript::OpenURL(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        // The refused text may hold line breaks, so it is escaped to stay within one log line.
        LogError(logTag, "refused to open \"" + Printable(url) + "\": only http and https addresses are opened");
        return;
    }
    const std::string text(url);
    if (Opener())
        Opener()(text);
    else
        Log(logTag, "OpenURL: " + text);
}

void UtilScript::SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

// ---- chained actions ---------------------------------------------------------------------
namespace {
// The list is taken by value so that it lives in the coroutine frame; a reference would dangle
// once ChainMethod has returned and the chain is still waiting.
Task Chain(std::vector<UtilScript::ChainableMethod> actions) {
    for (auto& step : actions) {
        if (step.delay > 0) co_await Wait(step.delay);
        bool failed = false;
        try {
            // Calling an empty function would throw and end the chain; with this test an entry
            // without an action is just a delay.
            if (step.action) step.action();
        } catch (const std::exception& e) {
            UtilScript::LogError(UtilScript::logTag, std::string("ChainMethod stopped: ") + e.what());
            failed = true;
        } catch (...) {
            UtilScript::LogError(UtilScript::logTag, "ChainMethod stopped: an action failed");
            failed = true;
        }
        // The steps after a failed one are neither waited for nor run.
        if (failed) co_return;
    }
}
}  // namespace

SequenceHandle UtilScript::ChainMethod(Component& owner, std::vector<ChainableMethod> actions) {
    return owner.StartSequence(Chain(std::move(actions)));
}

// ---- text parsing for the JSON readers ---------------------------------------------------
namespace {
std::string_view Trim(std::string_view t) {
    // A fixed list of blanks keeps the result independent of the process locale.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    return t;
}

// Reads the whole trimmed text as a decimal number of type I, and leaves `out` untouched on
// failure.
template <class I>
bool ParseInteger(std::string_view text, I& out) {
    text = Trim(text);
    // from_chars does not take a leading plus, so it is removed here. Without the check for a
    // minus after it, "+-5" would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;  // one sign only
    }
    if (text.empty()) return false;
    I v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // Both tests are needed: "2147483648" fails for int with a range error, while "12.0" parses as
    // 12 but stops at the point.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = v;
    return true;
}
}  // namespace

bool UtilScript::ParseInt(std::string_view text, int& out) { return ParseInteger(text, out); }
bool UtilScript::ParseInt64(std::string_view text, int64_t& out) { return ParseInteger(text, out); }

bool UtilScript::ParseDouble(std::string_view text, double& out) {
    text = Trim(text);
    if (text.empty()) return false;
    // The classic locale: "." is the decimal point whatever the process locale says.
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // The peek refuses leftovers: "1.5 m" reads as 1.5 with a blank still waiting.
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return false;  // all of it, nothing after
    out = v;
    return true;
}

// Converting a NaN or an out-of-range double to an integer is undefined behaviour, so those cases,
// infinities included, are settled before the cast.
int64_t UtilScript::TruncateToInt64(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The largest int64_t, 2^63 - 1, has no exact double, so the upper limit is 2^63 itself and is
    // excluded. The lower limit, -2^63, is exact and may be cast, hence the strict comparison
    // below.
    if (v >= kLimit) return std::numeric_limits<int64_t>::max();
    if (v < -kLimit) return std::numeric_limits<int64_t>::min();
    return int64_t(v);  // truncates toward zero
}

}  // namespace pw

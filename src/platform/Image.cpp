/*
 * Stores RGBA pixels, edits them, and moves images in and out of files. A load goes from
 * LoadResource through LoadFile to Decode, and the decoded image is then cached by name and shared
 * as const. A save goes from SavePng through EncodePng to an atomic file write. SetPixel, Resize
 * and FlipVertically raise version_, so that a GPU copy keyed on id and version is seen to be
 * stale.
 */
#include "platform/Image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "platform/FileIo.h"
#include "platform/Resources.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace pw {
namespace {
uint32_t NextImageId() {
    // Atomic, so images made on different threads still get distinct ids; the first one is 1.
    static std::atomic<uint32_t> next{0};
    return ++next;
}
// Rounds rather than truncates: 0.5 gives 127.5 and becomes 128, and a byte read by GetPixel and
// written back keeps its value.
uint8_t ToByte(float v) { return uint8_t(std::lround(Clamp01(v) * 255.f)); }

// Images beyond this many pixels per side are refused: a corrupt header must not make us
// allocate gigabytes.
constexpr int kMaxSide = 16384;
}  // namespace

Image::Image() : id_(NextImageId()) {}

Image::Image(int width, int height, Color fill) : id_(NextImageId()) { Resize(width, height, fill); }

// version_ is not copied: under a fresh id the count starts again at 1.
Image::Image(const Image& o) : width_(o.width_), height_(o.height_), pixels_(o.pixels_), id_(NextImageId()) {}

Image& Image::operator=(const Image& o) {
    if (this != &o) {
        width_ = o.width_;
        height_ = o.height_;
        pixels_ = o.pixels_;
        // The target keeps its own id, so only the higher version shows that its pixels were
        // replaced.
        ++version_;
    }
    return *this;
}

// The id and version travel with the pixels, so an upload made for the source stays valid for the
// new object. The source must then take a new id, or two objects would share one cache key.
Image::Image(Image&& o) noexcept
    : width_(o.width_), height_(o.height_), pixels_(std::move(o.pixels_)), id_(o.id_), version_(o.version_) {
    o.width_ = o.height_ = 0;
    o.id_ = NextImageId();
}

Image& Image::operator=(Image&& o) noexcept {
    if (this != &o) {
        width_ = o.width_;
        height_ = o.height_;
        pixels_ = std::move(o.pixels_);
        o.width_ = o.height_ = 0;
        o.pixels_.clear();
        ++version_;
    }
    return *this;
}

Color Image::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
    // Four bytes per pixel, row by row: in an image 10 wide, (2, 1) starts at byte (1 * 10 + 2) *
    // 4 = 48. The factors are widened first so that the product cannot overflow int.
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

void Image::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
    ++version_;
}

// Old pixels are not kept or scaled; the whole buffer is refilled with the colour.
void Image::Resize(int width, int height, Color fill) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
    const uint8_t px[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
    for (size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], px, 4);
    ++version_;
}

void Image::FlipVertically() {
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in. With 5 rows, 0 and 4 then 1 and 3 trade places, and the
    // middle row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = &pixels_[size_t(y) * row];
        uint8_t* b = &pixels_[size_t(height_ - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    ++version_;
}

std::optional<Image> Image::Decode(const uint8_t* bytes, size_t size, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Image> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!bytes || size == 0) return fail("empty image data");
    // stb_image takes the length as an int, so the cast below needs this bound.
    if (size > size_t(INT32_MAX)) return fail("image data too large");
    int w = 0, h = 0, n = 0;
    // Reads only the header, so that the side limit is checked before memory for the pixels is
    // allocated.
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &n))
        return fail(std::string("cannot decode image: ") + stbi_failure_reason());
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return fail("image size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range");
    // The 4 forces RGBA output; n still receives the file's own channel count and must not be used
    // to size the buffer.
    unsigned char* px = stbi_load_from_memory(bytes, int(size), &w, &h, &n, 4);
    if (!px) return fail(std::string("cannot decode image: ") + stbi_failure_reason());
    Image img;
    img.width_ = w;
    img.height_ = h;
    img.pixels_.assign(px, px + size_t(w) * size_t(h) * 4);
    stbi_image_free(px);
    return img;
}

std::optional<Image> Image::LoadFile(const std::string& path, std::string* error) {
    std::string why;
    const std::optional<std::string> bytes = ReadFile(path, &why);
    if (!bytes) {
        if (error) *error = why;
        return std::nullopt;
    }
    std::optional<Image> img = Decode(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), &why);
    // Decode knows no path, so it is added here; a read error is passed on as ReadFile gave it.
    if (!img && error) *error = path + ": " + why;
    return img;
}

namespace {
std::map<std::string, std::shared_ptr<const Image>, std::less<>>& ResourceCache() {
    // The transparent std::less<> lets find take a string_view without building a string.
    static std::map<std::string, std::shared_ptr<const Image>, std::less<>> cache;
    return cache;
}
}  // namespace

void Image::AddResource(std::string_view name, std::shared_ptr<const Image> image) {
    // Keeps null out of the cache, where LoadResource would return it as a hit without an error.
    if (!image) return;
    ResourceCache().insert_or_assign(std::string(name), std::move(image));
}

std::shared_ptr<const Image> Image::LoadResource(std::string_view name, std::string* error) {
    auto& cache = ResourceCache();
    // Looked up before the name is turned into a path, so a picture from AddResource needs no
    // file. Failures are not cached, so a later call tries the file again.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::optional<std::string> path = Resources::PathOf(name);
    if (!path) {
        if (error) *error = "image \"" + std::string(name) + "\": not a valid resource name";
        return nullptr;
    }
    std::optional<Image> img = LoadFile(*path, error);
    if (!img) return nullptr;
    auto shared = std::make_shared<const Image>(std::move(*img));
    cache.emplace(std::string(name), shared);
    return shared;
}

std::vector<uint8_t> Image::EncodePng() const {
    std::vector<uint8_t> out;
    if (empty()) return out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(ctx);
            const auto* d = static_cast<const uint8_t*>(data);
            o->insert(o->end(), d, d + size);
        },
        &out, width_, height_, 4, pixels_.data(), width_ * 4);
    return out;
}

bool Image::SavePng(const std::string& path, std::string* error) const {
    if (empty()) {
        if (error) *error = path + ": cannot save an empty image";
        return false;
    }
    const std::vector<uint8_t> png = EncodePng();
    // EncodePng has no error result; with empty images ruled out above, no bytes means that stb
    // failed.
    if (png.empty()) {
        if (error) *error = path + ": PNG encoding failed";
        return false;
    }
    return WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), error);
}

}  // namespace pw

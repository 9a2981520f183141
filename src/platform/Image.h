#pragma once
// CPU-side images: 8-bit RGBA pixels, rows from the top. Decoded from PNG or JPEG files, written
// as PNG (screenshots), uploaded to the GPU by the renderer and read back from it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace pw {

class Image {
public:
    Image();
    // A width × height image filled with `fill`; sizes below zero become zero.
    Image(int width, int height, Color fill = Color::Clear());
    Image(const Image& o);
    Image& operator=(const Image& o);
    Image(Image&& o) noexcept;
    Image& operator=(Image&& o) noexcept;

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    // width × height × 4 bytes, row by row from the top.
    const uint8_t* data() const { return pixels_.data(); }
    // Writable access; counts as a change (see version()).
    uint8_t* MutableData() {
        ++version_;
        return pixels_.data();
    }
    size_t byteSize() const { return pixels_.size(); }

    // Out-of-range reads give Clear; out-of-range writes are ignored. (x, y) from the top-left.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    void Resize(int width, int height, Color fill = Color::Clear());
    void FlipVertically();

    // Unique per image object (a copy gets its own), and a counter of changes: GPU caches key on
    // both to know when to upload again.
    uint32_t id() const { return id_; }
    uint32_t version() const { return version_; }

    // Decoding (PNG, JPEG and the other formats stb_image reads), always to RGBA.
    static std::optional<Image> Decode(const uint8_t* bytes, size_t size, std::string* error = nullptr);
    static std::optional<Image> LoadFile(const std::string& path, std::string* error = nullptr);
    // An image resource by name ("sprites/coin.png", see platform/Resources.h), decoded once and
    // shared; nullptr with the reason in `error` when missing or unreadable.
    static std::shared_ptr<const Image> LoadResource(std::string_view name, std::string* error = nullptr);
    // Makes `image` the resource `name` for every later LoadResource: pictures made at run time
    // (rendered icons) under a name of their own. Replaces an earlier one of that name; a renderer
    // that already uploaded a texture for the name keeps its upload, so give each picture a new name.
    static void AddResource(std::string_view name, std::shared_ptr<const Image> image);

    // PNG encoding; writing replaces the file atomically.
    std::vector<uint8_t> EncodePng() const;
    bool SavePng(const std::string& path, std::string* error = nullptr) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    uint32_t id_;
    uint32_t version_ = 1;
};

}  // namespace pw

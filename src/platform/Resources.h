#pragma once
// Named resources from the assets folder: settings, localisation tables, meshes, sprites. A name
// is a path relative to the assets folder ("settings/GlobalData.json"); names that would leave
// the folder (absolute paths, "..", backslashes, empty parts) are refused, so no outside text can
// point the game at another file.
//
// Texts are cached by name and shared: a caller holds the shared pointer for as long as it reads
// the text, and UnloadUnused drops every cached text that nobody holds any more (the low-memory
// path). Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pw {

class Resources {
public:
    // The assets folder: the build's PW_ASSETS_DIR unless set otherwise (tests, a packaged build).
    static const std::string& AssetsDir();
    static void SetAssetsDir(std::string dir);  // empty: back to the build's folder

    // True when `name` is a safe relative name inside the assets folder.
    static bool IsValidName(std::string_view name);
    // The file path of a resource, or nothing when the name is not valid.
    static std::optional<std::string> PathOf(std::string_view name);
    static bool Exists(std::string_view name);

    // The text of a resource, from the cache or the disk; nullptr when the name is not valid or
    // the file cannot be read, with the reason (naming the resource) in `*error`.
    static std::shared_ptr<const std::string> LoadText(std::string_view name, std::string* error = nullptr);
    // A settings asset by name: the text of "settings/<name>.json".
    static std::shared_ptr<const std::string> LoadSettings(std::string_view name, std::string* error = nullptr);

    // Names of the files directly inside `folder` whose names end with `suffix`, sorted.
    static std::vector<std::string> List(std::string_view folder, std::string_view suffix = {});

    // Drops cached texts that no caller holds; returns how many were dropped.
    static size_t UnloadUnused();
    static size_t CachedCount();
};

}  // namespace pw

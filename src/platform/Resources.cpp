/*
 * Turns resource names into paths under one assets folder and keeps the texts read from there in a
 * single shared map. PathOf is the gate: Exists, LoadText and List go through it, so a name that
 * IsValidName refuses is not looked up on disk. LoadText fills the map, UnloadUnused thins it by
 * reference count, and SetAssetsDir empties it because its entries came from the previous folder.
 */
#include "platform/Resources.h"

#include <dirent.h>

#include <algorithm>
#include <map>

#include "platform/FileIo.h"

#ifndef PW_ASSETS_DIR
#define PW_ASSETS_DIR "assets"
#endif

namespace pw {
namespace {
struct State {
    std::string assetsDir = PW_ASSETS_DIR;
    // The transparent std::less<> lets LoadText look up a string_view directly, without building a
    // std::string for each cache hit.
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> cache;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

const std::string& Resources::AssetsDir() { return S().assetsDir; }

void Resources::SetAssetsDir(std::string dir) {
    State& s = S();
    s.assetsDir = dir.empty() ? std::string(PW_ASSETS_DIR) : std::move(dir);
    s.cache.clear();
}

bool Resources::IsValidName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    // Checks the name one part at a time. "a/b" gives "a" with start moving to 2, then "b" with
    // start moving to 4, which is past the size of 3 and ends the loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> Resources::PathOf(std::string_view name) {
    if (!IsValidName(name)) return std::nullopt;
    return AssetsDir() + "/" + std::string(name);
}

bool Resources::Exists(std::string_view name) {
    auto path = PathOf(name);
    return path && FileExists(*path);
}

std::shared_ptr<const std::string> Resources::LoadText(std::string_view name, std::string* error) {
    State& s = S();
    if (auto it = s.cache.find(name); it != s.cache.end()) return it->second;
    auto path = PathOf(name);
    if (!path) {
        if (error) *error = "resource name \"" + std::string(name) + "\" is not a name inside the assets folder";
        return nullptr;
    }
    std::string why;
    std::optional<std::string> text = ReadFile(*path, &why);
    // A failed read is not cached, so a later call for the same name tries the disk again.
    if (!text) {
        if (error) *error = "resource \"" + std::string(name) + "\": " + why;
        return nullptr;
    }
    auto shared = std::make_shared<const std::string>(std::move(*text));
    s.cache.emplace(std::string(name), shared);
    return shared;
}

std::shared_ptr<const std::string> Resources::LoadSettings(std::string_view name, std::string* error) {
    if (name.find('/') != std::string_view::npos) {
        if (error) *error = "settings name \"" + std::string(name) + "\" must not contain '/'";
        return nullptr;
    }
    return LoadText("settings/" + std::string(name) + ".json", error);
}

std::vector<std::string> Resources::List(std::string_view folder, std::string_view suffix) {
    std::vector<std::string> out;
    auto path = PathOf(folder);
    if (!path) return out;
    DIR* dir = opendir(path->c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        // The size test must come first: for a name shorter than the suffix the unsigned
        // subtraction would wrap around. An empty suffix matches every name.
        if (n.size() < suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        if (!FileExists(*path + "/" + n)) continue;
        out.push_back(std::move(n));
    }
    closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

size_t Resources::UnloadUnused() {
    State& s = S();
    size_t dropped = 0;
    for (auto it = s.cache.begin(); it != s.cache.end();) {
        // A count of 1 means that the map holds the only reference, so erasing the entry frees the
        // text.
        if (it->second.use_count() == 1) {
            it = s.cache.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

size_t Resources::CachedCount() { return S().cache.size(); }

}  // namespace pw

// The characters' animation is only looked at: the same autoplayed run, with and without the
// procedural characters in the shipped scene, earns, sells, walks and saves exactly the same.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"

namespace {

namespace fs = std::filesystem;

// The JSON text of `v` with every component of type `dropType` left out.
std::string Without(const pw::JsonValue& v, const std::string& dropType, int& dropped) {
    // Matching is done on array items only, and a match is left out with all that is nested in it.
    // Other values are rebuilt recursively, and `dropped` adds up over all levels.
    if (v.IsArray()) {
        std::string out = "[";
        bool first = true;
        for (const pw::JsonValue& item : v.items()) {
            const pw::JsonValue* type = item.Find("type");
            if (type && type->IsString() && type->String() == dropType) {
                ++dropped;
                continue;
            }
            out += (first ? "" : ",") + Without(item, dropType, dropped);
            // Cleared only after an item is kept, so dropping the first one leaves no leading
            // comma.
            first = false;
        }
        return out + "]";
    }
    if (v.IsObject()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, value] : v.members()) {
            // The key is written back without escaping, which relies on keys that hold no quotes
            // or backslashes.
            out += (first ? "\"" : ",\"") + key + "\":" + Without(value, dropType, dropped);
            first = false;
        }
        return out + "}";
    }
    return v.Dump();
}

struct Outcome {
    int exitCode = -1;
    std::string summary, output, gameData;
    float money = -1;
};

Outcome Play(const std::string& scene, const std::string& dir) {
    Outcome o;
    // Starts from an empty folder, so nothing saved by an earlier run can enter the comparison.
    fs::remove_all(dir);
    const std::string cmd = std::string(PW_BINARY) +
                            " --headless --autoplay --seconds 150 --seed 11 --reset-save --scene " + scene +
                            " --data-dir " + dir + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        o.output += buf;
        if (std::string(buf).rfind("summary:", 0) == 0) o.summary = buf;
    }
    const int status = pclose(p);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // pclose has waited for the program to end, so its save is complete. This engine is opened on
    // the same data folder so that the Prefs calls below read what the run left there; -1 tells
    // missing money from an empty wallet.
    pw::Engine engine{pw::EngineConfig{.dataDir = dir}};
    o.money = pw::Prefs::GetFloat("TotalMoney", -1);
    o.gameData = pw::Prefs::GetString("GameData");
    return o;
}

}  // namespace

TEST(CharacterAnimation, WalkingBreathingAndSwayingChangeNothingThatThePlayerKeeps) {
    // The process id keeps test processes that run side by side out of each other's files.
    const std::string base = ::testing::TempDir() + "/anim-" + std::to_string(getpid());
    fs::create_directories(base);
    std::shared_ptr<const std::string> text = pw::Resources::LoadText("scenes/factory.json");
    ASSERT_TRUE(text);
    std::string error;
    std::optional<pw::JsonValue> doc = pw::JsonValue::Parse(*text, &error);
    ASSERT_TRUE(doc) << error;
    int dropped = 0;
    const std::string still = base + "/still.json";
    std::ofstream(still) << Without(*doc, "ProceduralCharacter", dropped);
    // With nothing dropped, the test would compare the scene with itself and prove nothing.
    ASSERT_GE(dropped, 2) << "the worker and the customer looks are procedural characters";

    const Outcome animated = Play(pw::Resources::AssetsDir() + "/scenes/factory.json", base + "/animated");
    const Outcome plain = Play(still, base + "/still");
    ASSERT_EQ(animated.exitCode, 0) << animated.output;
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    // Checked first, since a summary without this field would pass the next line unnoticed. There,
    // the blank after the 0 ends the number.
    ASSERT_NE(animated.summary.find("sales="), std::string::npos);
    EXPECT_EQ(animated.summary.find("sales=0 "), std::string::npos) << "the run reaches a sale: " << animated.summary;
    // The characters' rigs are objects of their own; everything else must match.
    auto withoutObjects = [](std::string line) {
        // Searching from at + 1 skips the blank that starts the match; otherwise nothing would be
        // erased. "a objects=12 b" becomes "a b".
        if (const size_t at = line.find(" objects="); at != std::string::npos)
            line.erase(at, line.find_first_of(" \n", at + 1) - at);
        return line;
    };
    EXPECT_EQ(withoutObjects(animated.summary), withoutObjects(plain.summary));
    // Compared exactly, without a tolerance: both runs share the seed and the length, so any
    // difference counts.
    EXPECT_EQ(animated.money, plain.money);
    EXPECT_FALSE(animated.gameData.empty());
    EXPECT_EQ(animated.gameData, plain.gameData);
    // Not reached when an ASSERT above ends the test, so the files of such a run stay for
    // inspection.
    fs::remove_all(base);
}

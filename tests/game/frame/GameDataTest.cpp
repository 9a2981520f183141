// The save record: first-run defaults, the stored form, reading it back on the next run, entries
// that the scene gained since, and records that cannot be read.
#include "game/GameFixture.h"
#include "platform/FileIo.h"
#include "support/SceneBuilder.h"

using namespace pw;
using namespace pw::test;

namespace {

// The record a first run stores with the fixture scene, once every printer has set up its entry.
const char* kFirstRunRecord = R"({"playerSpeedLevel":1,"playerCapcityLevel":1,"upgradeDataProperties":[)"
                              R"({"type":0,"printerSize":0,"speedLevel":1,"capacityLevel":1},)"
                              R"({"type":0,"printerSize":1,"speedLevel":1,"capacityLevel":1},)"
                              R"({"type":0,"printerSize":2,"speedLevel":1,"capacityLevel":1},)"
                              R"({"type":1,"printerSize":0,"speedLevel":1,"capacityLevel":1},)"
                              R"({"type":2,"printerSize":0,"speedLevel":1,"capacityLevel":1}],)"
                              R"("printerDataProperties":[)"
                              R"({"id":1,"price":0.0,"isUnlocked":true,"isSetted":true},)"
                              R"({"id":2,"price":120.0,"isUnlocked":false,"isSetted":true},)"
                              R"({"id":3,"price":340.0,"isUnlocked":false,"isSetted":true},)"
                              R"({"id":4,"price":560.0,"isUnlocked":false,"isSetted":true}],)"
                              R"("completedTutorials":[]})";

struct GameDataFixture : GameFixture {
    std::string Stored() { return Prefs::GetString("GameData"); }
    std::vector<std::string> KeptAside() {
        std::vector<std::string> out;
        if (!std::filesystem::is_directory(dataDir)) return out;
        for (const auto& e : std::filesystem::directory_iterator(dataDir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("GameData.unreadable-", 0) == 0) out.push_back(e.path().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Stores `text` as the record and starts the program on it.
    void StartOn(const std::string& text) {
        Prefs::SetString("GameData", text);
        Start();
    }
};

TEST_F(GameDataFixture, FirstRunResetsTheAuthoredLevelsAndStoresTheWholeRecordInFieldOrder) {
    Start();
    EXPECT_EQ(Stored(), kFirstRunRecord);
    GameData& d = Data();
    EXPECT_EQ(d.playerSpeedLevel, 1);
    EXPECT_EQ(d.playerCapcityLevel, 1);
    ASSERT_EQ(d.upgradeDataProperties.size(), 5u);
    for (const auto& e : d.upgradeDataProperties) {
        EXPECT_EQ(e.speedLevel, 1);
        EXPECT_EQ(e.capacityLevel, 1);
    }
    EXPECT_EQ(d.printerDataProperties.size(), 4u);
    for (const auto& t : UpgradeManager::Instance()->upgradeProperties) {
        EXPECT_EQ(t.speedLevel, 1);
        EXPECT_EQ(t.capacityLevel, 1);
    }
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(GameDataFixture, ASecondRunReadsTheStoredRecordWhateverTheSceneNowAuthors) {
    Start();
    GameData& d = Data();
    d.FindUpgrade(UpgradeTypes::Printer, PartSize::M)->capacityLevel = 3;
    d.FindUpgrade(UpgradeTypes::Player)->speedLevel = 2;
    d.FindPrinter(3)->price = 12.6f;
    d.completedTutorials = {"go_to_select_project", "select_project"};
    d.SetData();
    const std::string before = Stored();

    // The new build authors other levels, prices and steps: the stored ones win.
    SceneBuilder b(sceneText);
    SceneJson& authored = b.BaseComponent("Managers", "GameManager")["gameData"];
    ASSERT_EQ(authored["printerDataProperties"][2]["id"], 3);
    authored["printerDataProperties"][2]["price"] = 999;
    authored["completedTutorials"] = {"sell_product"};
    sceneText = b.Text();
    Restart();
    EXPECT_EQ(Stored(), before);
    GameData& again = Data();
    EXPECT_EQ(again.FindUpgrade(UpgradeTypes::Printer, PartSize::M)->capacityLevel, 3);
    EXPECT_EQ(again.FindUpgrade(UpgradeTypes::Printer, PartSize::S)->capacityLevel, 1);
    EXPECT_EQ(again.FindUpgrade(UpgradeTypes::Player)->speedLevel, 2);
    EXPECT_FLOAT_EQ(again.FindPrinter(3)->price, 12.6f);
    EXPECT_FLOAT_EQ(Get<Printer>("PrinterM2")->buyPrice, 12.6f);
    EXPECT_EQ(again.completedTutorials, (std::vector<std::string>{"go_to_select_project", "select_project"}));
    EXPECT_EQ(UpgradeManager::Instance()->FindTable(UpgradeTypes::Printer, PartSize::M)->capacityLevel, 3);
}

// Entries that the scene has and the stored record lacks (printers or tables added since) are
// added at level 1 / as authored; the stored entries keep their values and their order.
TEST_F(GameDataFixture, EntriesMissingFromTheStoredRecordAreAddedAndStoredOnesKept) {
    StartOn(R"({"playerSpeedLevel":1,"playerCapcityLevel":1,"upgradeDataProperties":[)"
            R"({"type":2,"printerSize":0,"speedLevel":2,"capacityLevel":2},)"
            R"({"type":0,"printerSize":0,"speedLevel":3,"capacityLevel":1}],)"
            R"("printerDataProperties":[{"id":2,"price":20.0,"isUnlocked":false,"isSetted":true}],)"
            R"("completedTutorials":["go_to_select_project"]})");
    GameData& d = Data();
    ASSERT_EQ(d.upgradeDataProperties.size(), 5u);
    struct Want {
        UpgradeTypes type;
        PartSize size;
        int speed, capacity;
    } want[] = {{UpgradeTypes::Player, PartSize::S, 2, 2},
                {UpgradeTypes::Printer, PartSize::S, 3, 1},
                {UpgradeTypes::Printer, PartSize::M, 1, 1},
                {UpgradeTypes::Printer, PartSize::L, 1, 1},
                {UpgradeTypes::Machine, PartSize::S, 1, 1}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const UpgradeDataProperties& e = d.upgradeDataProperties[i];
        EXPECT_EQ(e.type, want[i].type);
        if (e.type == UpgradeTypes::Printer) {
            EXPECT_EQ(e.printerSize, want[i].size);
        }
        EXPECT_EQ(e.speedLevel, want[i].speed) << "added entries start at 1, not at the authored level";
        EXPECT_EQ(e.capacityLevel, want[i].capacity);
    }
    ASSERT_EQ(d.printerDataProperties.size(), 4u);
    EXPECT_EQ(d.printerDataProperties[0].id, 2);
    EXPECT_FLOAT_EQ(d.printerDataProperties[0].price, 20.f) << "the stored remaining price";
    EXPECT_EQ(d.printerDataProperties[1].id, 1);
    EXPECT_TRUE(d.printerDataProperties[1].isUnlocked);
    EXPECT_FLOAT_EQ(d.FindPrinter(4)->price, 560.f) << "an added printer set itself up from its authored price";
    EXPECT_EQ(d.completedTutorials, std::vector<std::string>{"go_to_select_project"});
    // The merged record is what is stored, so the next run reads the same.
    const std::string stored = Stored();
    Restart();
    EXPECT_EQ(Stored(), stored);
}

TEST_F(GameDataFixture, AStoredLevelBelowOneIsRaisedToOne) {
    StartOn(R"({"upgradeDataProperties":[{"type":1,"printerSize":0,"speedLevel":0,"capacityLevel":-3},)"
            R"({"type":2,"printerSize":0,"speedLevel":2,"capacityLevel":2}]})");
    EXPECT_EQ(Data().FindUpgrade(UpgradeTypes::Machine)->speedLevel, 1);
    EXPECT_EQ(Data().FindUpgrade(UpgradeTypes::Machine)->capacityLevel, 1);
    EXPECT_EQ(Data().FindUpgrade(UpgradeTypes::Player)->speedLevel, 2);
    EXPECT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(TextOf("McCapPrice"), "$70") << "the row can be bought again";
}

// A stored text that cannot be read as a record is kept aside for a person to look at, reported
// in one line, and the game goes on from the authored record as on a first run.
TEST_F(GameDataFixture, AnUnreadableRecordIsKeptAsideReportedAndReplaced) {
    const char* texts[] = {"{\"playerSpeedLevel\":1,\"upgradeDat", "[1, 2, 3]", "\"just a string\"", ""};
    for (const char* bad : texts) {
        SCOPED_TRACE(bad);
        engine.reset();
        std::filesystem::remove_all(dataDir);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dataDir});
        Log::Clear();
        StartOn(bad);
        EXPECT_EQ(Stored(), kFirstRunRecord);
        EXPECT_EQ(Data().upgradeDataProperties.size(), 5u);
        const std::vector<std::string> kept = KeptAside();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFile(kept[0]).value_or("?"), bad);
        const std::vector<std::string> errors = ErrorLines();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(kept[0]), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find('\n'), std::string::npos);
    }
}

// The second damaged text is kept either as the record's own copy or, when the store's backup held
// a good record by then (that depends on whether a debounced save ran in between), inside the store
// file moved aside whole: either way nothing is lost.
TEST_F(GameDataFixture, TwoUnreadableRecordsInARowAreBothKept) {
    StartOn("first broken text");
    Prefs::SetString("GameData", "second broken text");
    Restart();
    const std::vector<std::string> kept = KeptAside();
    ASSERT_GE(kept.size(), 1u);
    std::string everything;
    for (const auto& e : std::filesystem::directory_iterator(dataDir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("GameData.unreadable-", 0) == 0 || name.find(".corrupt-") != std::string::npos)
            everything += ReadFile(e.path().string()).value_or("") + "\n";
    }
    EXPECT_NE(everything.find("first broken text"), std::string::npos);
    EXPECT_NE(everything.find("second broken text"), std::string::npos) << everything;
}

// A field of the wrong type is reported; the rest of the record is read, and the entries lost with
// that field come back from the authored record at level 1.
TEST_F(GameDataFixture, AFieldOfTheWrongTypeIsReportedAndTheRestKept) {
    StartOn(R"({"playerSpeedLevel":1,"playerCapcityLevel":1,"upgradeDataProperties":"oops",)"
            R"("printerDataProperties":[{"id":2,"price":20.0,"isUnlocked":false,"isSetted":true}],)"
            R"("completedTutorials":["select_project"]})");
    EXPECT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(Data().upgradeDataProperties.size(), 5u);
    EXPECT_FLOAT_EQ(Data().FindPrinter(2)->price, 20.f);
    EXPECT_EQ(Data().completedTutorials, std::vector<std::string>{"select_project"});
    EXPECT_TRUE(KeptAside().empty());
}

// Replaces the stored entry of `key` (one line of the store's file) by `entry`.
std::string WithEntry(std::string text, const std::string& key, const std::string& entry) {
    const std::string head = "  \"" + key + "\": ";
    const size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return text;
    size_t end = text.find('\n', at);
    if (text[end - 1] == ',') --end;
    text.replace(at + head.size(), end - at - head.size(), entry);
    return text;
}

// A damaged record or wallet in the store's file, beside a backup holding good ones: the game
// plays on from the backup's values, this run's saves leave the backup alone, and a restart
// still has the progress.
TEST_F(GameDataFixture, ADamagedRecordOrWalletBesideAGoodBackupKeepsTheProgressThroughARunAndARestart) {
    const struct {
        const char* name;
        const char* key;
        const char* entry;
    } damage[] = {
        {"record with NaN", "GameData", R"({"t": "string", "v": "{\"playerSpeedLevel\":NaN}"})"},
        {"record as an empty text", "GameData", R"({"t": "string", "v": ""})"},
        {"record as a JSON array", "GameData", R"({"t": "string", "v": "[1,2]"})"},
        {"record stored as an int", "GameData", R"({"t": "int", "v": 3})"},
        {"record with fields of the wrong types", "GameData",
         R"({"t": "string", "v": "{\"playerSpeedLevel\":\"x\",\"upgradeDataProperties\":{},\"printerDataProperties\":7,\"completedTutorials\":[1]}"})"},
        {"record with a level beyond an int", "GameData",
         R"({"t": "string", "v": "{\"upgradeDataProperties\":[{\"type\":1,\"speedLevel\":1e20}]}"})"},
        {"wallet as a text", "TotalMoney", R"({"t": "float", "v": "404"})"},
        {"wallet not an object", "TotalMoney", "5"},
        {"wallet of an unknown type", "TotalMoney", R"({"t": "money", "v": 5})"},
        {"wallet NaN", "TotalMoney", R"({"t": "float", "v": "NaN"})"},
        {"wallet infinite", "TotalMoney", R"({"t": "float", "v": "-Infinity"})"},
        {"wallet beyond a float", "TotalMoney", R"({"t": "float", "v": 1e308})"},
    };
    const std::string file = dataDir + "/prefs.json", backup = file + ".bak";
    for (const auto& d : damage) {
        SCOPED_TRACE(d.name);
        engine.reset();
        std::filesystem::remove_all(dataDir);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dataDir});
        Start();
        Data().FindUpgrade(UpgradeTypes::Machine)->speedLevel = 2;
        Data().completedTutorials.push_back("go_to_select_project");
        Data().SetData();
        SetWallet(250.f);
        ASSERT_TRUE(engine->System<PrefsStore>().Save());
        Prefs::SetInt("CurrentLevelForUI", 2);
        ASSERT_TRUE(engine->System<PrefsStore>().Save());  // the backup now holds the progress
        engine.reset();
        const std::string goodBackup = ReadFile(backup).value_or("");
        ASSERT_NE(goodBackup.find("go_to_select_project"), std::string::npos);
        const std::string damaged = WithEntry(ReadFile(file).value_or(""), d.key, d.entry);
        ASSERT_TRUE(WriteFileAtomic(file, damaged));

        auto expectProgress = [&] {
            EXPECT_EQ(Data().FindUpgrade(UpgradeTypes::Machine)->speedLevel, 2);
            EXPECT_TRUE(Data().IsTutorialCompleted("go_to_select_project"));
            EXPECT_FLOAT_EQ(Wallet(), 250.f);
            EXPECT_EQ(Prefs::GetInt("CurrentLevelForUI"), 2);
        };
        Log::Clear();
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dataDir});
        Start();
        expectProgress();
        const std::vector<std::string> errors = ErrorLines();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("\"" + std::string(d.key) + "\""), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("taken from " + backup), std::string::npos) << errors[0];
        // A whole run of saves: the backup stays the good copy, the damaged file is kept aside.
        SetWallet(300.f);
        Data().completedTutorials.push_back("select_project");
        Data().SetData();
        engine->RunFor(2.0);
        ASSERT_TRUE(engine->System<PrefsStore>().Save());
        EXPECT_EQ(ReadFile(backup).value_or(""), goodBackup);
        bool keptAside = false;
        for (const auto& e : std::filesystem::directory_iterator(dataDir))
            if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0)
                keptAside = keptAside || ReadFile(e.path().string()) == damaged;
        EXPECT_TRUE(keptAside);

        Log::Clear();
        Restart();
        EXPECT_TRUE(ErrorLines().empty());
        EXPECT_EQ(Data().FindUpgrade(UpgradeTypes::Machine)->speedLevel, 2);
        EXPECT_TRUE(Data().IsTutorialCompleted("select_project"));
        EXPECT_FLOAT_EQ(Wallet(), 300.f);
    }
}

// With no backup to fall back on, each field that cannot be read is named, in one line.
TEST_F(GameDataFixture, EveryUnreadableFieldIsNamedInOneLine) {
    StartOn(R"({"playerSpeedLevel":"x","playerCapcityLevel":4294967301,"upgradeDataProperties":{},)"
            R"("printerDataProperties":[{"id":1,"price":1e300}],"completedTutorials":["select_project"]})");
    const std::vector<std::string> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    for (const char* field :
         {"playerSpeedLevel", "playerCapcityLevel", "upgradeDataProperties", "printerDataProperties[0].price"})
        EXPECT_NE(errors[0].find(field), std::string::npos) << field << ": " << errors[0];
    EXPECT_EQ(Data().playerCapcityLevel, 0) << "an integer beyond 32 bits is not wrapped";
    EXPECT_EQ(Data().completedTutorials, std::vector<std::string>{"select_project"});
}

}  // namespace

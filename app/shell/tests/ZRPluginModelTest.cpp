// The plug-in registry over real bundles: the test bundles of the build copied into a
// private plug-ins folder together with damaged and misnamed entries.
#include "app/shell/ZRPluginModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks how ZRPluginModel lists bundles, finds one by type and collects principal classes. Most
// tests work in a fresh temporary folder: copyBundle fills it from the build's bundles, a model is
// then made on that folder, and its answers are compared with what was put there. The last test
// uses the model's default folder instead. The built bundles are only read, so damage is done to
// the copies alone.
const fs::path kBuiltTestPlugins = fs::path(LUMIO_TEST_BIN_DIR) / "PlugIns";

class ZRPluginModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's inside the string itself, so dir_ can take the path only after
        // the call.
        std::string templ = (fs::temp_directory_path() / "zrpluginmodel-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The target name is separate from the source name so that a good bundle can be stored under a
    // wrong one.
    void copyBundle(const std::string& name, const std::string& as)
    {
        const fs::path from = kBuiltTestPlugins / (name + ".plugin");
        ASSERT_TRUE(fs::exists(from)) << from;
        fs::copy(from, dir_ / as, fs::copy_options::recursive);
    }
    fs::path dir_;
};

// Reads the type out of the raw record bytes; an entry whose record is all zero gives 0.
std::int32_t storedType(const ZRPluginModel::Entry& e)
{
    return ZRPluginInfoFromBytes(e.info).pluginType;
}

TEST_F(ZRPluginModelTest, ScansBundlesSkipsMisnamedKeepsBrokenOnesWithZeroRecord)
{
    copyBundle("ZRTestRecording", "ZRTestRecording.plugin");
    copyBundle("ZRTestTwin", "ZRTestTwin.plugin");
    copyBundle("ZRTestUnknownType", "ZRTestUnknownType.plugin");
    copyBundle("ZRTestSilent", "ZRTestSilent.plugin");
    copyBundle("ZRTestNoClass", "ZRTestNoClass.plugin");
    // A backup copy whose name goes on after the suffix, and a plain file named like a bundle.
    copyBundle("ZRTestSilent", "Aaa.plugin.old");
    std::ofstream(dir_ / "File.plugin") << "not a folder";
    // A bundle whose library is damaged.
    fs::create_directory(dir_ / "ZRTestDamaged.plugin");
    // The Info.plist is an intact one and only the library is broken, so the entry is still
    // listed, with type 0.
    fs::copy_file(kBuiltTestPlugins / "ZRTestSilent.plugin" / "Info.plist", dir_ / "ZRTestDamaged.plugin" / "Info.plist");
    // The literal is split because E is a hex digit: written in one piece, the escape would run on
    // and swallow it.
    std::ofstream(dir_ / "ZRTestDamaged.plugin" / "ZRTestSilent.so") << "\x7f" "ELF but cut short";

    ZRPluginModel model(dir_.string());
    std::vector<std::string> listed;
    for (const auto& e : model.pluginArray())
        listed.push_back(fs::path(e.bundle->bundlePath()).filename().string() + "=" + std::to_string(storedType(e)));
    // The order is by file name, not by copying: ZRTestDamaged was made last and comes first.
    // Aaa.plugin.old and the plain File.plugin are absent, while bundles that give no record stay
    // in with 0.
    const std::vector<std::string> expected = {"ZRTestDamaged.plugin=0",  "ZRTestNoClass.plugin=0",
                                               "ZRTestRecording.plugin=41", "ZRTestSilent.plugin=10",
                                               "ZRTestTwin.plugin=41",     "ZRTestUnknownType.plugin=77"};
    EXPECT_EQ(listed, expected);

    struct Lookup {
        std::int32_t type;
        const char* bundle; // nullptr: nil
    };
    const Lookup lookups[] = {
        {41, "ZRTestRecording.plugin"}, // two of one type: the first listed wins
        {10, "ZRTestSilent.plugin"},
        {77, "ZRTestUnknownType.plugin"},
        {3, nullptr},  // the browse function is not a bundle
        {1, nullptr},  // nor is import
        {43, nullptr}, // no map bundle here
    };
    for (const auto& l : lookups) {
        auto b = model.getPluginBundleByType(l.type);
        if (!l.bundle) {
            EXPECT_EQ(b, nullptr) << "type " << l.type;
        } else {
            ASSERT_NE(b, nullptr) << "type " << l.type;
            EXPECT_EQ(fs::path(b->bundlePath()).filename().string(), l.bundle) << "type " << l.type;
        }
    }

    std::vector<std::string> classes;
    for (ZRPluginClass* c : model.principalClassArray())
        classes.push_back(c->name());
    // Six bundles are listed but only four classes come back: an entry without a usable class adds
    // nothing, not even a null that name() would trip over. Equal class names are kept, not
    // merged.
    EXPECT_EQ(classes, (std::vector<std::string>{"ZRTestRecordingPlugin", "ZRTestSilentPlugin",
                                                  "ZRTestRecordingPlugin", "ZRTestRecordingPlugin"}));
}

TEST_F(ZRPluginModelTest, KeepsTheRecordExactlyAsTheClassAnsweredIt)
{
    copyBundle("ZRTestRecording", "ZRTestRecording.plugin");
    ZRPluginModel model(dir_.string());
    // Stops the test here if the list is empty, since the next line indexes its first entry.
    ASSERT_EQ(model.pluginArray().size(), 1u);
    const ZRPluginInfo info = ZRPluginInfoFromBytes(model.pluginArray()[0].info);
    // Compares all four fields, so a record that kept only its type, 41, would fail.
    EXPECT_EQ(info, (ZRPluginInfo{41, 3, 0x5A5A5A5A, 0xA5A5A5A5u}));
}

TEST_F(ZRPluginModelTest, EmptyAndMissingFoldersGiveAnEmptyRegistry)
{
    // dir_ is still empty after SetUp, and the second path was never created; both must give empty
    // lists and null lookups rather than an error.
    for (const fs::path& folder : {dir_, dir_ / "missing"}) {
        ZRPluginModel model(folder.string());
        EXPECT_TRUE(model.pluginArray().empty());
        EXPECT_TRUE(model.principalClassArray().empty());
        EXPECT_EQ(model.getPluginBundleByType(41), nullptr);
        EXPECT_EQ(model.getPluginBundleByType(3), nullptr);
    }
}

TEST_F(ZRPluginModelTest, TheApplicationsOwnFolderHoldsNoBrowseFunction)
{
    // Without an argument the model takes the main bundle's built-in plug-ins folder.
    ZRPluginModel model;
    EXPECT_EQ(model.pluginsFolder(), pf::Bundle::mainBundle()->builtInPlugInsPath());
    EXPECT_EQ(model.getPluginBundleByType(3), nullptr);
    EXPECT_EQ(model.getPluginBundleByType(1), nullptr);
}

} // namespace

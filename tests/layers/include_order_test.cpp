// The engine's folders depend one way: foundation, graphics, image, then vertex and skeletal side
// by side, md2, server, facade; platform stands apart below them all. Every quoted include under
// engine/ is read here, so an include that points up or sideways fails the build's tests with
// its file and line instead of being found in review.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A folder may include its own files and those of folders with a lower rank. vertex and skeletal
// share a rank, so neither includes the other; platform has the lowest, so it includes nothing
// of the engine but itself. A new folder gets its place here.
const std::map<std::string, int> kLayerRanks = {{"platform", 0}, {"foundation", 1}, {"graphics", 2},
                                                {"image", 3},    {"vertex", 4},     {"skeletal", 4},
                                                {"md2", 5},      {"server", 6},     {"facade", 7}};

bool MayInclude(const std::string& from, const std::string& to) {
    const auto f = kLayerRanks.find(from), t = kLayerRanks.find(to);
    if (f == kLayerRanks.end() || t == kLayerRanks.end())
        return false;
    return from == to || t->second < f->second;
}

std::string Allowed(const std::string& from) {
    std::string names;
    for (const auto& [name, rank] : kLayerRanks) {
        if (name != from && MayInclude(from, name))
            names += (names.empty() ? "" : ", ") + name;
    }
    return names.empty() ? "nothing of the engine but itself" : names;
}

// The layer folder of a path under the engine root ("" for a file lying in the root itself).
std::string FolderOf(const fs::path& relative) {
    return std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : "";
}

bool IsSource(const fs::path& path) {
    static const std::vector<std::string> kExtensions = {".h", ".hpp", ".c", ".cpp", ".inl"};
    return std::find(kExtensions.begin(), kExtensions.end(), path.extension().string()) !=
           kExtensions.end();
}

// The engine file a quoted include names: beside the including file first, then from the engine
// root. Empty when neither holds it (a header from outside the engine).
fs::path Resolve(const fs::path& engine, const fs::path& includer, const std::string& name) {
    for (const fs::path& base : {includer.parent_path(), engine}) {
        const fs::path candidate = (base / name).lexically_normal();
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return candidate.lexically_relative(engine);
    }
    return {};
}

void CheckIncludes(const fs::path& engine, const fs::path& file, std::vector<std::string>& faults) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    const fs::path relative = file.lexically_relative(engine);
    const std::string from = FolderOf(relative);
    const std::string shown = (engine.filename() / relative).generic_string();
    std::ifstream in(file);
    std::string line;
    std::smatch match;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!std::regex_search(line, match, kInclude))
            continue;
        const fs::path target = Resolve(engine, file, match[1]);
        if (target.empty())
            continue;
        const std::string to = FolderOf(target);
        if (!MayInclude(from, to)) {
            faults.push_back(shown + ":" + std::to_string(number) + ": " + from + " includes \"" +
                             match[1].str() + "\" (" + (to.empty() ? "engine root" : to) + "); " +
                             from + " may include " + Allowed(from));
        }
    }
}

// Every file outside a known layer folder and every include that goes against the order.
std::vector<std::string> LayerFaults(const fs::path& engine) {
    std::vector<std::string> faults;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(engine)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && !kLayerRanks.count(name)) {
            faults.push_back((engine.filename() / name).generic_string() +
                             "/ has no place in the layer order; give it one in kLayerRanks of "
                             "tests/layers/include_order_test.cpp");
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(engine)) {
        if (entry.is_regular_file() && IsSource(entry.path()))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string folder = FolderOf(file.lexically_relative(engine));
        if (folder.empty()) {
            faults.push_back((engine.filename() / file.filename()).generic_string() +
                             " lies outside every layer folder");
        } else if (kLayerRanks.count(folder)) {
            CheckIncludes(engine, file, faults);
        }
    }
    return faults;
}

TEST(EngineLayers, EveryIncludePointsDownTheOrder) {
    const fs::path engine = fs::path(KX_ENGINE_DIR).lexically_normal();
    ASSERT_TRUE(fs::is_directory(engine / "foundation")) << engine;
    for (const std::string& fault : LayerFaults(engine)) ADD_FAILURE() << fault;
}

TEST(EngineLayers, RanksAllowOnlyIncludesOfEarlierFolders) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"graphics", "foundation", true}, {"image", "graphics", true},
        {"md2", "vertex", true},          {"server", "skeletal", true},
        {"facade", "platform", true},     {"vertex", "vertex", true},
        {"graphics", "server", false},    {"foundation", "graphics", false},
        {"vertex", "skeletal", false},    {"skeletal", "vertex", false},
        {"skeletal", "md2", false},       {"platform", "foundation", false},
        {"extras", "foundation", false},  {"facade", "extras", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayInclude(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

// A small tree with one fault of each kind: the scan names the file and line of each and passes
// over includes from outside the engine and includes of the file's own folder.
TEST(EngineLayers, ScanNamesEachOffendingIncludeAndUnplacedFolder) {
    const kx::test::ScratchDir scratch;
    scratch.Write("engine/foundation/math.h", "");
    scratch.Write("engine/server/server.h", "");
    scratch.Write("engine/skeletal/bone.h", "");
    scratch.Write("engine/image/texture.h", "");
    scratch.Write("engine/graphics/model.h",
                  "// model\n#include \"foundation/math.h\"\n#include \"server/server.h\"\n");
    scratch.Write("engine/vertex/state.cpp", "#include \"skeletal/bone.h\"\n");
    scratch.Write("engine/image/texture.cpp",
                  "#include <png.h>\n#include \"texture.h\"\n#include \"zlib_extra.h\"\n");
    scratch.Write("engine/extras/tool.h", "#include \"foundation/math.h\"\n");
    scratch.Write("engine/loose.cpp", "");

    const std::vector<std::string> faults = LayerFaults(scratch.Path("engine"));
    const std::vector<std::string> starts = {"engine/extras/",
                                             "engine/graphics/model.h:3: ", "engine/loose.cpp",
                                             "engine/vertex/state.cpp:1: "};
    ASSERT_EQ(faults.size(), starts.size()) << testing::PrintToString(faults);
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(faults[i].rfind(starts[i], 0), 0u) << faults[i];
    EXPECT_NE(faults[1].find("may include foundation, platform"), std::string::npos) << faults[1];
}

}  // namespace

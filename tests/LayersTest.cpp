// Holds the source tree to the layers its build states. Each folder under
// src/ declares, in its CMakeLists.txt (sivlo_folder), the side it feeds (the
// Qt-free sivlo_engine or the Qt sivlo_ui) and the folders it uses; the
// configuration writes those statements and every source of each side to
// sivlo_layers.txt. This test reads every source and fails when
//   - a Qt-free source includes a Qt header or a header of a Qt-side folder,
//   - a source includes a header of a folder its own folder does not use,
//   - the folders' uses go round in a circle,
//   - a folder uses one declared after it,
//   - a source is missing from its folder's source list, or feeds the other
//     side, or sits in a folder that declares nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Folder {
    std::string side; // "engine" or "ui"
    std::set<std::string> uses;
};

struct Layers {
    std::map<std::string, Folder> folders;
    // The folders in the order they are declared.
    std::vector<std::string> order;
    // Source path relative to src/ -> the sides whose targets compile it.
    std::map<std::string, std::set<std::string>> sources;
};

// Lines "folder <name> <side> <used folder>..." and "source <side> <path>".
Layers ParseLayers(std::istream& in)
{
    Layers layers;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "folder") {
            std::string name;
            Folder folder;
            words >> name >> folder.side;
            for (std::string used; words >> used;)
                folder.uses.insert(used);
            if (!layers.folders.contains(name))
                layers.order.push_back(name);
            layers.folders[name] = folder;
        } else if (kind == "source") {
            std::string side, path;
            words >> side >> path;
            layers.sources[path].insert(side);
        }
    }
    return layers;
}

// The name an "#include" line names, with its opening delimiter ('"' or '<');
// none for any other line.
struct Included {
    char delimiter = 0;
    std::string name;
};
Included IncludeOf(const std::string& line)
{
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return {};
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<'))
        return {};
    const char close = line[i] == '"' ? '"' : '>';
    const std::size_t end = line.find(close, i + 1);
    if (end == std::string::npos)
        return {};
    return {line[i], line.substr(i + 1, end - i - 1)};
}

bool IsQtHeader(const std::string& name)
{
    return (name.size() > 1 && name[0] == 'Q' && std::isupper(static_cast<unsigned char>(name[1])))
           || name.starts_with("Qt") || name.starts_with("qt");
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Every break of the layers in the tree under `srcRoot`, one readable line each.
std::vector<std::string> CheckTree(const fs::path& srcRoot, const Layers& layers)
{
    std::vector<std::string> problems;

    for (const auto& [name, folder] : layers.folders) {
        for (const auto& used : folder.uses) {
            const auto it = layers.folders.find(used);
            if (it == layers.folders.end())
                problems.push_back("src/" + name + " uses " + used + ", which is not declared");
            else if (folder.side == "engine" && it->second.side == "ui")
                problems.push_back("src/" + name + " is Qt-free but uses the Qt side's " + used);
        }
    }

    // The uses must run one way: a depth-first walk finds any circle.
    std::map<std::string, int> state; // 1 on the walk's path, 2 done
    std::function<void(const std::string&, std::vector<std::string>&)> visit =
        [&](const std::string& name, std::vector<std::string>& path) {
            state[name] = 1;
            path.push_back(name);
            const auto it = layers.folders.find(name);
            if (it != layers.folders.end()) {
                for (const auto& used : it->second.uses) {
                    if (state[used] == 1) {
                        std::string circle;
                        for (auto p = std::find(path.begin(), path.end(), used); p != path.end(); ++p)
                            circle += *p + " -> ";
                        problems.push_back("folders use each other: " + circle + used);
                    } else if (state[used] == 0) {
                        visit(used, path);
                    }
                }
            }
            path.pop_back();
            state[name] = 2;
        };
    for (const auto& entry : layers.folders) {
        if (state[entry.first] == 0) {
            std::vector<std::string> path;
            visit(entry.first, path);
        }
    }

    // A folder uses only the folders declared before it, as the build
    // allows; a circle, or a Qt-free folder using the Qt side, is reported
    // once, above.
    const auto reaches = [&](const std::string& from, const std::string& to) {
        std::set<std::string> seen;
        std::vector<std::string> next{from};
        while (!next.empty()) {
            const std::string name = next.back();
            next.pop_back();
            if (name == to)
                return true;
            const auto it = layers.folders.find(name);
            if (!seen.insert(name).second || it == layers.folders.end())
                continue;
            next.insert(next.end(), it->second.uses.begin(), it->second.uses.end());
        }
        return false;
    };
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < layers.order.size(); ++i)
        position[layers.order[i]] = i;
    for (const auto& [name, folder] : layers.folders) {
        for (const auto& used : folder.uses) {
            if (!position.contains(used) || position[used] <= position[name] || reaches(used, name))
                continue;
            if (folder.side == "engine" && layers.folders.at(used).side == "ui")
                continue;
            problems.push_back("src/" + name + " uses " + used + ", which is declared after it (a folder uses "
                               "only the folders listed before it in src/CMakeLists.txt)");
        }
    }

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(srcRoot)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string path = fs::relative(file, srcRoot).generic_string();
        const std::string where = "src/" + path;
        const std::string folderName = FolderOf(path);
        const auto folder = layers.folders.find(folderName);
        if (folder == layers.folders.end()) {
            problems.push_back(where + ": its folder declares no side (call sivlo_folder in src/" + folderName +
                               "/CMakeLists.txt)");
            continue;
        }
        const std::string& side = folder->second.side;
        const auto listed = layers.sources.find(path);
        if (listed == layers.sources.end())
            problems.push_back(where + ": missing from its folder's source list");
        else if (listed->second != std::set<std::string>{side})
            problems.push_back(where + ": its folder feeds the " + side + " side only, but the source is compiled "
                               "elsewhere too");

        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string at = where + ":" + std::to_string(number);
            const Included include = IncludeOf(line);
            if (side == "engine" && include.delimiter == '<' && IsQtHeader(include.name)) {
                problems.push_back(at + ": a Qt-free source includes the Qt header " + line);
                continue;
            }
            if (include.delimiter != '"')
                continue;
            const std::string& included = include.name;
            const std::string usedName = FolderOf(included);
            if (usedName.empty() || usedName == folderName)
                continue;
            const auto used = layers.folders.find(usedName);
            if (used == layers.folders.end()) {
                problems.push_back(at + ": includes " + included + " from an undeclared folder");
            } else if (side == "engine" && used->second.side == "ui") {
                problems.push_back(at + ": a Qt-free source includes " + included + " of the Qt side");
            } else if (!folder->second.uses.contains(usedName)) {
                problems.push_back(at + ": includes " + included + ", but src/" + folderName + " does not use " +
                                   usedName + " (add it to USES in its CMakeLists.txt if it should)");
            }
        }
    }
    return problems;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& line : lines)
        all += line + "\n";
    return all;
}

TEST(Layers, TheSourceTreeKeepsItsLayers)
{
    std::ifstream in(SIVLO_LAYERS_FILE);
    ASSERT_TRUE(in) << "cannot read " << SIVLO_LAYERS_FILE;
    const Layers layers = ParseLayers(in);
    ASSERT_FALSE(layers.folders.empty());
    ASSERT_EQ(layers.folders.at("engine").side, "engine");
    ASSERT_EQ(layers.folders.at("controls").side, "ui");
    const auto problems = CheckTree(fs::path(SIVLO_SOURCE_DIR) / "src", layers);
    EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// A small tree of its own, to show each rule catching its fault: the Qt-free
// folders "base" and "model" (which uses base) and the Qt folder "view".
class PlantedTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "sivlo-layers-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        Write("base/Base.h", "#pragma once\n#include <string>\n");
        Write("model/Model.h", "#pragma once\n#include \"base/Base.h\"\n#include \"model/Other.h\"\n");
        Write("model/Other.h", "#pragma once\n");
        Write("view/View.cpp", "#include \"model/Model.h\"\n#include <QWidget>\n");
        layersText = "folder base engine\n"
                     "folder model engine base\n"
                     "folder view ui base model\n"
                     "source engine base/Base.h\n"
                     "source engine model/Model.h\n"
                     "source engine model/Other.h\n"
                     "source ui view/View.cpp\n";
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    std::vector<std::string> Problems()
    {
        std::istringstream in(layersText);
        return CheckTree(root, ParseLayers(in));
    }

    fs::path root;
    std::string layersText;
};

TEST_F(PlantedTree, ACleanTreePasses)
{
    EXPECT_TRUE(Problems().empty()) << Joined(Problems());
}

struct Planted {
    const char* what;
    const char* file;
    const char* text;
    const char* extraLayers;
    const char* expected;
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.what; }

class PlantedFault : public PlantedTree, public ::testing::WithParamInterface<Planted>
{};

TEST_P(PlantedFault, IsCaught)
{
    const Planted& p = GetParam();
    if (*p.file)
        Write(p.file, p.text);
    layersText += p.extraLayers;
    const auto problems = Problems();
    ASSERT_EQ(problems.size(), 1u) << Joined(problems);
    EXPECT_NE(problems[0].find(p.expected), std::string::npos) << problems[0];
}

const Planted kPlanted[] = {
    {"QtHeaderInQtFreeFolder", "model/Model.h", "#pragma once\n#include <QString>\n", "",
     "src/model/Model.h:2: a Qt-free source includes the Qt header"},
    {"QtModuleHeaderInQtFreeFolder", "base/Base.h", "#include <QtCore/QList>\n", "",
     "a Qt-free source includes the Qt header"},
    {"QtSideFolderFromQtFreeFolder", "model/Other.h", "#include \"view/View.h\"\n", "",
     "a Qt-free source includes view/View.h of the Qt side"},
    {"FolderNotUsed", "base/Base.h", "#include \"model/Other.h\"\n", "",
     "src/base does not use model"},
    {"UndeclaredFolder", "stray/Stray.h", "#pragma once\n", "source engine stray/Stray.h\n",
     "src/stray/Stray.h: its folder declares no side"},
    {"SourceNotListed", "base/Extra.h", "#pragma once\n", "", "src/base/Extra.h: missing from its folder's source list"},
    {"SourceOnBothSides", "", "", "source ui model/Other.h\n", "src/model/Other.h: its folder feeds the engine side only"},
    {"FoldersUseEachOther", "", "", "folder base engine model\n", "folders use each other: "},
    {"QtFreeFolderUsesQtSide", "", "", "folder extra ui\nfolder model engine base extra\n", "src/model is Qt-free but uses the Qt side's extra"},
    {"FolderUsesOneDeclaredAfterIt", "", "", "folder late engine\nfolder base engine late\n", "src/base uses late, which is declared after it"},
};

INSTANTIATE_TEST_SUITE_P(Layers, PlantedFault, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.what); });

// The arrows that once ran backwards, each planted again in a tree of its own
// against the real layers: the include alone is refused, and so is the
// include with the folder added to the uses, since the later folder is
// declared after it.
struct Reversed {
    const char* what;
    const char* folder;
    const char* include;
};

void PrintTo(const Reversed& r, std::ostream* os) { *os << r.what; }

class ReversedArrow : public ::testing::TestWithParam<Reversed>
{};

TEST_P(ReversedArrow, FailsWhenItComesBack)
{
    const Reversed& r = GetParam();
    std::ifstream in(SIVLO_LAYERS_FILE);
    ASSERT_TRUE(in) << "cannot read " << SIVLO_LAYERS_FILE;
    const std::string real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream realIn(real);
    const Layers layers = ParseLayers(realIn);
    ASSERT_TRUE(layers.folders.contains(r.folder));
    const std::string used = FolderOf(r.include);
    ASSERT_TRUE(layers.folders.contains(used));

    std::string pattern = (fs::temp_directory_path() / "sivlo-layers-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const std::string planted = std::string(r.folder) + "/Planted.cpp";
    fs::create_directories(root / r.folder);
    std::ofstream(root / planted) << "#include \"" << r.include << "\"\n";
    const std::string source = "source " + layers.folders.at(r.folder).side + " " + planted + "\n";

    std::istringstream asIs(real + source);
    const auto alone = CheckTree(root, ParseLayers(asIs));
    ASSERT_EQ(alone.size(), 1u) << Joined(alone);
    EXPECT_NE(alone[0].find("does not use " + used), std::string::npos) << alone[0];

    // The folder's line with the later folder added to its uses.
    std::string widened;
    std::istringstream lines(real);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(std::string("folder ") + r.folder + " ", 0) == 0)
            line += " " + used;
        widened += line + "\n";
    }
    std::istringstream withUse(widened + source);
    const auto declared = CheckTree(root, ParseLayers(withUse));
    ASSERT_EQ(declared.size(), 1u) << Joined(declared);
    EXPECT_NE(declared[0].find("uses " + used + ", which is declared after it"), std::string::npos) << declared[0];
    fs::remove_all(root);
}

const Reversed kReversed[] = {
    {"EngineReadsTheSettings", "engine", "prefs/core/SettingsTable.h"},
    {"EngineReadsThePreferencesStore", "engine", "platform/core/CFPreferencesMBS.h"},
    {"EngineCarriesUndoRecords", "engine", "controls/core/UndoItem.h"},
    {"BusLayerUsesTheApplication", "platform", "app/core/AppEvents.h"},
    {"PreferencesWindowUsesTheDocumentWindow", "prefs", "document/MainWindow.h"},
};

INSTANTIATE_TEST_SUITE_P(Layers, ReversedArrow, ::testing::ValuesIn(kReversed),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace

// The path group's commands as the main window's page calls them; the sim
// has the product's separator rules.
#include <filesystem>

#include "config/app_config.h"
#include "page_calls.h"
#include "platform/commands/path_ops.h"

namespace {

using namespace quillo::testing;
using platform::Json;
namespace paths = platform::paths;

class PathCommands : public PageCalls {
protected:
    // Joins the parts with the Windows path style, so each expectation reads as a list of folder
    // names, for example win({local, id}) is the local folder with the identifier appended.
    static std::string win(const std::vector<std::string>& parts) { return paths::join(paths::Style::Windows, parts); }
};

TEST_F(PathCommands, BaseFoldersByKindForTheApplication) {
    // The expected base folders are all built from the sim's home, so they match whichever
    // temporary home this run was given.
    const std::string home = sim::home().string();
    const std::string roaming = (sim::home() / ".config").string();
    const std::string local = (sim::home() / ".local" / "share").string();
    const std::string id(config::IDENTIFIER);
    // Each case pairs the page's arguments with its answer. Kinds 13 and 14 both give the roaming
    // folder plus the identifier. A path argument is joined under the base and normalized, so
    // "drafts/../notes\\a.md" drops drafts and ends in notes and a.md, while an empty path leaves
    // the base unchanged. Kind 22 is known but unavailable and 99 is unknown. A non-number or
    // missing directory, or a non-string path, fails argument decoding with the command and the
    // field named.
    const std::pair<Json, PageAnswer> cases[] = {
        {{{"directory", 21}}, ok(home)},
        {{{"directory", 3}}, ok(roaming)},
        {{{"directory", 5}}, ok(local)},
        {{{"directory", 6}}, ok((sim::home() / "Documents").string())},
        {{{"directory", 13}}, ok(win({roaming, id}))},
        {{{"directory", 14}}, ok(win({roaming, id}))},
        {{{"directory", 15}}, ok(win({local, id}))},
        {{{"directory", 16}}, ok(win({(sim::home() / ".cache").string(), id}))},
        {{{"directory", 17}}, ok(win({local, id, "logs"}))},
        {{{"directory", 11}}, ok(win({std::string(sim::DEFAULT_EXE), ".."}))},
        {{{"directory", 15}, {"path", "drafts/../notes\\a.md"}}, ok(win({local, id, "notes", "a.md"}))},
        {{{"directory", 15}, {"path", ""}}, ok(win({local, id}))},
        {{{"directory", 22}}, failed("the folder kind 22 is not available on this platform")},
        {{{"directory", 99}}, failed("unknown folder kind 99")},
        {{{"directory", "home"}}, failed(invalid("resolve_directory", "directory", "invalid value: \"home\", expected u32"))},
        {Json::object(), failed(missing("resolve_directory", "directory"))},
        {{{"directory", 21}, {"path", 3}}, failed(invalid("resolve_directory", "path", "invalid type: an integer, expected a string"))},
    };
    // All cases share this one assertion, so the dumped arguments name the case that failed.
    for (const auto& [args, expected] : cases)
        EXPECT_EQ(call("main", "plugin:path|resolve_directory", args), expected) << args.dump();
}

TEST_F(PathCommands, PathOperations) {
    // The working folder is read here because resolve starts relative parts from it: "x" followed
    // by ".." climbs back to cwd itself.
    const std::string cwd = std::filesystem::current_path().string();
    // Join skips the empty part and folds "b/../c" into c. Resolve drops a trailing separator,
    // while normalize keeps one ("a\\"). Extname treats a leading-dot name such as .profile as
    // having no extension. Basename with ext strips that suffix, and a bare drive root has no file
    // name. Under Windows rules "/a" is not absolute.
    const std::tuple<std::string, Json, PageAnswer> cases[] = {
        {"join", {{"paths", {"C:\\a", "", "b/../c"}}}, ok("C:\\a\\c")},
        {"resolve", {{"paths", {"x", ".."}}}, ok(win({cwd}))},
        {"resolve", {{"paths", {"D:\\y", "z\\"}}}, ok("D:\\y\\z")},
        {"normalize", {{"path", "a/./b\\\\..\\"}}, ok("a\\")},
        {"dirname", {{"path", "C:\\a\\b.txt"}}, ok("C:\\a")},
        {"extname", {{"path", "C:\\a\\b.txt"}}, ok("txt")},
        {"extname", {{"path", "C:\\a\\.profile"}}, failed("the path has no extension")},
        {"basename", {{"path", "C:\\a\\b.txt"}}, ok("b.txt")},
        {"basename", {{"path", "C:\\a\\b.txt"}, {"ext", ".txt"}}, ok("b")},
        {"basename", {{"path", "C:\\"}}, failed("the path has no file name")},
        {"is_absolute", {{"path", "C:\\a"}}, ok(true)},
        {"is_absolute", {{"path", "/a"}}, ok(false)},
        // Argument faults.
        {"join", {{"paths", "a"}}, failed(invalid("join", "paths", "invalid type, expected a sequence of strings"))},
        {"join", {{"paths", {"a", 1}}}, failed(invalid("join", "paths", "invalid type, expected a sequence of strings"))},
        {"resolve", Json::object(), failed(missing("resolve", "paths"))},
        {"normalize", {{"path", nullptr}}, failed(invalid("normalize", "path", "invalid type: null, expected a string"))},
        {"basename", {{"path", "a"}, {"ext", 1}}, failed(invalid("basename", "ext", "invalid type: an integer, expected a string"))},
        {"is_absolute", Json::object(), failed(missing("is_absolute", "path"))},
    };
    // The command name is streamed too, because several cases share the same arguments under
    // different commands.
    for (const auto& [command, args, expected] : cases)
        EXPECT_EQ(call("main", "plugin:path|" + command, args), expected) << command << " " << args.dump();
}

#ifndef _WIN32
// A folder of the user's named in another encoding reaches answers as
// valid UTF-8, each invalid byte replaced, and the program lives on.
// (Windows names folders in UTF-16, which the file seam turns into UTF-8.)
TEST_F(PathCommands, AWorkingFolderNamedInLatin1AnswersValidUtf8) {
    // The working folder is saved and then restored straight after the call, before any
    // expectation runs. That way a failed check cannot leave later tests inside a folder that
    // TearDown deletes.
    const auto before = std::filesystem::current_path();
    // The folder is made under home_, so TearDown removes it along with the invalid byte in its
    // name.
    const auto folder = home_ / "caf\xe9";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    // Resolve of a relative part reads the working folder, which is how the folder's name reaches
    // the answer.
    const auto answer = call("main", "plugin:path|resolve", {{"paths", {"a"}}});
    std::filesystem::current_path(before);
    // The name keeps "caf", and its single invalid byte comes back as the replacement sequence.
    EXPECT_EQ(answer, ok(win({(home_ / "caf\xef\xbf\xbd").string(), "a"})));
    EXPECT_TRUE(sim::running());
    // A later, unrelated command still answers, which shows the program went on serving its page.
    EXPECT_EQ(call("main", "plugin:path|join", {{"paths", {"x", "y"}}}), ok("x\\y"));
}
#endif

}  // namespace

// The installer step: formats, quoting, command lines, temporary files and
// the zip archive.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/sim/update_sim.h"
#include "platform/updater.h"
#include "tests/updater/update_fixture.h"

namespace {

using namespace update_test;
using namespace platform;

// Copies each char of the text into one byte, so heads with escape bytes can be passed where byte
// vectors are expected; the std::string cases keep their exact length.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The eight-byte head that the table below expects package_format to report as Msi; the literal
// holds no zero byte, so its size is 8 and MSI_MAGIC.substr(0, 7) is one byte short.
const std::string MSI_MAGIC = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

TEST(PackageFormat, RecognisedByTheFirstBytes) {
    struct Case { std::string head; std::optional<PackageFormat> format; };
    // The whole signature must be present, and letter case counts: "MZ" alone is enough for Nsis,
    // but "M", "mz", seven MSI bytes and "PK\x03" give no format. A head starting "PK00" is Zip
    // only when a full four-byte PK signature follows; one byte fewer fails.
    const Case cases[] = {
        {"PK\x03\x04rest", PackageFormat::Zip},
        {std::string("PK\x05\x06", 4), PackageFormat::Zip},
        {"PK\x07\x08", PackageFormat::Zip},
        {"PK00PK\x03\x04", PackageFormat::Zip},
        {"MZ", PackageFormat::Nsis},
        {"MZ\x90\x00", PackageFormat::Nsis},
        {MSI_MAGIC, PackageFormat::Msi},
        {MSI_MAGIC.substr(0, 7), std::nullopt},
        {"PK\x03", std::nullopt},
        {"PK00PK\x03", std::nullopt},
        {"M", std::nullopt},
        {"", std::nullopt},
        {"%PDF-1.7", std::nullopt},
        {"mz", std::nullopt},
    };
    for (const auto& c : cases) {
        auto f = package_format(bytes(c.head));
        if (c.format) {
            ASSERT_TRUE(f) << c.head;
            EXPECT_EQ(*f, *c.format) << c.head;
        } else {
            ASSERT_FALSE(f) << c.head;
            // Every refusal gets this one message, whether the head is empty, too short or of
            // another kind.
            EXPECT_EQ(f.error().text, "invalid updater binary format");
        }
    }
}

// In the MSI form, a double-quoted argument has every double quote doubled again. For example, `a
// "b"` gives `"a ""b"""`, which becomes `""a """"b""""""`. With `name=value`, only the value is
// quoted: `--data=""C:\My Folder""`. The NSIS form escapes quotes with backslashes and wraps text
// holding a space, tab or leading '/'. Backslashes are doubled only before a quote
// (`back\\\"quote`) or at the end of a wrapped argument (`"C:\dir with space\\"`).
TEST(Quoting, MsiPropertyAndNsisArgument) {
    struct Case { std::string arg, msi, nsis; };
    const Case cases[] = {
        {"", R"("""")", R"("")"},
        {"--hidden", "--hidden", "--hidden"},
        {R"(a "b")", R"(""a """"b"""""")", R"("a \"b\"")"},
        {R"(--data=C:\My Folder)", R"(--data=""C:\My Folder"")", R"("--data=C:\My Folder")"},
        {"plain\\path", "plain\\path", "plain\\path"},
        {"/flag", "/flag", R"("/flag")"},
        {"tab\there", "tab\there", "\"tab\there\""},
        {R"(-x="q")", R"(-x=""""""q"""""")", R"(-x=\"q\")"},
        {R"(back\"quote)", R"(""back\""""quote"")", R"(back\\\"quote)"},
        {R"(C:\dir with space\)", R"(""C:\dir with space\"")", R"("C:\dir with space\\")"},
        {R"(two\\)", R"(two\\)", R"(two\\)"},
        {"a b", R"(""a b"")", R"("a b")"},
        {"-name=", "-name=", "-name="},
        {"- x=1", R"(- x=""1"")", R"("- x=1")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote_for_msi_property(c.arg), c.msi) << c.arg;
        EXPECT_EQ(quote_for_nsis_arg(c.arg), c.nsis) << c.arg;
    }
}

TEST(CommandLines, EveryModeAndArgument) {
    InstallSettings s;
    s.relaunch_args = {"--hidden"};
    // Joins with single spaces so each expected line can be compared as one text.
    auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const auto& a : v) out += (out.empty() ? "" : " ") + a;
        return out;
    };
    // The package path is wrapped in quotes unchanged, and the installer's own arguments go
    // between /promptrestart and AUTOLAUNCHAPP. LAUNCHAPPARGS holds the MSI-quoted relaunch
    // arguments and stays `""` when there are none.
    EXPECT_EQ(join(msi_arguments("C:\\t\\Quillo-1.48.0-installer.msi", s)),
              R"(/i "C:\t\Quillo-1.48.0-installer.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--hidden")");
    // The default mode adds "/P /R" for NSIS, Quiet adds "/S /R" and BasicUi adds nothing. The
    // relaunch arguments follow /ARGS, with the installer's arguments after them.
    EXPECT_EQ(join(nsis_arguments(s)), "/P /R /UPDATE /ARGS --hidden");

    s.relaunch_args = {};
    EXPECT_EQ(join(msi_arguments("p.msi", s)), R"(/i "p.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
    EXPECT_EQ(join(nsis_arguments(s)), "/P /R /UPDATE /ARGS");

    s.mode = InstallMode::Quiet;
    s.installer_args = {"/L*V", "log.txt"};
    s.relaunch_args = {"--hidden", "a b"};
    EXPECT_EQ(join(msi_arguments("p.msi", s)),
              R"(/i "p.msi" /quiet /promptrestart /L*V log.txt AUTOLAUNCHAPP=True LAUNCHAPPARGS="--hidden ""a b""")");
    EXPECT_EQ(join(nsis_arguments(s)), R"(/S /R /UPDATE /ARGS --hidden "a b" /L*V log.txt)");

    s.mode = InstallMode::BasicUi;
    s.installer_args = {};
    s.relaunch_args = {};
    EXPECT_EQ(join(msi_arguments("p.msi", s)), R"(/i "p.msi" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
    EXPECT_EQ(join(nsis_arguments(s)), "/UPDATE /ARGS");
}

// Builds the path from SYSTEMROOT plus System32\msiexec.exe. A value that is not text on this
// system, or no value at all, falls back to the bare program name.
TEST(CommandLines, MsiexecFromSystemRoot) {
    update_test::set_env("SYSTEMROOT", "C:\\Windows");
    EXPECT_EQ(msiexec_program(), "C:\\Windows\\System32\\msiexec.exe");
    // Read as text, whatever the system's code page.
    update_test::set_env("SYSTEMROOT", "D:\\Système");
    EXPECT_EQ(msiexec_program(), "D:\\Système\\System32\\msiexec.exe");
    update_test::set_env_not_text("SYSTEMROOT", "C:\\");
    EXPECT_EQ(msiexec_program(), "msiexec.exe");
    update_test::unset_env("SYSTEMROOT");
    EXPECT_EQ(msiexec_program(), "msiexec.exe");
}

// Runs the installer step with the temporary folder inside the fixture.
class Install : public ::testing::Test {
protected:
    // Points the temporary folder at the fixture's folder so each attempt's folder can be listed,
    // fixes SYSTEMROOT so the msiexec path is known, and counts calls of the before-exit hook.
    void SetUp() override {
        update_test::set_env(update_test::TEMP_FOLDER_VARIABLE, tmp.path.string());
        update_test::set_env("SYSTEMROOT", "C:\\Windows");
        release.version_text = "1.48.0";
        release.product_name = "Quillo";
        release.install.relaunch_args = {"--hidden"};
        release.install.before_exit = [this] { ++cleanups; };
    }
    // The environment is shared by the whole process, so the variables are removed to keep them
    // out of later tests.
    void TearDown() override {
        update_test::unset_env(update_test::TEMP_FOLDER_VARIABLE);
        update_test::unset_env("SYSTEMROOT");
    }
    // error is set when update_install returns a failure, and exit_code when it ends the process.
    // Both stay empty when it returns success without exiting.
    struct Outcome {
        std::optional<std::string> error;
        std::optional<int> exit_code;
    };
    // The simulation ends the process by throwing ProcessEnded. A normal return, whether success
    // or failure, must therefore not have started an installer, which is checked against the count
    // taken before the call.
    Outcome install(std::string_view package) {
        auto starts_before = sim::installer_starts().size();
        try {
            auto r = update_install(release, bytes(package));
            EXPECT_EQ(sim::installer_starts().size(), starts_before);
            return {r ? std::nullopt : std::optional(r.error().text), std::nullopt};
        } catch (const platform::detail::ProcessEnded& e) {
            return {std::nullopt, e.code};
        }
    }
    // Lists the direct entries of the fixture's folder, which hold the folders made by every
    // install call of the test so far.
    std::vector<fs::path> temp_folders() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(tmp.path)) out.push_back(e.path());
        return out;
    }

    TempDir tmp;
    UpdateRelease release;
    int cleanups = 0;
};

TEST_F(Install, BareMsiStartsMsiexecAndExits) {
    auto out = install(MSI_MAGIC + "msi body");
    ASSERT_EQ(out.exit_code, 0) << out.error.value_or("");
    EXPECT_EQ(cleanups, 1);
    auto folders = temp_folders();
    ASSERT_EQ(folders.size(), 1u);
    auto name = folders[0].filename().string();
    // The folder name is the product name, version, "-updater-" and six more characters, which are
    // checked to be letters or digits.
    ASSERT_EQ(name.size(), std::string("Quillo-1.48.0-updater-").size() + 6) << name;
    EXPECT_TRUE(name.starts_with("Quillo-1.48.0-updater-")) << name;
    for (char c : name.substr(name.size() - 6)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    auto file = folders[0] / "Quillo-1.48.0-installer.msi";
    EXPECT_EQ(read_file(file), MSI_MAGIC + "msi body");
    auto starts = sim::installer_starts();
    ASSERT_FALSE(starts.empty());
    // msiexec comes from SYSTEMROOT as set in SetUp. Its parameters use the default passive mode
    // and the "--hidden" relaunch argument.
    EXPECT_EQ(starts.back().program, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(starts.back().parameters, "/i \"" + file.string() +
                                            "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--hidden\"");
}

TEST_F(Install, BareNsisStartsTheInstallerItself) {
    auto out = install("MZ nsis body");
    ASSERT_EQ(out.exit_code, 0) << out.error.value_or("");
    auto folders = temp_folders();
    ASSERT_EQ(folders.size(), 1u);
    // An NSIS package is saved with .exe and started as the program itself, with nsis_arguments as
    // its parameters.
    auto file = folders[0] / "Quillo-1.48.0-installer.exe";
    EXPECT_EQ(read_file(file), "MZ nsis body");
    auto starts = sim::installer_starts();
    EXPECT_EQ(starts.back().program, file.string());
    EXPECT_EQ(starts.back().parameters, "/P /R /UPDATE /ARGS --hidden");
}

// The whole archive is extracted, docs/readme.txt included. Only a top-level entry is taken as the
// installer, so sub/inner.exe is passed over for setup.msi.
TEST_F(Install, ZipPackagesUseTheirTopLevelInstaller) {
    auto out = install(make_zip({{"docs/readme.txt", "r"}, {"sub/inner.exe", "MZ"}, {"setup.msi", MSI_MAGIC}}));
    ASSERT_EQ(out.exit_code, 0) << out.error.value_or("");
    auto folders = temp_folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(read_file(folders[0] / "docs/readme.txt"), "r");
    auto starts = sim::installer_starts();
    EXPECT_EQ(starts.back().program, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(starts.back().parameters, "/i \"" + (folders[0] / "setup.msi").string() +
                                            "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--hidden\"");

    // A second attempt in a new folder; an upper-case base name is kept as written and accepted,
    // while "SETUP.EXE" below fails, so the extension is matched by case.
    out = install(make_zip({{"Setup.exe", "MZ"}}));
    ASSERT_EQ(out.exit_code, 0) << out.error.value_or("");
    EXPECT_TRUE(sim::installer_starts().back().program.ends_with(PATH_SEPARATOR + "Setup.exe"));
}

// Covers the refused cases: an unknown head, no lower-case installer at the top level, and entries
// that would leave the folder. These use "..", also after a harmless entry, backslashes, a leading
// '/' or a drive letter. Each such entry is named in the message.
TEST_F(Install, FailuresWriteNothingOutsideTheirFolderAndStartNothing) {
    struct Case { std::string name, package, error; };
    const Case cases[] = {
        {"one byte", "M", "invalid updater binary format"},
        {"a PDF", "%PDF-1.7", "invalid updater binary format"},
        {"upper-case extension only", make_zip({{"SETUP.EXE", "MZ"}}), "binary for the current target not found in the archive"},
        {"installer only in a subfolder", make_zip({{"bin/setup.msi", MSI_MAGIC}}),
         "binary for the current target not found in the archive"},
        {"parent component", make_zip({{"../escaped.msi", MSI_MAGIC}}),
         "the archive entry `../escaped.msi` would be extracted outside the temporary folder"},
        {"nested parent component", make_zip({{"ok.txt", "x"}, {"a/../../escaped.msi", MSI_MAGIC}}),
         "the archive entry `a/../../escaped.msi` would be extracted outside the temporary folder"},
        {"backslash parent component", make_zip({{"a\\..\\..\\escaped.msi", MSI_MAGIC}}),
         "the archive entry `a\\..\\..\\escaped.msi` would be extracted outside the temporary folder"},
        {"absolute path", make_zip({{"/tmp/escaped.msi", MSI_MAGIC}}),
         "the archive entry `/tmp/escaped.msi` would be extracted outside the temporary folder"},
        {"drive letter", make_zip({{"C:/escaped.msi", MSI_MAGIC}}),
         "the archive entry `C:/escaped.msi` would be extracted outside the temporary folder"},
    };
    for (const auto& c : cases) {
        auto out = install(c.package);
        ASSERT_FALSE(out.exit_code) << c.name;
        EXPECT_EQ(out.error, c.error) << c.name;
    }
    // The before-exit hook runs only on the path that ends the process.
    EXPECT_EQ(cleanups, 0);
    // Only the per-attempt folders exist, and the unsafe archives left them empty.
    for (const auto& f : temp_folders()) {
        EXPECT_TRUE(fs::is_directory(f)) << f;
        EXPECT_TRUE(f.filename().string().starts_with("Quillo-1.48.0-updater-")) << f;
    }
    // "../escaped.msi" extracted from an attempt's folder would land here.
    EXPECT_FALSE(fs::exists(tmp / "escaped.msi"));

    // A zip head followed by no real archive passes the format check and fails later. Only a
    // non-empty message is required, since its text comes from reading the archive.
    auto out = install("PK\x03\x04 not really an archive");
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.error->empty());
}

}  // namespace

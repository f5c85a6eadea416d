// The launch-at-login rules over the in-memory registry.
#include <functional>

#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "platform/sim/registry_sim.h"
#include "platform/text.h"

using namespace platform;
using namespace platform::registry;

namespace {

// Tests RegistryAutostart, which writes a command line as a Run-key value and reads it back,
// against sim::MemoryRegistry so each test can seed values, refuse reads or writes per hive, and
// inspect what was written. The QueryTest cases seed the registry by hand and state the answer
// is_enabled must give or that it must fail; the fixture tests then call enable and disable and
// check which hive received the Run value and the approval value. The fixture's service is built
// over the fixture's registry, so whatever a test seeds into reg before a call is what that call
// sees.
const std::string RUN(AUTOSTART_RUN_KEY);
const std::string APPROVED(AUTOSTART_APPROVED_KEY);
// Entry name, executable path and arguments; RUN_TEXT is what autostart_run_text must make of
// them.
const AutostartCommand CMD{"Quillo", "C:\\Program Files\\Quillo\\Quillo.exe", {"--hidden"}};
const std::string RUN_TEXT = "\"C:\\Program Files\\Quillo\\Quillo.exe\" --hidden";

// UTF-16LE bytes of the text; the true flag appends a terminating NUL, which is why the stored
// size is (length + 1) * 2.
Value sz(std::string_view text, ValueType type = ValueType::String) {
    return {type, utf16_le_bytes(utf8_to_utf16(text), true)};
}
Value binary(std::vector<std::uint8_t> bytes) { return {ValueType::Binary, std::move(bytes)}; }
// Built from the library's own constant so the tests do not restate its bytes.
const Value APPROVED_ON = binary({STARTUP_APPROVED_ENABLED.begin(), STARTUP_APPROVED_ENABLED.end()});
// A twelve-byte approval value the query must read as switched off.
const Value SWITCHED_OFF = binary({0x03, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01});

class RegistryAutostartTest : public ::testing::Test {
protected:
    // A new registry for each test, shared with the service.
    std::shared_ptr<sim::MemoryRegistry> reg = std::make_shared<sim::MemoryRegistry>();
    RegistryAutostart service{reg, CMD};

    // The value named for the entry under the Run key, if present.
    std::optional<Value> run_value(Hive h) const { return reg->get(h, RUN, "Quillo"); }
    std::optional<Value> approval(Hive h) const { return reg->get(h, APPROVED, "Quillo"); }
};

TEST(AutostartRunText, QuotesThePathAndJoinsTheArguments) {
    EXPECT_EQ(autostart_run_text(CMD), RUN_TEXT);
    // The path is quoted even without spaces, and no arguments means no trailing space.
    EXPECT_EQ(autostart_run_text({"Quillo", "/opt/q", {}}), "\"/opt/q\"");
    EXPECT_EQ(autostart_run_text({"Quillo", "/opt/q", {"a", "b"}}), "\"/opt/q\" a b");
}

TEST(RegistryErrorText, IsTheMessageAndTheSignedHresult) {
    EXPECT_EQ(error_text(RegError::AccessDenied), "Access is denied. (os error -2147024891)");
    // Code 0 maps to 0.
    EXPECT_EQ(hresult_from_win32(RegError{0}), 0);
    // The unsigned literal is cast so the comparison uses the signed 32-bit value that the error
    // text prints.
    EXPECT_EQ(hresult_from_win32(RegError::FileNotFound), static_cast<std::int32_t>(0x80070002u));
}

// What the query answers for registry contents put in place by hand.
struct QueryCase {
    const char* name;
    std::function<void(sim::MemoryRegistry&)> setup;
    // An empty optional means is_enabled must fail instead of answering.
    std::optional<bool> answer;  // none: the query fails
    // Empty means any failure passes; otherwise the text must match exactly.
    std::string error = {};
};

// A user-hive entry beside a user-hive approval value of these bytes.
std::function<void(sim::MemoryRegistry&)> user_entry_approved_by(std::vector<std::uint8_t> bytes) {
    // Captures the bytes by value so the lambda keeps them after the call returns.
    return [bytes](sim::MemoryRegistry& r) {
        r.put(Hive::CurrentUser, RUN, "Quillo", sz(RUN_TEXT));
        r.put(Hive::CurrentUser, APPROVED, "Quillo", binary(bytes));
    };
}

class QueryTest : public RegistryAutostartTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTest, ReadsTheEntryByTheRules) {
    GetParam().setup(*reg);
    auto r = service.is_enabled();
    if (GetParam().answer) {
        ASSERT_TRUE(r.has_value()) << r.error().text;
        EXPECT_EQ(*r, *GetParam().answer);
    } else {
        ASSERT_FALSE(r.has_value());
        // Cases without an expected text only check that the query failed.
        if (!GetParam().error.empty()) {
            EXPECT_EQ(r.error().text, GetParam().error);
        }
    }
}

// The cases require that an entry in either hive counts as on whatever its text, String or
// ExpandString, even empty; a Dword or bad UTF-16 fails the query; an approval in either hive
// switches the entry off when any of its last eight bytes is nonzero, whatever its length or type,
// while shorter values approve; an approval alone is off. The last lambda names each case by its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryTest,
    ::testing::Values(
        QueryCase{"nothing", [](auto&) {}, false},
        QueryCase{"machine_entry", [](auto& r) { r.put(Hive::LocalMachine, RUN, "Quillo", sz(RUN_TEXT)); }, true},
        QueryCase{"user_entry", [](auto& r) { r.put(Hive::CurrentUser, RUN, "Quillo", sz(RUN_TEXT)); }, true},
        QueryCase{"value_name_is_case_insensitive",
                  [](auto& r) { r.put(Hive::CurrentUser, RUN, "QUILLO", sz(RUN_TEXT)); }, true},
        QueryCase{"any_text_counts_moved_executable",
                  [](auto& r) { r.put(Hive::CurrentUser, RUN, "Quillo", sz("\"D:\\old\\Quillo.exe\" --other")); },
                  true},
        QueryCase{"expand_sz_counts",
                  [](auto& r) { r.put(Hive::CurrentUser, RUN, "Quillo", sz("%LOCALAPPDATA%\\q.exe", ValueType::ExpandString)); },
                  true},
        QueryCase{"empty_text_counts", [](auto& r) { r.put(Hive::CurrentUser, RUN, "Quillo", sz("")); }, true},
        QueryCase{"dword_fails",
                  [](auto& r) { r.put(Hive::CurrentUser, RUN, "Quillo", Value{ValueType::Dword, {1, 0, 0, 0}}); },
                  std::nullopt, "The data is invalid. (os error -2147024883)"},
        QueryCase{"unpaired_surrogate_fails",
                  [](auto& r) { r.put(Hive::CurrentUser, RUN, "Quillo", Value{ValueType::String, {0x41, 0, 0x00, 0xD8, 0, 0}}); },
                  std::nullopt},
        QueryCase{"approval_on_in_both",
                  [](auto& r) {
                      r.put(Hive::CurrentUser, RUN, "Quillo", sz(RUN_TEXT));
                      r.put(Hive::CurrentUser, APPROVED, "Quillo", APPROVED_ON);
                      r.put(Hive::LocalMachine, APPROVED, "Quillo", APPROVED_ON);
                  },
                  true},
        QueryCase{"switched_off_in_user_hive",
                  [](auto& r) {
                      r.put(Hive::CurrentUser, RUN, "Quillo", sz(RUN_TEXT));
                      r.put(Hive::CurrentUser, APPROVED, "Quillo", SWITCHED_OFF);
                  },
                  false},
        QueryCase{"switched_off_in_machine_hive_for_a_user_entry",
                  [](auto& r) {
                      r.put(Hive::CurrentUser, RUN, "Quillo", sz(RUN_TEXT));
                      r.put(Hive::LocalMachine, APPROVED, "Quillo", SWITCHED_OFF);
                  },
                  false},
        QueryCase{"only_the_last_eight_bytes_count",
                  user_entry_approved_by({0x03, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        // The last eight bytes whatever the value's length, never fixed places.
        QueryCase{"a_sixteen_byte_value_switched_off_at_its_end",
                  user_entry_approved_by({0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}), false},
        QueryCase{"a_sixteen_byte_value_with_its_last_eight_zero",
                  user_entry_approved_by({0x03, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        QueryCase{"an_eight_byte_value_switched_off", user_entry_approved_by({0x01, 0, 0, 0, 0, 0, 0, 0}), false},
        QueryCase{"a_nine_byte_value_whose_first_byte_is_not_counted",
                  user_entry_approved_by({0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        QueryCase{"approval_shorter_than_eight_bytes_approves",
                  user_entry_approved_by({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), true},
        QueryCase{"approval_type_is_not_looked_at",
                  [](auto& r) {
                      r.put(Hive::CurrentUser, RUN, "Quillo", sz(RUN_TEXT));
                      r.put(Hive::CurrentUser, APPROVED, "Quillo", Value{ValueType::Dword, {0, 0, 0, 0, 0, 0, 0, 1}});
                  },
                  false},
        QueryCase{"approval_without_entry_is_off",
                  [](auto& r) { r.put(Hive::CurrentUser, APPROVED, "Quillo", APPROVED_ON); }, false},
        QueryCase{"unreadable_hive_fails",
                  [](auto& r) {
                      r.put(Hive::LocalMachine, RUN, "Quillo", sz(RUN_TEXT));
                      // Reads refused on the machine hive make the query fail even though that
                      // hive holds the entry.
                      r.refuse_reads(Hive::LocalMachine, true);
                  },
                  std::nullopt, "Access is denied. (os error -2147024891)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryAutostartTest, StandardUserWritesUnderTheUserHive) {
    // A refused machine hive stands for a standard user, so enable falls back to the user hive.
    reg->refuse_writes(Hive::LocalMachine, true);
    ASSERT_TRUE(service.enable());
    EXPECT_FALSE(run_value(Hive::LocalMachine));
    EXPECT_EQ(run_value(Hive::CurrentUser), sz(RUN_TEXT));
    EXPECT_EQ(service.is_enabled(), true);
}

TEST_F(RegistryAutostartTest, ElevatedProcessWritesUnderTheMachineHive) {
    // With no refusals the machine write succeeds, and the user hive is left untouched.
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(run_value(Hive::LocalMachine), sz(RUN_TEXT));
    EXPECT_FALSE(run_value(Hive::CurrentUser));
    // The stored size counts the terminating NUL.
    EXPECT_EQ(run_value(Hive::LocalMachine)->data.size(), (RUN_TEXT.size() + 1) * 2);
}

TEST_F(RegistryAutostartTest, ApprovalIsWrittenOnlyWhereItsKeyExists) {
    // Only the machine hive has the approval key, and the value is written there.
    reg->create_key(Hive::LocalMachine, APPROVED);
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(approval(Hive::LocalMachine), APPROVED_ON);

    // After clear no approval key exists; enable still writes the Run value and does not create
    // the key.
    reg->clear();
    ASSERT_TRUE(service.enable());
    EXPECT_FALSE(reg->has_key(Hive::LocalMachine, APPROVED));
    EXPECT_EQ(run_value(Hive::LocalMachine), sz(RUN_TEXT));
}

TEST_F(RegistryAutostartTest, EnablingResetsASwitchedOffApprovalInTheHiveWritten) {
    // A switched-off approval in the hive being written is replaced with the enabled value.
    reg->put(Hive::LocalMachine, APPROVED, "Quillo", SWITCHED_OFF);
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(approval(Hive::LocalMachine), APPROVED_ON);
    EXPECT_EQ(service.is_enabled(), true);
}

TEST_F(RegistryAutostartTest, SwitchedOffApprovalInTheOtherHiveStaysOff) {
    reg->refuse_writes(Hive::LocalMachine, true);
    // The write lands in the user hive, but the machine hive's switched-off approval still makes
    // the query report off.
    reg->put(Hive::LocalMachine, APPROVED, "Quillo", SWITCHED_OFF);
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(service.is_enabled(), false);
}

TEST_F(RegistryAutostartTest, EnablingReplacesADwordValueWithText) {
    reg->put(Hive::LocalMachine, RUN, "Quillo", Value{ValueType::Dword, {1, 0, 0, 0}});
    // The Dword makes the query fail, so its result converts to false.
    ASSERT_FALSE(service.is_enabled());
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(run_value(Hive::LocalMachine), sz(RUN_TEXT));
    EXPECT_EQ(service.is_enabled(), true);
}

TEST_F(RegistryAutostartTest, MachineEntrySwitchedOffByAStandardUserStaysOn) {
    reg->put(Hive::LocalMachine, RUN, "Quillo", sz(RUN_TEXT));
    reg->refuse_writes(Hive::LocalMachine, true);
    // Removing the machine value is refused, yet disable still reports success and the entry stays
    // on.
    ASSERT_TRUE(service.disable());
    EXPECT_TRUE(run_value(Hive::LocalMachine));
    EXPECT_EQ(service.is_enabled(), true);
}

TEST_F(RegistryAutostartTest, DisablingRemovesBothRunValuesAndKeepsApprovals) {
    reg->put(Hive::LocalMachine, RUN, "Quillo", sz(RUN_TEXT));
    reg->put(Hive::CurrentUser, RUN, "Quillo", sz(RUN_TEXT));
    reg->put(Hive::CurrentUser, APPROVED, "Quillo", APPROVED_ON);
    // Deletes the Run value in both hives but leaves the approval value where it was.
    ASSERT_TRUE(service.disable());
    EXPECT_FALSE(run_value(Hive::LocalMachine));
    EXPECT_FALSE(run_value(Hive::CurrentUser));
    EXPECT_EQ(approval(Hive::CurrentUser), APPROVED_ON);
    EXPECT_EQ(service.is_enabled(), false);
    // Nothing to remove is success too.
    EXPECT_TRUE(service.disable());
}

// Once both hives refuse writes, enable and disable each fail with the access-denied text.
TEST_F(RegistryAutostartTest, RefusedUserHiveIsTheError) {
    reg->refuse_writes(Hive::LocalMachine, true);
    reg->refuse_writes(Hive::CurrentUser, true);
    auto enabled = service.enable();
    ASSERT_FALSE(enabled);
    EXPECT_EQ(enabled.error().text, "Access is denied. (os error -2147024891)");
    auto disabled = service.disable();
    ASSERT_FALSE(disabled);
    EXPECT_EQ(disabled.error().text, "Access is denied. (os error -2147024891)");
}

}  // namespace

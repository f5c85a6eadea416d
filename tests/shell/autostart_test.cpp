// "Open at login": the check item, the launch-at-login entry it writes and
// the mark it shows.
#include "platform/autostart.h"
#include "platform/sim/registry_sim.h"
#include "platform/text.h"
#include "src/tray.h"
#include "tests/shell/program.h"

namespace quillo::testing {
namespace {

using platform::registry::Hive;
using platform::registry::Value;

const std::string RUN(platform::AUTOSTART_RUN_KEY);
const std::string APPROVED(platform::AUTOSTART_APPROVED_KEY);

Value run_text() {
    std::string text = "\"" + std::string(sim::DEFAULT_EXE) + "\" --hidden";
    return {platform::registry::ValueType::String, platform::utf16_le_bytes(platform::utf8_to_utf16(text), true)};
}

class Autostart : public Program {
protected:
    void SetUp() override { reg->clear(); }
    void TearDown() override {
        Program::TearDown();
        reg->clear();
    }
    bool mark() const {
        auto tray = sim::tray(std::string(TRAY_ID));
        for (const auto& item : tray->menu)
            if (item.id == AUTOSTART_ITEM) return item.checked;
        ADD_FAILURE() << "no autostart item";
        return false;
    }
    bool click() { return sim::click_tray_item(std::string(TRAY_ID), std::string(AUTOSTART_ITEM)) && sim::wait_idle(); }

    std::shared_ptr<sim::MemoryRegistry> reg = sim::registry();
};

TEST_F(Autostart, TwoClicksSwitchItOnAndOffForAStandardUser) {
    reg->refuse_writes(Hive::LocalMachine, true);
    start();
    EXPECT_FALSE(mark());

    ASSERT_TRUE(click());
    EXPECT_TRUE(mark());
    EXPECT_EQ(reg->get(Hive::CurrentUser, RUN, "Quillo"), run_text());
    EXPECT_FALSE(reg->get(Hive::LocalMachine, RUN, "Quillo"));

    ASSERT_TRUE(click());
    EXPECT_FALSE(mark());
    EXPECT_FALSE(reg->get(Hive::CurrentUser, RUN, "Quillo"));
    EXPECT_FALSE(has_line("[autostart]"));
}

TEST_F(Autostart, MarkAtStartFollowsTheQuery) {
    reg->put(Hive::LocalMachine, RUN, "Quillo", run_text());
    start();
    EXPECT_TRUE(mark());
    sim::stop();

    // A query that fails shows the mark off.
    reg->put(Hive::LocalMachine, RUN, "Quillo", Value{platform::registry::ValueType::Dword, {1, 0, 0, 0}});
    start();
    EXPECT_FALSE(mark());
}

// A query that fails counts as off, both the one that picks the change and
// the one that sets the mark afterwards.
TEST_F(Autostart, AFailedQueryCountsAsOffBeforeAndAfterTheChange) {
    const Value unreadable{platform::registry::ValueType::Dword, {1, 0, 0, 0}};
    struct Case {
        const char* name;
        bool writable;
        Value machine_after;  // the machine hive's Run value after the click
        bool mark;
        bool reported;
    } cases[] = {
        // Off, so the click enables: the machine value is written over.
        {"writable", true, run_text(), true, false},
        // Enabling fails; the value still cannot be read, so the mark stays off.
        {"refused", false, unreadable, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reg->clear();
        reg->put(Hive::LocalMachine, RUN, "Quillo", unreadable);
        reg->refuse_writes(Hive::LocalMachine, !c.writable);
        reg->refuse_writes(Hive::CurrentUser, !c.writable);
        start();
        ASSERT_FALSE(mark());
        ASSERT_TRUE(click());
        EXPECT_EQ(reg->get(Hive::LocalMachine, RUN, "Quillo"), c.machine_after);
        EXPECT_EQ(mark(), c.mark);
        EXPECT_EQ(has_line("[autostart]"), c.reported) << sim::stderr_text();
        sim::stop();
    }
}

TEST_F(Autostart, MachineEntryThatCannotBeRemovedKeepsTheMarkOnSilently) {
    reg->put(Hive::LocalMachine, RUN, "Quillo", run_text());
    reg->refuse_writes(Hive::LocalMachine, true);
    start();
    ASSERT_TRUE(mark());
    ASSERT_TRUE(click());
    EXPECT_TRUE(mark());
    EXPECT_TRUE(reg->get(Hive::LocalMachine, RUN, "Quillo"));
    EXPECT_FALSE(has_line("[autostart]"));
}

TEST_F(Autostart, SwitchedOffElsewhereStaysOffAndTheMarkShowsIt) {
    reg->refuse_writes(Hive::LocalMachine, true);
    reg->put(Hive::LocalMachine, APPROVED, "Quillo", Value{platform::registry::ValueType::Binary, {3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}});
    start();
    ASSERT_TRUE(click());
    // The Run value is written, yet the machine hive's approval still reads off.
    EXPECT_EQ(reg->get(Hive::CurrentUser, RUN, "Quillo"), run_text());
    EXPECT_FALSE(mark());
}

TEST_F(Autostart, AFailedChangeIsReportedAndTheMarkShowsTheRegistry) {
    reg->refuse_writes(Hive::LocalMachine, true);
    reg->refuse_writes(Hive::CurrentUser, true);
    start();
    ASSERT_TRUE(click());
    EXPECT_FALSE(mark());
    auto lines = sim::stderr_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[autostart] Access is denied. (os error -2147024891)"), lines.end())
        << sim::stderr_text();
}

}  // namespace
}  // namespace quillo::testing

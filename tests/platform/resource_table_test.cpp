// The per-web-view table of native objects held by id.
#include <gtest/gtest.h>

#include "platform/commands/resources.h"

namespace {

using namespace platform;
using platform::commands::ResourceTable;

std::shared_ptr<bridge::WebViewBridge> webview(std::string label) {
    return std::make_shared<bridge::WebViewBridge>(std::move(label), [](std::string) { return ok(); });
}

TEST(ResourceTable, IdsBelongToTheirWebViewAndGoWithIt) {
    ResourceTable table;
    auto main = webview("main"), other = webview("other");
    auto object = std::make_shared<int>(7);
    std::weak_ptr<int> watch = object;
    const std::uint32_t id = table.add(main, std::move(object));
    ASSERT_EQ(table.get<int>(main, id, "a number").value_or(nullptr).get(), watch.lock().get());
    // The same number names nothing in another web view, nor an object of another kind.
    EXPECT_EQ(table.get<int>(other, id, "a number").error().text, fmt::format("resource id {} not found", id));
    EXPECT_FALSE(table.close(other, id));
    EXPECT_EQ(table.get<std::string>(main, id, "a text").error().text, fmt::format("resource id {} is not a text", id));
    // Ids are fresh for each object; a closed one is gone for good.
    const std::uint32_t second = table.add(main, std::make_shared<int>(8));
    EXPECT_NE(second, id);
    ASSERT_TRUE(table.close(main, second));
    EXPECT_EQ(table.get<int>(main, second, "a number").error().text, fmt::format("resource id {} not found", second));
    EXPECT_EQ(table.add(main, std::make_shared<int>(9)), second + 1);
    // The web view going away lets go of what it held.
    EXPECT_EQ(table.held(main), 2u);
    main.reset();
    EXPECT_EQ(table.held(other), 0u);
    EXPECT_TRUE(watch.expired());
}

}  // namespace

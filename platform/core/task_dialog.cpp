// Task dialogs: the missing-runtime dialog, the links in a dialog's content
// and what a click on one does.
#include <fmt/format.h>

#include "platform/opener.h"
#include "platform/url.h"
#include "platform/web_view.h"

namespace platform {

namespace {
constexpr std::string_view LINK_OPEN = "<a href=\"";
constexpr std::string_view LINK_TARGET_END = "\">";
constexpr std::string_view LINK_CLOSE = "</a>";
}  // namespace

TaskDialog runtime_missing_dialog(std::string_view download_page) {
    TaskDialog dialog;
    dialog.icon = TaskDialog::Icon::Error;
    dialog.buttons = TaskDialog::Buttons::Ok;
    dialog.title = std::string(DIALOG_ERROR_TITLE);
    dialog.content = fmt::format(fmt::runtime(RUNTIME_MISSING_DIALOG_CONTENT), download_page);
    dialog.hyperlinks = true;
    dialog.allow_cancellation = true;
    return dialog;
}

// Splits dialog content into runs: plain-text runs carry no href, link runs carry their text and
// href. For example, "See <a href=\"x\">here</a>." gives {"See ", none}, {"here", "x"}, {".",
// none}.
std::vector<DialogRun> task_dialog_runs(std::string_view content) {
    std::vector<DialogRun> runs;
    auto add_text = [&](std::string_view text) {
        if (text.empty()) return;
        // Text is appended to a preceding plain run rather than starting a new one, and empty
        // pieces add no run at all.
        if (!runs.empty() && !runs.back().href) runs.back().text += text;
        else runs.push_back({std::string(text), std::nullopt});
    };
    while (!content.empty()) {
        auto open = content.find(LINK_OPEN);
        if (open == std::string_view::npos) break;
        auto target_start = open + LINK_OPEN.size();
        auto target_end = content.find(LINK_TARGET_END, target_start);
        // The closing tag is searched for only after the end of the target, so a "</a>" inside the
        // target text cannot close the link.
        auto close = target_end == std::string_view::npos ? target_end
                                                           : content.find(LINK_CLOSE, target_end + LINK_TARGET_END.size());
        // After this break, the rest of the content, including the unfinished "<a href", is kept
        // as plain text by the call after the loop.
        if (close == std::string_view::npos) break;  // not a whole link: plain text
        add_text(content.substr(0, open));
        auto text_start = target_end + LINK_TARGET_END.size();
        runs.push_back({std::string(content.substr(text_start, close - text_start)),
                        std::string(content.substr(target_start, target_end - target_start))});
        // Drops everything up to the closing tag, so the next search starts in the rest of the
        // content and offsets stay relative to it.
        content.remove_prefix(close + LINK_CLOSE.size());
    }
    add_text(content);
    return runs;
}

// An href that does not parse as a URL is ignored.
void task_dialog_link_clicked(const std::string& href) {
    auto url = url_parse(href);
    if (!url) return;
    // The dialog has no way to report a failure: it stays open either way.
    (void)native::open_url(url->href());
}

}  // namespace platform

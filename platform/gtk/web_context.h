// Private to platform/gtk: the web contexts (one per profile folder, shared by
// every web view of that profile, so they share cookies, storage and cache)
// and the downloads they start.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform::gtk {

// The context whose data and cache live under profile_dir, made on first use;
// an empty profile_dir gives the engine's default context.
Result<WebKitWebContext*> web_context_for(const std::string& profile_dir);

// A live web view of the context whose web process a new view shares (the
// engine would otherwise start one web process per view), or null.
WebKitWebView* process_peer(WebKitWebContext* context);
// Records a new view as the context's process peer while none is alive.
void note_view(WebKitWebContext* context, WebKitWebView* view);

struct DownloadCallbacks {
    std::function<bool(const std::string& url, std::string& destination)> requested;
    std::function<void(const std::string& url, std::optional<std::string> path, bool success)> finished;
};

// Downloads started by the view report to these callbacks until the view is
// forgotten; a download in flight keeps its own copy.
void web_view_register(WebKitWebView* view, DownloadCallbacks callbacks);
void web_view_forget(WebKitWebView* view);

// Where a download goes unless the callback changes it: the user's download
// folder and the suggested name made a free name of that folder
// (download_file_name).
std::string proposed_download_path(const std::string& folder, const std::string& suggested);

}  // namespace platform::gtk

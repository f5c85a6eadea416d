// Private to platform/gtk: navigations judged only when they are the page's
// own. The engine asks about sub-frame navigations as well without saying
// which frame they are for; a web-process extension (web_extension/) sees
// the frame of each navigation request and answers for refused targets.
#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace platform::gtk {

// Names the folder of the extension to the context's web processes, when the
// extension is installed beside the program.
void frames_load_extension(WebKitWebContext* context);

// Listens for the extension's answers for the view.
void frames_watch(WebKitWebView* view);

// Decides a navigation of the view. `judge` (the program's navigation rule)
// says whether the target may load; a refused web target is handed to the
// system (the opens `judge` asks for) only once the extension says it was the
// page's own navigation, and a sub-frame's loads as the engine does. Without
// the extension in the view's process every navigation is judged at once.
void frames_decide(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& target,
                   const std::function<bool(const std::string&)>& judge);

// A response for the page's own document at a target held for the
// extension's answer: refused here (true) and the target handed to the
// system, for a process that did not know it. False: not decided here.
bool frames_refuse_response(WebKitWebView* view, WebKitPolicyDecision* decision);

// While a judgment is held, the external opens it asks for are kept here
// instead of being started (null otherwise). The loop thread only.
std::vector<std::string>* frames_held_opens();

}  // namespace platform::gtk

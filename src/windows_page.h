#pragma once
// The window "main" and its page for the Windows program: where the page comes from, who
// may call what, where the web view keeps its files, and the core's event sink in front
// of the page host.
#include <functional>
#include <memory>

#include "core/commands/commands.h"
#include "core/page/app_context.h"
#include "core/ports/event_sink.h"
#include "shell/windows/webview_page_host.h"

namespace noctavo::shell {

// `commands` is the running program's command context, or null while set-up has not
// made it yet. `context` must outlive the host.
WebViewPageHost::Config windows_page_config(const AppContext& context, std::function<const CommandContext*()> commands);

// The page's events, from any thread.
class WebViewEventSink final : public EventSink {
public:
    explicit WebViewEventSink(WebViewPageHost& host) : host_(host) {}
    Status emit(std::string_view event, std::string_view payload_json) override {
        host_.emit(std::string(event), std::string(payload_json));
        return {};
    }

private:
    WebViewPageHost& host_;
};

}  // namespace noctavo::shell

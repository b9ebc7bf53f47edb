// The update bar of the real embedded page, end to end inside one process: the page in
// the shell's web view, its commands through the shell's bridge and the real dispatcher
// (on an engine of fakes), and the update commands through the shell's services and the
// update facility, pointed at a local HTTPS server whose certificate the test trusts.
// The page asks for the check by itself, on its own 5-second timer.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands/commands.h"
#include "core/engine_rig.h"
#include "core/page/app_context.h"
#include "core/page/asset_server.h"
#include "core/page/grants.h"
#include "desktop_session.h"
#include "handles/glib.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_installer.h"
#include "shell/application.h"
#include "shell/page/page_view.h"
#include "shell/page_bridge.h"
#include "shell/shell_services.h"
#include "spin_loop.h"
#include "update/system/https_server.h"

namespace noctavo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The page picks its language from the process's; the expected texts are the English ones.
const bool kEnglish = [] {
    setenv("LANGUAGE", "en", 1);
    setenv("LANG", "C.UTF-8", 1);
    return true;
}();

const auto* const desktop = DesktopSession::instance();

// Ends the process with a failure should the installer hand-over ever start here: had it
// gone ahead, the process would end with exit code 0 and the run would look green.
void refuse_hand_over() {
    std::fputs("the update went ahead inside the test process\n", stderr);
    std::fflush(stderr);
    _exit(1);
}

// The state of the page's bars, read from its DOM.
struct Bars {
    bool update_hidden = true;
    std::string update_text;
    bool install_disabled = false;
    bool notice_hidden = true;
    std::string notice_text;
};

constexpr const char* kReadBars = R"JS(
(() => {
  const q = (name) => document.querySelector(`[data-ref="${name}"]`);
  if (!q("update")) return null;
  return {
    update_hidden: q("update").hidden,
    update_text: q("update-text").textContent,
    install_disabled: q("update-now").disabled,
    notice_hidden: q("notice").hidden,
    notice_text: q("notice-text").textContent,
  };
})()
)JS";

// One window with the embedded page, wired as the program wires it.
class PageUnderTest {
public:
    PageUnderTest(const AppContext& context, update::UpdateConfig updates)
        : app_(context.package.identifier + ".test", shell::PageHost::Config{}, {}),
          services_(app_, std::make_shared<fake::FakeAutostart>(), std::make_shared<fake::FakeInstaller>(),
                    std::move(updates)),
          commands_{rig_.app, &services_, context.package.version_text, "linux"} {
        services_.set_on_installer_started(refuse_hand_over);

        shell::PageOptions options;
        options.data_dir = data_ / "webview";
        options.cache_dir = data_ / "cache";
        options.bridge_script = shell::kBridgeScript;
        options.start_path = "/" + context.window.url;
        options.assets = [&context](std::string_view path, shell::AssetReply reply) {
            auto served = serve_asset(context, path);
            if (!served) return reply(std::nullopt);
            reply(shell::AssetAnswer{std::move(served->body), std::move(served->content_type),
                                     std::move(served->content_security_policy)});
        };
        view_ = std::make_unique<shell::PageView>(options, [this](const std::string& message, bool embedded) {
            // The page subscribes to "telemetry" last, right before its first full render.
            const json request = json::parse(message, nullptr, false);
            if (request.is_object() && request.value("cmd", "") == shell::kListenCommand && request.contains("args") &&
                request["args"].value("event", "") == "telemetry") {
                mounted_ = true;
            }
            bridge_->on_message(message, embedded);
        });
        bridge_ = std::make_unique<shell::PageBridge>(
            [&context](std::string_view command, bool embedded) -> std::optional<std::string> {
                const CommandCheck check = check_command(context.grants, shell::kMainWindowLabel, embedded, command);
                if (check.allowed) return std::nullopt;
                return check.error;
            },
            [this](const std::string& command, const json& args, shell::PageBridge::Reply done) {
                if (command != "check_update" && command != "install_update") {
                    invoke_handler(commands_, command, args, done);
                    return;
                }
                // An update task may still end after a failed test has closed the page.
                invoke_handler(commands_, command, args, [alive = alive_, this, command, done](CommandReply reply) {
                    if (!*alive) return;
                    replies_.push_back({command, reply});
                    done(std::move(reply));
                });
            },
            [this](const std::string& script) { view_->run_script(script); });

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(context.window.inner_size.width),
                                    static_cast<int>(context.window.inner_size.height));
        gtk_container_add(GTK_CONTAINER(window_), view_->widget());
        gtk_widget_show_all(window_);
        view_->load();
    }

    ~PageUnderTest() {
        *alive_ = false;
        gtk_widget_destroy(window_);
        spin_for(50ms);
    }

    bool mounted() const { return mounted_; }

    // The reply the page received for the latest call of `command`, once there is one.
    std::optional<CommandReply> reply_to(const std::string& command) const {
        for (auto it = replies_.rbegin(); it != replies_.rend(); ++it) {
            if (it->first == command) return it->second;
        }
        return std::nullopt;
    }
    std::size_t replies() const { return replies_.size(); }

    // Runs `script` in the page and gives its value as JSON; none on a script error or when
    // the page does not answer in time.
    std::optional<json> evaluate(const std::string& script) {
        struct Pending {
            bool done = false;
            std::optional<json> value;
        };
        // The callback may come after a time-out: it keeps its own reference.
        auto pending = std::make_shared<Pending>();
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(view_->widget()), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
            nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Pending>> owner(static_cast<std::shared_ptr<Pending>*>(data));
                Pending& p = **owner;
                p.done = true;
                GErrorOut error;
                const auto value = adopt_object(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
                if (!value) {
                    std::fprintf(stderr, "page script failed: %s\n", error ? error.message() : "?");
                    return;
                }
                const GCharPtr text(jsc_value_to_json(value.get(), 0));
                p.value = json::parse(text ? text.get() : "null", nullptr, false);
            },
            new std::shared_ptr<Pending>(pending));
        if (!spin_until([&] { return pending->done; }, 5s)) return std::nullopt;
        return pending->value;
    }

    std::optional<Bars> bars() {
        const auto value = evaluate(kReadBars);
        if (!value || !value->is_object()) return std::nullopt;
        Bars b;
        b.update_hidden = value->at("update_hidden").get<bool>();
        b.update_text = value->at("update_text").get<std::string>();
        b.install_disabled = value->at("install_disabled").get<bool>();
        b.notice_hidden = value->at("notice_hidden").get<bool>();
        b.notice_text = value->at("notice_text").get<std::string>();
        return b;
    }

    // A PNG of what the page shows.
    bool snapshot(const std::string& png) {
        struct Pending {
            bool done = false;
            bool written = false;
            std::string path;
        };
        auto pending = std::make_shared<Pending>();
        pending->path = png;
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(view_->widget()), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Pending>> owner(static_cast<std::shared_ptr<Pending>*>(data));
                Pending& p = **owner;
                p.done = true;
                if (cairo_surface_t* surface =
                        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                    p.written = cairo_surface_write_to_png(surface, p.path.c_str()) == CAIRO_STATUS_SUCCESS;
                    cairo_surface_destroy(surface);
                }
            },
            new std::shared_ptr<Pending>(pending));
        return spin_until([&] { return pending->done; }, 5s) && pending->written;
    }

private:
    TempDir data_;
    EngineRig rig_;
    shell::Application app_;  // only the services' owner; it never runs
    shell::GtkShellServices services_;
    CommandContext commands_;
    std::unique_ptr<shell::PageView> view_;
    std::unique_ptr<shell::PageBridge> bridge_;
    GtkWidget* window_ = nullptr;
    bool mounted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::pair<std::string, CommandReply>> replies_;
};

class UpdateBar : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = new AppContext(build_context(embedded_page()));
        server_ = new HttpsServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete context_;
        server_ = nullptr;
        context_ = nullptr;
    }

    void SetUp() override {
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(path("noctavo"));
    }

    std::string path(const std::string& file) const { return server_->root + "/" + name_ + "/" + file; }

    // The program's own configuration, pointed at the local server and its key.
    update::UpdateConfig config() const {
        update::UpdateConfig c = update::update_config(*context_, false, "linux-x86_64");
        c.endpoint = server_->url(name_ + "/noctavo/latest.json");
        c.pubkey = server_->keys.public_base64();
        c.ca_file = server_->ca_file();
        return c;
    }

    // Puts a signed installer on the server and describes it as release `version`.
    void publish(const std::string& version) {
        write_file(path("package"), "#!/bin/sh\nexit 0\n");
        const std::string signature = server_->keys.sign(path("package"));
        const json release = {
            {"version", version},
            {"notes", "Fixes"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", server_->url(name_ + "/package")}, {"signature", signature}}}}}};
        write_file(path("noctavo/latest.json"), release.dump());
    }

    // Loads the page and waits for its own update check to come back.
    std::unique_ptr<PageUnderTest> open_page_and_wait_for_check() {
        auto page = std::make_unique<PageUnderTest>(*context_, config());
        EXPECT_TRUE(spin_until([&] { return page->mounted(); }, 15s)) << "the page did not mount";
        const auto mounted_at = std::chrono::steady_clock::now();
        EXPECT_TRUE(spin_until([&] { return page->reply_to("check_update").has_value(); }, 15s))
            << "the page did not check for an update";
        // The page's timer starts just before it mounts.
        EXPECT_GE(std::chrono::steady_clock::now() - mounted_at, 3s) << "the check came before the page's delay";
        return page;
    }

    std::string requests() const { return read_file(server_->log); }

    static inline AppContext* context_ = nullptr;
    static inline HttpsServer* server_ = nullptr;
    std::string name_;
};

TEST_F(UpdateBar, ANewerReleaseShowsTheBarAndATamperedPackageShowsTheFailure) {
    publish("1.7.0");
    auto page = open_page_and_wait_for_check();
    EXPECT_EQ(page->reply_to("check_update"), CommandReply::value("\"1.7.0\""));
    EXPECT_NE(requests().find("/" + name_ + "/noctavo/latest.json\t"), std::string::npos);

    auto bars = page->bars();
    ASSERT_TRUE(bars);
    EXPECT_FALSE(bars->update_hidden);
    EXPECT_EQ(bars->update_text, "A new version of Noctavo is available: 1.7.0");
    EXPECT_FALSE(bars->install_disabled);
    EXPECT_TRUE(bars->notice_hidden);

    const std::string png = NOCTAVO_BINARY_DIR "/tests/shell_update_bar.png";
    EXPECT_TRUE(page->snapshot(png)) << "no snapshot of the page";
    std::printf("the page with its update bar: %s\n", png.c_str());

    // Between the check and the click the package is swapped for another one.
    write_file(path("package"), "#!/bin/sh\necho tampered\n");
    // The click and the read in one script: the button is disabled before the answer can come.
    const auto disabled = page->evaluate(R"((() => {
    const button = document.querySelector('[data-ref="update-now"]');
    button.click();
    return button.disabled;
  })())");
    ASSERT_TRUE(disabled);
    EXPECT_EQ(*disabled, true) << "the button stays enabled while installing";

    ASSERT_TRUE(spin_until([&] { return page->reply_to("install_update").has_value(); }, 15s))
        << "the installation did not answer";
    EXPECT_EQ(page->reply_to("install_update"),
              CommandReply::failure("the update package does not match its signature"));
    EXPECT_NE(requests().find("/" + name_ + "/package\tapplication/octet-stream"), std::string::npos);

    bars = page->bars();
    ASSERT_TRUE(bars);
    EXPECT_FALSE(bars->notice_hidden);
    EXPECT_EQ(bars->notice_text, "the update package does not match its signature");
    EXPECT_FALSE(bars->install_disabled) << "the button comes back after a failure";
    EXPECT_FALSE(bars->update_hidden);
    const std::string failed_png = NOCTAVO_BINARY_DIR "/tests/shell_update_bar_failed.png";
    EXPECT_TRUE(page->snapshot(failed_png)) << "no snapshot of the page";
    std::printf("the page after the refused package: %s\n", failed_png.c_str());

    // The program goes on: the page's other commands still answer.
    ASSERT_TRUE(page->evaluate(R"(document.querySelector('[data-ref="power"]').click(); true)"));
    EXPECT_TRUE(spin_until(
        [&] {
            const auto pressed =
                page->evaluate(R"(document.querySelector('[data-ref="power"]').getAttribute("aria-pressed"))");
            return pressed && *pressed == "true";
        },
        5s))
        << "the page stopped answering after the failed installation";
}

TEST_F(UpdateBar, NoContentShowsNoBar) {
    write_file(path("noctavo/latest.json.status"), "204");
    auto page = open_page_and_wait_for_check();
    EXPECT_EQ(page->reply_to("check_update"), CommandReply::value("null"));
    EXPECT_NE(requests().find("/" + name_ + "/noctavo/latest.json\t"), std::string::npos);

    const auto bars = page->bars();
    ASSERT_TRUE(bars);
    EXPECT_TRUE(bars->update_hidden);
    EXPECT_EQ(bars->update_text, "");
    EXPECT_TRUE(bars->notice_hidden);
}

}  // namespace
}  // namespace noctavo::test

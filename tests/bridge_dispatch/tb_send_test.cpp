// The command as the command handler starts it: argument decoding, the answer of the call,
// and the services it finds in the application's managed state.

#include <gtest/gtest.h>

#include "dispatch_fixture.hpp"
#include "framework/message_dialog.hpp"
#include "lib/mqtt_wiring.hpp"
#include "lib/print_wiring.hpp"
#include "support/loopback_printer.hpp"

namespace tabro::test {
namespace {

using nlohmann::json;

// A MessageDialogs that shows nothing and records each call under a mutex. The command runs on the
// runtime's executor while the test thread reads shown afterwards.
class RecordingDialogs final : public framework::MessageDialogs {
public:
    void show(framework::DialogKind kind, std::string title, std::string message) override
    {
        std::lock_guard g(mutex);
        shown.push_back({kind, std::move(title), std::move(message)});
    }
    struct Shown {
        framework::DialogKind kind;
        std::string title, message;
    };
    std::mutex mutex;
    std::vector<Shown> shown;
};

class TbSend : public DispatchFixture {
protected:
    // Registers the application's services the way the setup step does, around the harness:
    // the harness's print services, or those the program itself builds.
    void register_services(bool with_print_services)
    {
        // The harness owns these; the application only refers to them for the test's length.
        auto unowned = [](auto* p) { return std::shared_ptr<std::remove_pointer_t<decltype(p)>>(p, [](auto*) {}); };
        app.manage(unowned(&harness.state));
        app.manage(unowned(&harness.runtime));
        // Registered under its PrintSpooler base, so lookups by that interface find the fixture's
        // spooler.
        app.manage(unowned(static_cast<platform::PrintSpooler*>(&spooler)));
        app.manage<framework::MessageDialogs>(dialogs);
        // With false, the program builds its own print services here. This happens only after the
        // state, runtime, spooler and dialogs are managed, so anything it looks up in app is
        // already present.
        auto print = with_print_services ? unowned(&harness.services) : lib::make_print_services(app);
        app.manage(print);
        // The MQTT services are built on the same print services object that was just managed.
        app.manage(lib::make_mqtt_services(app, print));
    }

    // Starts tb_send on the harness's executor with a callback that fulfils a promise, then blocks
    // the test thread. The promise is held by shared_ptr, so the callback can still hold it after
    // this frame returns.
    framework::Reply call(json args, std::shared_ptr<framework::Page> page = nullptr)
    {
        auto answer = std::make_shared<std::promise<framework::Reply>>();
        auto future = answer->get_future();
        // With no page given, the call comes from the fixture's window.
        framework::Invocation invocation("tb_send", std::move(args), page ? page : window,
                                         [answer](framework::Reply reply) { answer->set_value(std::move(reply)); });
        runtime::spawn(harness.runtime.executor(), bridge::tb_send(app, std::move(invocation)), "tb_send");
        // A command that never answers throws after 30 seconds instead of hanging the suite.
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) throw std::runtime_error("no answer");
        return future.get();
    }

    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
};

TEST_F(TbSend, MalformedCallsAreRefusedByTheArgumentRulesBeforeAnyAction)
{
    register_services(true);
    // Each case has no usable "channel": missing, or a number or null instead of a string. Each
    // must be refused with the framework's argument error for that key.
    const std::pair<json, std::string> cases[] = {
        {json::object(), framework::argument_error("tb_send", "channel", "missing required key channel")},
        {{{"arg", nullptr}}, framework::argument_error("tb_send", "channel", "missing required key channel")},
        {{{"channel", 5}}, framework::argument_error("tb_send", "channel", "invalid type: number, expected a string")},
        {{{"channel", nullptr}}, framework::argument_error("tb_send", "channel", "invalid type: null, expected a string")},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args.dump());
        auto reply = call(args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.payload, error);
    }
    // No case reached the page, so refusal happens before any channel runs.
    EXPECT_TRUE(window->scripts.empty());
}

TEST_F(TbSend, ResolvesWithNullAfterTheReplyAndAnAbsentArgIsNull)
{
    register_services(true);
    auto reply = call({{"channel", "machineuid"}});
    EXPECT_TRUE(reply.ok);
    // The call's own result is JSON null once the command finishes. The channel's answer reaches
    // the page as a separate reply.
    EXPECT_EQ(reply.payload, "null");
    EXPECT_EQ(replies_of(*window), (std::vector<PageReply>{{"machineuid-reply", std::string(64, 'a')}}));

    window->scripts.clear();
    // printContent with no "arg" passes a null job on, so the call still resolves to null and the
    // page gets one reply with a "bad print job: " error.
    EXPECT_EQ(call({{"channel", "printContent"}}).payload, "null");
    auto replies = replies_of(*window);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].second.value("error", "").starts_with("bad print job: ")) << replies[0].second;
}

TEST_F(TbSend, RefusalsReachThePromise)
{
    register_services(true);
    window->address = "https://other.example/";
    // A page at another host is refused in the call's reply.
    auto reply = call({{"channel", "machineuid"}, {"arg", nullptr}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.payload, "not allowed");

    // An address that cannot be read is refused with its own message, and neither refusal sends
    // anything to the page.
    window->address = std::nullopt;
    reply = call({{"channel", "machineuid"}, {"arg", nullptr}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.payload, bridge::caller_address_unreadable);
    EXPECT_TRUE(window->scripts.empty());
}

TEST_F(TbSend, PrintsThroughTheRegisteredServices)
{
    register_services(true);
    LoopbackPrinter printer;
    // A network job aimed at the local loopback printer's port. The port is sent as a string here
    // and as a number in the later test.
    json job = {{"printId", 42},
                {"printerType", "network"},
                {"option", {{"host", "127.0.0.1"}, {"port", std::to_string(printer.port())}}},
                {"data", json::array({{{"type", "text"}, {"value", "Soup of the day"}}})}};
    EXPECT_EQ(call({{"channel", "printContent"}, {"arg", job}}).payload, "null");
    // The printed bytes must contain the text value, and the page gets "printContentResponse" with
    // a success reply.
    ASSERT_TRUE(printer.wait_for_jobs(1));
    const auto bytes = printer.jobs()[0];
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Soup of the day"), std::string::npos);
    EXPECT_EQ(replies_of(*window), (std::vector<PageReply>{{"printContentResponse", ok_reply("Print Success")}}));
}

TEST_F(TbSend, TheProgramsOwnPrintServicesReachItsDialogsAndMainWindow)
{
    register_services(false);
    // The spooler lists one printer, "Front", which getPrinterList must pass through to the page.
    spooler.printers = {{"Front", true}};
    EXPECT_EQ(call({{"channel", "getPrinterList"}}).payload, "null");
    // update-system answers the call with null and shows one information dialog instead of
    // replying with data.
    EXPECT_EQ(call({{"channel", "update-system"}}).payload, "null");

    auto replies = replies_of(*window);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].second.at(0).at("name"), "Front");
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, framework::DialogKind::information);
    EXPECT_EQ(dialogs->shown[0].title, "Updates");
    EXPECT_EQ(dialogs->shown[0].message,
              "Tabro 3.1.1 is installed.\n\nAutomatic updates are not set up for this build yet. New versions are "
              "installed from the Tabro installer.");

    // A job's "systemlogs" record reaches the main window through the application's own hook.
    LoopbackPrinter printer;
    window->scripts.clear();
    json job = {{"printerType", "network"},
                {"option", {{"host", "127.0.0.1"}, {"port", printer.port()}}},
                {"data", json::array()}};
    // An empty job to a reachable printer still makes the program's print services send a
    // "systemlogs" reply to the window.
    call({{"channel", "printContent"}, {"arg", job}});
    replies = replies_of(*window);
    EXPECT_TRUE(std::any_of(replies.begin(), replies.end(), [](auto& r) { return r.first == "systemlogs"; }));
}

}  // namespace
}  // namespace tabro::test

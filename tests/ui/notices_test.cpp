// The user-facing services: notifications, message dialogs and external links.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/external_links.hpp"
#include "ui/message_dialog.hpp"
#include "ui/notification.hpp"
#include "ui_fixture.hpp"

namespace tabro::ui {
namespace {

using framework::DialogKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::SizeIs;

using Notices = test::UiTest;

// Title and body reach the notifier unchanged, spaces and newlines included. Even empty ones are
// shown, and no log line is written.
TEST_F(Notices, NotificationPassesTitleAndBodyUnchanged)
{
    show_notification(app, "New order", " Table 4\n2 items ");
    show_notification(app, "", "");
    EXPECT_THAT(notifier->shown, ElementsAre(Pair("New order", " Table 4\n2 items "), Pair("", "")));
    EXPECT_THAT(logs.lines(), IsEmpty());
}

// A notifier error is logged as a warning under the ui target, with the error text at the end of
// the line, and nothing is returned to the caller.
TEST_F(Notices, NotificationFailureIsOnlyLogged)
{
    notifier->error = "the name org.freedesktop.Notifications was not provided";
    show_notification(app, "t", "b");
    auto lines = logs.lines_ending("notification: the name org.freedesktop.Notifications was not provided");
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_THAT(lines[0], HasSubstr("[tabro_desktop_lib::ui][WARN]"));
}

// Only the exact lower-case words error and warning pick those kinds; anything else is
// information. The detail is trimmed of Unicode white space and, when not empty, added after a
// blank line, even after an empty text. The text and the title are kept as given.
TEST_F(Notices, DialogKindAndMessage)
{
    const struct {
        const char* kind;
        const char* text;
        const char* detail;
        DialogKind want_kind;
        const char* want_message;
    } cases[] = {
        {"error", "Tabro could not reach the printer.", "connect timed out\n", DialogKind::error,
         "Tabro could not reach the printer.\n\nconnect timed out"},
        {"warning", " text ", " \t\n ", DialogKind::warning, " text "},
        {"Warning", "a", "", DialogKind::information, "a"},
        {"err", "a", "", DialogKind::information, "a"},
        {"", "", "detail", DialogKind::information, "\n\ndetail"},
        {"info", "a", "\u00a0d\u3000", DialogKind::information, "a\n\nd"},
    };
    for (const auto& c : cases) show_message_dialog(app, c.kind, " Title ", c.text, c.detail);
    ASSERT_THAT(dialogs->shown, SizeIs(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        EXPECT_EQ(dialogs->shown[i].kind, cases[i].want_kind);
        EXPECT_EQ(dialogs->shown[i].title, " Title ");
        EXPECT_EQ(dialogs->shown[i].message, cases[i].want_message);
    }
}

// Links are parsed and normalised before hand-off, so the upper-case https address arrives
// lower-cased with a slash. The whatsapp scheme is passed on, while file and unknown schemes get
// "unsupported link".
TEST_F(Notices, ExternalLinks)
{
    EXPECT_EQ(open_external_link(app, "HTTPS://Example.org"), std::nullopt);
    EXPECT_EQ(open_external_link(app, "whatsapp://send?phone=321"), std::nullopt);
    EXPECT_EQ(open_external_link(app, "https2://example.org/"), "unsupported link");
    EXPECT_EQ(open_external_link(app, "file:///etc/passwd"), "unsupported link");
    // An empty link fails with an error other than "unsupported link", and nothing is opened.
    auto empty = open_external_link(app, "");
    ASSERT_TRUE(empty);
    EXPECT_NE(*empty, "unsupported link");
    EXPECT_THAT(opener->opened, ElementsAre("https://example.org/", "whatsapp://send?phone=321"));

    // When the opener fails, its error text is returned unchanged.
    opener->error = "no handler for tel";
    EXPECT_EQ(open_external_link(app, "tel:+321"), "no handler for tel");
}

}  // namespace
}  // namespace tabro::ui

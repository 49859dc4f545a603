/*
 * Tests the message-dialog helpers in three parts. dialog_kind maps a kind text to a DialogKind,
 * and dialog_message joins the main text with a trimmed detail. show_message_dialog hands the
 * kind, title and joined message to a MessageDialogs implementation. RecordingDialogs stands in
 * for that implementation and keeps every call so the test can inspect what was shown.
 */
#include "framework/message_dialog.hpp"

#include <gtest/gtest.h>

namespace tabro::framework {
namespace {

TEST(MessageDialogTest, KindTextComparedExactly)
{
    // Only the exact lowercase "warning" and "error" pick those kinds; any other text, including
    // case variants, prefixes and a trailing space, falls back to information.
    const std::vector<std::pair<std::string, DialogKind>> cases = {
        {"warning", DialogKind::warning}, {"error", DialogKind::error},     {"info", DialogKind::information},
        {"", DialogKind::information},    {"Warning", DialogKind::information}, {"ERROR", DialogKind::information},
        {"warn", DialogKind::information}, {"err", DialogKind::information},  {"error ", DialogKind::information},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(dialog_kind(text), kind) << '"' << text << '"';
}

TEST(MessageDialogTest, DetailTrimmedAndJoinedUnderTheText)
{
    struct Case {
        std::string text, detail, message;
    };
    // The detail is trimmed at both ends and joined under the text after a blank line; the text
    // itself is never trimmed. A detail that trims to nothing yields the text alone, while an
    // empty text still gets the "\n\n" prefix.
    const std::vector<Case> cases = {
        {"Saved.", "", "Saved."},
        {"  Saved.  ", " \t\r\n ", "  Saved.  "},
        {"Tabro could not reach the printer.", "connection refused\n",
         "Tabro could not reach the printer.\n\nconnection refused"},
        {"", "only detail", "\n\nonly detail"},
        // No-break, ideographic, line-separator and NEL spaces count as white space...
        {"T", "\xc2\xa0\xe3\x80\x80 a  b \xe2\x80\xa8\xc2\x85", "T\n\na  b"},
        // ...a zero-width space does not, nor does a stray byte.
        {"T", "\xe2\x80\x8bx", "T\n\n\xe2\x80\x8bx"},
        {"T", " \xff ", "T\n\n\xff"},
        {"T", "\xe3\x80", "T\n\n\xe3\x80"},
        {"<b>x</b> & %s%n", "%d", "<b>x</b> & %s%n\n\n%d"},
    };
    for (const auto& c : cases) EXPECT_EQ(dialog_message(c.text, c.detail), c.message) << c.text << "|" << c.detail;
}

// Stores each show call in shown, in call order, instead of displaying anything.
class RecordingDialogs final : public MessageDialogs {
public:
    struct Shown {
        DialogKind kind;
        std::string title, message;
    };
    void show(DialogKind kind, std::string title, std::string message) override
    {
        shown.push_back({kind, std::move(title), std::move(message)});
    }
    std::vector<Shown> shown;
};

TEST(MessageDialogTest, ShowHandsKindTitleAndMessageToThePlugin)
{
    RecordingDialogs dialogs;
    show_message_dialog(dialogs, "error", "Printing failed", "Tabro could not reach the printer.", "timed out\n");
    // An empty detail leaves the message as the text alone, and an empty title is passed on as is.
    show_message_dialog(dialogs, "info", "", "a", "");
    show_message_dialog(dialogs, "info", "  spaced title ", "a", "");
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::error);
    EXPECT_EQ(dialogs.shown[0].title, "Printing failed");
    EXPECT_EQ(dialogs.shown[0].message, "Tabro could not reach the printer.\n\ntimed out");
    EXPECT_EQ(dialogs.shown[1].title, "");
    // The title, unlike the detail, is not trimmed.
    EXPECT_EQ(dialogs.shown[2].title, "  spaced title ");
}

}  // namespace
}  // namespace tabro::framework

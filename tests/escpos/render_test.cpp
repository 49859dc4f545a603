// The command table of the renderer: command lists in, exact printer bytes out.

#include "escpos/render.hpp"

#include "bytes_helpers.hpp"

#include <gtest/gtest.h>

using namespace escpos_test;
using nlohmann::json;
using tabro::escpos::render_escpos;

namespace {

// Forty-eight dashes and a line feed: what drawline gives when the case passes no column count and
// no font command comes before it.
const Bytes dashes48 = repeat(48, '-') + hex("0A");

}  // namespace

// Text is written in Latin-1 with one line feed after it: é stays E9, while € and a four-byte
// emoji each become one ?. Other values print as compact JSON with sorted keys. A feed count comes
// from a number, truncated, or from text with blanks and a plus sign. Zero, negatives, bad text,
// booleans and a missing value each give one line feed.
TEST(RenderEscpos, TextAndLineCommands)
{
    // The fourth field of a case is the column count. An empty list gives no bytes at all, and the
    // cut case shows that its value is ignored: three line feeds, then 1D 56 00.
    check({
        {"empty list: no init byte", "[]", {}},
        {"latin-1 kept, above U+00FF becomes ?", R"([{"type":"text","value":"Café €5"}])",
         hex("43 61 66 E9 20 3F 35 0A")},
        {"number value", R"([{"type":"text","value":12}])", text("12\n")},
        {"no value", R"([{"type":"text"}])", hex("0A")},
        {"null value", R"([{"type":"text","value":null}])", hex("0A")},
        {"boolean and array as JSON", R"([{"type":"text","value":true},{"type":"text","value":[1,2]}])",
         text("true\n[1,2]\n")},
        {"object as compact JSON, keys sorted", R"([{"type":"text","value":{"b":1,"a":"x"}}])",
         text(R"({"a":"x","b":1})" "\n")},
        {"emoji (4-byte UTF-8) is one ?", R"([{"type":"text","value":"a😀b"}])", text("a?b\n")},
        {"feed 0", R"([{"type":"feed","value":0}])", hex("0A")},
        {"feed -4", R"([{"type":"feed","value":-4}])", hex("0A")},
        {"feed without value", R"([{"type":"feed"}])", hex("0A")},
        {"feed text 3", R"([{"type":"feed","value":"3"}])", hex("0A 0A 0A")},
        {"feed text with blanks and +", R"([{"type":"feed","value":" +2 "}])", hex("0A 0A")},
        {"feed fraction truncated", R"([{"type":"feed","value":2.9}])", hex("0A 0A")},
        {"feed bad text is the default", R"([{"type":"feed","value":"2x"}])", hex("0A")},
        {"feed boolean is the default", R"([{"type":"feed","value":true}])", hex("0A")},
        {"cut", R"([{"type":"cut","value":"anything"}])", hex("0A 0A 0A 1D 56 00")},
        {"drawline at 48 by default", R"([{"type":"drawline"}])", dashes48},
        {"drawline at a given width", R"([{"type":"drawline"}])", repeat(20, '-') + hex("0A"), 20},
        {"drawline at width 0", R"([{"type":"drawline"}])", hex("0A"), 0},
    });
}

// The font letter picks the 1B 4D byte in any case (a is 0, b is 1, c is 2) and also sets the
// width. A gives 42 columns, and any other value gives 56, even an unknown one that is coded as 0.
// A column count passed with the case wins over the font, and commands before the font keep the
// old width.
TEST(RenderEscpos, FontSetsColumnsOnlyWhenNotGiven)
{
    check({
        {"font a: 42 columns", R"([{"type":"font","value":"a"},{"type":"drawline"}])",
         hex("1B 4D 00") + repeat(42, '-') + hex("0A")},
        {"font b: 56 columns", R"([{"type":"font","value":"b"},{"type":"drawline"}])",
         hex("1B 4D 01") + repeat(56, '-') + hex("0A")},
        {"font C", R"([{"type":"font","value":"C"},{"type":"drawline"}])",
         hex("1B 4D 02") + repeat(56, '-') + hex("0A")},
        {"unknown font is 0 but 56 columns", R"([{"type":"font","value":"FONTB"},{"type":"drawline"}])",
         hex("1B 4D 00") + repeat(56, '-') + hex("0A")},
        {"empty font", R"([{"type":"font"}])", hex("1B 4D 00")},
        {"font only affects later commands",
         R"([{"type":"drawline"},{"type":"font","value":"A"},{"type":"drawline"}])",
         dashes48 + hex("1B 4D 00") + repeat(42, '-') + hex("0A")},
        {"given width is kept", R"([{"type":"font","value":"b"},{"type":"drawline"}])",
         hex("1B 4D 01") + repeat(32, '-') + hex("0A"), 32},
    });
}

TEST(RenderEscpos, AlignSizeMarginCodeTableCashdraw)
{
    // Align maps lt to 00, ct to 01 and rt to 02 in any case, and any other word to 00. Size puts
    // its first element, clamped to 0..7, in the high nibble and the second in the low nibble, so
    // [9,-1] becomes 7 and 0, giving 70. A missing or bad element counts as 0. Margin clamps to
    // 0..255, and the code table keeps the low byte (300 is 2C, -1 is FF). Cashdraw sends pin byte
    // 01 for 5, and 00 for 2, 1 or no value.
    check({
        {"align ct", R"([{"type":"align","value":"ct"}])", hex("1B 61 01")},
        {"align RT", R"([{"type":"align","value":"RT"}])", hex("1B 61 02")},
        {"align center is not recognised", R"([{"type":"align","value":"center"}])", hex("1B 61 00")},
        {"align lt", R"([{"type":"align","value":"lt"}])", hex("1B 61 00")},
        {"size 1,1", R"([{"type":"size","value":[1,1]}])", hex("1D 21 11")},
        {"size texts", R"([{"type":"size","value":["2","3"]}])", hex("1D 21 23")},
        {"size clamped", R"([{"type":"size","value":[9,-1]}])", hex("1D 21 70")},
        {"size one element", R"([{"type":"size","value":[3]}])", hex("1D 21 30")},
        {"size not an array", R"([{"type":"size","value":"2"}])", hex("1D 21 00")},
        {"size empty array", R"([{"type":"size","value":[]}])", hex("1D 21 00")},
        {"size bad elements", R"([{"type":"size","value":[null,"x"]}])", hex("1D 21 00")},
        {"marginleft clamped high", R"([{"type":"marginleft","value":300}])", hex("1B 6C FF")},
        {"marginleft clamped low", R"([{"type":"marginleft","value":-3}])", hex("1B 6C 00")},
        {"marginleft text", R"([{"type":"marginleft","value":"7"}])", hex("1B 6C 07")},
        {"code table low bits 300", R"([{"type":"setCharacterCodeTable","value":300}])", hex("1B 74 2C")},
        {"code table 256", R"([{"type":"setCharacterCodeTable","value":256}])", hex("1B 74 00")},
        {"code table -1", R"([{"type":"setCharacterCodeTable","value":-1}])", hex("1B 74 FF")},
        {"code table default", R"([{"type":"setCharacterCodeTable"}])", hex("1B 74 00")},
        {"cashdraw 5", R"([{"type":"cashdraw","value":5}])", hex("1B 70 01 19 FA")},
        {"cashdraw text 5 between blanks", R"([{"type":"cashdraw","value":" 5 "}])", hex("1B 70 01 19 FA")},
        {"cashdraw 2", R"([{"type":"cashdraw","value":2}])", hex("1B 70 00 19 FA")},
        {"cashdraw 1", R"([{"type":"cashdraw","value":1}])", hex("1B 70 00 19 FA")},
        {"cashdraw default", R"([{"type":"cashdraw"}])", hex("1B 70 00 19 FA")},
    });
}

TEST(RenderEscpos, StyleCodes)
{
    // Builds the three codes that one style command emits: 1B 45 with the bold flag, then 1B 34
    // when italic or 1B 35 otherwise, then 1B 2D with the underline level 0, 1 or 2.
    const auto style = [](int b, bool i, int u) {
        return Bytes{0x1B, 0x45, static_cast<std::uint8_t>(b), 0x1B, static_cast<std::uint8_t>(i ? 0x34 : 0x35),
                     0x1B, 0x2D, static_cast<std::uint8_t>(u)};
    };
    // Letters are recognised only in the order B, I, U, followed by an optional 2, in any case.
    // Another order such as UB, or no value, resets all three. The dotless ı works because
    // upper-casing turns it into I.
    check({
        {"B", R"([{"type":"style","value":"B"}])", style(1, false, 0)},
        {"I", R"([{"type":"style","value":"I"}])", style(0, true, 0)},
        {"U", R"([{"type":"style","value":"U"}])", style(0, false, 1)},
        {"BI", R"([{"type":"style","value":"BI"}])", style(1, true, 0)},
        {"bu lower case", R"([{"type":"style","value":"bu"}])", hex("1B 45 01 1B 35 1B 2D 01")},
        {"IU", R"([{"type":"style","value":"IU"}])", style(0, true, 1)},
        {"U2", R"([{"type":"style","value":"U2"}])", style(0, false, 2)},
        {"BIU", R"([{"type":"style","value":"BIU"}])", style(1, true, 1)},
        {"BU2", R"([{"type":"style","value":"BU2"}])", style(1, false, 2)},
        {"iu2", R"([{"type":"style","value":"iu2"}])", style(0, true, 2)},
        {"BIU2", R"([{"type":"style","value":"BIU2"}])", style(1, true, 2)},
        {"normal", R"([{"type":"style","value":"normal"}])", hex("1B 45 00 1B 35 1B 2D 00")},
        {"UB is another order: normal", R"([{"type":"style","value":"UB"}])", style(0, false, 0)},
        {"no value: normal", R"([{"type":"style"}])", style(0, false, 0)},
        {"dotless i upper-cases to I", R"([{"type":"style","value":"bı"}])", style(1, true, 0)},
    });
}

TEST(RenderEscpos, QrCode)
{
    const Bytes head = hex("1D 28 6B 04 00 31 41 32 00  1D 28 6B 03 00 31 43 06  1D 28 6B 03 00 31 45 31");
    const Bytes print = hex("1D 28 6B 03 00 31 51 30");
    const std::string max(7000, '7');
    // The store command is 1D 28 6B pL pH 31 50 30 followed by the UTF-8 bytes, where pL pH is the
    // data length plus 3, low byte first. So abc gives 06 00, and 7000 bytes give 7003, that is 5B
    // 1B. Above 7000 bytes, or with empty or missing data, nothing is sent, not even the setup
    // commands.
    check({
        {"abc", R"([{"type":"qrcode","value":"abc"}])",
         head + hex("1D 28 6B 06 00 31 50 30 61 62 63") + print},
        {"qrimage is the same", R"([{"type":"qrimage","value":"abc"}])",
         head + hex("1D 28 6B 06 00 31 50 30 61 62 63") + print},
        {"UTF-8 bytes as they stand", R"([{"type":"qrcode","value":"é"}])",
         head + hex("1D 28 6B 05 00 31 50 30 C3 A9") + print},
        {"number as text", R"([{"type":"qrcode","value":42}])", head + hex("1D 28 6B 05 00 31 50 30 34 32") + print},
        {"7000 bytes printed", R"([{"type":"qrcode","value":")" + max + R"("}])",
         head + hex("1D 28 6B 5B 1B 31 50 30") + text(max) + print},
        {"7001 bytes: nothing", R"([{"type":"qrcode","value":")" + max + R"(7"}])", {}},
        {"empty: nothing", R"([{"type":"qrcode","value":""}])", {}},
        {"no value: nothing", R"([{"type":"qrcode"}])", {}},
    });
}

TEST(RenderEscpos, Barcode)
{
    // Sent before the data of every barcode. The next byte is the data length plus 2, which counts
    // the 7B 42 that comes before the data.
    const Bytes frame = hex("1D 68 A2 1D 48 02 1D 6B 49");
    const std::string longest(253, '9');
    // Sits at the 253 limit in UTF-8 bytes but is only 127 characters. Each é is sent as the
    // single byte E9, so the length byte is 127 + 2, that is 81.
    std::string wide;  // 126 two-byte characters and one digit: 253 bytes, 127 characters
    for (int i = 0; i < 126; ++i) wide += "é";
    wide += "1";
    Bytes wide_bytes(126, 0xE9);
    wide_bytes.push_back('1');
    // Data longer than 253 characters, or empty data, sends nothing. An object gives its text
    // field, and an object without one prints as JSON, so {"a":1} is 7 characters and its length
    // byte is 09.
    check({
        {"text", R"([{"type":"barcode","value":"12345"}])", frame + hex("07 7B 42 31 32 33 34 35")},
        {"object with text", R"([{"type":"barcode","value":{"text":"A1","width":2}}])", frame + hex("04 7B 42 41 31")},
        {"number", R"([{"type":"barcode","value":12}])", frame + hex("04 7B 42 31 32")},
        {"object without text prints its JSON", R"([{"type":"barcode","value":{"a":1}}])",
         frame + hex("09 7B 42") + text(R"({"a":1})")},
        {"253 bytes", R"([{"type":"barcode","value":")" + longest + R"("}])", frame + hex("FF 7B 42") + text(longest)},
        {"254 bytes: nothing", R"([{"type":"barcode","value":")" + longest + R"(9"}])", {}},
        {"length counts characters", R"([{"type":"barcode","value":")" + wide + R"("}])",
         frame + hex("81 7B 42") + wide_bytes},
        {"empty: nothing", R"([{"type":"barcode","value":""}])", {}},
        {"object with empty text: nothing", R"([{"type":"barcode","value":{"text":null}}])", {}},
    });
}

TEST(RenderEscpos, UnknownAndIgnoredCommandsLeaveTheRestRendered)
{
    // Elements that are not objects, or that lack a string type, or that have an unknown type, are
    // skipped and the list goes on. Type names match case-sensitively, so Text and TEXT print
    // nothing. The model, encode, marginright and marginbottom commands emit no bytes, and keys
    // other than type and value are ignored.
    check({
        {"beep", R"([{"type":"beep"},{"type":"text","value":"a"}])", text("a\n")},
        {"no type", R"([{"value":"x"},{"type":"text","value":"a"}])", text("a\n")},
        {"type not a text", R"([{"type":7,"value":"x"},{"type":"text","value":"a"}])", text("a\n")},
        {"type names are case-sensitive", R"([{"type":"Text","value":"x"},{"type":"TEXT","value":"x"}])", {}},
        {"elements that are not objects", R"([5,"text",null,[1],{"type":"text","value":"a"}])", text("a\n")},
        {"ignored settings", R"([{"type":"model","value":1},{"type":"encode","value":"x"},
            {"type":"marginright","value":1},{"type":"marginright ","value":1},{"type":"marginbottom"}])",
         {}},
        {"other keys of a command are ignored", R"([{"type":"text","value":"a","style":"B","extra":[1]}])", text("a\n")},
    });
}

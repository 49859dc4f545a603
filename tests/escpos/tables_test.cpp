// "table" and "tableCustom": widths, cuts, fill, alignment and per-cell style.

#include "escpos/render.hpp"

#include "bytes_helpers.hpp"

#include <gtest/gtest.h>

using namespace escpos_test;
using nlohmann::json;

namespace {

Bytes spaces(std::size_t n) { return repeat(n, ' '); }
const Bytes lf = hex("0A");
// What style B emits, while normal resets all three codes. A styled cell wraps only its text in
// these two, not its padding.
const Bytes bold = hex("1B 45 01 1B 35 1B 2D 00");
const Bytes normal = hex("1B 45 00 1B 35 1B 2D 00");

}  // namespace

// Each cell gets the line width divided by the cell count, rounded down. So 48 / 3 is 16 and Item
// gets 12 spaces, while 48 / 5 is 9 and leaves 3 columns unprinted. A cell longer than its share
// prints whole, and the next cell starts right after it: 30 x's, then b padded to 24. Widths count
// characters, so é€ in a 4-column cell gets two spaces.
TEST(RenderTable, CellsShareTheLineEvenly)
{
    const std::string thirty(30, 'x');
    check({
        {"three cells at 48", R"([{"type":"table","value":["Item","Qty","Price"]}])",
         text("Item") + spaces(12) + text("Qty") + spaces(13) + text("Price") + spaces(11) + lf},
        {"five cells: 9 each, remainder empty", R"([{"type":"table","value":["a","b","c","d","e"]}])",
         text("a") + spaces(8) + text("b") + spaces(8) + text("c") + spaces(8) + text("d") + spaces(8) + text("e")
             + spaces(8) + lf},
        {"long cell printed whole and pushes the next", R"([{"type":"table","value":[")" + thirty + R"(","b"]}])",
         text(thirty) + text("b") + spaces(23) + lf},
        {"numbers and null cells", R"([{"type":"table","value":[1.5,null]}])", text("1.5") + spaces(21) + spaces(24) + lf},
        {"width counts characters, not bytes", R"([{"type":"table","value":["é€","x"]}])",
         hex("E9 3F") + spaces(2) + text("x") + spaces(3) + lf, 8},
        {"follows the font rule", R"([{"type":"font","value":"a"},{"type":"table","value":["a","b"]}])",
         hex("1B 4D 00") + text("a") + spaces(20) + text("b") + spaces(20) + lf},
        {"empty array: nothing", R"([{"type":"table","value":[]}])", {}},
        {"not an array: nothing", R"([{"type":"table","value":"Item"}])", {}},
    });
}

// A fraction width takes that share of the line (0.5 of 48 is 24), and cols gives an absolute
// count. Text longer than its width is cut by characters. Right puts the spare columns before the
// text, and center splits them with the odd one after, so 8 - 3 gives 2 before and 3 after. Any
// other align, or one that is not text, goes left.
TEST(RenderTableCustom, WidthsCutsAndAlignment)
{
    // A cell without a usable width or cols shares the line evenly, so two default cells get 24
    // each. A negative width gives 0, and a width that is not a number falls through to cols. Cols
    // that are negative, written as 2.0, or given as text fall through to the default, here 48 / 3
    // = 16. A zero-width cell prints no text but still emits its style codes.
    check({
        {"fraction width and absolute cols, right aligned",
         R"([{"type":"tableCustom","value":[{"text":"Total","width":0.5},{"text":"9.50","cols":10,"align":"right"}]}])",
         text("Total") + spaces(19) + spaces(6) + text("9.50") + lf},
        {"cut to cols", R"([{"type":"tableCustom","value":[{"text":"ABCDEFGH","cols":4}]}])", text("ABCD") + lf},
        {"cut counts characters across ASCII and the rest",
         R"([{"type":"tableCustom","value":[{"text":"aé€bc","cols":3},{"text":"é€ab","cols":3}]}])",
         hex("61 E9 3F E9 3F 61") + lf},
        {"center: odd space after", R"([{"type":"tableCustom","value":[{"text":"abc","cols":8,"align":"CENTER"}]}])",
         spaces(2) + text("abc") + spaces(3) + lf},
        {"other alignments go left", R"([{"type":"tableCustom","value":[{"text":"a","cols":3,"align":"RT"}]}])",
         text("a") + spaces(2) + lf},
        {"align not a text goes left", R"([{"type":"tableCustom","value":[{"text":"a","cols":3,"align":1}]}])",
         text("a") + spaces(2) + lf},
        {"style covers the text only", R"([{"type":"tableCustom","value":[{"text":"a","cols":3,"align":"right","style":"B"}]}])",
         spaces(2) + bold + text("a") + normal + lf},
        {"style not a text is ignored", R"([{"type":"tableCustom","value":[{"text":"a","cols":2,"style":1}]}])",
         text("a") + spaces(1) + lf},
        {"default width", R"([{"type":"tableCustom","value":[{"text":"a"},{"text":12}]}])",
         text("a") + spaces(23) + text("12") + spaces(22) + lf},
        {"cell that is not an object is an empty cell", R"([{"type":"tableCustom","value":["x",{"text":"a"}]}])",
         spaces(24) + text("a") + spaces(23) + lf},
        {"width of a negative number is 0", R"([{"type":"tableCustom","value":[{"text":"a","width":-1},{"text":"b","cols":1}]}])",
         text("b") + lf},
        {"width not a number falls through to cols",
         R"([{"type":"tableCustom","value":[{"text":"abc","width":"0.5","cols":2}]}])", text("ab") + lf},
        {"cols that are not whole and non-negative fall through to the default",
         R"([{"type":"tableCustom","value":[{"text":"a","cols":-1},{"text":"b","cols":2.0},{"text":"c","cols":"5"}]}])",
         text("a") + spaces(15) + text("b") + spaces(15) + text("c") + spaces(15) + lf},
        {"width 0 cell prints nothing", R"([{"type":"tableCustom","value":[{"text":"abc","cols":0,"style":"B"}]}])",
         bold + normal + lf},
        {"cut counts characters", R"([{"type":"tableCustom","value":[{"text":"é€x","cols":2}]}])", hex("E9 3F") + lf},
    });
}

// The cells may come as a bare array, or as the column member of an object whose other keys are
// ignored. An empty array, a text value, or an object without column prints nothing, not even a
// line feed. With 3 columns, c takes 1 and the three cells without a width get 0, so only c
// prints.
TEST(RenderTableCustom, ShapesOfTheValue)
{
    const std::string cells = R"([{"text":"a","cols":2},{"text":"b","cols":2}])";
    const Bytes line = text("a b ") + lf;
    check({
        {"bare array", R"([{"type":"tableCustom","value":)" + cells + "}]", line},
        {"object with column", R"([{"type":"tableCustom","value":{"column":)" + cells + R"(,"other":1}}])", line},
        {"empty array: nothing, not even a line feed", R"([{"type":"tableCustom","value":[]}])", {}},
        {"text value: nothing", R"([{"type":"tableCustom","value":"abc"}])", {}},
        {"object without column: nothing", R"([{"type":"tableCustom","value":{"text":"a"}}])", {}},
        {"more cells than columns: default width 0",
         R"([{"type":"tableCustom","value":[{"text":"a"},{"text":"b"},{"text":"c","cols":1},{"text":"d"}]}])",
         text("c") + lf, 3},
    });
}

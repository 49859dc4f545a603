#include "text/lower_case.hpp"

#include <gtest/gtest.h>

#include <utility>

TEST(LowerCase, FullMapping)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ABC-123", "abc-123"},
        {"\u00c0\u00c9\u00de", "\u00e0\u00e9\u00fe"},          // Latin-1
        {"\u0416\u0401", "\u0436\u0451"},                      // Cyrillic
        {"\u1e9e", "\u00df"},                                  // capital sharp s
        {"\u0130", "i\u0307"},                                 // the one longer mapping
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // word-final sigma
        {"\u03a3\u0391", "\u03c3\u03b1"},                      // sigma at the start
        {"\u03a3", "\u03c3"},                                  // alone
        {"\u0391\u03a3'\u0392", "\u03b1\u03c3'\u03b2"},        // apostrophe inside a word
        {"\u0391\u03a3.", "\u03b1\u03c2."},                     // before punctuation
        {"\uff21", "\uff41"},                                   // fullwidth A
        {"\U00010400", "\U00010428"},                           // Deseret, four-byte UTF-8
        {"x\xff" "A", "x\xff" "a"},                            // bytes that are not UTF-8 stay
        {"a\xff\xbc\xa1" "B", "a\xff\xbc\xa1" "b"},
        {"\u039f\u03a3\xff", "\u03bf\u03c2\xff"},                 // a stray byte ends no word
    };
    for (const auto& [input, lower] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(tabro::text::to_lower_full(input), lower);
    }
}

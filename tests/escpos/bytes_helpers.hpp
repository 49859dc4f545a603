#pragma once
// Small helpers for writing expected printer bytes in tests.

#include "escpos/render.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace escpos_test {

using Bytes = std::vector<std::uint8_t>;

// "1B 40 0a" -> the three bytes; blanks are ignored.
inline Bytes hex(std::string_view digits)
{
    Bytes out;
    std::string pair;
    for (char c : digits) {
        if (c == ' ') continue;
        pair += c;
        if (pair.size() == 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
            pair.clear();
        }
    }
    return out;
}

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes repeat(std::size_t n, char c) { return Bytes(n, static_cast<std::uint8_t>(c)); }

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Readable form for failure messages: printable ASCII as is, other bytes as <hex>.
inline std::string show(const Bytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (auto b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '<') {
            out += static_cast<char>(b);
        } else {
            out += '<';
            out += digits[b >> 4];
            out += digits[b & 15];
            out += '>';
        }
    }
    return out;
}

struct Case {
    const char* name;
    std::string commands;  // a JSON array of command objects
    Bytes expected;
    std::optional<unsigned> columns = std::nullopt;
};

// Renders a command list written as JSON text.
inline Bytes render(const std::string& commands, std::optional<unsigned> columns = std::nullopt)
{
    const auto list = nlohmann::json::parse(commands);
    return tabro::escpos::render_escpos(list.get_ref<const nlohmann::json::array_t&>(), columns);
}

inline void check(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(render(c.commands, c.columns)), show(c.expected)) << c.commands;
    }
}

}  // namespace escpos_test

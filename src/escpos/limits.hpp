#pragma once
// Upper bounds on what one command list may make the renderer produce. Command lists come from
// the POS page and from the order server, so a single number in them (a feed count, a cell
// width) must not be able to make the program allocate without bound. Every bound sits far
// above anything a real receipt uses, so real jobs print exactly as written.

#include <cstddef>

namespace tabro::escpos {

// Line feeds of one "feed" command. The printer's own feed command takes at most 255 lines
// too; a longer feed only wastes paper.
inline constexpr long long max_feed_lines = 255;

// Width of a line in columns: the caller's column count and each custom-table cell width.
// The widest receipt paper (112 mm) in its smallest font holds fewer than 100 columns; a
// larger value can only be a mistake, and it would repeat spaces or dashes per line.
inline constexpr std::size_t max_line_columns = 512;

// Total bytes of one rendered list. A long receipt is a few kilobytes and a page with a
// full-width raster logo a few hundred; 8 MiB is a receipt metres long. A list that would
// go past it is cut before the command that crosses it, and the rest is skipped.
inline constexpr std::size_t max_output_bytes = 8 * 1024 * 1024;

// Nesting of a JSON value that a command prints as its JSON text (a "text" whose value is an
// array, say). Writing a value out takes one level of the stack per level of nesting, so a
// few hundred kilobytes of "[[[[..." would overflow the thread's stack. No receipt nests at
// all; a deeper value is read as the empty text.
inline constexpr std::size_t max_value_depth = 100;

}  // namespace tabro::escpos

// Text for a terminal, from bytes that pages and servers chose (titles, file
// names, links): nothing in it may move the cursor, change colours or set a
// window title, and a line that is redrawn in place must fit on one row.
//
//   TerminalSafeText("a\x1b[2Jb")        == "a?[2Jb"
//   TerminalSafeText("\xc2\x9b" "31m")   == "?31m"      (C1 control, CSI)
//   TerminalColumnsOf("烟火.mp3")         == 8
//   CutToColumns("烟火.mp3", 5)           == "烟火."
//   TerminalWidth(stderr)                 the window's width, else $COLUMNS, else 80
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pindrel {

// Control characters (C0, DEL, C1), the bidirectional overrides and bytes
// that are not UTF-8 become "?"; everything else stays as it is.
std::string TerminalSafeText(std::string_view utf8);

// The columns valid UTF-8 takes on a terminal: East Asian wide characters
// two, combining marks none, the rest one.
int TerminalColumnsOf(std::string_view utf8);

// The longest prefix of `utf8` (whole characters) that takes at most
// `columns` columns.
std::string CutToColumns(std::string_view utf8, int columns);

// The width of the terminal `out` writes to: its window size (TIOCGWINSZ),
// else a positive $COLUMNS, else 80.
int TerminalWidth(std::FILE* out);

}  // namespace pindrel

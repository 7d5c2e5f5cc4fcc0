// What the loopback servers and the tool programs read from header fields and
// command lines, each read in one place (the numbers with a checked
// conversion).
//
//   trim_field_value(" text/html\t") == "text/html"
//   parse_content_length(" 42 ") == 42, parse_content_length("-1") == nullopt
//   content_length_of_head("POST / HTTP/1.1\r\ncontent-length: 3") == 3
//   parse_port("8080") == 8080, parse_port("80x") == nullopt, parse_port("70000") == nullopt
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pindrel {

// A field value without the spaces and tabs around it (RFC 9110 §5.5).
std::string_view trim_field_value(std::string_view s);

// A Content-Length value: decimal digits only, with the spaces or tabs
// around them that a field value may have; nullopt for anything else (a sign,
// a second number, a value past 64 bits).
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The Content-Length of a head (lines ended by "\r\n"; the name in any letter
// case); 0 when it names none or its value cannot be read.
std::size_t content_length_of_head(std::string_view head);

// A port number from a command line: decimal digits only, within
// [lowest, highest]; nullopt for anything else.
std::optional<int> parse_port(std::string_view text, int lowest = 0, int highest = 65535);

}  // namespace pindrel

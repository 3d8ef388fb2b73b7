// The window description: a declarative text that lists a window's components
// in creation order with their stored settings and event bindings.
//
//   object Form9: TForm9
//     Caption = 'Ruvo教材'
//     object txtTime: TLabel
//       Align = alClient
//       Font.Height = -267
//     end
//   end
//
// Values: integers, 'strings' ('' for a quote, #nnnn for a character code,
// pieces joined by adjacency), identifiers (True, clWhite, alTop, handler
// names), sets [a, b] and binary data {0A1B...}. The reader is strict: any
// deviation raises EParserError naming the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

struct DescValue {
    enum class Kind { Integer, String, Ident, Set, Binary };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    std::wstring text;               // String and Ident
    std::vector<std::wstring> items; // Set
    std::vector<std::uint8_t> bytes; // Binary
};

struct DescProperty {
    std::wstring name; // dotted path, e.g. "Font.Height"
    DescValue value;
    int line = 0;
};

struct DescObject {
    std::wstring name;
    std::wstring className;
    std::vector<DescProperty> properties;
    std::vector<DescObject> children;
    int line = 0;
};

// Parses a UTF-8 description holding exactly one top-level object.
DescObject ParseDescription(std::string_view utf8);

} // namespace vcl

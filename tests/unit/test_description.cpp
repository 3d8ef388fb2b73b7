// The window description reader: what it accepts and how it refuses.
#include <gtest/gtest.h>

#include "vcl/Description.h"
#include "vcl/SysUtils.h"

using vcl::DescValue;
using vcl::ParseDescription;

TEST(Description, ReadsObjectsPropertiesAndAllValueKinds) {
    const auto root = ParseDescription(
        "\xEF\xBB\xBF"
        "object Form9: TForm9\n"
        "  Caption = 'Ruvo\xE6\x95\x99\xE6\x9D\x90'\n"
        "  Left = -5 // a comment\n"
        "  Font.Style = [fsBold, fsItalic]\n"
        "  Empty = []\n"
        "  Quote = 'it''s'#20316'x'\n"
        "  object Image1: TImage\n"
        "    Picture.Data = {\n"
        "      0A1bFf}\n"
        "    AutoSize = True\n"
        "  end\n"
        "end\n");
    EXPECT_EQ(root.name, L"Form9");
    EXPECT_EQ(root.className, L"TForm9");
    // A wrong count ends the test here, because the checks below index the properties in the order
    // of the text.
    ASSERT_EQ(root.properties.size(), 5u);
    EXPECT_EQ(root.properties[0].value.text, L"Ruvo\u6559\u6750");
    EXPECT_EQ(root.properties[1].value.integer, -5);
    EXPECT_EQ(root.properties[2].name, L"Font.Style");
    EXPECT_EQ(root.properties[2].value.items, (std::vector<std::wstring>{L"fsBold", L"fsItalic"}));
    EXPECT_TRUE(root.properties[3].value.items.empty());
    // Touching quoted pieces and character codes join into one string: 'it''s' gives it's, #20316
    // gives U+4F5C, and 'x' ends it.
    EXPECT_EQ(root.properties[4].value.text, L"it's\u4F5Cx");
    ASSERT_EQ(root.children.size(), 1u);
    const auto& image = root.children[0];
    EXPECT_EQ(image.properties[0].value.kind, DescValue::Kind::Binary);
    // Hex digits pair up in either case, the high digit first: 0A, 1b, Ff.
    EXPECT_EQ(image.properties[0].value.bytes, (std::vector<std::uint8_t>{0x0A, 0x1B, 0xFF}));
    EXPECT_EQ(image.properties[1].value.kind, DescValue::Kind::Ident);
    EXPECT_EQ(image.properties[1].line, 10);
}

TEST(Description, RefusesMalformedTextNamingTheLine) {
    const struct {
        const char* text;
        const wchar_t* message;
    } cases[] = {
        {"", L"Line 1: expected 'object'"},
        {"object Form9 TForm9\nend", L"Line 1: expected ':'"},
        {"object Form9: TForm9\n  Left 5\nend", L"Line 2: expected '='"},
        {"object Form9: TForm9\n  Left = \nend", L"Line 3: expected a value"},
        {"object Form9: TForm9\n  Caption = 'open\nend", L"Line 2: unterminated string"},
        {"object Form9: TForm9\n  Data = {0A1}\nend", L"Line 2: odd number of hex digits in binary value"},
        {"object Form9: TForm9\n  Data = {0G}\nend", L"Line 2: bad character in binary value"},
        {"object Form9: TForm9\n  Left = 99999999999\nend", L"Line 2: number out of range"},
        {"object Form9: TForm9\n  Left = 12px\nend", L"Line 2: malformed number"},
        {"object Form9: TForm9\n  S = [a b]\nend", L"Line 2: expected ','"},
        {"object Form9: TForm9\n  object A: TLabel\n", L"Line 3: missing 'end' of object A"},
        {"object Form9: TForm9\nend\nend", L"Line 3: text after the final 'end'"},
        {"object Form9: TForm9\n  C = #99999\nend", L"Line 2: character code out of range"},
    };
    for (const auto& c : cases) {
        try {
            ParseDescription(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.text;
        }
    }
}

TEST(Description, RefusesNestingBeyondItsLimit) {
    // The 40 objects have distinct names and as many 'end' lines, so depth is the one ground for
    // refusal. This shows that 40 levels are too many, not where the limit lies.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "object A" + std::to_string(i) + ": TPanel\n";
    for (int i = 0; i < 40; ++i) text += "end\n";
    EXPECT_THROW(ParseDescription(text), EParserError);
}

/*
 * Reads the window description with a recursive-descent parser that works straight on the text,
 * without a separate token pass. ParseDescription drops a byte order mark and hands over to
 * Document, which reads one Object; Object reads its properties through Value and calls itself for
 * nested objects. They share one cursor and one line count, and SkipBlank is what advances that
 * count. The first error throws, so a caller gets the whole tree or nothing.
 */
#include "Description.h"

#include <cctype>

#include "SysUtils.h"

namespace vcl {
namespace {

// Nesting deeper than this is refused rather than recursed into.
constexpr int kMaxDepth = 32;
// Binary values larger than this are refused.
constexpr std::size_t kMaxBinary = 16u << 20;

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    DescObject Document() {
        SkipBlank();
        DescObject root = Object(0);
        SkipBlank();
        if (pos_ != s_.size()) Fail("text after the final 'end'");
        return root;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;

    // Throws, so callers need no return after it. The line named is the cursor's: when a value is
    // missing at a line's end, the blanks are already skipped and the next token's line is given.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EParserError(L"Line " + IntToStr(line_) + L": " + Utf8ToWide(what));
    }

    bool AtEnd() const { return pos_ >= s_.size(); }
    // The zero at the end of the text matches no token, so callers can test the next character
    // without asking AtEnd first.
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

    // Skips spaces, tabs, line ends and // comments.
    void SkipBlank() {
        while (!AtEnd()) {
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (!AtEnd() && s_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    // The cast matters: a byte above 127 may be negative as a char, which the C character
    // functions must not be given.
    static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    std::string Ident(const char* what) {
        SkipBlank();
        if (!IdentStart(Peek())) Fail(std::string("expected ") + what);
        const std::size_t start = pos_;
        while (!AtEnd() && IdentChar(s_[pos_])) ++pos_;
        return std::string(s_.substr(start, pos_ - start));
    }

    void Expect(char c) {
        SkipBlank();
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    DescObject Object(int depth) {
        // The root has depth 0, so 33 levels pass and the 34th is refused, which bounds the use of
        // the stack.
        if (depth > kMaxDepth) Fail("objects nested too deeply");
        SkipBlank();
        DescObject obj;
        obj.line = line_;
        if (Ident("'object'") != "object") Fail("expected 'object'");
        obj.name = Utf8ToWide(Ident("a component name"));
        Expect(':');
        obj.className = Utf8ToWide(Ident("a class name"));
        for (;;) {
            SkipBlank();
            if (AtEnd()) Fail("missing 'end' of object " + std::string(obj.name.begin(), obj.name.end()));
            const std::size_t mark = pos_;
            const int markLine = line_;
            const std::string word = Ident("a property, 'object' or 'end'");
            if (word == "end") return obj;
            if (word == "object") {
                // Steps back to the word itself, since the nested call reads 'object' again as its
                // own first word.
                pos_ = mark;
                line_ = markLine;
                obj.children.push_back(Object(depth + 1));
                continue;
            }
            DescProperty prop;
            prop.line = line_;
            std::string path = word;
            // The dot must follow the name directly, as no blanks are skipped before it:
            // Font.Height becomes one path, while "Font .Height" fails at the expected '='.
            while (Peek() == '.') {
                ++pos_;
                path += '.' + Ident("a property name after '.'");
            }
            prop.name = Utf8ToWide(path);
            Expect('=');
            prop.value = Value();
            obj.properties.push_back(std::move(prop));
        }
    }

    DescValue Value() {
        SkipBlank();
        DescValue v;
        const char c = Peek();
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            v.kind = DescValue::Kind::Integer;
            v.integer = Integer();
        } else if (c == '\'' || c == '#') {
            v.kind = DescValue::Kind::String;
            v.text = String();
        } else if (c == '[') {
            v.kind = DescValue::Kind::Set;
            ++pos_;
            SkipBlank();
            // The empty set ends here; in the loop below an element must follow each comma, so
            // [a,] is refused.
            if (Peek() == ']') {
                ++pos_;
                return v;
            }
            for (;;) {
                v.items.push_back(Utf8ToWide(Ident("a set element")));
                SkipBlank();
                if (Peek() == ']') {
                    ++pos_;
                    break;
                }
                Expect(',');
            }
        } else if (c == '{') {
            v.kind = DescValue::Kind::Binary;
            ++pos_;
            v.bytes = Binary();
        } else if (IdentStart(c)) {
            v.kind = DescValue::Kind::Ident;
            const std::size_t mark = pos_;
            const std::string word = Ident("a value");
            // Without this test, a property with no value would take the object's closing 'end' as
            // its value, and the error would surface far from its cause.
            if (word == "end" || word == "object") {
                pos_ = mark;
                Fail("expected a value");
            }
            v.text = Utf8ToWide(word);
        } else {
            Fail("expected a value");
        }
        return v;
    }

    std::int64_t Integer() {
        bool negative = false;
        if (Peek() == '-') {
            negative = true;
            ++pos_;
        }
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("expected digits");
        std::int64_t value = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            value = value * 10 + (s_[pos_] - '0');
            // Tested after each digit, so the product stays far below the 64-bit limit. The bound
            // is on the magnitude, before the sign: -4294967295 passes, 4294967296 does not.
            if (value > 0xFFFFFFFFll) Fail("number out of range");
            ++pos_;
        }
        if (IdentChar(Peek())) Fail("malformed number");
        return negative ? -value : value;
    }

    std::wstring String() {
        std::string utf8;
        std::wstring out;
        const auto flush = [&] {
            out += Utf8ToWide(utf8);
            utf8.clear();
        };
        bool any = false;
        // The pieces must touch, since no blanks are skipped between them: 'a'#98'c' gives abc.
        for (;;) {
            const char c = Peek();
            if (c == '\'') {
                ++pos_;
                for (;;) {
                    // Refusing a line end inside quotes also keeps the line count right, which
                    // this loop does not advance.
                    if (AtEnd() || s_[pos_] == '\n') Fail("unterminated string");
                    if (s_[pos_] == '\'') {
                        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                            utf8 += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    utf8 += s_[pos_++];
                }
            } else if (c == '#') {
                ++pos_;
                if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("expected a character code after '#'");
                const std::int64_t code = Integer();
                if (code < 0 || code > 0xFFFF) Fail("character code out of range");
                // Text gathered so far goes out before the character code, or the two would change
                // places.
                flush();
                out += static_cast<wchar_t>(code);
            } else {
                break;
            }
            any = true;
        }
        if (!any) Fail("expected a string");
        flush();
        return out;
    }

    std::vector<std::uint8_t> Binary() {
        std::vector<std::uint8_t> bytes;
        // The first hex digit of a pair waits here, with -1 for none: for 0A it holds 0, then 0 <<
        // 4 | 10 gives the byte 10. Blanks may stand even inside a pair.
        int half = -1;
        for (;;) {
            SkipBlank();
            if (AtEnd()) Fail("unterminated binary value");
            const char c = s_[pos_++];
            if (c == '}') break;
            int nibble;
            if (c >= '0' && c <= '9') {
                nibble = c - '0';
            } else if (c >= 'A' && c <= 'F') {
                nibble = c - 'A' + 10;
            } else if (c >= 'a' && c <= 'f') {
                nibble = c - 'a' + 10;
            } else {
                Fail("bad character in binary value");
            }
            if (half < 0) {
                half = nibble;
            } else {
                if (bytes.size() >= kMaxBinary) Fail("binary value too large");
                bytes.push_back(static_cast<std::uint8_t>(half << 4 | nibble));
                half = -1;
            }
        }
        if (half >= 0) Fail("odd number of hex digits in binary value");
        return bytes;
    }
};

} // namespace

DescObject ParseDescription(std::string_view utf8) {
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    return Parser(utf8).Document();
}

} // namespace vcl

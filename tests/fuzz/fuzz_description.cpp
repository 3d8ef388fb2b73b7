// Feeds arbitrary bytes to the window description reader. Any input must end
// in a parsed object tree or an EParserError; anything else the sanitizers or
// libFuzzer report is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vcl/Description.h"
#include "vcl/SysUtils.h"

namespace {

// Walks the tree so that every stored value is read back.
std::size_t Visit(const vcl::DescObject& obj) {
    std::size_t n = obj.name.size() + obj.className.size();
    for (const auto& p : obj.properties) {
        n += p.name.size() + p.value.text.size() + p.value.items.size() + p.value.bytes.size();
    }
    for (const auto& child : obj.children) n += Visit(child);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const vcl::DescObject root = vcl::ParseDescription(std::string_view(reinterpret_cast<const char*>(data), size));
        volatile std::size_t sink = Visit(root);
        (void)sink;
    } catch (const EParserError&) {
    }
    return 0;
}

// The resources of an exe, read and rewritten from outside.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

// A resource type or name: a number or a text.
struct ResourceId {
    ULONG_PTR number = 0;
    std::wstring text;
    explicit ResourceId(LPCWSTR id);
    LPCWSTR Get() const { return text.empty() ? MAKEINTRESOURCEW(number) : text.c_str(); }
    bool Is(LPCWSTR id) const;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    WORD language;
    Bytes data;
};

// Every resource of the exe, in the order the system lists them.
std::vector<Resource> ResourcesOf(const std::wstring& exe);

// One resource of the exe, or nothing when it has none of that type and name.
std::optional<Bytes> ResourceOf(const std::wstring& exe, LPCWSTR type, LPCWSTR name);

// Copies the exe with one resource replaced by data, or left out when data is
// empty; false when it has no such resource or the copy fails. The copy is
// written afresh with every resource, since Wine's resource updater forgets a
// removal when it is asked to keep the existing resources.
bool CopyWithResource(const std::wstring& from, const std::wstring& to, LPCWSTR type, LPCWSTR name,
                      const std::optional<Bytes>& data);

} // namespace e2e

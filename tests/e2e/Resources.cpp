/*
 * Loads an exe as plain data and walks its resources in three nested enumerations: types, then the
 * names of each type, then the languages of each name. The list under construction travels through
 * all three as a LONG_PTR. Lookup and copying both work from the finished list, which owns its
 * bytes and so outlives the loaded module.
 */
#include "Resources.h"

namespace e2e {

ResourceId::ResourceId(LPCWSTR id) {
    // A numeric id sits in the pointer value itself and must not be read as text; a real string is
    // copied.
    if (IS_INTRESOURCE(id)) number = reinterpret_cast<ULONG_PTR>(id);
    else text = id;
}

bool ResourceId::Is(LPCWSTR id) const {
    return IS_INTRESOURCE(id) ? text.empty() && number == reinterpret_cast<ULONG_PTR>(id)
                              : !text.empty() && _wcsicmp(text.c_str(), id) == 0;
}

namespace {

// The enumeration callbacks are plain functions: on 32-bit Windows they must be stdcall.
BOOL CALLBACK AddLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR all) {
    HRSRC info = FindResourceExW(module, type, name, language);
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (bytes) {
        // The locked bytes belong to the module, which ResourcesOf frees, so they are copied. A
        // resource that cannot be loaded is skipped.
        reinterpret_cast<std::vector<Resource>*>(all)->push_back(
            {ResourceId(type), ResourceId(name), language, Bytes(bytes, bytes + SizeofResource(module, info))});
    }
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR all) {
    EnumResourceLanguagesW(module, type, name, AddLanguage, all);
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR all) {
    EnumResourceNamesW(module, type, AddName, all);
    return TRUE;
}

} // namespace

std::vector<Resource> ResourcesOf(const std::wstring& exe) {
    std::vector<Resource> all;
    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image) return all;
    EnumResourceTypesW(image, AddType, reinterpret_cast<LONG_PTR>(&all));
    FreeLibrary(image);
    return all;
}

std::optional<Bytes> ResourceOf(const std::wstring& exe, LPCWSTR type, LPCWSTR name) {
    for (Resource& r : ResourcesOf(exe)) {
        // With several languages, the first one listed wins.
        if (r.type.Is(type) && r.name.Is(name)) return std::move(r.data);
    }
    return std::nullopt;
}

bool CopyWithResource(const std::wstring& from, const std::wstring& to, LPCWSTR type, LPCWSTR name,
                      const std::optional<Bytes>& data) {
    std::vector<Resource> resources = ResourcesOf(from);
    if (resources.empty() || !CopyFileW(from.c_str(), to.c_str(), FALSE)) return false;
    HANDLE update = BeginUpdateResourceW(to.c_str(), TRUE);
    if (!update) return false;
    bool ok = true;
    bool found = false;
    for (Resource& r : resources) {
        if (r.type.Is(type) && r.name.Is(name)) {
            found = true;
            // Every language of the matching resource is left out, or gets the same data.
            if (!data) continue;
            r.data = *data;
        }
        ok = ok && UpdateResourceW(update, r.type.Get(), r.name.Get(), r.language, r.data.data(),
                                   static_cast<DWORD>(r.data.size()));
    }
    ok = ok && found;
    // After a failure the second argument discards the updates, leaving the plain copy at the
    // target path.
    return EndUpdateResourceW(update, !ok) && ok;
}

} // namespace e2e

// COM and the system libraries that the accessible objects need: loaded from
// the system directory when first asked for (Ole_win.cpp), so that a program
// that no reader looks at never loads them, and importing them would have
// them looked for beside the exe before any of the program's code runs.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <oleacc.h>

#include <utility>

#include "Native.h"

namespace vcl::win32 {

// A library loaded from the system directory, freed when the owner goes.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name) : module_(LoadSystemLibrary(name)) {}
    ~SystemLibrary() {
        if (module_) FreeLibrary(module_);
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;
    // The exported function, or null.
    template <class Fn>
    Fn Function(const char* name) const {
        return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
    }

private:
    HMODULE module_;
};

// COM and the accessibility library, for the GUI thread: loaded once, with
// COM initialised as a single-threaded apartment (the clients' calls arrive
// as messages through the program's message loop); uninitialised and freed at
// the program's end.
class OleRuntime {
public:
    // The runtime, loaded on the first call; null when the system lacks a part.
    static const OleRuntime* Get() noexcept;
    OleRuntime(const OleRuntime&) = delete;
    OleRuntime& operator=(const OleRuntime&) = delete;

    decltype(&::LresultFromObject) LresultFromObject = nullptr;
    decltype(&::CreateStdAccessibleObject) CreateStdAccessibleObject = nullptr;
    decltype(&::CoDisconnectObject) CoDisconnectObject = nullptr;
    decltype(&::SysAllocStringLen) SysAllocStringLen = nullptr;

private:
    OleRuntime();
    ~OleRuntime();

    // Freed in the reverse order: the accessibility library first.
    SystemLibrary ole32_{L"ole32.dll"};
    SystemLibrary oleaut32_{L"oleaut32.dll"};
    SystemLibrary oleacc_{L"oleacc.dll"};
    decltype(&::CoUninitialize) uninitialize_ = nullptr;
    bool initialized_ = false;
    bool complete_ = false;
};

// A COM reference, released when the owner goes.
template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* adopted) : p_(adopted) {}
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef&& o) noexcept {
        if (this != &o) {
            if (p_) p_->Release();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

} // namespace vcl::win32

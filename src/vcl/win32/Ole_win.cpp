// COM and the accessibility library, loaded when the first reader asks
// (Ole.h).
#include "Ole.h"

namespace vcl::win32 {

const OleRuntime* OleRuntime::Get() noexcept {
    static const OleRuntime runtime;
    return runtime.complete_ ? &runtime : nullptr;
}

OleRuntime::OleRuntime() {
    using InitializeFn = decltype(&::CoInitializeEx);
    uninitialize_ = ole32_.Function<decltype(&::CoUninitialize)>("CoUninitialize");
    const auto initialize = ole32_.Function<InitializeFn>("CoInitializeEx");
    CoDisconnectObject = ole32_.Function<decltype(CoDisconnectObject)>("CoDisconnectObject");
    SysAllocStringLen = oleaut32_.Function<decltype(SysAllocStringLen)>("SysAllocStringLen");
    LresultFromObject = oleacc_.Function<decltype(LresultFromObject)>("LresultFromObject");
    CreateStdAccessibleObject = oleacc_.Function<decltype(CreateStdAccessibleObject)>("CreateStdAccessibleObject");
    if (!initialize || !uninitialize_ || !CoDisconnectObject || !SysAllocStringLen || !LresultFromObject ||
        !CreateStdAccessibleObject) {
        return;
    }
    const HRESULT hr = initialize(nullptr, COINIT_APARTMENTTHREADED);
    // Already initialised this way counts too (S_FALSE), and is balanced
    // as well; a thread in the other model cannot serve objects this way.
    initialized_ = SUCCEEDED(hr);
    complete_ = initialized_;
}

OleRuntime::~OleRuntime() {
    if (initialized_) uninitialize_();
}

} // namespace vcl::win32

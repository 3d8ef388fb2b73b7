#include "Announcements.h"

#include <ole2.h>
#include <oleacc.h>

#include <algorithm>

namespace e2e {

namespace {
// What the hook's callback, called on the listening thread, reports to.
thread_local std::function<void(HWND, LONG, LONG, DWORD)>* announced = nullptr;

void CALLBACK OnAnnouncement(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD at) {
    if (announced) (*announced)(hwnd, object, child, at);
}

std::wstring AnnouncedName(HWND hwnd, LONG object, LONG child) {
    IAccessible* accessible = nullptr;
    VARIANT id;
    VariantInit(&id);
    if (AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &accessible, &id) != S_OK ||
        !accessible) {
        return L"<no object>";
    }
    BSTR name = nullptr;
    const HRESULT hr = accessible->get_accName(id, &name);
    std::wstring text = SUCCEEDED(hr) && name ? std::wstring(name, SysStringLen(name)) : L"<no name>";
    SysFreeString(name);
    VariantClear(&id);
    accessible->Release();
    return text;
}
} // namespace

Announcements::Announcements(const Program& program) {
    HWND form = program.Window();
    const DWORD processId = program.ProcessId();
    thread_ = std::thread([this, form, processId] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, for the events and WM_QUIT
        std::function<void(HWND, LONG, LONG, DWORD)> record = [&](HWND hwnd, LONG object, LONG child, DWORD stamp) {
            if (hwnd != form || object != OBJID_CLIENT) return;
            // The stamp is the system's tick count when the program made the
            // announcement; it is placed on the driver's clock by the tick
            // count now.
            const auto now = Clock::now();
            const auto ago = static_cast<LONG>(GetTickCount() - stamp);
            Change change{AnnouncedName(hwnd, object, child), now - std::chrono::milliseconds(ago)};
            std::lock_guard<std::mutex> guard(lock_);
            changes_.push_back(std::move(change));
            heard_.notify_all();
        };
        announced = &record;
        const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                                   OnAnnouncement, processId, 0, WINEVENT_OUTOFCONTEXT);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!hook) problem_ = "SetWinEventHook failed with error " + std::to_string(GetLastError());
            threadId_ = GetCurrentThreadId();
            ready_ = true;
            heard_.notify_all();
        }
        while (hook && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        if (hook) UnhookWinEvent(hook);
        announced = nullptr;
        CoUninitialize();
    });
    std::unique_lock<std::mutex> guard(lock_);
    heard_.wait(guard, [&] { return ready_; });
}

Announcements::~Announcements() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
}

std::optional<Announcements::Change> Announcements::Next(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!heard_.wait_for(guard, timeout, [&] { return !changes_.empty(); })) return std::nullopt;
    Change change = std::move(changes_.front());
    changes_.pop_front();
    return change;
}

std::optional<Announcements::Change> Announcements::NextAfter(Clock::time_point since,
                                                              std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto change = Next(std::max(left, 0ms));
        if (!change || change->at >= since) return change;
    }
}

long long Announcements::After(const Change& change, Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(change.at - since).count();
}

} // namespace e2e

/*
 * Keeps a platform timer in step with the component's state. The setters and the end of loading
 * lead to UpdateTimer, which stops the timer and restarts it only if all conditions hold; Tick
 * then runs the handler.
 */
#include "Timer.h"

#include "Platform.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
    // Cleared first, so a Tick during the stop returns at once.
    enabled_ = false;
    vcl::platform::StopTimer(*this);
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned interval) {
    if (interval == interval_) return;
    interval_ = interval;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    vcl::platform::StopTimer(*this);
    // An interval of 0 leaves the timer stopped even when enabled.
    if (Loading() || !enabled_ || interval_ == 0 || !OnTimer) return;
    if (!vcl::platform::StartTimer(*this)) throw EOutOfResources(L"Not enough timers available");
}

void TTimer::Tick() {
    if (!enabled_ || !OnTimer) return;
    try {
        OnTimer(this);
    } catch (...) {
        HandleEventError(std::current_exception());
    }
}

void TTimer::Loaded() {
    TComponent::Loaded();
    UpdateTimer();
}

void TTimer::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                          vcl::DescriptionContext& context) {
    if (name == L"Enabled") {
        // Stored without the setter, so properties may come in any order; Loaded starts the timer.
        enabled_ = vcl::BooleanValue(v);
    } else if (name == L"Interval") {
        const int n = vcl::IntegerValue(v);
        // Tested before the cast, which would turn -1 into a huge interval.
        if (n < 0) throw Exception(L"Invalid property value: a negative interval");
        interval_ = static_cast<unsigned>(n);
    } else if (name == L"OnTimer") {
        OnTimer = context.MethodByName(vcl::IdentValue(v));
    } else {
        TComponent::ReadProperty(name, v, context);
    }
}

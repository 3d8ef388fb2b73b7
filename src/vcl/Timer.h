// The timer: ticks of a fixed interval while it is on.
#pragma once

#include "Classes.h"

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    // Switching on starts a full period; switching off stops all ticks, also
    // one already due. Setting the current value does nothing. Raises
    // EOutOfResources when the system refuses a timer.
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned interval);
    TNotifyEvent OnTimer;

    // Delivers one tick: calls OnTimer while the timer is on, passing any
    // error that escapes it to the application's error handling.
    void Tick();

    void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                      vcl::DescriptionContext& context) override;
    void Loaded() override;

private:
    void UpdateTimer();
    bool enabled_ = true;
    unsigned interval_ = 1000;
};

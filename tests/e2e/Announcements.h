// The program's own state as an assistive tool hears it, beside what the
// screen shows.
#pragma once

#include "Driver.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace e2e {

// The texts the program's time display takes, heard as an assistive tool
// hears them: the program announces each change of the display's text
// (EVENT_OBJECT_NAMECHANGE of the time label), the system stamps each
// announcement with the moment it was made, and a thread of the driver's own
// reads the label's accessible name as soon as it hears one. The screen may
// show a change seconds after the program made it (where the system enlarges
// the window on a loaded machine); the stamps are the moments of the
// program's own state.
class Announcements {
public:
    struct Change {
        std::wstring text;     // the label's name when the announcement was heard
        Clock::time_point at;  // when the program made it
    };
    // Starts listening to the program's announcements.
    explicit Announcements(const Program& program);
    ~Announcements();
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;
    // Whether the listener runs (its hook was set), or why not.
    const std::string& Problem() const { return problem_; }
    // The next change not yet taken, waiting up to the time-out for one.
    std::optional<Change> Next(std::chrono::milliseconds timeout = 5s);
    // The next change made at or after the moment, skipping earlier ones.
    std::optional<Change> NextAfter(Clock::time_point since, std::chrono::milliseconds timeout = 5s);
    // Milliseconds from `since` to a change.
    static long long After(const Change& change, Clock::time_point since);

private:
    std::mutex lock_;
    std::condition_variable heard_;
    std::deque<Change> changes_;
    std::string problem_;
    bool ready_ = false;
    DWORD threadId_ = 0;
    std::thread thread_;
};

} // namespace e2e

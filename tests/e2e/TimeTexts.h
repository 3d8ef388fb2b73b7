// Pictures of every text the time display can show ("1:00", 0:59 … 0:00),
// drawn the way the program draws them: blue Tahoma on white, centred
// horizontally, the line's top (height - line height) / 2 below the
// display's top.
//
// Anti-aliased glyphs can differ in a few pixels between the 32-bit and the
// 64-bit text rendering of the same system, so the pictures must come from a
// process of the program's own architecture: the driver asks the tool
// e2e_time_texts.exe built beside the program under test, and draws them
// itself only where there is none.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

struct TimeTexts {
    int width = 0;
    int height = 0;
    RECT ink{};                                // the rectangle that any of the texts inks
    std::vector<std::vector<unsigned>> pixels; // per text, the ink rectangle row by row, 0x00RRGGBB
};

// The texts in display order: "1:00", then 0:59 down to 0:00.
const std::vector<std::wstring>& TimeTextList();

// Draws them in this process for a display of the given size and font height.
TimeTexts DrawTimeTexts(int width, int height, int fontHeight);

bool SaveTimeTexts(const TimeTexts& texts, const std::wstring& path);
bool LoadTimeTexts(TimeTexts& texts, const std::wstring& path);

} // namespace e2e

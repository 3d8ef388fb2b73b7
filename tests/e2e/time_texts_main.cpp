// e2e_time_texts.exe WIDTH HEIGHT FONT_HEIGHT FILE
// Draws every text of the time display at that size (see TimeTexts.h) and
// saves the pictures to FILE. Exit code 0 on success, 3 when FILE cannot be
// written, else 1 or 2.
#include "TimeTexts.h"

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const int width = _wtoi(argv[1]);
    const int height = _wtoi(argv[2]);
    const int fontHeight = _wtoi(argv[3]);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 2;
    const e2e::TimeTexts texts = e2e::DrawTimeTexts(width, height, fontHeight);
    if (texts.pixels.empty()) return 1;
    return e2e::SaveTimeTexts(texts, argv[4]) ? 0 : 3;
}

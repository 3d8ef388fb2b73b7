// Builds the program's window from an arbitrary description over the stand-in
// window system, as the program's start-up does. Every input must give a
// window or an error of the class library; the sanitizers also see that a
// refused description frees everything built before the error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FakePlatform.h"
#include "ufZembrik.h"
#include "vcl/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fake::Reset();
    // As the program's start-up does before the window is built, so that
    // stored pictures are decoded too.
    vcl::RegisterPictureTypes();
    fake::Current().descriptions[L"TFORM9"].assign(reinterpret_cast<const char*>(data), size);
    Application = new TApplication();
    try {
        Application->CreateForm(Form9);
        // A window that was built is also laid out and walked like the real one.
        Form9->SetClientSize(Form9->ClientWidth() / 2, Form9->ClientHeight() + 7);
        Form9->FindNextControl(nullptr, true);
        Form9->RedrawClock(0, 9);
        // And its handlers run: Start, a tick, Reset.
        Form9->Button3->Click();
        Form9->tim1second->Tick();
        Form9->Button2->Click();
    } catch (const Exception&) {
    }
    delete Application;
    Form9 = nullptr;
    return 0;
}

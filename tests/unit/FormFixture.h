// Builds the program's window from its real description over the stand-in
// window system.
#pragma once

#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "ufZembrik.h"

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        // As the program's start-up does before the window is built.
        vcl::RegisterPictureTypes();
        // The description as the exe embeds it, the header picture put in.
        fake::Current().descriptions[L"TFORM9"] = fake::ReadFile(ZEMBRIK_BUILT_DESCRIPTION);
    }
    void TearDown() override {
        delete Application;
        Form9 = nullptr;
    }
    // Creates the application object and the window, as the program's start-up does.
    void Build() {
        Application = new TApplication();
        Application->CreateForm(Form9);
    }
    static TRect RectOf(const TControl* c) { return c->BoundsRect(); }
};

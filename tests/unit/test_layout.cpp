// Docking, scaling, placement and the tab cycle on plain values.
#include <gtest/gtest.h>

#include "vcl/Layout.h"

using vcl::Bounds;
using vcl::DockItem;
using vcl::TAlign;
using vcl::TRect;

namespace {
// The window's own strips as stored, docked into a client area of the given size.
std::vector<DockItem> DockWindow(int width, int height) {
    // The client strip comes first although it gets only what the other two leave, so the results
    // depend on alignment and not on list order. Callers use these indexes: 0 display, 1 header, 2
    // footer.
    std::vector<DockItem> items = {
        {TAlign::alClient, Bounds(0, 89, 1018, 538)},  // time display
        {TAlign::alTop, Bounds(0, 0, 1018, 89)},       // header
        {TAlign::alBottom, Bounds(0, 627, 1018, 112)}, // footer
    };
    // The rectangles are rewritten in place and the items keep their order.
    vcl::DockChildren({0, 0, width, height}, items);
    return items;
}
std::vector<DockItem> DockFooter(int width) {
    std::vector<DockItem> items = {
        {TAlign::alRight, Bounds(729, 0, 289, 112)}, // Close
        {TAlign::alLeft, Bounds(0, 0, 289, 112)},    // Reset
        {TAlign::alLeft, Bounds(289, 0, 289, 112)},  // Start
    };
    vcl::DockChildren({0, 0, width, 112}, items);
    return items;
}
} // namespace

TEST(Docking, DesignSizeGivesTheStoredRectangles) {
    const auto window = DockWindow(1018, 739);
    EXPECT_EQ(window[0].bounds, Bounds(0, 89, 1018, 538));
    EXPECT_EQ(window[1].bounds, Bounds(0, 0, 1018, 89));
    EXPECT_EQ(window[2].bounds, Bounds(0, 627, 1018, 112));
    const auto footer = DockFooter(1018);
    EXPECT_EQ(footer[0].bounds, Bounds(729, 0, 289, 112));
    EXPECT_EQ(footer[1].bounds, Bounds(0, 0, 289, 112));
    EXPECT_EQ(footer[2].bounds, Bounds(289, 0, 289, 112));
    // The gap left between Start and Close: 729 - (289 + 289) = 151.
    EXPECT_EQ(footer[0].bounds.Left - footer[2].bounds.Right, 151);
}

TEST(Docking, MaximisedStripsKeepTheirHeightsAndCloseMovesRight) {
    const auto window = DockWindow(1280, 977);
    EXPECT_EQ(window[1].bounds, Bounds(0, 0, 1280, 89));
    EXPECT_EQ(window[2].bounds, Bounds(0, 865, 1280, 112));
    // The display takes the remaining height, 977 - 89 - 112 = 776, starting below the header.
    EXPECT_EQ(window[0].bounds, Bounds(0, 89, 1280, 776));
    const auto footer = DockFooter(1280);
    // Close keeps its width and follows the right edge: 1280 - 289 = 991.
    EXPECT_EQ(footer[0].bounds, Bounds(991, 0, 289, 112));
    EXPECT_EQ(footer[1].bounds, Bounds(0, 0, 289, 112));
    EXPECT_EQ(footer[2].bounds, Bounds(289, 0, 289, 112));
}

TEST(Docking, NearerTheEdgeFirstAndUndockedStayPut) {
    // The left item at 300 is listed before the one at 0, yet the one at 0 docks first and takes 0
    // to 70; the other then moves up against it at 70. Both keep their widths and stretch from
    // height 10 to 89.
    std::vector<DockItem> items = {
        {TAlign::alLeft, Bounds(300, 0, 50, 10)},
        {TAlign::alLeft, Bounds(0, 0, 70, 10)},
        {TAlign::alNone, Bounds(958, 24, 60, 65)},
        {TAlign::alRight, Bounds(853, 0, 165, 89)},
    };
    vcl::DockChildren({0, 0, 1500, 89}, items);
    EXPECT_EQ(items[1].bounds, Bounds(0, 0, 70, 89));
    EXPECT_EQ(items[0].bounds, Bounds(70, 0, 50, 89));
    EXPECT_EQ(items[2].bounds, Bounds(958, 24, 60, 65));
    EXPECT_EQ(items[3].bounds, Bounds(1335, 0, 165, 89));
}

TEST(Docking, TooSmallAContainerNeverGivesNegativeSizes) {
    // Header and footer need 89 + 112 = 201 of height but only 150 is there, so plain subtraction
    // would leave the display -51 high.
    const auto window = DockWindow(100, 150);
    for (const auto& item : window) {
        EXPECT_GE(item.bounds.Width(), 0);
        EXPECT_GE(item.bounds.Height(), 0);
    }
}

TEST(Scaling, RoundsHalvesAwayFromZero) {
    // Halves go away from zero on both sides: 13 * 1 / 2 = 6.5 gives 7, and -6.5 gives -7. Other
    // fractions go to the nearest integer, as 11 * 120 / 96 = 13.75 gives 14.
    const struct {
        long long value;
        int m, d, expected;
    } cases[] = {
        {1018, 12, 13, 940}, {739, 12, 13, 682}, {89, 12, 13, 82},  {13, 1, 2, 7},
        {-13, 1, 2, -7},     {1018, 16, 13, 1253}, {739, 16, 13, 910}, {11, 120, 96, 14},
        {5, 1, 2, 3},        {-5, 1, 2, -3},      {4, 1, 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vcl::ScaleRound(c.value, c.m, c.d), c.expected) << c.value << "*" << c.m << "/" << c.d;
    }
}

TEST(Scaling, RectanglesScaleEdgeByEdge) {
    // Close: x 729 to 1018 becomes 673 to 940 at 12/13, not 729*12/13 + 289*12/13.
    EXPECT_EQ(vcl::ScaleRect(Bounds(729, 0, 289, 112), 12, 13), (TRect{673, 0, 940, 103}));
    // The right edge is scaled from 958 + 60 = 1018 and gives 1253, the same as the window's own
    // width at this ratio. Controls that share an edge therefore still meet after scaling.
    EXPECT_EQ(vcl::ScaleRect(Bounds(958, 24, 60, 65), 16, 13), (TRect{1179, 30, 1253, 110}));
}

TEST(Scaling, FontsScaleByWholePoints) {
    EXPECT_EQ(vcl::ScaleFontHeight(-267, 13, 13, 96), -267); // unchanged as stored
    // The height goes through whole points: 267 * 72 / 96 rounds to 200, 200 * 12 / 13 to 185, and
    // 185 * 96 / 72 to 247. Scaling the pixels directly would give -246, so this case tells the
    // two ways apart.
    EXPECT_EQ(vcl::ScaleFontHeight(-267, 12, 13, 96), -247); // 200 pt -> 185 pt
    EXPECT_EQ(vcl::ScaleFontHeight(-32, 16, 13, 96), -40);   // 24 pt -> 30 pt
    EXPECT_EQ(vcl::ScaleFontHeight(-15, 12, 13, 96), -13);   // 11 pt -> 10 pt
}

TEST(Placement, CentresOnThePrimaryScreenAndClampsToTheDesktop) {
    // Half the free space goes on each side, and the result is then held at the desktop's left and
    // top edges. A width of 1400 on 1280 gives -60: it becomes 0 when the desktop starts at 0, but
    // stays -60 when it starts at -1920. Each axis is held separately.
    const struct {
        int w = 0, h = 0, sw = 0, sh = 0, vl = 0, vt = 0;
        vcl::Point expected;
    } cases[] = {
        {1024, 768, 1280, 1024, 0, 0, {128, 128}},
        {1025, 769, 1280, 1024, 0, 0, {127, 127}},     // truncated
        {1400, 1100, 1280, 1024, 0, 0, {0, 0}},        // larger than the screen
        {1400, 1100, 1280, 1024, -1920, 0, {-60, 0}},  // a display on the left
        {1400, 1100, 1280, 1024, 0, -200, {0, -38}},   // a display above
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vcl::CenteredPosition(c.w, c.h, c.sw, c.sh, c.vl, c.vt), c.expected) << c.w << "x" << c.h;
    }
}

TEST(TabCycle, WrapsBothWays) {
    EXPECT_EQ(vcl::CycleNext(0, 3, true), 1u);
    EXPECT_EQ(vcl::CycleNext(2, 3, true), 0u);
    EXPECT_EQ(vcl::CycleNext(0, 3, false), 2u);
    // With npos as the current position, the cycle enters at the first stop going forward and at
    // the last going back.
    EXPECT_EQ(vcl::CycleNext(vcl::npos, 3, true), 0u);
    EXPECT_EQ(vcl::CycleNext(vcl::npos, 3, false), 2u);
    // An empty cycle gives npos, so a caller must check for it before using the result as an
    // index.
    EXPECT_EQ(vcl::CycleNext(0, 0, true), vcl::npos);
}

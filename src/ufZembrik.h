// The countdown window.
#pragma once

#include <cstdint>

#include "vcl/Controls.h"
#include "vcl/Forms.h"

// One count runs through mm, ss and tim1second. Button3Click loads 0 and 60 and restarts the
// timer; each tick lowers ss, redraws, and turns the timer on again only while ss is above 0.
class TForm9 : public TForm {
public: // published: the window description names these
    TPanel* Panel1 = nullptr;
    TPanel* Panel3 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TTimer* tim1second = nullptr;
    TLabel* txtTime = nullptr;
    TLabel* Label1 = nullptr;
    TImage* Image1 = nullptr;
    // Draws the values it is given; mm and ss stay as they are.
    void RedrawClock(std::int32_t m, std::int32_t s);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void tim1secondTimer(TObject* Sender);

private:
    std::int32_t mm = 0; // minutes shown
    // Lowered before it is drawn, so a count from 60 shows 0:59 first and 0:00 last.
    std::int32_t ss = 0; // seconds left in the running count

public:
    explicit TForm9(TComponent* Owner);

protected:
    std::vector<vcl::PublishedField> PublishedFields() override;
    std::vector<vcl::PublishedMethod> PublishedMethods() override;

#ifdef ZEMBRIK_UNIT_TESTS
public:
    std::int32_t Minutes() const { return mm; }
    std::int32_t Seconds() const { return ss; }
#endif
};

extern TForm9* Form9;

#include "ufZembrik.h"

#include "vcl/Sound.h"

TForm9* Form9 = nullptr;

TForm9::TForm9(TComponent* Owner) : TForm(Owner) {
    InitInheritedComponent(L"TForm9");
}

std::vector<vcl::PublishedField> TForm9::PublishedFields() {
    return {vcl::Field(L"Panel1", Panel1),     vcl::Field(L"Panel3", Panel3),   vcl::Field(L"Button1", Button1),
            vcl::Field(L"Button2", Button2),   vcl::Field(L"Button3", Button3), vcl::Field(L"tim1second", tim1second),
            vcl::Field(L"txtTime", txtTime),   vcl::Field(L"Label1", Label1),   vcl::Field(L"Image1", Image1)};
}

std::vector<vcl::PublishedMethod> TForm9::PublishedMethods() {
    return {{L"Button1Click", [this](TObject* s) { Button1Click(s); }},
            {L"Button2Click", [this](TObject* s) { Button2Click(s); }},
            {L"Button3Click", [this](TObject* s) { Button3Click(s); }},
            {L"tim1secondTimer", [this](TObject* s) { tim1secondTimer(s); }}};
}

// "1:00", "0:59", "0:09": minutes without leading zeros, seconds in two digits.
void TForm9::RedrawClock(std::int32_t m, std::int32_t s) {
    if (s < 10) {
        txtTime->SetCaption(IntToStr(m) + L":0" + IntToStr(s));
    } else {
        txtTime->SetCaption(IntToStr(m) + L":" + IntToStr(s));
    }
}

// Start: a new count from 60; the display changes with the first tick, a full
// second later.
void TForm9::Button3Click(TObject*) {
    mm = 0;
    ss = 60;
    tim1second->SetEnabled(false);
    tim1second->SetEnabled(true);
}

// Reset: stop any count and show one minute.
void TForm9::Button2Click(TObject*) {
    tim1second->SetEnabled(false);
    mm = 1;
    ss = 0;
    RedrawClock(mm, ss);
}

void TForm9::Button1Click(TObject*) {
    Close();
}

// One step of the count. The timer is off while the step runs, so the next
// period starts after this one's work; at zero it stays off and the alert sounds.
void TForm9::tim1secondTimer(TObject*) {
    tim1second->SetEnabled(false);
    ss = ss - 1;
    RedrawClock(mm, ss);
    if (ss <= 0) {
        Winapi::MessageBeep(Winapi::DefaultBeep);
    } else {
        tim1second->SetEnabled(true);
    }
}

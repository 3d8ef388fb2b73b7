#include "Label.h"

#include <algorithm>
#include <utility>

#include "Platform.h"

namespace {

const std::pair<const wchar_t*, TTextLayout> kLayouts[] = {
    {L"tlTop", TTextLayout::tlTop}, {L"tlCenter", TTextLayout::tlCenter}, {L"tlBottom", TTextLayout::tlBottom}};

} // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    parentColor_ = true;
}

void TLabel::SetCaption(const std::wstring& caption) {
    if (caption == caption_) return;
    const TRect before = BoundsRect();
    std::wstring old = std::exchange(caption_, caption);
    AdjustBounds();
    if (BoundsRect() == before) {
        // Only the text changes: what changes of it is painted again, not the
        // whole label (the time display is large).
        Invalidate(ChangedTextArea(old));
    } else {
        Invalidate();
    }
    vcl::platform::AccessibleNameChanged(*this);
}

const vcl::platform::TextSize* TLabel::FindMeasure(const std::wstring& text) const {
    ++measureUses_;
    const auto matches = [&](const Measured& m) {
        return m.valid && m.text == text && m.font == Font() && m.accelMarks == ShowAccelChar;
    };
    if (!matches(measured_[lastMeasure_])) {
        const auto found = std::find_if(measured_.begin(), measured_.end(), matches);
        if (found == measured_.end()) return nullptr;
        lastMeasure_ = static_cast<std::size_t>(found - measured_.begin());
    }
    Measured& m = measured_[lastMeasure_];
    m.lastUse = measureUses_;
    return &m.size;
}

const vcl::platform::TextSize& TLabel::KeepMeasure(const std::wstring& text,
                                                   const vcl::platform::TextSize& size) const {
    Measured& m = *std::min_element(measured_.begin(), measured_.end(),
                                    [](const Measured& a, const Measured& b) { return a.lastUse < b.lastUse; });
    m = {text, Font(), ShowAccelChar, size, true, ++measureUses_};
    lastMeasure_ = static_cast<std::size_t>(&m - measured_.data());
    return m.size;
}

vcl::platform::TextSize TLabel::Measure(const std::wstring& text) const {
    if (const auto* known = FindMeasure(text)) return *known;
    return KeepMeasure(text, vcl::platform::MeasureText(Font(), text, ShowAccelChar));
}

int TLabel::CharWidth(wchar_t c) const {
    if (!(chars_.font == Font()) || chars_.accelMarks != ShowAccelChar) {
        chars_.font = Font();
        chars_.accelMarks = ShowAccelChar;
        chars_.widths.clear();
    }
    for (const auto& [known, width] : chars_.widths) {
        if (known == c) return width;
    }
    if (chars_.widths.size() == kCharsKept) chars_.widths.clear();
    const int width = vcl::platform::MeasureText(Font(), std::wstring(1, c), ShowAccelChar).cx;
    chars_.widths.emplace_back(c, width);
    return width;
}

int TLabel::RunWidth(const std::wstring& text, std::size_t from, std::size_t count) const {
    int width = 0;
    for (std::size_t i = from; i < from + count; ++i) width += CharWidth(text[i]);
    return width;
}

vcl::platform::TextSize TLabel::MeasureReplacing(const std::wstring& old, const SharedEnds& shared) const {
    if (const auto* known = FindMeasure(caption_)) return *known;
    const auto before = Measure(old);
    const std::size_t went = old.size() - shared.start - shared.end;
    const std::size_t came = caption_.size() - shared.start - shared.end;
    const int cx = before.cx - RunWidth(old, shared.start, went) + RunWidth(caption_, shared.start, came);
    return KeepMeasure(caption_, {cx, before.cy});
}

TRect TLabel::TextLine(const vcl::platform::TextSize& size) const {
    const TRect b = BoundsRect();
    int left = b.Left;
    if (Alignment == TAlignment::taCenter) left = b.Left + (b.Width() - size.cx) / 2;
    else if (Alignment == TAlignment::taRightJustify) left = b.Right - size.cx;
    int top = b.Top;
    if (Layout == TTextLayout::tlCenter) top = b.Top + vcl::CenteredTextTop(b.Height(), size.cy);
    else if (Layout == TTextLayout::tlBottom) top = b.Bottom - size.cy;
    return {left, top, left + size.cx, top + size.cy};
}

namespace {

// Glyphs may ink a little beyond their advance (side bearings) and their
// line; a sixteenth of the line height holds that with room. Slanted glyphs
// lean out of their advance by up to a fifth of their height: a quarter then.
int InkMargin(const vcl::platform::TextSize& size, const TFont& font) {
    return size.cy / (font.Italic ? 4 : 16) + 1;
}

TRect Widened(const TRect& r, int dx, int dy) {
    return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

} // namespace

TRect TLabel::TextArea(const std::wstring& text) const {
    const auto size = Measure(text);
    const int margin = InkMargin(size, Font());
    return vcl::IntersectRect(Widened(TextLine(size), margin, margin), BoundsRect());
}

bool TLabel::DrawnInPlace(const std::wstring& text) const {
    // An accelerator mark is not drawn: the characters after it move.
    return !(ShowAccelChar && text.find(L'&') != std::wstring::npos) && DrawnCharacterByCharacter(text);
}

TRect TLabel::ChangedTextArea(const std::wstring& old) const {
    const bool inPlace = DrawnInPlace(old) && DrawnInPlace(caption_);
    const SharedEnds shared = SharedEndsOf(old, caption_);
    const auto before = Measure(old);
    const auto after = inPlace ? MeasureReplacing(old, shared) : Measure(caption_);
    if (!inPlace || before.cx != after.cx || before.cy != after.cy) {
        return vcl::UnionRect(TextArea(old), TextArea(caption_));
    }
    // Both texts take the same line: the characters they share at the start
    // and at the end stay where they are, and only those between change.
    // Where the shared characters lie is their widths added up, each
    // character measured on its own: this assumes that advances add up, each
    // character taking the same width whatever its neighbours (no kerning
    // between them), as the new text's width above does; GDI's measures of a
    // line do. A kerning pair across the edge of the change would shift the
    // glyphs beyond it by the pair's few pixels, within the ink margin.
    const std::size_t start = shared.start;
    const std::size_t end = shared.end;
    const TRect line = TextLine(after);
    const int from = line.Left + RunWidth(caption_, 0, start);
    const int to = line.Right - RunWidth(caption_, caption_.size() - end, end);
    const int margin = InkMargin(after, Font());
    return vcl::IntersectRect(Widened(TRect{from, line.Top, to, line.Bottom}, margin, margin), BoundsRect());
}

std::optional<TLabel::TextRun> TLabel::PlainCaptionRun(const TRect& area) const {
    const bool control = std::any_of(caption_.begin(), caption_.end(), [](wchar_t c) { return c < L' '; });
    if (control || !DrawnInPlace(caption_)) return std::nullopt;
    const auto size = Measure(caption_);
    if (size.cx > BoundsRect().Width()) return std::nullopt;
    const TRect line = TextLine(size);
    const int margin = InkMargin(size, Font());
    TextRun run{0, 0, line.Left, line.Top};
    int x = line.Left;
    for (std::size_t i = 0; i < caption_.size(); ++i) {
        const int next = x + CharWidth(caption_[i]);
        if (x - margin < area.Right && area.Left < next + margin) {
            if (run.count == 0) {
                run.start = i;
                run.left = x;
            }
            run.count = i + 1 - run.start;
        }
        x = next;
    }
    return run;
}

void TLabel::AdjustBounds() {
    // A label that fills its parent's client area keeps that size whatever it shows.
    if (Loading() || !AutoSize || Align() == TAlign::alClient) return;
    const auto size = Measure(caption_);
    TRect r = BoundsRect();
    if (Alignment == TAlignment::taRightJustify) {
        r.Left = r.Right - size.cx;
    } else {
        r.Right = r.Left + size.cx;
    }
    r.Bottom = r.Top + size.cy;
    if (Align() == TAlign::alNone) {
        SetBounds(r);
        return;
    }
    // Docking decides what the alignment fixes: keep the docked edges.
    TRect docked = BoundsRect();
    if (Align() == TAlign::alLeft || Align() == TAlign::alRight) {
        docked.Left = r.Left;
        docked.Right = r.Right;
    } else if (Align() == TAlign::alTop || Align() == TAlign::alBottom) {
        docked.Top = r.Top;
        docked.Bottom = r.Bottom;
    }
    SetBounds(docked);
    if (Parent()) Parent()->AlignControls();
}

void TLabel::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                          vcl::DescriptionContext& context) {
    if (name == L"Alignment") {
        Alignment = vcl::AlignmentValue(v);
    } else if (name == L"Layout") {
        Layout = vcl::EnumValue(v, kLayouts, L"text layout");
    } else if (name == L"AutoSize") {
        AutoSize = vcl::BooleanValue(v);
    } else if (name == L"Transparent") {
        Transparent = vcl::BooleanValue(v);
    } else if (name == L"ShowAccelChar") {
        ShowAccelChar = vcl::BooleanValue(v);
    } else {
        TControl::ReadProperty(name, v, context);
    }
}

// The label: a text drawn on its parent, sized to its text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Control.h"
#include "SysUtils.h"

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);

    TAlignment Alignment = TAlignment::taLeftJustify;
    TTextLayout Layout = TTextLayout::tlTop;
    bool AutoSize = true;
    bool Transparent = false;
    // "&" marks the next character of the caption as the accelerator (and
    // "&&" shows one ampersand), in drawing and in measuring alike; off, every
    // character is shown as it is.
    bool ShowAccelChar = true;

    // A new text is measured again, repainted and announced to assistive
    // technology; the same text changes nothing.
    void SetCaption(const std::wstring& caption) override;
    vcl::AccessibleRole AccessibleRole() const override { return vcl::AccessibleRole::StaticText; }
    // Sizes the label to its text when AutoSize is on.
    void AdjustBounds() override;
    // Where a text would be drawn in the label, in its parent's coordinates:
    // its line placed by Alignment and Layout, widened by what a glyph may ink
    // beyond its advance and line, and cut to the label.
    TRect TextArea(const std::wstring& text) const;
    // A run of the caption's characters, and where its line starts.
    struct TextRun {
        std::size_t start = 0, count = 0;
        int left = 0, top = 0;
    };
    // What of the caption one plain text call drawn at the run's corner must
    // hold to paint area as the label paints it: the characters whose glyphs
    // may ink area (their advances widened by what a glyph may ink beyond
    // them), placed by the widths of those before them. Nothing when the
    // caption is not drawn so: not each character in its own place
    // (DrawnInPlace), a control character among them, or its line wider than
    // the label.
    std::optional<TextRun> PlainCaptionRun(const TRect& area) const;

    void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                      vcl::DescriptionContext& context) override;

private:
    // The line a text of this size takes in the label, placed by Alignment and
    // Layout, before any margin.
    TRect TextLine(const vcl::platform::TextSize& size) const;
    // What painting the caption instead of the old text changes: where both
    // take the same line and draw each character in its own place, the part
    // between what they share at the start and at the end (SharedEndsOf),
    // placed by measuring the shared characters on their own, which assumes
    // that advances add up (no kerning); otherwise both texts' areas.
    TRect ChangedTextArea(const std::wstring& old) const;
    // Whether each character of the text is drawn in its own place, left to
    // right, as the label draws it.
    bool DrawnInPlace(const std::wstring& text) const;
    // The size of a text in the label's font, as measured for the last few
    // texts: a new caption then measures only itself, not the one it
    // replaces nor the characters the two share.
    vcl::platform::TextSize Measure(const std::wstring& text) const;
    // The size of the caption that replaced old, drawn in place as old was:
    // old's, less the characters that went and plus those that came, each
    // measured on its own once. A count's tick then asks the system nothing.
    vcl::platform::TextSize MeasureReplacing(const std::wstring& old, const SharedEnds& shared) const;
    int RunWidth(const std::wstring& text, std::size_t from, std::size_t count) const;
    // The advance of one character in the label's font, measured on its own
    // once and then kept by character: what a tick adds up, found without
    // searching the texts' measures.
    int CharWidth(wchar_t c) const;
    const vcl::platform::TextSize* FindMeasure(const std::wstring& text) const;
    const vcl::platform::TextSize& KeepMeasure(const std::wstring& text, const vcl::platform::TextSize& size) const;
    struct Measured {
        std::wstring text;
        TFont font;
        bool accelMarks = true;
        vcl::platform::TextSize size;
        bool valid = false;
        unsigned long lastUse = 0;
    };
    // A new text replaces the one least recently asked for: a label asks for
    // its caption's and the one's it replaces (the characters' are below).
    static constexpr std::size_t kMeasuresKept = 8;
    mutable std::array<Measured, kMeasuresKept> measured_{};
    mutable unsigned long measureUses_ = 0;
    // The last measure found or kept, looked at first: the caption's, asked
    // for again by its paint.
    mutable std::size_t lastMeasure_ = 0;
    // The single characters' advances in one font; all measured again when
    // the font changes, and begun again when more characters than these come.
    static constexpr std::size_t kCharsKept = 32;
    struct CharMeasures {
        TFont font;
        bool accelMarks = true;
        std::vector<std::pair<wchar_t, int>> widths;
    };
    mutable CharMeasures chars_;
};

// Colours, fonts and pictures. No Windows headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A colour: low byte red, then green, then blue; a high byte of 0xFF marks a
// system colour whose low byte is the system colour index.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clWindow = 0xFF000005;

namespace vcl {
// Looks up a colour by its name (clWhite, clBtnFace ...); false when unknown.
bool ColorFromName(const std::wstring& name, TColor& color);
} // namespace vcl

struct TFont {
    std::wstring Name = L"Tahoma"; // face name
    int Height = -11;              // negative: em height in pixels
    TColor Color = clWindowText;   // text colour
    int Charset = 1;               // DEFAULT_CHARSET
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TFont& o) const {
        return Name == o.Name && Height == o.Height && Color == o.Color && Charset == o.Charset &&
               Bold == o.Bold && Italic == o.Italic && Underline == o.Underline && StrikeOut == o.StrikeOut;
    }
};

// A decoded picture: rows top-down, 4 bytes a pixel in the order blue, green,
// red, alpha (straight, not premultiplied).
class TGraphic {
public:
    virtual ~TGraphic() = default;
    // Decodes a stream; raises an Exception descendant with the decoder's message.
    virtual void LoadFromBytes(const std::uint8_t* data, std::size_t size) = 0;
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
    // True when the picture has an alpha channel and so is drawn blended.
    virtual bool Transparent() const { return false; }

protected:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

namespace vcl {
using GraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
// Registers a picture type under its file extension, description and class name.
void RegisterGraphicClass(const std::wstring& extension, const std::wstring& description,
                          const std::wstring& className, GraphicFactory factory);
// The registered type's factory, or an empty function.
GraphicFactory FindGraphicClass(const std::wstring& className);
struct GraphicClassInfo {
    std::wstring extension;
    std::wstring description;
    std::wstring className;
};
std::vector<GraphicClassInfo> RegisteredGraphicClasses();
// Registers the picture types the program reads (PNG); done at start-up,
// before any window is built.
void RegisterPictureTypes();
} // namespace vcl

// Holds at most one picture. Stored data is a one-byte class name length, the
// class name, then the picture's own stream.
class TPicture {
public:
    const TGraphic* Graphic() const { return graphic_.get(); }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // A class name that names no registered type leaves the picture empty.
    void LoadFromData(const std::vector<std::uint8_t>& data);
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

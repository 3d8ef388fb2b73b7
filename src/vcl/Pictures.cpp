// Picture types known to the program, registered during its start-up.
#include "Graphics.h"
#include "PngImage.h"

namespace vcl {

void RegisterPictureTypes() {
    RegisterGraphicClass(L"PNG", L"Portable Network Graphics", L"TPngImage",
                         [] { return std::make_unique<TPngImage>(); });
}

} // namespace vcl

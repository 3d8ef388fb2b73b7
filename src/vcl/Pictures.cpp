// Picture types known to the program, registered during its start-up.
#include "Graphics.h"

namespace vcl {

void RegisterPictureTypes() {}

} // namespace vcl

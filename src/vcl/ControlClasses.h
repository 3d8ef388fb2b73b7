// Every class of control that a window description may name, one line each:
// ZEMBRIK_CONTROL(class, file) for the class declared in vcl/file.h, made in
// vcl/file.cpp and shown by win32/file_win.cpp, whose kind of control (see
// win32/Kinds.h) is fileKind(). The build takes both files into its source
// lists and gathers the headers (CMakeLists.txt), the layer check places them
// (tests/hardening/check_layers.py), and the factory (Controls.cpp) and the
// kinds (win32/Kinds_win.cpp) expand the list: a new kind of control brings
// its own files and one line here.
//
// Included where ZEMBRIK_CONTROL is defined, so no include guard.
ZEMBRIK_CONTROL(TButton, Button)
ZEMBRIK_CONTROL(TImage, Image)
ZEMBRIK_CONTROL(TLabel, Label)
ZEMBRIK_CONTROL(TPanel, Panel)
ZEMBRIK_CONTROL(TTimer, Timer)

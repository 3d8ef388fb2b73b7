// The one-minute countdown timer: start-up and shutdown.
#include "ufZembrik.h"
#include "vcl/Forms.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return vcl::RunProgram([] {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(Form9);
        Application->Run();
    });
}

// The process entry of a Vemtrax program: records the arguments and runs WinMain.
#include <string>

#include "engine/shell/app.h"

int main(int argc, char** argv) {
    vemtrax::RegisterEngineModules();
    vemtrax::DXString commandLine = vemtrax::JoinCommandLine(argc, argv);
    // WinMain takes the text as Windows hands it over: a writable buffer.
    std::string buffer(commandLine.CStr());
    return vemtrax::WinMain(vemtrax::GetModuleHandleA(nullptr), nullptr, buffer.data(),
                            vemtrax::SW_SHOWNORMAL);
}

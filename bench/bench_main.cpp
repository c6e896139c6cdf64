// The process entry of the engine's benchmark programs: the engine's own main() (arguments
// recorded, WinMain run), with every subsystem but video. The video subsystem brings FFmpeg's
// libavcodec, which loads libjxl and libhwy, and libhwy's start-up code runs an instruction
// (rdtscp) that valgrind cannot run on this machine's processor, so a program linking it can't be
// counted by callgrind. No benchmark frame plays video.
#include <string>

#include "engine/shell/app.h"

namespace vemtrax {
void Register3DModule();
void RegisterSoundModule();
void RegisterNetModule();
}  // namespace vemtrax

int main(int argc, char** argv) {
    vemtrax::Register3DModule();
    vemtrax::RegisterSoundModule();
    vemtrax::RegisterNetModule();
    vemtrax::DXString commandLine = vemtrax::JoinCommandLine(argc, argv);
    std::string buffer(commandLine.CStr());
    return vemtrax::WinMain(vemtrax::GetModuleHandleA(nullptr), nullptr, buffer.data(),
                            vemtrax::SW_SHOWNORMAL);
}

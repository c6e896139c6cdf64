#include "engine/shell/app.h"

#include <cstring>
#include <string>

namespace vemtrax {

HINSTANCE AppInstance = GetModuleHandleA(nullptr);
int AppShowCommand = SW_SHOWNORMAL;
DXString AppCommandLine;
BYTE AppActive = 1;

DXString GetAppCommandLine() {
    return DXString(AppCommandLine.CStr());
}

DXString JoinCommandLine(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        if (argv[i] == nullptr) break;
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return DXString(text.c_str());
}

}  // namespace vemtrax

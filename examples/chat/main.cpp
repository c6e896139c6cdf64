// Chat between two or more instances: host or join by name, type lines that every window shows
// with the sender's name, and see players arrive and leave.
//
//   chat host NAME [SESSION]   host a session on the engine's port
//   chat join NAME HOST        join the session on HOST (a name or an address)
//   chat find NAME             search for a session and join the first one found
//
// Searches ask 127.0.0.1 unless VEMTRAX_NET_ENUM_ADDRESSES lists other addresses.
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/net/net.h"
#include "engine/shell/shell.h"

using namespace vemtrax;

namespace {

std::deque<std::string> g_log;

void Say(const std::string& line) {
    g_log.push_back(line);
    while (g_log.size() > 20) g_log.pop_front();
}

std::vector<std::string> Words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// What each slot showed last frame, to tell new lines and new players from old ones.
struct SlotSeen {
    std::string name;
    std::vector<std::string> texts;
};

}  // namespace

void vemtrax::GameMain() {
    setenv("VEMTRAX_NET_ENUM_ADDRESSES", "127.0.0.1", 0);
    std::vector<std::string> args = Words(GetAppCommandLine().CStr());
    if (args.size() < 2) {
        std::fputs("usage: chat host NAME [SESSION] | chat join NAME HOST | chat find NAME\n",
                   stderr);
        return;
    }
    const std::string& mode = args[0];
    const std::string& name = args[1];
    SetGraphicMode(640, 480, 32, 2, 0);
    SetWindowTitle(("chat: " + name).c_str());
    if (mode == "host") {
        Say(NetHost(name.c_str(), args.size() > 2 ? args[2].c_str() : "chat", 10)
                ? "hosting as " + name
                : "cannot host (see debug.log)");
    } else if (mode == "join" && args.size() > 2) {
        Say(NetJoin(name.c_str(), args[2].c_str()) ? "joining " + args[2] : "cannot join");
    } else if (mode == "find") {
        Say("searching...");
        if (NetFindHosts() > 0) {
            std::string host = NetGetFoundHostName(0).CStr();
            Say(NetJoin(name.c_str(), host.c_str()) ? "joining " + host : "cannot join");
        } else {
            Say("no session found");
        }
    }
    SlotSeen seen[kNetMaxPlayers];
    int count = 0;
    std::string typing;
    while (UpdateFrame() && !KeyHit(VK_ESCAPE)) {
        for (std::uint8_t c; (c = TypedChar()) != 0;) {
            if (c == VK_RETURN && !typing.empty()) {
                NetSendTextToAll(typing.c_str());
                Say(name + ": " + typing);
                typing.clear();
            } else if (c == VK_BACK && !typing.empty()) {
                typing.pop_back();
            } else if (c >= 32 && c != 127 && typing.size() < 200) {
                typing.push_back(static_cast<char>(c));
            }
        }
        int now = NetGetPlayerCount();
        for (int n = 0; n < kNetMaxPlayers; ++n) {
            std::string who = NetGetPlayerName(n).CStr();
            if (now > count && who != seen[n].name && !who.empty())
                Say(who + " arrived from " + NetGetPlayerHostName(n).CStr());
            seen[n].name = who;
            std::vector<std::string> texts;
            for (int k = 0; k < NetGetTextCount(n); ++k) texts.push_back(NetGetText(n, k).CStr());
            if (!texts.empty() && texts != seen[n].texts)
                for (const std::string& t : texts) Say(who + ": " + t);
            seen[n].texts = texts;
        }
        if (now < count) Say("a player left");
        count = now;
        NetUpdate();

        ClearScreen();
        SetDrawColor(255, 255, 255, 255);
        int y = 10;
        for (const std::string& line : g_log) {
            DrawString(10, y, line.c_str(), false, false);
            y += 20;
        }
        DrawString(10, 440, ("> " + typing).c_str(), false, false);
        DrawString(500, 10, ("players: " + std::to_string(now)).c_str(), false, false);
        EndFrame();
        Wait(15);
    }
}

// The child side of a test peer: commands in, frames run, views out.
#include "peer_process.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/net/net_internal.h"

namespace vemtrax::net_test {

namespace {

// Every process of this test program keeps to the loopback range and notices a vanished peer
// within a second (times VEMTRAX_TEST_TIME_SCALE).
const bool kLoopbackOnly = [] {
    // Runs once during static initialisation, before main, so the test program and every peer it
    // forks inherit these settings.
    setenv("VEMTRAX_NET_LOOPBACK_ONLY", "1", 1);
    signal(SIGPIPE, SIG_IGN);  // a killed peer's pipe must not end the test
    // Scaled multiplies by VEMTRAX_TEST_TIME_SCALE, so a scale of 3 sets the time-out to "3000".
    setenv("VEMTRAX_NET_TIMEOUT_MS", std::to_string(Scaled(1000)).c_str(), 1);
    // The two addresses get defaults only when the environment lacks them. A PeerProcess child
    // overwrites both before it runs.
    if (!std::getenv("VEMTRAX_NET_ENUM_ADDRESSES"))
        setenv("VEMTRAX_NET_ENUM_ADDRESSES", "127.0.0.1", 1);
    if (!std::getenv("VEMTRAX_NET_BIND_ADDRESS"))
        setenv("VEMTRAX_NET_BIND_ADDRESS", "127.0.0.1", 1);
    return true;
}();

// Writes two lowercase hex digits per byte, so {0x0a, 0xff} gives "0aff". The three-byte buffer
// holds the two digits and the terminator snprintf writes.
std::string Hex(const BYTE* data, std::size_t n) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        out += two;
    }
    return out;
}

// Reads whole pairs only, so an odd last digit is dropped: "abc" gives {0xab}.
std::vector<BYTE> FromHex(const std::string& hex) {
    std::vector<BYTE> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Whether the session counts the local player as its host, from the local player's information.
bool SelfHost() {
    // Before any session exists there is no peer, and the local player cannot be the host.
    IDirectPlay8Peer* peer = Net().peer.Get();
    if (!peer) return false;
    // Ids grow from 1 in join order; the sessions of these tests stay far below 256.
    for (DPNID id = 1; id < 256; ++id) {
        DWORD size = 0;
        // A call with no buffer only asks for the size. Ids that answer anything other than
        // "buffer too small" have no player and are passed over.
        if (peer->GetPeerInfo(id, nullptr, &size, 0) != DPNERR_BUFFERTOOSMALL) continue;
        // Words of 8 bytes align the record and round its size up: a size of 45 gives 6 words, or
        // 48 bytes.
        std::vector<std::uint64_t> buffer((size + 7) / 8);
        auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
        // The second call reads dwSize, so it is set before the record is filled.
        info->dwSize = kPlayerInfoSize;
        if (peer->GetPeerInfo(id, info, &size, 0) != DPN_OK) continue;
        // The first player flagged local decides the answer. If no id up to 255 is local, the
        // result is false.
        if (info->dwPlayerFlags & DPNPLAYER_LOCAL) return info->dwPlayerFlags & DPNPLAYER_HOST;
    }
    return false;
}

// A stamped state message: its text, vector, matrix and data all follow from the sender's name
// and the stamp, so that the receiver can tell one arrived intact and in the sender's slot.
constexpr char kStampMagic[4] = {'S', 'T', 'M', 'P'};
constexpr std::size_t kStampName = 32;
constexpr std::size_t kStampPattern = 64;
// 4 bytes of magic, 4 of stamp, 32 of name and 64 of pattern make 104 bytes.
constexpr std::size_t kStampSize = 8 + kStampName + kStampPattern;

// For example, "stamp alice 7".
std::string StampText(const std::string& name, std::uint32_t stamp) {
    return "stamp " + name + " " + std::to_string(stamp);
}

// The name keeps at most 31 bytes, so its field always ends in a zero. The stamp is copied in host
// byte order, which every peer on this one machine shares. Pattern byte i is (stamp·31 + i·7) mod
// 256: stamp 2, i 3 gives 83.
std::vector<BYTE> StampData(const std::string& name, std::uint32_t stamp) {
    std::vector<BYTE> data(kStampSize, 0);
    std::memcpy(data.data(), kStampMagic, 4);
    std::memcpy(data.data() + 4, &stamp, 4);
    std::memcpy(data.data() + 8, name.data(), std::min(name.size(), kStampName - 1));
    for (std::size_t i = 0; i < kStampPattern; ++i)
        data[8 + kStampName + i] = static_cast<BYTE>(stamp * 31 + i * 7);
    return data;
}

// Adds one of each kind of state, and all four are derived from the stamp. Stamp 5 gives the
// vector (5, 5.5, −5) and matrix entries 5 through 20.
void AddStamped(const std::string& name, std::uint32_t stamp) {
    NetAddText(StampText(name, stamp).c_str());
    float f = static_cast<float>(stamp);
    NetAddVector(f, f + 0.5f, -f);
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = f + static_cast<float>(i);
    NetAddMatrix(m);
    std::vector<BYTE> data = StampData(name, stamp);
    NetAddData(data.data(), static_cast<int>(data.size()));
}

// What the receiver made of one sender's stamped messages.
struct Tally {
    // Id of the player the tally belongs to. It tells a reused slot from its previous occupant.
    DPNID id = 0;
    std::uint32_t applied = 0;  // the slot's count of applied messages when last looked at
    int stamped = 0, repeated = 0, damaged = 0;
    long last = -1;
};
// Indexed by slot, in parallel with the players array.
Tally g_tally[kNetMaxPlayers];

// After each update: a slot that applied a message since the last look is checked, when that
// message was a stamped one (pings and direct texts are messages too).
void CheckStamps() {
    NetState& net = Net();
    for (int n = 0; n < kNetMaxPlayers; ++n) {
        const NetPlayer& p = net.players[n];
        Tally& t = g_tally[n];
        if (!p.in_use) continue;
        // Another player in the slot starts a fresh tally, so counts never carry over between
        // occupants.
        if (t.id != p.player_id) t = Tally{p.player_id};
        // An unchanged count means nothing new was applied since the last frame.
        if (p.messages_applied == t.applied) continue;
        t.applied = p.messages_applied;
        // Only data of exactly the stamp size that starts with the magic counts. Pings, direct
        // texts and "data" payloads are skipped.
        if (!p.received_data || p.received_data_size != kStampSize ||
            std::memcmp(p.received_data.get(), kStampMagic, 4) != 0)
            continue;
        std::uint32_t stamp = 0;
        std::memcpy(&stamp, p.received_data.get() + 4, 4);
        ++t.stamped;
        // The sender raises the stamp by one every frame, so a stamp not above the last one seen
        // was applied twice or out of order.
        if (static_cast<long>(stamp) <= t.last) ++t.repeated;
        t.last = std::max(t.last, static_cast<long>(stamp));
        // The receiver rebuilds the expected content from the name it holds for the slot. A stamp
        // matches only when the sender's "stamp" name equals its session name.
        std::string name = p.name;
        float f = static_cast<float>(stamp);
        // One stamped message carries exactly one text, vector and matrix. The exact float
        // comparisons hold because small integers and halves are exactly representable.
        bool intact =
            std::memcmp(p.received_data.get(), StampData(name, stamp).data(), kStampSize) == 0 &&
            p.received_texts.size() == 1 && StampText(name, stamp) == p.received_texts[0].CStr() &&
            p.received_vectors.size() == 1 && p.received_vectors[0].x == f &&
            p.received_vectors[0].y == f + 0.5f && p.received_vectors[0].z == -f &&
            p.received_matrices.size() == 1;
        for (int i = 0; intact && i < 16; ++i)
            intact = p.received_matrices[0].m[i / 4][i % 4] == f + static_cast<float>(i);
        if (!intact) ++t.damaged;
    }
}

// The second field of statm is the count of resident pages. 2000 pages of 4096 bytes give 8000
// KiB. An unreadable file gives 0.
long ResidentKib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// view count=N self_host=0|1 rss=KiB|slot,name,hostname,host,interval,texts(;),vectors(;),
// matrices(;),data,stamped,repeated,damaged,last stamp
std::string ViewLine() {
    // Fields are split on '|', ',' and ';', so names and texts must not contain these characters.
    NetState& net = Net();
    std::ostringstream out;
    out << "view count=" << net.player_count << " self_host=" << SelfHost()
        << " rss=" << ResidentKib();
    for (int n = 0; n < kNetMaxPlayers; ++n) {
        const NetPlayer& p = net.players[n];
        if (!p.in_use) continue;
        out << "|" << n << "," << p.name << "," << p.host_name << "," << p.host << ","
            << p.send_interval << ",";
        for (const DXString& t : p.received_texts) out << t.CStr() << ";";
        out << ",";
        for (const D3DXVECTOR3& v : p.received_vectors)
            out << v.x << " " << v.y << " " << v.z << ";";
        out << ",";
        for (const D3DXMATRIX& m : p.received_matrices) {
            for (int i = 0; i < 16; ++i) out << m.m[i / 4][i % 4] << (i < 15 ? " " : "");
            out << ";";
        }
        out << ",";
        // With no data the field stays empty, and the parser then leaves has_data false.
        if (p.received_data) out << "data:" << Hex(p.received_data.get(), p.received_data_size);
        const Tally& t = g_tally[n];
        // A tally still holding a previous occupant's id is not reported; the defaults go out
        // instead.
        if (t.id == p.player_id)
            out << "," << t.stamped << "," << t.repeated << "," << t.damaged << "," << t.last;
        else
            out << ",0,0,0,-1";
    }
    return out.str();
}

// getline drops a final empty part, so it is added back: "a,b," gives {"a","b",""}. An empty
// string gives no parts.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.push_back("");
    return parts;
}

// Stops at the first token that is not a number, so "1 x 2" gives {1}.
std::vector<float> Floats(const std::string& s) {
    std::vector<float> out;
    std::istringstream in(s);
    float f;
    while (in >> f) out.push_back(f);
    return out;
}

}  // namespace

// If the first part is not a view header, sscanf fills nothing and count stays −1.
PeerView ParseView(const std::string& line) {
    PeerView view;
    std::vector<std::string> parts = Split(line, '|');
    if (parts.empty()) return view;
    int self_host = 0;
    std::sscanf(parts[0].c_str(), "view count=%d self_host=%d rss=%ld", &view.count, &self_host,
                &view.rss_kib);
    view.self_host = self_host != 0;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::vector<std::string> f = Split(parts[i], ',');
        // Slot parts with fewer than 9 fields are dropped.
        if (f.size() < 9) continue;
        SlotView s;
        s.slot = std::atoi(f[0].c_str());
        s.name = f[1];
        s.host_name = f[2];
        // ViewLine writes the bool without boolalpha, so it arrives as "1" or "0".
        s.host = f[3] == "1";
        s.interval = std::strtof(f[4].c_str(), nullptr);
        for (const std::string& t : Split(f[5], ';'))
            if (!t.empty()) s.texts.push_back(t);
        for (const std::string& v : Split(f[6], ';'))
            if (!v.empty()) s.vectors.push_back(Floats(v));
        for (const std::string& m : Split(f[7], ';'))
            if (!m.empty()) s.matrices.push_back(Floats(m));
        if (f[8].rfind("data:", 0) == 0) {
            s.has_data = true;
            s.data_hex = f[8].substr(5);
        }
        // The stamp counts are read only when all 13 fields are present. Otherwise they keep their
        // defaults.
        if (f.size() >= 13) {
            s.stamped = std::atoi(f[9].c_str());
            s.repeated = std::atoi(f[10].c_str());
            s.damaged = std::atoi(f[11].c_str());
            s.last_stamp = std::atol(f[12].c_str());
        }
        view.slots.push_back(s);
    }
    return view;
}

void RunPeer(int commands, int reports) {
    std::string pending;
    std::string say;
    std::vector<float> vec;
    float mat = 0;
    bool has_mat = false;
    std::vector<BYTE> data;
    bool has_data = false;
    std::string stamp_name;  // stamping when not empty
    std::uint32_t stamp = 0;
    int flood_rate = 0;  // direct texts a second to every player
    long flooded = 0;
    auto flood_start = std::chrono::steady_clock::now();
    // SIGPIPE is ignored, so if the parent has gone, the write fails instead of killing the peer.
    auto reply = [&](const std::string& line) {
        std::string text = line + "\n";
        [[maybe_unused]] ssize_t n = write(reports, text.data(), text.size());
    };
    for (;;) {
        // The 10 ms poll bounds each frame while no commands arrive, so the peer keeps running
        // frames with no input.
        pollfd p{commands, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char chunk[1024];
            ssize_t n = read(commands, chunk, sizeof chunk);
            // End of file means the parent closed its end. _exit skips static destructors and
            // atexit handlers.
            if (n <= 0) _exit(0);
            pending.append(chunk, static_cast<std::size_t>(n));
        }
        // A line is handled only once its newline has arrived; a partial line waits in pending for
        // the next read.
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            std::istringstream in(line);
            std::string cmd;
            in >> cmd;
            // Arguments are read as whitespace-separated words, so names cannot contain spaces.
            // Missing numbers stay 0.
            if (cmd == "host") {
                std::string name, session;
                int max = 0, port = 0;
                in >> name >> session >> max >> port;
                NetSetPort(static_cast<DWORD>(port));
                NetHost(name.c_str(), session.c_str(), max);
            } else if (cmd == "join") {
                std::string name, host;
                int port = 0;
                in >> name >> host >> port;
                NetSetPort(static_cast<DWORD>(port));
                NetJoin(name.c_str(), host.c_str());
            } else if (cmd == "find") {
                int port = 0;
                in >> port;
                NetSetPort(static_cast<DWORD>(port));
                int found = NetFindHosts();
                std::string answer = "found " + std::to_string(found);
                for (int k = 0; k < found; ++k)
                    answer += std::string(" ") + NetGetFoundHostName(k).CStr();
                reply(answer);
            } else if (cmd == "say") {
                // Takes the rest of the line without its leading blanks. The text is then added
                // again every frame until "quiet".
                std::getline(in >> std::ws, say);
            } else if (cmd == "vec") {
                // Sized to three before reading, so missing components stay 0.
                vec = {0, 0, 0};
                in >> vec[0] >> vec[1] >> vec[2];
            } else if (cmd == "mat") {
                in >> mat;
                has_mat = true;
            } else if (cmd == "data") {
                std::string hex;
                in >> hex;
                data = FromHex(hex);
                has_data = true;
            } else if (cmd == "stamp") {
                in >> stamp_name;
            } else if (cmd == "flood") {
                // Restarts the count and the clock. A rate of 0 or no number stops flooding.
                flood_rate = 0;
                in >> flood_rate;
                flooded = 0;
                flood_start = std::chrono::steady_clock::now();
            } else if (cmd == "quiet") {
                // Stops every repeated state, including stamping, but leaves flooding running.
                say.clear();
                vec.clear();
                has_mat = has_data = false;
                stamp_name.clear();
            } else if (cmd == "sendtext") {
                std::string text;
                std::getline(in >> std::ws, text);
                NetSendTextToAll(text.c_str());
            } else if (cmd == "ping") {
                // Stays 10 seconds when no value follows.
                float seconds = 10;
                in >> seconds;
                NetSetPingInterval(seconds);
            } else if (cmd == "delay") {
                unsigned ms = 0;
                in >> ms;
                SetNetPacketDelayForTesting(ms);
            } else if (cmd == "report") {
                // Commands are handled before this frame's update, so a view shows the state as of
                // the previous frame.
                reply(ViewLine());
            } else if (cmd == "close") {
                NetClose();
            } else if (cmd == "exit") {
                // Closes the session before leaving, so the others see an orderly departure and
                // not a time-out.
                NetClose();
                _exit(0);
            }
        }
        // The stored state is added again each frame, so it goes out repeatedly.
        if (!say.empty()) NetAddText(say.c_str());
        if (!vec.empty()) NetAddVector(vec[0], vec[1], vec[2]);
        if (has_mat) {
            D3DXMATRIX m;
            for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = mat + static_cast<float>(i);
            NetAddMatrix(m);
        }
        if (has_data) NetAddData(data.data(), static_cast<int>(data.size()));
        // Stamps start at 1 and rise by one per frame.
        if (!stamp_name.empty()) AddStamped(stamp_name, ++stamp);
        if (flood_rate > 0) {
            // Catching up with the rate, in bounded bites.
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_start)
                    .count();
            // Due counts all texts owed since the flood started. At 500 a second after 2.5 s, 1250
            // are due; the 2000 cap per frame spreads a long stall over several frames.
            long due = static_cast<long>(seconds * flood_rate);
            for (int k = 0; k < 2000 && flooded < due; ++k, ++flooded) NetSendTextToAll("flood");
        }
        NetUpdate();
        // Runs after the update so that messages applied in this frame are tallied.
        CheckStamps();
    }
}

}  // namespace vemtrax::net_test

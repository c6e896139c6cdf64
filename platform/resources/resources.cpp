/*
 * Keeps one process-wide list of icon registrations: each IconResource constructor appends an
 * entry, its destructor removes that entry, and FindIconResource searches the list newest first.
 */
#include "platform/resources/resources.h"

#include <vector>

namespace vemtrax::platform {

namespace {

struct Entry {
    const IconResource* owner;
    int number;
    ResourceBytes bytes;
};

// Built on first use, since registrars run during static initialisation in any order.
std::vector<Entry>& Registry() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

IconResource::IconResource(int number, const void* data, std::size_t size) {
    Entry entry{this, number, {}};
    // Null data leaves the entry empty, so lookups skip it but it still occupies the list until
    // destroyed.
    if (data != nullptr) {
        entry.bytes.data = static_cast<const unsigned char*>(data);
        entry.bytes.size = size;
    }
    Registry().push_back(entry);
}

IconResource::~IconResource() {
    auto& entries = Registry();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // Entries are matched by owner address, so only this object's own registration is removed.
        if (it->owner == this) {
            entries.erase(it);
            break;
        }
    }
}

bool FindIconResource(int number, ResourceBytes* out) {
    const auto& entries = Registry();
    // Searching from the back lets the latest usable registration of a number win; empty ones fall
    // through to earlier entries.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->number == number && it->bytes.data != nullptr && it->bytes.size > 0) {
            if (out != nullptr) *out = it->bytes;
            return true;
        }
    }
    return false;
}

}  // namespace vemtrax::platform

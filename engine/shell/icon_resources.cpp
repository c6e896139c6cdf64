#include "engine/shell/shell.h"
#include "platform/resources/resources.h"

#include <list>

namespace vemtrax {

void RegisterIconResource(int resourceNumber, const void* data, std::size_t size) {
    // Never destroyed: registrations live as long as the program, and the registry they would
    // remove themselves from may be gone by then.
    static auto* registrations = new std::list<platform::IconResource>();
    registrations->emplace_back(resourceNumber, data, size);
}

}  // namespace vemtrax

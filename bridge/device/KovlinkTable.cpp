#include "bridge/device/KovlinkTable.h"

#include <atomic>

namespace zelvo::device {

namespace {

KovlinkTable bindLibrary() {
    KovlinkTable table;
#define QORV_KOVLINK_BIND(name) table.name = &::name;
    QORV_KOVLINK_EXPORTS(QORV_KOVLINK_BIND)
#undef QORV_KOVLINK_BIND
    return table;
}

std::atomic<const KovlinkTable*> installed{nullptr};

}  // namespace

const KovlinkTable& libraryKovlinkTable() {
    // Never destroyed: the client's exit handler still closes the link during static destruction.
    static const KovlinkTable* const table = new KovlinkTable(bindLibrary());
    return *table;
}

const KovlinkTable& kovlink() {
    const KovlinkTable* table = installed.load(std::memory_order_acquire);
    return table ? *table : libraryKovlinkTable();
}

void setKovlinkTable(const KovlinkTable* table) { installed.store(table, std::memory_order_release); }

}  // namespace zelvo::device

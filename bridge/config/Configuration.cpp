/*
 * Passes loading and saving on to the storage, if one is set, and picks the listener settings that
 * match listenerType.
 */
#include "bridge/config/Configuration.h"

#include <utility>

namespace zelvo::config {

bool Configuration::load() { return storage ? storage->load(*this) : false; }

bool Configuration::save() { return storage ? storage->save(*this) : false; }

bool Configuration::saveIdentHeader() const {
    return storage ? storage->saveTextBlock("identHeader", identHeader) : true;
}

ListenerConfig* Configuration::getListenerConfig() {
    // as_const selects the const overload; without it this function would call itself endlessly.
    return const_cast<ListenerConfig*>(std::as_const(*this).getListenerConfig());
}

const ListenerConfig* Configuration::getListenerConfig() const {
    // The pointer refers to a member, so it must not outlive this Configuration.
    switch (listenerType) {
        case 0:
            return &timerListenerConfig;
        case 1:
            return &tcpListenerConfig;
        default:
            return nullptr;
    }
}

}  // namespace zelvo::config

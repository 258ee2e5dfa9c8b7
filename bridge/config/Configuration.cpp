#include "bridge/config/Configuration.h"

namespace zelvo::config {

Configuration configuration;

bool Configuration::load() { return storage ? storage->load(*this) : false; }

bool Configuration::save() { return storage ? storage->save(*this) : false; }

bool Configuration::saveIdentHeader() {
    return storage ? storage->saveTextBlock("identHeader", identHeader) : true;
}

ListenerConfig* Configuration::getListenerConfig() {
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

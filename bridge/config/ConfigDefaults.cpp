/*
 * Builds the default tender names anew on each call: Windows-1250 texts at index 0 to 4, empty
 * strings at 5 to 7.
 */
#include "bridge/config/ConfigDefaults.h"

#include "platform/Cp1250Literal.h"

namespace zelvo::config::defaults {

TenderNames tenderNames() {
    return {W1250("Hotovosť:").str(),
            W1250("Platobná karta:").str(),
            W1250("Stravné lístky:").str(),
            W1250("Šeky:").str(),
            W1250("Platba faktúr:").str(),
            std::string(),
            std::string(),
            std::string()};
}

}  // namespace zelvo::config::defaults

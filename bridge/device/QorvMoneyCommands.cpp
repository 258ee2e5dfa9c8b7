// Cash in and out, VAT levels, tender names, VAT payer and the eKasa identity of the device client.
#include <algorithm>
#include <cmath>

#include "bridge/device/KovlinkTable.h"
#include "bridge/device/QorvClient.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1250Literal.h"
#include "platform/ReadFile.h"

using platform::writeFileAtomically;

using zelvo::core::Error;

namespace zelvo::device {

namespace {

// Also the highest tender number. setTenderNames() gives this one a fixed name after the caller's
// list.
constexpr int kCashTender = 16;

// Name of the variable holding tender `number` (1 to 16): E71 .. E79, E7A .. E7G.
std::string tenderVariable(int number) {
    // The number is not checked here: 10 gives 'A' and 16 gives 'G', but 17 would go on to 'H'.
    // getTenderName() clamps before it calls.
    const char last = number <= 9 ? static_cast<char>('0' + number) : static_cast<char>('A' + number - 10);
    return std::string("E7") + last;
}

}  // namespace

// The direction lies in the 0 after the text, not in the sign: amounts of 20 and -20 both pay in
// 20.
void QorvClient::deposit(int tenderNumber, double amount) {
    Action action("deposit", kovlink().depositeInDrawer, config_.devNum, config_.rowNum, "Vklad do pokladne",
                  0, std::fabs(amount), tenderNumber);
    execute(action);
}

// The same device call as deposit(), with its own text and a 1 as direction; the amount again
// loses its sign.
void QorvClient::withdraw(int tenderNumber, double amount) {
    Action action("deposit", kovlink().depositeInDrawer, config_.devNum, config_.rowNum, "Vyber z pokladne",
                  1, std::fabs(amount), tenderNumber);
    execute(action);
}

void QorvClient::setVat(char letter, std::uint16_t rate, int reverseConstant) {
    // cfgPass() returns a copy, and the action gets a pointer into it, so the copy needs a name
    // that lives until execute() is done.
    const std::string password = config_.cfgPass();
    Action action("setVat", kovlink().setVAT, config_.devNum, Secret{password.c_str()}, letter, rate,
                  reverseConstant);
    execute(action);
}

// The lock spans the command and the cache update, so getTenderName() cannot return the old name
// in between. The cache changes only after execute() returns; if that throws, the former name
// stays.
void QorvClient::setPayment(const std::string& name, int tenderNumber) {
    std::lock_guard guard(lock_);
    Action action("setPayment", kovlink().setPaymentType2, config_.devNum, name.c_str(), tenderNumber, 0.01,
                  true);
    execute(action);
    tenderNameCache_[static_cast<unsigned char>(tenderNumber)] = name;
}

void QorvClient::setAuth(const std::string& path, const std::string& password) {
    Action action("setAuth", kovlink().setAutKey, config_.devNum, Secret{password.c_str()}, path.c_str());
    execute(action);
}

void QorvClient::setIdent(const std::string& path) {
    // An unreadable file counts as empty: no '<' is found, nothing is rewritten, and the path
    // still goes to the device.
    const std::string content = platform::readWholeFile(path).value_or("");
    const auto start = content.find('<');
    // A file that already starts with '<' is left untouched. With a three-byte UTF-8 mark in
    // front, `start` is 3 and the caller's own file is replaced by its content from byte 3 on.
    if (start != std::string::npos && start > 0) {
        // A byte-order mark or other lead-in: the PPEKK reads the file from its first '<'.
        if (!writeFileAtomically(path, std::string_view(content).substr(start))) {
            throw Error("Cannot rewrite the identification file " + path);
        }
    }
    Action action("setIdent", kovlink().setSubjectIDData, config_.devNum, path.c_str());
    execute(action);
}

std::string QorvClient::getTenderName(int index) {
    std::lock_guard guard(lock_);
    // The index counts from 0, the cache from 1 as in setPayment(): index 9 is looked up under 10
    // and, if absent, read from variable E7A. An index outside 0 to 15 reads the nearest end.
    const auto key = static_cast<unsigned char>(index + 1);
    if (auto it = tenderNameCache_.find(key); it != tenderNameCache_.end()) return it->second;
    const int number = std::clamp(index, 0, 15) + 1;
    std::string name = getVarWrapper().get<std::string>(tenderVariable(number).c_str(), 1);
    tenderNameCache_[key] = name;
    return name;
}

// Makes the next getTenderName() ask the device again, for names that may have changed there
// without setPayment().
void QorvClient::forgetTenderNames() {
    std::lock_guard guard(lock_);
    tenderNameCache_.clear();
}

zelvo::config::TenderNames QorvClient::getTenderNames() {
    zelvo::config::TenderNames names;
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        names[static_cast<std::size_t>(i)] = getTenderName(i);
    return names;
}

zelvo::config::VatRates QorvClient::getVatRates() {
    // Indexed by the position in `rates`, so this table must have at least as many entries as
    // VatRates.
    static constexpr const char* codes[] = {"121", "122", "123", "124", "125"};
    zelvo::config::VatRates rates{};
    for (std::size_t i = 0; i < rates.size(); ++i) {
        rates[i] = static_cast<std::uint16_t>(getVarWrapper().get<int>(codes[i], 1));
    }
    return rates;
}

// Position gives the letter and the constant: rates[1] goes out as 'B' with 2. The rates are sent
// one by one, so if one call throws, those before it are already set.
void QorvClient::setVatRates(const zelvo::config::VatRates& rates) {
    static constexpr int reverseConstants[] = {1, 2, 3, 0, 0};
    for (std::size_t i = 0; i < rates.size(); ++i) {
        setVat(static_cast<char>('A' + i), rates[i], reverseConstants[i]);
    }
}

void QorvClient::setTenderNames(const zelvo::config::TenderNames& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An empty name or "X" sends nothing, so that tender keeps the name the device has.
        if (names[i].empty() || names[i] == "X") continue;
        setPayment(names[i], static_cast<int>(i) + 1);
    }
    // Comes after the loop so that it replaces whatever name the list gave this tender.
    setPayment(W1250("Uhradené"), kCashTender);
}

// The device value is the inverse of the flag: a payer sends 0, a non-payer 1.
void QorvClient::setVatPayer(bool payer) { setParameter(0, payer ? 0 : 1); }

}  // namespace zelvo::device

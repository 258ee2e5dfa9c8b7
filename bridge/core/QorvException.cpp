/*
 * Builds the messages of the device errors and tests device values for "nothing". The response
 * errors pass through InvalidResponseError, whose constructor hands one sentence with code and
 * request down to std::runtime_error. Classes with more to say then compose text_ in their
 * constructor body and return it from their own what(); the others leave text_ empty and show the
 * runtime_error text. Composing early lets what() stay noexcept and return a pointer that needs no
 * further work.
 */
#include "bridge/core/QorvException.h"

#include <array>

#include "platform/Cp1250Literal.h"

namespace zelvo::core {

namespace {

// The position in the table is the error number minus one, so entries must keep their order and
// duplicates must stay: number 17 reads texts[16], "neplatná sadzba DPH". Both statics are built
// on first use and live until the program ends, so the returned reference stays valid.
const std::string& ppekErrorText(std::int32_t ppekCode) {
    static const std::array<std::string, 53> texts = {
        W1250("už je vytvorená inštancia s inou databázou"),
        W1250("nepodarilo sa inicializovať databázu"),
        W1250("nepodarilo sa inicializovať CHDÚ"),
        W1250("nepodarilo sa inicializovať tlačiareň"),
        W1250("pokus o spracovanie nepodporovanej správy"),
        W1250("komunikácia s PPEKK pre iné UUID (pokus o hacknutie systému)"),
        W1250("nedá sa pripojiť k CHDÚ"),
        W1250("v CHDÚ sa nenašli dáta"),
        W1250("v CHDÚ sú údaje v zlom tvare"),
        W1250("CHDÚ nie je konfigurované"),
        W1250("chyba pri práci s databázou"),
        W1250("nedá sa šifrovať práca s databázou"),
        W1250("chyba pri generovaní tlače"),
        W1250("chyba dĺžky parametra"),
        W1250("nastavovací parameter neexistuje, alebo je jeho hodnota zlá"),
        W1250("nepodporovaná sekvencia"),
        W1250("neplatná sadzba DPH"),
        W1250("zle vypočítané hodnoty DPH pre doklad"),
        W1250("chyba v komunikačnom module na SFS"),
        W1250("SFS vrátilo chybu odoslanej správy"),
        W1250("chyba pri práci s CFG"),
        W1250("nie sú nahraté autentifikačné údaje"),
        W1250("tlačiareň nie je pripravená"),
        W1250("interná chyba pri spracovaní aplikácie"),
        W1250("zle zadané množstvo"),
        W1250("zle zadaná jednotková cena"),
        W1250("zle zadaná cena za položku"),
        W1250("zlé identifikačné údaje"),
        W1250("zlé autentifikačné heslo"),
        W1250("je viac rovnakých kategórií DPH pre jednu sadzbu"),
        W1250("údaje na CHDÚ a PPEKK sú rôzne"),
        W1250("zlý formát autnetifikačných údajov"),
        W1250("neplatný certifikát autentifikačných údajov"),
        W1250("DIČ, DKP nesedia pre toto CHDÚ"),
        W1250("zlý formát identifikačných údajov"),
        W1250("DIČ, DKP nesedia pre toto CHDÚ"),
        W1250("chyba pri párovaní opravovanej a pokazenej transackcie"),
        W1250("zlé použitie JÚP"),
        W1250("nepodarilo sa vygenerovať swid"),
        W1250("zabudnuté"),
        W1250("CHDÚ bolo odpojené počas normálneho režimu komunikácie"),
        W1250("pokus o synchronizáciu medzi PPEKK a CHDÚ, keď to nie je možné"),
        W1250("chyba komunikácie s CHDÚ"),
        W1250("CHDÚ prekročilo timeout na vykonanie operácie"),
        W1250("chyba upgrade CHDÚ"),
        W1250("PPEKK nemá nič na opravenie, hoci žiadate o opravný doklad"),
        W1250("požíva sa dátum vytvorenia dokladu skorší ako je povolené"),
        W1250("parameter k oprave zápisu je nesprávny"),
        W1250("zlý inicializačný string"),
        W1250("je vyžadovaná aspoň jedna položka"),
        W1250("chyba časového pásma"),
        W1250("niektorý z parametrov príkazu je nesprávny"),
        W1250("chyba ukladania config súboru, bol vykonaný rollback"),
    };
    static const std::string fallback = "There is no message defined for given code";
    // Zero, negative numbers and those above 53 get the fallback; checking before the cast keeps a
    // negative number from becoming a huge index.
    if (ppekCode < 1 || ppekCode > static_cast<std::int32_t>(texts.size())) return fallback;
    return texts[static_cast<std::size_t>(ppekCode - 1)];
}

std::string responseMessage(const std::string& request, std::int32_t code) {
    return "KovlinkDLL invalid response code: " + std::to_string(code) + " on request: " + request;
}

}  // namespace

Error::Error(const std::string& text) : std::runtime_error(text) {}

// Defined here rather than in the header, which gives the class one out-of-line virtual function.
Error::~Error() = default;

InvalidResponseError::InvalidResponseError(const std::string& request, std::int32_t code)
    : Error(responseMessage(request, code)), code_(code) {}

// The base gets the fixed code 52, while the PPEKK's state is kept apart in state_.
InvalidStateError::InvalidStateError(const std::string& request, std::int32_t state)
    : InvalidResponseError(request, 52), state_(state), function_(request) {
    // Replaces the base sentence entirely, so neither the code 52 nor the word "invalid response"
    // shows; state 3 appears as "S3". text_ belongs to Error and can only be assigned in the body,
    // after the bases and members are ready.
    text_ = "PPEK Invalid state: S" + std::to_string(state_) + "\r\nFunction call: " + function_ +
            "\r\nWhich supports only following states:\r\n";
}

PPEKSpecificError::PPEKSpecificError(const std::string& request, std::int32_t ppekCode)
    : InvalidResponseError(request, 253), ppekCode_(ppekCode) {
    // The qualified call fetches the base sentence. A plain what() would reach this class's own
    // override and return text_, still empty at this point. Number 17 adds the line "Translates to
    // code: 17 - neplatná sadzba DPH" below the sentence with code 253.
    text_ = std::string(std::runtime_error::what()) + "\r\nTranslates to code: " + std::to_string(ppekCode_) +
            " - " + ppekErrorText(ppekCode_);
}

// The request appears only inside the base sentence, which is again read by the qualified call
// before text_ is filled.
TcpError::TcpError(const std::string& request) : InvalidResponseError(request, -10201) {
    text_ = "RX7100 is unable to communicate with QORV PPEK\r\nError Details(TCP): " +
            std::string(std::runtime_error::what());
}

// The code is stored as given, without a range check, so choosing this class for the right codes
// is up to the caller.
EKasaSpecificError::EKasaSpecificError(const std::string& request, std::int32_t code)
    : InvalidResponseError(request, code) {}

BatError::BatError(const std::string& text) : Error(text) {}

// The comparison is exact and case-sensitive: "00", "0.0", "x" and " 0" count as real values,
// whereas a plain "0" does not.
bool isNullValue(const std::string& text) {
    return text.empty() || text == "null" || text == "0" || text == "X";
}

}  // namespace zelvo::core

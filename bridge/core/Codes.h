// The bridge's own failure codes in one table: value, name, meaning, and whether a code stops bill intake
// (blocking) or ends the program (fatal). The codes are never renumbered: the point of sale and other
// integrators act on them.
#pragma once

#include <cstdint>
#include <span>

// X(name, value, class, text): class is B blocking, F fatal, N neither. The text says in Slovak (UTF-8)
// what the code means; where one code covers several failures it lists them.
// clang-format off
#define ZELVO_BRIDGE_CODES(X)                                                                                \
    /* the content rules of a receipt */                                                                     \
    X(kNoItems, -116, N, "Doklad PD, ND alebo paragón bez položiek")                                         \
    X(kNoReferenceReceipt, -117, N, "Opravná alebo vrátená položka bez ReferenceReceiptId")                  \
    X(kBadParagonNumber, -124, N, "Chybné číslo paragónu")                                                   \
    X(kParagonNotAllowed, -126, N, "Sekvencia paragónu pri type dokladu, ktorý paragón nepripúšťa")          \
    X(kNotVoucherItem, -131, N, "Číslo poukazu pri položke iného typu než VP")                               \
    /* the bill's format and content */                                                                      \
    X(kTotalMismatch, -500, N, "Celková suma ESC k sa líši od súčtu položiek")                               \
    X(kNegativePositiveItem, -503, N, "Kladná položka so zápornou hodnotou")                                 \
    X(kNotInTestMode, -504, N, "Tento typ dokladu nie je možné tlačiť v TEST móde")                          \
    X(kDateBeforeEKasa, -506, N, "Čas dokladu je pred začiatkom eKasy (1. 7. 2019)")                         \
    X(kInvalidValue, -507, N,                                                                                \
      "Neplatná hodnota; jeden kód pre viac chýb, text chyby hovorí ktorú: údaj bločku (názov, cena, "       \
      "množstvo, id referenčného dokladu, predajca, poukaz, faktúra, zákazník, suma platidla, celková "      \
      "suma), skladba bločku (položka bez sekvencie, faktúra s položkami, viac než 500 položiek), "          \
      "lokalizačné atribúty alebo text, údaj identity, text dokladu so znakom '^' alebo riadiacim znakom")   \
    X(kSecondOccurrence, -508, N, "Atribút alebo typ zákazníka uvedený druhý raz")                           \
    X(kBlocking510, -510, B, "Blokuje príjem; most tento kód sám nevyvoláva")                                \
    X(kVoucherNotBalanced, -512, N, "Cena poukazu mínus ceny položiek nie je nula")                          \
    X(kBadInterval, -520, N, "Interval prehľadu (čísla alebo dátumy) nie je v správnom tvare")               \
    X(kNoTotal, -550, N, "Bloček neobsahuje sekvenciu s celkovou sumou (ESC k)")                             \
    X(kFreeTextTooLong, -552, N, "Príliš dlhý text medzi kódom a sumou")                                     \
    X(kUnknownSequence, -553, N, "Sekvencia nie je v zozname sekvencií, alebo nepovolené ESC #")             \
    X(kBlocking557, -557, B, "Blokuje príjem; most tento kód sám nevyvoláva")                                \
    /* anything else */                                                                                      \
    X(kOther, -999, N,                                                                                       \
      "Iná chyba (databáza, zápis súboru, spojenie TCP, nastavenia); aj kód neočakávanej výnimky a "         \
      "varovaní v logu")                                                                                     \
    /* the road of a bill and the device */                                                                  \
    X(kNoStartSequence, -1001, N, "Inicializačná sekvencia nebola nájdená (po ESC nie je známy príkaz)")     \
    X(kNumberNotFound, -1003, N,                                                                             \
      "Číslo alebo ukončovacia sekvencia v bločku nenájdená; aj číslo dokladu s riadiacimi znakmi")          \
    X(kAppNotRegistered, -1004, N, "Nepodarilo sa zaregistrovať aplikáciu (správy okien)")                   \
    X(kEmailFailed, -1005, N, "Chyba pri odosielaní emailu")                                                 \
    X(kInfoUnreadable, -1006, B, "Stav PPEKK alebo výrobné číslo CHDÚ sa nepodarilo prečítať")               \
    X(kBlocking1007, -1007, B, "Blokuje príjem; most tento kód sám nevyvoláva")                              \
    X(kChduTestFailed, -1008, B, "Test spojenia s CHDÚ pred bločkom zlyhal")                                 \
    X(kBlocking1010, -1010, B, "Blokuje príjem; most tento kód sám nevyvoláva")                              \
    X(kBlocking1011, -1011, B, "Blokuje príjem; most tento kód sám nevyvoláva")                              \
    X(kNotRegistered, -1012, N, "Doklad nebol zaregistrovaný v PPEKK")                                       \
    X(kBlocking1013, -1013, B, "Blokuje príjem; most tento kód sám nevyvoláva")                              \
    X(kIncompleteDocument, -1014, N, "PPEKK uzavrelo neúplný doklad")                                        \
    X(kOutcomeUnknown, -1015, B, "Výsledok dokladu v PPEKK nie je známy, doklad znova netlačte")             \
    X(kBillTooLarge, -1016, N, "Bloček väčší než 1 MiB")                                                     \
    X(kBillIncomplete, -1017, N, "Bloček bez ukončovacieho ESC e (odrezaný alebo prerušený)")                \
    X(kBillNotWindows1250, -1018, N, "Bloček v UTF-8 namiesto Windows-1250")                                 \
    X(kWholeDocumentOpen, -1019, N,                                                                          \
      "Rozpracovaný predaj, ktorého položky a platby PPEKK potvrdilo; nikdy nie konečný výsledok")           \
    /* the environment and the settings */                                                                   \
    X(kNoInputFile, -1100, N, "Vstupný súbor neexistuje")                                                    \
    X(kAlreadyRunning, -1101, F, "Aplikácia je už spustená")                                                 \
    X(kLibraryMissing, -1102, F, "Chyba knižnice OpenSSL")                                                   \
    X(kTerminated, -1103, F, "Aplikácia ukončená z dôvodu terminate súboru alebo chyby príjmu bločkov")      \
    X(kFolderNotAccessible, -1104, B, "Priečinok z [PATHS] alebo súbor databázy predajov nie je prístupný")  \
    X(kInfoNotWritten, -1105, N, "Súbor info.txt sa nepodarilo zapísať ani po opakovaní")                    \
    X(kInfoNotWrittenOnce, -1106, N, "Súbor info.txt sa nepodarilo zapísať (jeden pokus)")                   \
    X(kDebugNotWritten, -1107, N, "Súbor debug.txt alebo debug_msg.txt sa nepodarilo zapísať")               \
    X(kStatusNotWritten, -1108, N, "Súbor Fm_sts.bin sa nepodarilo zapísať")                                 \
    X(kErrorFileNotWritten, -1109, N, "Súbor fmerr.bin sa nepodarilo zapísať")                               \
    X(kListenerNotSetUp, -1110, N, "Príjem bločkov sa nepodarilo nastaviť (port TCP je obsadený)")           \
    X(kIdentityFileFault, -1116, N, "Autentifikačný alebo identifikačný súbor chýba alebo sa nedá načítať")  \
    X(kIdentityFormat, -1117, N, "Xml dokument identity nie je v správnom formáte")                          \
    X(kDeviceBusy, -1120, N, "PPEKK je zaneprázdnené, drží ho bloček")                                       \
    X(kIdentityImportFailed, -1123, N, "Identitu sa nepodarilo zapísať do CHDÚ")                             \
    X(kBlocking1124, -1124, B, "Blokuje príjem; most tento kód sám nevyvoláva")                              \
    X(kBlocking1227, -1227, B, "Blokuje príjem; most tento kód sám nevyvoláva")                              \
    X(kMissingLocale, -1228, N, "Chýba locale pre Windows-1250 (prevod textov eKasy)")
// clang-format on

namespace zelvo::core::code {

#define ZELVO_CODE_CONSTANT(name, value, kind, text) inline constexpr std::int16_t name = value;
ZELVO_BRIDGE_CODES(ZELVO_CODE_CONSTANT)
#undef ZELVO_CODE_CONSTANT

// The log's code for a device-client failure that a readiness check or a retry swallows: positive, unlike
// kOther, so that a reader of errorLog.txt tells it from a failure that ended a bill.
inline constexpr std::int16_t kOtherLogged = -kOther;

enum class Kind { neither, blocking, fatal };

struct Entry {
    std::int16_t value;
    const char* name;  // the constant's name above
    Kind kind;
    const char* text;  // UTF-8
};

// Every code of the table, in table order.
std::span<const Entry> catalogue() noexcept;
// The entry of a code; nullptr for a code that is not the bridge's own (a device or link-library code).
const Entry* find(std::int16_t value) noexcept;

}  // namespace zelvo::core::code

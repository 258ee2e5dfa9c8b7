// The message file's numbers by name: msg_table[Msg::kRepeatReceipt] is the text under "[MSG_160]" of
// kv7100_sk.msg. The numbers are the file's: a translation keeps them.
#pragma once

// X(name, number), in number order.
// clang-format off
#define POS_MESSAGES(X)                                                                                      \
    /* the bridge's state, the till and its start */                                                         \
    X(kDeviceWarns, 16)             /* Zariadenie hlási upozornenie. */                                      \
    X(kAppTitle, 17)                /* Pokladňa KV7100 */                                                    \
    X(kDeviceFault, 18)             /* Zariadenie hlási poruchu. */                                          \
    X(kTillStateTitle, 21)          /* Stav pokladne */                                                      \
    X(kDeviceErrorTitle, 22)        /* Chyba zariadenia */                                                   \
    X(kWarningTitle, 23)            /* Upozornenie */                                                        \
    X(kFiscalPartNotReady, 24)      /* Fiškálna časť RX7100N nie je pripravená. */                           \
    X(kDeviceStateToSolve, 25)      /* Zariadenie hlási stav, ktorý treba vyriešiť. */                       \
    X(kNoFiscalMemory, 26)          /* Fiškálna pamäť nie je pripojená. */                                   \
    X(kNoDisplay, 27)               /* Displej nie je pripojený. */                                          \
    X(kNoPrinter, 28)               /* Tlačiareň nie je pripojená. */                                        \
    X(kTillStateNotWritten, 29)     /* Stav pokladne sa nepodarilo zapísať */                                \
    X(kPaymentNotCovered, 63)       /* Platba nepokrýva sumu dokladu ! */                                    \
    X(kDataFolderNotCreated, 65)    /* Priečinok s údajmi pokladne neexistuje a nepodarilo sa ho ... */      \
    X(kPaid, 68)                    /* Zaplatené */                                                          \
    X(kChange, 78)                  /* Vrátiť */                                                             \
    X(kReceiptLabel, 79)            /* Doklad: */                                                            \
    X(kClosingLabel, 80)            /* Uzávierka: */                                                         \
    X(kPriceListReadFailed, 91)     /* Chyba pri načítaní cenníka. Import bol ukončený. */                   \
    X(kSearchingBridge, 106)        /* Hľadám RX7100N ... */                                                 \
    X(kBridgeNotConnected, 108)     /* RX7100N nie je pripojený */                                           \
    X(kBridgeConnected, 112)        /* Pokladňa je pripojená k RX7100N */                                    \
    X(kTrayTitle, 113)              /* Pokladňa KV7100 */                                                    \
    X(kAlreadyRunning, 114)         /* Pokladňa je už spustená. */                                           \
    X(kAlreadyRunningTitle, 115)    /* Pokladňa KV7100 */                                                    \
    X(kBridgeSilentRetry, 118)      /* RX7100N neodpovedá. Skúsiť to znova? */                               \
    X(kConnectionTitle, 119)        /* Pripojenie KV7100 */                                                  \
    X(kUntakenBillKeep, 121)        /* Našiel sa doklad, ktorý RX7100N ešte neprevzal. Ponechať ho ...? */   \
    X(kUntakenBillTitle, 122)       /* Neprevzatý doklad */                                                  \
    X(kReallyQuit, 137)             /* Naozaj ukončiť pokladňu? */                                           \
    X(kQuitTitle, 138)              /* Ukončenie aplikácie */                                                \
    /* the sales screen */                                                                                   \
    X(kHelp, 152)                   /* Pomoc */                                                              \
    X(kReceipt, 153)                /* Doklad */                                                             \
    X(kAmountUnusual, 156)          /* Suma je neobvykle vysoká. Skontrolujte zadanú sumu. */                \
    X(kAmountUnusualTitle, 157)     /* Upozornenie */                                                        \
    X(kNoReceiptDataRetry, 158)     /* RX7100N neposlal údaje o doklade. Skúsiť to znova? */                 \
    X(kSaleTitle, 159)              /* Predaj */                                                             \
    X(kRepeatReceipt, 160)          /* RX7100N doklad nezaevidoval. Zopakovať tlač dokladu? */               \
    X(kPriceList, 161)              /* Cenník */                                                             \
    X(kSaleDemo, 162)               /* Predaj - DEMO */                                                      \
    X(kSale, 163)                   /* Predaj */                                                             \
    X(kServiceDue, 164)             /* Blíži sa termín servisnej prehliadky pokladne. */                     \
    X(kServiceDueTitle, 165)        /* Servisná prehliadka */                                                \
    X(kServiceBlocks, 166)          /* Pokladňa vyžaduje servis. Tlač dokladov je zablokovaná. */            \
    X(kServiceTitle, 167)           /* Servis */                                                             \
    X(kSaleSearchFailed, 168)       /* Vyhľadávanie v cenníku zlyhalo. */                                    \
    X(kEnterName, 169)              /* Vlož názov: */                                                        \
    X(kEnterCode, 170)              /* Vlož kód: */                                                          \
    X(kEnterPrice, 171)             /* Vlož cenu: */                                                         \
    X(kPriceListCreated, 172)       /* Cenník neexistuje, bude vytvorený nový. */                            \
    X(kPriceListCreatedTitle, 173)  /* Cenník */                                                             \
    X(kReceiptTitle, 174)           /* Doklad */                                                             \
    X(kSalesFolderMissing, 175)     /* Priečinok s údajmi neexistuje. */                                     \
    X(kErrorTitle, 176)             /* Chyba */                                                              \
    X(kSalesTableNotCreated, 177)   /* Tabuľku predaja sa nepodarilo vytvoriť: */                            \
    X(kZeroPriceAdd, 178)           /* Cena položky je 0. Pridať ju do dokladu? */                           \
    X(kQuantityOver1000, 179)       /* Počet je väčší ako 1000. Je správny? */                               \
    X(kNameTooShort, 180)           /* Názov položky musí mať aspoň 3 znaky. */                              \
    X(kItemNotSaved, 181)           /* Položku sa nepodarilo uložiť. */                                      \
    X(kSaleDatabaseError, 182)      /* Chyba databázy: */                                                    \
    X(kTotal, 183)                  /* Celkom */                                                             \
    X(kFileAccessError, 187)        /* Chyba prístupu k súboru */                                            \
    /* cash documents and payment */                                                                         \
    X(kDepositLabel, 191)           /* Vklad do pokladne: */                                                 \
    X(kWithdrawalLabel, 193)        /* Výber z pokladne: */                                                  \
    X(kPrintButton, 195)            /* &Tlač */                                                              \
    X(kPrinting, 196)               /* Tlačím ... */                                                         \
    X(kNotRegisteredSeeBridge, 197) /* RX7100N doklad nezaevidoval. Skontrolujte okno RX7100N. */            \
    X(kNotPrintedTitle, 198)        /* Doklad nebol vytlačený */                                             \
    X(kToPay, 199)                  /* Zostáva uhradiť */                                                    \
    /* stock cards and the price list */                                                                     \
    X(kStockCardTitle, 200)         /* Skladová karta */                                                     \
    X(kStockCodeTaken, 201)         /* Skladová karta s týmto kódom už existuje. Zadajte iný kód. */         \
    X(kEnterStockCode, 202)         /* Zadajte kód skladovej karty. */                                       \
    X(kAllGroups, 203)              /* Všetky skupiny */                                                     \
    X(kEmptyItemName, 205)          /* Názov položky nesmie byť prázdny. */                                  \
    X(kEmptyItemNameTitle, 206)     /* Skladová karta */                                                     \
    X(kStockFolderMissing, 207)     /* Priečinok s údajmi neexistuje. */                                     \
    X(kStockFolderMissingTitle, 208) /* Chýba priečinok s údajmi */                                          \
    X(kStockTableNotCreated, 209)   /* Skladovú tabuľku sa nepodarilo vytvoriť. */                           \
    X(kStockTitle, 210)             /* Cenník */                                                             \
    X(kSearchByName, 211)           /* Hľadaj podľa názvu */                                                 \
    X(kSearchByCode, 212)           /* Hľadaj podľa kódu */                                                  \
    X(kStockSearchFailed, 213)      /* Vyhľadávanie v cenníku zlyhalo. */                                    \
    X(kStockCardNotEditable, 214)   /* Skladovú kartu nie je možné opraviť. */                               \
    X(kDeleteStockCard, 215)        /* Vymazať skladovú kartu */                                             \
    X(kDeleteStockCardTitle, 216)   /* Vymazanie skladovej karty */                                          \
    X(kServiceSettingsTitle, 217)   /* KV7100 servis */                                                      \
    X(kSaveSettings, 218)           /* Uložiť zmeny nastavení? */                                            \
    X(kEnterSerialNumber, 219)      /* Zadajte výrobné číslo pokladne. */                                    \
    X(kImportChooseTitle, 220)      /* Načítanie cenníka */                                                  \
    X(kImportFileFilter, 221)       /* Cenník KV7100 (*.db;*.bin)|... */                                     \
    X(kImportFileMissing, 222)      /* Zvolený súbor neexistuje. */                                          \
    X(kImportFileMissingTitle, 223) /* Načítanie cenníka */                                                  \
    X(kUnitsFile, 224)              /* Súbor merných jednotiek a skupín */                                   \
    X(kUnitsNotCopied, 225)         /* sa nepodarilo skopírovať. Merné jednotky ... zostávajú bez zmeny. */  \
    X(kUnitsNotCopiedTitle, 226)    /* Načítanie cenníka */                                                  \
    X(kItemsRead, 227)              /* Načítané položky cenníka: */                                          \
    X(kItemsReadEnd, 228)           /* . */                                                                  \
    X(kImportDatabaseError, 229)    /* Chyba databázy pri načítaní cenníka: */                               \
    X(kDatabaseErrorTitle, 230)     /* Chyba databázy */                                                     \
    X(kImportReplacesAll, 231)      /* Import nahradí celý cenník položkami zo súboru. ... Pokračovať? */    \
    X(kImportTitle, 232)            /* Import cenníka */                                                     \
    X(kBackupKept, 233)             /* Pôvodný cenník je uložený v priečinku zaloha. */                      \
    X(kBadRow, 234)                 /* Chybný riadok */                                                      \
    X(kBackupNotVerified, 235)      /* Zálohu cenníka sa nepodarilo overiť. ... */                           \
    X(kVatRateUnknown, 236)         /* Sadzba DPH položky nie je v zozname sadzieb pokladne. ... */          \
    X(kItemOutOfRange, 237)         /* Cena alebo množstvo položky je mimo povoleného rozsahu ... */         \
    X(kRowsRead, 238)               /* Import cenníka skončil. Prečítané riadky: */                          \
    X(kItemsImported, 239)          /* Importované položky: */                                               \
    X(kRowsRefused, 240)            /* Odmietnuté riadky: */                                                 \
    X(kPriceListReplaced, 241)      /* Cenník bol nahradený importovanými položkami. */                      \
    X(kPriceListUnchanged, 242)     /* Cenník zostáva bez zmeny. */                                          \
    X(kDatabaseError, 243)          /* Chyba databázy: */                                                    \
    X(kSettingsNotSaved, 244)       /* Nastavenia sa nepodarilo uložiť. Zostávajú bez zmeny: */              \
    X(kReplacePriceList, 245)       /* Nahradiť cenník importovanými položkami? */                           \
    X(kSourceRefused, 246)          /* Súbor sa nedá načítať: */                                             \
    /* the hand-over of a receipt to the bridge */                                                           \
    X(kHandOverRegistered, 260)     /* Doklad bol zaevidovaný. Číslo dokladu: */                             \
    X(kHandOverTitle, 261)          /* Odovzdaný doklad */                                                   \
    X(kHandOverNoAnswer, 262)       /* Pokladňa neodpovedá. Nie je známe, či sa odovzdaný doklad ... */      \
    X(kHandOverNotMarked, 263)      /* Doklad bol zaevidovaný, ale jeho položky sa nepodarilo ... */         \
    X(kHandOverMarkAgain, 264)      /* Doklad znova netlačte! Skúsiť označiť položky znova? */               \
    X(kHandOverNotWritten, 265)     /* Záznam o odovzdaní dokladu sa nepodarilo zapísať. ... */
// clang-format on

namespace pos::core::Msg {

#define POS_MESSAGE_CONSTANT(name, number) inline constexpr int name = number;
POS_MESSAGES(POS_MESSAGE_CONSTANT)
#undef POS_MESSAGE_CONSTANT

}  // namespace pos::core::Msg

/* KovlinkDLL: the fiscal-device link library's C interface. Texts are zero-terminated Windows-1250. */
#ifndef KOVLINK_KOVLINKDLL_H
#define KOVLINK_KOVLINKDLL_H

#if defined(KOVLINK_BUILDING_DLL)
#define KOVLINK_API __attribute__((visibility("default")))
#else
#define KOVLINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle of a text answer kept by the library until the caller destroys it. */
typedef void* KovlinkResultObject;

/* Exports without a device command: opening, closing, logs, raw access, result objects. */
#include "kovlink/KovlinkDLL_link.h"
/* Read-out commands. */
#include "kovlink/KovlinkDLL_readout.h"
/* Receipt commands. */
#include "kovlink/KovlinkDLL_receipt.h"
/* Till, device-control, report, journal, eKasa data, service and maintenance commands. */
#include "kovlink/KovlinkDLL_control.h"
/* Device programming and graphic headers. */
#include "kovlink/KovlinkDLL_programming.h"

#ifdef __cplusplus
}
#endif

#endif

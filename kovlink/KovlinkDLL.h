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

/*
 * One link per process: open it with openFM(portName), close it with closeFM().
 *
 * Port name:
 *   "host:port"      the PPEKK over TCP, e.g. "127.0.0.1:64000"; "host" alone uses port 64000.
 *   "COMn"           a fiscal device on a serial port, COM1 being /dev/ttyS0 (also "\\.\COMn");
 *   "/dev/..."       a serial device by its path, e.g. "/dev/ttyUSB0" (57600 baud, one stop bit;
 *                    openFMBaud and openFMStopBit choose others). The "COM" test is case-sensitive:
 *                    "com1" is a TCP host.
 *
 * Return codes: the open exports return 0, or -1 for any failure (unreachable host, missing port, a
 * name that does not read). The command exports return KOVLINK_OK (0) when the device acknowledged the
 * command and its answer, if any, was delivered; 1..255, the device's error byte after a NAK (52 wrong
 * PPEKK state, 253 a PPEKK error: read variable B51; 144..181 eKasa errors; over a serial link 64 also
 * means the device stayed busy for more than 15 s); or one of the link's codes below.
 * rawRead and rawWrite return -1 for a missing link, a null buffer or another failure.
 */
#define KOVLINK_OK 0
/* an open export's, rawRead's or rawWrite's failure */
#define KOVLINK_FAILED (-1)
/* serial link: another failure inside a serial operation */
#define KOVLINK_SERIAL_FAILURE (-10000)
/* TCP link: another failure inside a TCP operation; serial: a data block refused 3 times */
#define KOVLINK_TCP_FAILURE (-10001)
/* protocol error: a reply byte not allowed at that point */
#define KOVLINK_PROTOCOL_ERROR (-10002)
/* serial link not open, or CTS off when a frame is to be sent */
#define KOVLINK_SERIAL_NOT_OPEN (-10103)
/* the header bitmap is not 1 bit per pixel */
#define KOVLINK_BITMAP_NOT_MONO (-10104)
/* serial port not found */
#define KOVLINK_PORT_NOT_FOUND (-10200)
/* input/output failure: the connection, socket, port or file cannot be opened, written or read (the PPEKK
   is not listening, the connection was lost); open again and retry */
#define KOVLINK_IO_FAILURE (-10201)
/* time-out: no reply after 3 attempts */
#define KOVLINK_TIMEOUT (-10202)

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

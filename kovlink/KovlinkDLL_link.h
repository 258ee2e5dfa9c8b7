/* Part of KovlinkDLL.h; include that header, not this one. */
#ifndef KOVLINK_KOVLINKDLL_LINK_H
#define KOVLINK_KOVLINKDLL_LINK_H

/* Library version: 103. */
KOVLINK_API int getVersion(void);

/* Opening and closing the one link of the process. The open exports return 0 or -1. */
KOVLINK_API int openFM(const char* portName);
KOVLINK_API int openFMBaud(const char* portName, int baudRate);
KOVLINK_API int openFMStopBit(const char* portName, int stopBits);
KOVLINK_API void closeFM(void);
KOVLINK_API void setTcpTimeout(int milliseconds);

/* Unframed byte access; bytes read or written, or -1. */
KOVLINK_API int rawRead(char* buffer, int count, int timeoutMs);
KOVLINK_API int rawWrite(const char* data, int length);

/* Result objects: owned by the caller between create and destroy. */
KOVLINK_API KovlinkResultObject createResultObject(void);
KOVLINK_API void destroyResultObject(KovlinkResultObject resultObject);
KOVLINK_API int getResultObjectLength(KovlinkResultObject resultObject);
KOVLINK_API const char* getResultObjectString(KovlinkResultObject resultObject);

/* Call log (fmlog.txt unless a path is given) and raw log switches. */
KOVLINK_API void setLogginOff(void);
KOVLINK_API void setLogginOn(const char* path);
KOVLINK_API void seRawLogginOff(void);
KOVLINK_API void setRawLogginOn(const char* path);

/* Command exports defined with the link core (exports_spine.cpp); the family sources must not redefine
   them. paragonBegin, paragonEnd, repeatParagon (receipt), printJobCancel (till), getVariable,
   getVariableResultObject (read-out). */
KOVLINK_API int paragonBegin(int device, int row, int saleType, int commType, int paragonType,
                             int recapitulation, int graphicsHeader);
KOVLINK_API int paragonEnd(int device, int row, int graphicsHeader);
KOVLINK_API int repeatParagon(int device);
KOVLINK_API int printJobCancel(int device);
KOVLINK_API int getVariable(int device, const char* variableCode, char* buffer, int size);
KOVLINK_API int getVariableResultObject(int device, const char* variableCode,
                                        KovlinkResultObject resultObject);

#endif

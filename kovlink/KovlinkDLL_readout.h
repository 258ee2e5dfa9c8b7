/* Part of KovlinkDLL.h; include that header, not this one. */
#ifndef KOVLINK_KOVLINKDLL_READOUT_H
#define KOVLINK_KOVLINKDLL_READOUT_H

/* Read-outs. A buffer export never writes at or past buffer[size]; a null buffer, count pointer or result
   object returns -10201 without sending. Binary and counted copies return -10201 when the answer does not
   fit; text copies are cut to fit and stay zero-terminated. getVariable and getVariableResultObject are
   declared with the link exports. */

/* Last receipt: buffer gets min(answer, size) bytes, zero bytes as blanks, no terminator. */
KOVLINK_API int getLastParagon(int device, char* buffer, int size);
KOVLINK_API int getLastParagonResultObject(int device, KovlinkResultObject resultObject);

/* Interval reports (text copy). */
KOVLINK_API int getIntervalFPD(int device, int printType, const char* dateFrom, const char* dateTo,
                               char* buffer, int size);
KOVLINK_API int getIntervalFPC(int device, int printType, int numberFrom, int numberTo, char* buffer,
                               int size);

/* Journal. */
KOVLINK_API int getJournal(int device, char* buffer, int size);
KOVLINK_API int getJournal_ResultObject(int device, KovlinkResultObject resultObject);
KOVLINK_API int getJournal_str_tofile(int device, const char* fileName);
KOVLINK_API int getJournal_str_count(int device, char* buffer, int size, int* count);

/* Structured journal by dates: zero bytes delivered as blanks. */
KOVLINK_API int getJournalStructD(int device, char journalType, const char* dateFrom, const char* dateTo,
                                  char* buffer, int size);
KOVLINK_API int getJournalStructD_ResultObject(int device, char journalType, const char* dateFrom,
                                               const char* dateTo, KovlinkResultObject resultObject);
KOVLINK_API int getJournalStructD_str(int device, const char* journalType, const char* dateFrom,
                                      const char* dateTo, char* buffer, int size);
KOVLINK_API int getJournalStructD_Str_ResultObject(int device, const char* journalType, const char* dateFrom,
                                                   const char* dateTo, KovlinkResultObject resultObject);
KOVLINK_API int getJournalStructD_str_tofile(int device, const char* journalType, const char* dateFrom,
                                             const char* dateTo, const char* fileName);

/* Structured journal by dates, second form: answers as received. */
KOVLINK_API int getJournalStructD1(int device, const char* journalType, const char* dateFrom,
                                   const char* dateTo, char* buffer, int size);
KOVLINK_API int getJournalStructD1_ResultObject(int device, const char* journalType, const char* dateFrom,
                                                const char* dateTo, KovlinkResultObject resultObject);
KOVLINK_API int getJournalStructD1_tofile(int device, const char* journalType, const char* dateFrom,
                                          const char* dateTo, const char* fileName);

/* Structured journal by closure numbers. */
KOVLINK_API int getJournalStructZ(int device, int numberFrom, int numberTo, char* buffer, int size);
KOVLINK_API int getJournalStructZ_ResultObject(int device, int numberFrom, int numberTo,
                                               KovlinkResultObject resultObject);
KOVLINK_API int getJournalStructZ_tofile(int device, int numberFrom, int numberTo, const char* fileName);

/* Structured journal by document type and numbers. */
KOVLINK_API int getJournalStructZ1(int device, const char* docType, int numberFrom, int numberTo,
                                   char* buffer, int size);
KOVLINK_API int getJournalStructZ1_ResultObject(int device, const char* docType, int numberFrom, int numberTo,
                                                KovlinkResultObject resultObject);
KOVLINK_API int getJournalStructZ1_tofile(int device, const char* docType, int numberFrom, int numberTo,
                                          const char* fileName);

/* Structured journal of one receipt. */
KOVLINK_API int getJournalStructU(int device, const char* paragonSn, char* buffer, int size);
KOVLINK_API int getJournalStructU_ResultObject(int device, const char* paragonSn,
                                               KovlinkResultObject resultObject);
KOVLINK_API int getJournalStructU_tofile(int device, const char* paragonSn, const char* fileName);

/* Journal saved to a file that is created before the command is sent. */
KOVLINK_API int saveJournalToFile(int device, char journalType, int journalNumber, const char* journalFile);
KOVLINK_API int saveJournalToFile_str(int device, const char* journalType, int journalNumber,
                                      const char* journalFile);

#endif

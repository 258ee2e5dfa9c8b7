/* Part of KovlinkDLL.h; include that header, not this one. */
#ifndef KOVLINK_KOVLINKDLL_PROGRAMMING_H
#define KOVLINK_KOVLINKDLL_PROGRAMMING_H

/* Fiscalisation, clock, VAT levels and numbered parameters. */
KOVLINK_API int fiscalization(int device, const char* password, const char* dkp);
KOVLINK_API int setDateTime(int device, const char* date);
KOVLINK_API int setVAT(int device, const char* password, char vat, double vatValue, double reverseConstant);
KOVLINK_API int setVAT_str(int device, const char* password, const char* vat, double vatValue,
                           double reverseConstant);
/* vatValue and reverseConstant in hundredths. */
KOVLINK_API int setVAT_int(int device, const char* password, const char* vat, int vatValue, int reverseConstant);
KOVLINK_API int setParameter(int device, const char* password, int paramNumber, int paramValue);

/* Receipt header and footer texts, euro exchange rate (the _int form in ten-thousandths). */
KOVLINK_API int setHeader(int device, const char* password, int rowNumber, const char* text);
KOVLINK_API int setAdditionalHeader(int device, const char* text);
KOVLINK_API int setAdditionalFooter(int device, const char* text);
KOVLINK_API int setEuroExchangeRate(int device, double exchangeRate);
KOVLINK_API int setEuroExchangeRate_int(int device, int exchangeRate_2);

/* Graphic headers: prepareGraphicHeader reads a 1-bit BMP file into the open session's image stores
   (no device traffic; -10201 unreadable file, -10104 not 1 bit per pixel); the loads send a stored image. */
KOVLINK_API int prepareGraphicHeader(int imageIndex, const char* fileName);
KOVLINK_API int loadGHMMC(int device, int imageNumber, int leftSpacing);
KOVLINK_API int loadGHMMC1(int device, int imageNumber, int leftSpacing);
KOVLINK_API int loadGHNV(int device, int imageCount, int leftSpacing1, int leftSpacing2, int leftSpacing3,
                         int leftSpacing4, int leftSpacing5, int leftSpacing6);

#endif

/* Part of KovlinkDLL.h; include that header, not this one. */
#ifndef KOVLINK_KOVLINKDLL_RECEIPT_H
#define KOVLINK_KOVLINKDLL_RECEIPT_H

/* Receipt commands. _int forms take scaled integers (items: price /100, quantity /1000, unit price /10000;
   discounts, drawer and payment amounts /100; exchange rate /10000); _str forms take the amounts as texts
   sent unchanged, and a VAT letter as a text whose first byte is used. paragonBegin, paragonEnd and
   repeatParagon are declared with the link exports. */

KOVLINK_API int sellingDayBegin(int device, int saleMode);

/* Items. */
KOVLINK_API int itemSale(int device, int row, const char* commodityName, double totalPrice, char vat,
                         double amount, double unitPrice, const char* unit);
/* The three numbers use three different scales, so no single factor fits them all: 1.5 units at
   2.49, rounded to a total of 3.74, go in as totalPrice 374, amount 1500 and unitPrice 24900. With
   a 32-bit int the unit price has the least headroom, ending at 214748.3647. */
KOVLINK_API int itemSale_int(int device, int row, const char* commodityName, int totalPrice, const char* vat,
                             int amount, int unitPrice, const char* unit);
/* No scale is applied to these texts, so the caller settles decimals and rounding: "250" goes out
   as "250" and does not become 2.50 as the integer 250 does in the _int form. */
KOVLINK_API int itemSale_str(int device, int row, const char* commodityName, const char* totalPrice,
                             const char* vat, const char* amount, const char* unitPrice, const char* unit);
/* The parameter list is identical to that of itemSale, so a call compiles under either name and
   only the function name separates the two operations. */
KOVLINK_API int itemNegative(int device, int row, const char* commodityName, double totalPrice, char vat,
                             double amount, double unitPrice, const char* unit);
KOVLINK_API int itemNegative_int(int device, int row, const char* commodityName, int totalPrice,
                                 const char* vat, int amount, int unitPrice, const char* unit);
/* Price, VAT letter, quantity, unit price and unit are all plain texts here, so the compiler
   accepts them in any order; keep to the order total, VAT, quantity, unit price, unit. */
KOVLINK_API int itemNegative_str(int device, int row, const char* commodityName, const char* totalPrice,
                                 const char* vat, const char* amount, const char* unitPrice,
                                 const char* unit);
/* Takes the itemSale arguments in the same order, with the receipt number added as the last one. */
KOVLINK_API int itemVoid(int device, int row, const char* commodityName, double totalPrice, char vat,
                         double amount, double unitPrice, const char* unit, const char* receiptNumber);
KOVLINK_API int itemVoid_int(int device, int row, const char* commodityName, int totalPrice, const char* vat,
                             int amount, int unitPrice, const char* unit, const char* receiptNumber);
KOVLINK_API int itemVoid_str(int device, int row, const char* commodityName, const char* totalPrice,
                             const char* vat, const char* amount, const char* unitPrice, const char* unit,
                             const char* receiptNumber);
KOVLINK_API int itemReturn(int device, int row, const char* commodityName, double totalPrice, char vat,
                           double amount, double unitPrice, const char* unit, const char* receiptNumber);
/* The receipt number stays a text even in the integer form: it is not scaled, and leading zeros in
   it are not lost to a number conversion. */
KOVLINK_API int itemReturn_int(int device, int row, const char* commodityName, int totalPrice,
                               const char* vat, int amount, int unitPrice, const char* unit,
                               const char* receiptNumber);
KOVLINK_API int itemReturn_str(int device, int row, const char* commodityName, const char* totalPrice,
                               const char* vat, const char* amount, const char* unitPrice, const char* unit,
                               const char* receiptNumber);

/* Discounts and surcharges on the last item. */
KOVLINK_API int itemDiscount(int device, int row, const char* description, int operationType,
                             double discountValue, char vat);
/* The VAT letter is a text here but a single char in itemDiscount, so moving a call between the
   two forms means changing 'A' to "A" as well as scaling the value: 1.50 becomes 150. */
KOVLINK_API int itemDiscount_int(int device, int row, const char* description, int operationType,
                                 int discountValue, const char* vat);
KOVLINK_API int itemDiscount_str(int device, int row, const char* description, int operationType,
                                 const char* discountValue, const char* vat);
/* The VAT letter stands between the two values, whereas subTotalDiscount2 takes it last. A char
   converts silently to double and back, so arguments in the wrong order still compile. */
KOVLINK_API int itemDiscount2(int device, int row, const char* description, int operationType,
                              double discountValue, char vat, double discountTotalValue);
KOVLINK_API int itemDiscount2_int(int device, int row, const char* description, int operationType,
                                  int discountValue, const char* vat, int discountTotalValue);
KOVLINK_API int itemDiscount2_str(int device, int row, const char* description, int operationType,
                                  const char* discountValue, const char* vat, const char* discountTotalValue);

/* Subtotal and its discounts and surcharges. */
KOVLINK_API int subTotal(int device, int row, const char* description, int operationType);
KOVLINK_API int subTotalDiscount(int device, int row, const char* description, int operationType,
                                 double discountValue, char vat);
/* Unlike itemDiscount_int, this takes the VAT letter as a char. The arguments therefore also fit
   subTotalDiscount, where 150 would mean 150.00 instead of 1.50. */
KOVLINK_API int subTotalDiscount_int(int device, int row, const char* description, int operationType,
                                     int discountValue, char vat);
KOVLINK_API int subTotalDiscount_str(int device, int row, const char* description, int operationType,
                                     const char* discountValue, const char* vat);
/* Both values come first and the VAT letter last, the reverse of the last two arguments of
   itemDiscount2. */
KOVLINK_API int subTotalDiscount2(int device, int row, const char* description, int operationType,
                                  double discountValue, double discountTotalValue, char vat);
KOVLINK_API int subTotalDiscount2_int(int device, int row, const char* description, int operationType,
                                      int discountValue, int discountTotalValue, char vat);
KOVLINK_API int subTotalDiscount2_str(int device, int row, const char* description, int operationType,
                                      const char* discountValue, const char* discountTotalValue,
                                      const char* vat);

/* Cash into or out of the drawer. */
KOVLINK_API int depositeInDrawer(int device, int row, const char* description, int operationType,
                                 double amount, int paymentNumber);
/* An amount of 2000 means 20.00 here, but the same call to depositeInDrawer compiles too and means
   2000.00. */
KOVLINK_API int depositeInDrawer_int(int device, int row, const char* description, int operationType,
                                     int amount, int paymentNumber);
KOVLINK_API int depositeInDrawer_str(int device, int row, const char* description, int operationType,
                                     const char* amount, int paymentNumber);

/* Payments. */
KOVLINK_API int payment(int device, int row, int paymentNumber, double total, double payedAmount,
                        double exchangeRate, const char* description);
/* The rate has a finer scale than the amounts: a total of 12.50 paid with 20.00 at rate 1 is 1250,
   2000 and 10000. Passing doubles still compiles but drops the fraction, so 12.50 would arrive as
   12, meaning 0.12. */
KOVLINK_API int payment_int(int device, int row, int paymentNumber, int total, int payedAmount,
                            int exchangeRate, const char* description);
KOVLINK_API int payment_str(int device, int row, int paymentNumber, const char* total,
                            const char* payedAmount, const char* exchangeRate, const char* description);
KOVLINK_API int payment1(int device, int row, int paymentNumber, double total, double payedAmount,
                         double exchangeRate, const char* description);
KOVLINK_API int payment1_int(int device, int row, int paymentNumber, int total, int payedAmount,
                             int exchangeRate, const char* description);
/* Extends the payment1 list with a total paid amount, placed after the description and not beside
   the other amounts. */
KOVLINK_API int payment2(int device, int row, int paymentNumber, double total, double payedAmount,
                         double exchangeRate, const char* description, double totalPayedAmount);
/* The added total is in hundredths like the other two amounts; only exchangeRate is in
   ten-thousandths. */
KOVLINK_API int payment2_int(int device, int row, int paymentNumber, int total, int payedAmount,
                             int exchangeRate, const char* description, int totalPayedAmount);

/* Cancel the open receipt. */
KOVLINK_API int destroyParagon(int device, int row, const char* description);

#endif

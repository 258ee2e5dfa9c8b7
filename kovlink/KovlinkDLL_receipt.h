/* Part of KovlinkDLL.h; include that header, not this one. */
#ifndef KOVLINK_KOVLINKDLL_RECEIPT_H
#define KOVLINK_KOVLINKDLL_RECEIPT_H

#endif

/* Part of KovlinkDLL.h; include that header, not this one. */
#ifndef KOVLINK_KOVLINKDLL_PROGRAMMING_H
#define KOVLINK_KOVLINKDLL_PROGRAMMING_H

#endif

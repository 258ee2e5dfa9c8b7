/* Part of KovlinkDLL.h; include that header, not this one. */
#ifndef KOVLINK_KOVLINKDLL_CONTROL_H
#define KOVLINK_KOVLINKDLL_CONTROL_H

#endif

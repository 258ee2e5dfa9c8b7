// The bridge's other windows as far as the shell uses them: created at start, given the model at the
// end of the load. Each grows into its full form on its own.
#pragma once

#include "bridge/core/Languages.h"
#include "bridge/ui/DeviceInfoWindow.h"
#include "bridge/ui/LocationWindow.h"
#include "bridge/ui/SummaryOverviewWindow.h"

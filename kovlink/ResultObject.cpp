/*
 * Turns an opaque handle back into its ResultObject by an unchecked cast.
 */
#include "kovlink/ResultObject.h"

namespace kovlink {

ResultObject* asResultObject(void* handle) { return static_cast<ResultObject*>(handle); }

}  // namespace kovlink

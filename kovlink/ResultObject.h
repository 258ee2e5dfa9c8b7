// ResultObject: a text answer the library keeps for the caller behind an opaque handle.
#pragma once

#include <string>

namespace kovlink {

struct ResultObject {
    std::string data;  // any bytes; c_str() keeps a zero after the last one
};

// The handle as the library's object; null stays null.
ResultObject* asResultObject(void* handle);

}  // namespace kovlink

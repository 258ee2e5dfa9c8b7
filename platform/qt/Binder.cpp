/*
 * Converts Windows-1250 bytes to QString and back by way of UTF-16, leaving the character mapping
 * to the codec.
 */
#include "platform/qt/Binder.h"

#include "platform/Codec.h"

namespace platform::qt {

QString toQString(std::string_view windows1250) {
    return QString::fromStdU16String(platform::codec::windows1250ToUtf16(windows1250));
}

std::string fromQString(const QString& text) {
    return platform::codec::utf16ToWindows1250(text.toStdU16String());
}

}  // namespace platform::qt

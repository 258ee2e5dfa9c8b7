#include "kovlink/Delivery.h"

#include <algorithm>
#include <cstring>

#include "kovlink/Lumor06FMException.h"
#include "kovlink/ResultObject.h"

namespace kovlink {

std::string zerosToBlanks(std::string_view answer) {
    std::string out(answer);
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

void blankCopy(char* buffer, int size, std::string_view answer) {
    if (buffer == nullptr || size <= 0) return;
    const std::size_t n = std::min(answer.size(), static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < n; ++i) buffer[i] = answer[i] == '\0' ? ' ' : answer[i];
}

void terminatedBlankCopy(char* buffer, int size, std::string_view answer) {
    if (buffer == nullptr || size <= 0) return;
    const std::size_t n = std::min(answer.size(), static_cast<std::size_t>(size) - 1);
    blankCopy(buffer, static_cast<int>(n), answer.substr(0, n));
    buffer[n] = '\0';
}

bool binaryCopy(char* buffer, int size, std::string_view answer) {
    if (answer.empty()) return true;
    if (buffer == nullptr || size < 0 || answer.size() > static_cast<std::size_t>(size)) return false;
    std::memcpy(buffer, answer.data(), answer.size());
    return true;
}

void replaceObject(void* handle, std::string data) {
    if (ResultObject* object = asResultObject(handle)) object->data = std::move(data);
}

AnswerFile::AnswerFile(const char* fileName) {
    if (fileName != nullptr) file_ = std::fopen(fileName, "wb");
    if (file_ == nullptr) throw Lumor06FMException(kIoFailure);
}

AnswerFile::~AnswerFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void AnswerFile::finish(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        throw Lumor06FMException(kIoFailure);
    }
    finish();
}

void AnswerFile::finish() {
    const bool failed = std::ferror(file_) != 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (failed || closed != 0) throw Lumor06FMException(kIoFailure);
}

int writeAnswerFile(const char* fileName, std::string_view answer) noexcept {
    try {
        AnswerFile file(fileName);
        file.finish(answer);
        return 0;
    } catch (const Lumor06FMException& e) {
        return e.code;
    } catch (...) {
        return kIoFailure;
    }
}

}  // namespace kovlink

// One bill on its road: its identity, its kind and the release of its file.
#include "bridge/model/Bill.h"

#include <openssl/evp.h>

using zelvo::bill::FileBillLoader;
using zelvo::bill::IBillLoader;

namespace zelvo::model {

namespace {

std::string sha256Hex(const std::string& bytes) {
    // Fetched once: EVP_sha256() would have OpenSSL look the implementation up again for every bill.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // One context a thread, used again: a new one for every bill is an allocation and its setting up.
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                                       &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!sha256 || !context || EVP_DigestInit_ex2(context.get(), sha256, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

}  // namespace

Bill::Bill(std::unique_ptr<IBillLoader> loader)
    : loader_(std::move(loader)), file_(dynamic_cast<FileBillLoader*>(loader_.get())) {}

const zelvo::core::BillIdentity& Bill::identity() {
    if (identity_) return *identity_;
    zelvo::core::BillIdentity bill;
    if (loader_ && loader_->valid()) {
        bill.digest = sha256Hex(loader_->data());
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
        if (file_ && file_->identity(device, inode, size, modified)) {
            bill.fromFile = true;
            bill.fileDevice = static_cast<std::int64_t>(device);
            bill.fileInode = static_cast<std::int64_t>(inode);
            bill.fileSize = static_cast<std::int64_t>(size);
            bill.fileModified = static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
        }
    }
    identity_ = bill;
    return *identity_;
}

bool Bill::isDocumentQuery() const {
    static const std::string kDocumentQuery =
        "\x1bI\x1b"
        "e";
    return loader_ && loader_->valid() && loader_->data() == kDocumentQuery;
}

void Bill::release(bool verify) {
    if (file_ == nullptr || released_) return;
    released_ = true;
    file_->release(verify);
}

}  // namespace zelvo::model

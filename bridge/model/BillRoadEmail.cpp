// The e-mail of a fiscal document that the PPEKK left as a picture in the e-mail spool.
#include "bridge/model/BillRoad.h"
#include "platform/Codec.h"

using zelvo::core::LogLocator;
using zelvo::core::UiLocator;
namespace code = zelvo::core::code;

namespace zelvo::model {

void BillRoad::emailFiscalDocument(const zelvo::device::EmailImage& image) {
    intake::EmailMessage message;
    message.recipients = platform::codec::windows1250ToUtf16(image.recipient);
    message.subject = u"Fiskalny doklad: " + platform::codec::windows1250ToUtf16(image.documentId);
    message.attachments.push_back(platform::codec::windows1250ToUtf16(image.path));
    try {
        host.emailSender().send(message);
        zelvo::device::moveToEmailOk(image.path);
    } catch (const std::exception& e) {
        // The receipt stands registered; only the picture's mail failed.
        zelvo::device::moveToEmailFail(image.path);
        LogLocator::get().log(code::kEmailFailed, e.what());
        UiLocator::get().asyncNotify("email sa nepodarilo odoslat");
    }
}

}  // namespace zelvo::model

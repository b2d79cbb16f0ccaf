#include "Talvik/model/settings/SubmitFormRequest.hpp"

#include "platform/coding/Encoder.hpp"

namespace talvik {

void SubmitFormRequest::encode(platform::coding::Encoder& encoder) const {
    encoder.set("submission_id", submissionId).set("context", context).set("state", state);
}

}  // namespace talvik

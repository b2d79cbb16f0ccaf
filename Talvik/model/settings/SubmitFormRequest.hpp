#pragma once

#include "Talvik/model/settings/FormSate.hpp"

#include <map>
#include <string>

namespace platform::coding {
class Encoder;
}

namespace talvik {

// Body of "form/submit": the answers of one form, keyed by field slug.
struct SubmitFormRequest {
  std::string submissionId;
  std::map<std::string, std::string> context;
  FormSate state = FormSate::submitted;

  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const SubmitFormRequest&, const SubmitFormRequest&) = default;
};

}  // namespace talvik

// A small audit that the tool recognises, for tests that need one whose
// content does not matter.
#ifndef SEALWRIGHT_TESTS_SUPPORT_SAMPLE_AUDIT_H_
#define SEALWRIGHT_TESTS_SUPPORT_SAMPLE_AUDIT_H_

#include <string>

namespace testing_support {

inline const std::string kSampleAudit =
    "<check_type:\"Unix\">\n"
    "<custom_item>\n"
    "  description : \"root login disabled\"\n"
    "</custom_item>\n"
    "</check_type>\n";

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_SAMPLE_AUDIT_H_

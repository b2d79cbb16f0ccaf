/*
 * Joins the path and reason once, from members declared and so initialised before what_, letting
 * what() hand out a stored string.
 */
#include "platform/coding/CodingError.hpp"

#include <utility>

namespace platform::coding {

CodingError::CodingError(Kind kind, std::string path, std::string reason)
    : kind_(kind), path_(std::move(path)), reason_(std::move(reason)), what_(path_ + ": " + reason_) {}

}  // namespace platform::coding

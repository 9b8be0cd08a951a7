// Writing rules back out as a rule file, for round-trip checks of the
// decoder (the fuzz target and the decoder's tests); regprune never writes one.
#pragma once

#include <string>

#include "expconf.h"

namespace regprune {

/// Writes `expconf` as a rule file that DecodeExpconf reads back to an equal
/// value. Every string is written double-quoted with escapes, so any valid
/// UTF-8 text survives; bytes that are not valid UTF-8 cannot be said in YAML
/// and come back as the characters U+0080..U+00FF of the same values.
std::string EncodeExpconf(const Expconf& expconf);

}  // namespace regprune

// The type a YAML 1.1 reader gives a scalar, for messages about values of the
// wrong shape.
//
//   ResolvePlainScalarTag("0x1F")   -> "!!int"
//   ResolvePlainScalarTag("Yes")    -> "!!bool"
//   ShortTag("tag:yaml.org,2002:int") -> "!!int"
//
// Quoted and block scalars are always !!str; only plain scalars are resolved
// from their text.
#pragma once

#include <string>
#include <string_view>

namespace regprune {

/// The short tag ("!!null", "!!bool", "!!int", "!!float", "!!timestamp" or
/// "!!str") that YAML 1.1 implies for a plain scalar with this text.
std::string_view ResolvePlainScalarTag(std::string_view text);

/// Writes a tag of the "tag:yaml.org,2002:" family in its "!!" form; any
/// other tag is returned as written.
std::string ShortTag(std::string_view tag);

/// True for the texts a plain scalar resolves to null with: "", "~", "null",
/// "Null" and "NULL".
bool IsNullText(std::string_view text);

}  // namespace regprune

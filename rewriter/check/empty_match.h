// Whether an expression can ever match the empty string.
#pragma once

#include <re2/re2.h>

namespace regprune::check {

/// Whether `expression` has an empty match at some position of some text.
///
/// An empty match consumes nothing, so whether it exists at a position
/// depends only on the assertions the engine can make there: start or end of
/// the text, of a line, and whether the characters on either side are word
/// characters. Four kinds of neighbour (none, a newline, a word character,
/// another character) on each side give every combination of those facts, so
/// trying an anchored empty match between each of the sixteen pairs answers
/// the question exactly.
bool CanMatchEmpty(const re2::RE2& expression);

}  // namespace regprune::check

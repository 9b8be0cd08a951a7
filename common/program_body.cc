/*
 * Runs a program's body, turning an escaping std::bad_alloc or std::exception into one line on the
 * error sink and the given failure status.
 */
#include "program_body.h"

#include <cstring>
#include <exception>
#include <new>

namespace common {
namespace {

// One line in one write, put together without allocating.
void SayFailure(std::string_view program, OutputSink& error, std::string_view text) {
  // A fixed stack buffer means the message needs no heap. Each piece is cut to fit, keeping one
  // byte for the newline, so a long what() text is truncated.
  char line[512];
  std::size_t size = 0;
  for (std::string_view piece : {program, std::string_view(": "), text}) {
    piece = piece.substr(0, sizeof line - 1 - size);
    std::memcpy(line + size, piece.data(), piece.size());
    size += piece.size();
  }
  line[size++] = '\n';
  (void)error.Write(std::string_view(line, size));
}

}  // namespace

int RunProgramBody(std::string_view program, OutputSink& error, int failure_status,
                   const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SayFailure(program, error, "cannot allocate memory");
  } catch (const std::exception& failure) {
    SayFailure(program, error, failure.what());
  }
  return failure_status;
}

}  // namespace common

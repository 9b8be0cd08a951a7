// Rewriting a file in place without ever exposing a partial file.
#pragma once

#include <string>
#include <string_view>

#include "file_place.h"
#include "error_value.h"

namespace files {

/// Replaces the contents of the existing regular file `path` names by
/// `bytes`: a complete new file, with the old one's owner (where the process
/// may set it), mode, access ACL and other extended attributes, is renamed
/// over it. A symbolic link stays a link; its target is replaced. Anything
/// but a regular file is left alone ("open PATH: not a regular file"). On any
/// failure the file is left as it was and no temporary file remains; error
/// texts are those of file_errors.h ("open PATH: reason").
Result<Done> ReplaceFileContents(const std::string& path, std::string_view bytes);

/// The same for the file a walk found at `below`, no symbolic link below its
/// root followed; `opened_root`, where given, is that root opened before.
Result<Done> ReplaceFileContentsBelow(const PathBelow& below, const std::string& path,
                                      std::string_view bytes, int opened_root = -1);

/// The same for the entry `place`, found before from `path` (which names it
/// in error texts): whatever regular file stands there now is replaced.
Result<Done> ReplaceFileContentsAt(const FilePlace& place, const std::string& path,
                                   std::string_view bytes);

}  // namespace files

/*
 * Compresses one whole buffer into a single zlib stream at the best level, growing the output as
 * deflate needs. DeflateStream owns the z_stream and ends it whenever ZlibDeflate returns, early
 * errors included. ZlibDeflate hands deflate input and output windows no wider than uInt, and
 * loops until deflate reports the stream's end.
 */
#include "zlib_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace regprune::check {
namespace {

// One deflate stream, ended however the caller leaves.
class DeflateStream {
 public:
  // When init fails, started_ stays false, and the destructor then skips deflateEnd.
  DeflateStream() { started_ = deflateInit(&stream_, Z_BEST_COMPRESSION) == Z_OK; }
  ~DeflateStream() {
    if (started_) deflateEnd(&stream_);
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  bool started() const { return started_; }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_ = {};
  bool started_ = false;
};

}  // namespace

Result<std::string> ZlibDeflate(std::string_view bytes) {
  DeflateStream deflater;
  if (!deflater.started()) return Error{"zlib: cannot start to deflate"};
  z_stream& stream = deflater.get();
  // The buffer is sized from deflateBound, with the length clamped to uLong, so one call can
  // usually finish. The loop still grows it if not.
  std::string out(deflateBound(&stream, static_cast<uLong>(std::min<std::size_t>(
                                            bytes.size(), std::numeric_limits<uLong>::max()))),
                  '\0');
  // avail_in and avail_out are 32 bits wide: a larger input goes in pieces.
  constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();
  std::size_t fed = 0;
  std::size_t made = 0;
  for (;;) {
    const std::size_t in = std::min(bytes.size() - fed, kPiece);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
    stream.avail_in = static_cast<uInt>(in);
    // Only the final piece asks for Z_FINISH. An empty input is final at once and still yields the
    // zlib header and checksum.
    const bool last = fed + in == bytes.size();
    // Grows the buffer when fewer than 64 bytes of room are left, e.g. 100 bytes grow to 264.
    if (out.size() - made < 64) out.resize(out.size() * 2 + 64);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + made);
    stream.avail_out = static_cast<uInt>(std::min(out.size() - made, kPiece));
    const std::size_t room = stream.avail_out;
    const int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    // Both counters move by what deflate actually took and wrote, so input it left unread is
    // offered again on the next round.
    fed += in - stream.avail_in;
    made += room - stream.avail_out;
    if (status == Z_STREAM_END) break;
    if (status == Z_MEM_ERROR) return Error{"zlib: cannot allocate memory"};
    // Z_BUF_ERROR only means no progress could be made this round, so the loop goes on with more
    // room.
    if (status != Z_OK && status != Z_BUF_ERROR) return Error{"zlib: cannot deflate"};
  }
  // Drops the unused tail of the buffer.
  out.resize(made);
  return out;
}

}  // namespace regprune::check

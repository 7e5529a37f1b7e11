// Reads a 'moov' from untrusted bytes, sizes it and writes it back: no crash, no read outside
// the input, and a movie that sizes must write exactly that many bytes.
#include <cstdint>
#include <cstdlib>

#include "boxes/movie/movie_atom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mp4box;
  mp4_box_settings settings{};
  settings.valid = 1;
  settings.bIsQuickTimeFormat = size > 0 && (data[0] & 1);
  MP4TreeContext context;
  context.settings = &settings;
  CMP4BaseStream stream;
  if (stream.AttachMemory(data, size) != kOk) return 0;
  CMP4BaseAtom header(&context, 0);
  if (header.Read(stream) != kOk || header.GetType() != FourCC("moov")) return 0;
  CMP4MovieAtom movie(&context);
  movie.AdoptHeader(header);
  if (movie.Read(stream) < 0) return 0;
  movie.FinishTracks();
  if (movie.CalculateSize() < 0 || movie.GetSize() > (64u << 20)) return 0;
  CMP4BaseStream out;
  if (out.CreateWriteBuffer(movie.GetSize()) != kOk) return 0;
  const int32_t status = movie.Write(out);
  if (status >= 0 && out.GetWrittenLength() != movie.GetSize()) std::abort();
  if (status == kSizeMismatch) std::abort();
  return 0;
}

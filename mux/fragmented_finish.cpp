// Finishing fragmented output: the movie box written at the start gets the movie's duration
// in its 'mehd' and goes out again over its first place, then the random-access index closes
// the file.
#include "mux/engine_status.h"
#include "mux/fragmented_writer.h"

namespace mp4mux {

int32_t CFragmentedWriter::Finish() {
  if (!index_ || !extends_header_) return kEngineInvalid;  // output has not started
  const mp4box::CMP4MovieHeaderAtom* header = movie_.GetMovieHeader();
  if (!header) return kEngineNoMemory;
  int32_t status = extends_header_->SetDurationFromClock(LargestDecodeClock(), header->GetTimescale());
  if (status >= 0) status = movie_.CalculateSize();
  if (status < 0) return status;
  // The first fragment follows the movie box: a box of another size would overwrite it or
  // leave a gap.
  if (movie_.GetSize() != first_movie_size_) {
    host_.ErrorPrinter()("The movie box changed its size from %llu to %llu bytes; the fragments after it are kept\n",
                         static_cast<unsigned long long>(first_movie_size_),
                         static_cast<unsigned long long>(movie_.GetSize()));
    return mp4box::kSizeMismatch;
  }
  status = host_.WriteBox(movie_, BoxPlacement::kOverwrite, false);
  if (status >= 0) status = host_.WriteBox(*index_, BoxPlacement::kAppend, false);
  return status;
}

}  // namespace mp4mux

// Decisions on the layout of a finished file: movie timescale and header version, media data
// header form, chunk offsets behind a movie box in front, composition offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/movie/movie_atom.h"
#include "boxes/sample_tables/composition_time_to_sample_atom.h"
#include "mux/engine/status.h"

namespace mp4mux {

// Status of media data that does not fit the 32-bit box size the format requires.
constexpr int32_t kMediaTooLarge = kEngineInvalid;

struct MovieTimescale {
  uint32_t timescale;
  bool version1;  // the movie header needs 64-bit times
};

// The movie timescale for a movie of `seconds`: `preferred` while the duration fits a 32-bit
// header field, else 600 when that fits, else `preferred` with a version 1 header.
MovieTimescale ChooseMovieTimescale(uint32_t preferred, bool already_version1, double seconds);

// The movie duration in ticks of `timescale`, rounded up.
uint64_t MovieDuration(double seconds, uint32_t timescale);

// True when a box of this payload length fits a 32-bit size field (8-byte header).
bool FitsSmallBox(uint64_t payload);

// Moves every chunk behind the movie box and the `media_header_size` bytes of the media data
// header that follow it. `largest_chunk_offset` is the largest offset before the move. Tables
// whose offsets pass 32 bits, before or through the move, turn to 64-bit offsets; the movie box
// then grows and the chunks move by the growth too, until its size holds. On success the
// movie's size is the one it is written with.
int32_t MoveChunksBehindMovie(mp4box::CMP4MovieAtom& movie, uint64_t largest_chunk_offset,
                              uint64_t media_header_size);

// Makes the offsets start at 0 or above (all move up by the smallest's magnitude when it is
// negative). True when they are all equal, so that no composition offsets need be written.
bool NormaliseCompositionRuns(std::vector<mp4box::MP4CompositionSample>& runs);

}  // namespace mp4mux

// Box-output stream: the output stream the muxer writes its boxes through. Appending
// operations (request, advance, copybytes, available, start_next_file, ready_bytes) are
// those of the inner stream. On top it takes
// - BS_AUX_WRITE_AT (size 20, bs_write_at_request): bytes to write at an earlier offset of
//   the file, such as the final size of the media data box;
// - BS_AUX_RELOCATE (size 72, bs_relocation_block): the final move of file ranges, see
//   file_relocation.h (a later block replaces an earlier one);
// every other request goes to the inner stream, whose answer is returned.
//
// Over a named file the writes are kept (answer 0, non-zero when they cannot be kept) and
// applied when the stream finishes: with abort 0 each write in the order received, then,
// also on abort, the relocation. Writes must lie inside the file and the block must fit it;
// finish answers non-zero when the file cannot be opened or any of them fails, since the
// file is then not what the muxer described. The inner stream must be finished (its bytes
// in the file) before this stream; this stream never finishes or destroys it, and once it
// is gone only these two requests and finish may be used.
//
// Over a host stream (no name) both requests go to the host's stream as they are, and its
// answer is returned.
#pragma once

#include "mp4mux.h"

// Over the library's file writer (or any stream answering kWriterAuxFileName); the file is
// reopened by that name at finish. Null for a null stream, a stream without a name, or when
// memory runs out. The box-output stream does not own `file_writer`.
bufstream* WrapOutputFile(bufstream* file_writer);

// Over a host stream, which it does not own. Null for a null stream or when memory runs out.
bufstream* WrapHostStream(bufstream* host_stream);

// The handle behind the exported functions, its input records and the steps the exported
// functions share.
#pragma once

#include <cstdint>
#include <cstring>

#include "mp4mux.h"
#include "mux/common/host_callbacks.h"
#include "mux/muxer/muxer.h"
#include "mux/settings/internal_settings.h"
#include "mux/streams/file_calls.h"

namespace mp4mux {

constexpr uint32_t kMaxInputs = 32;
// Buffer of the library's file streams.
constexpr uint32_t kFileStreamBufferSize = 262144;
// Largest piece of pending pushed bytes handed on at once when an input ends.
constexpr uint32_t kPendingPieceSize = 65536;
// Answer of a push request after a failure.
constexpr uint32_t kPushFailed = 0xFFFFFFFFu;

}  // namespace mp4mux

struct MuxInputStream {
  uint32_t stream_id = 0;    // the engine's ID (the track ID once the stream is set up)
  uint32_t media_kind = 0;   // 1 video, 2 audio, 0 other; passed to data_ctr
  bool opened_by_name = false;  // the library's file reader: closed by the library
  bool pushed = false;       // added with mp4MuxAddStream: fed through push requests
  bool ended = false;
  bufstream_tt* stream = nullptr;
  MuxHandle* handle = nullptr;
  int64_t pending = 0;       // bytes pushed by the host and not yet taken
  char* name = nullptr;      // copy of the file name (host malloc), or null
  // The host stream's own aux_request and owner, put back when the input is released.
  uint32_t (*host_aux_request)(bufstream_tt*, uint32_t, uint32_t, void*, uint32_t) = nullptr;
  void* host_owner = nullptr;
};

struct MuxHandle {
  mp4mux::InternalSettings settings;
  mp4mux::IMP4Muxer* muxer = nullptr;
  mp4mux::HostCallbacks host{};
  bool stream_mode = false;      // output given by mp4MuxInitStream or push request 0xC0018
  bool output_ready = false;
  bool input_count_handed = false;
  bool aborted = false;
  uint32_t input_count = 0;
  MuxInputStream* inputs[mp4mux::kMaxInputs] = {};
  bufstream_tt* output = nullptr;          // where output records are written
  bufstream_tt* own_file_writer = nullptr;  // library streams behind the output, closed by
  bufstream_tt* own_box_output = nullptr;   // mp4MuxDone
  // The system calls of the output files the library opens (tests give their own).
  FileCalls* file_calls = &SystemFileCalls();
};

namespace mp4mux {

// Optional slots of host streams may be null.
inline uint32_t StreamAvailable(bufstream_tt* bs) { return bs->available ? bs->available(bs) : 0; }
inline uint32_t StreamAux(bufstream_tt* bs, uint32_t id, void* p, uint32_t size) {
  return bs->aux_request ? bs->aux_request(bs, 0, id, p, size) : kPushFailed;
}

// Creates a handle whose muxer uses engines from `engine_factory`.
MuxHandle* NewHandle(mp4mux_get_rc_fn get_rc, const mp4_m_settings* s, MuxEngineFactory engine_factory);

// The muxer object's reading flags as a new handle has them: the host's pacing, no stream
// held or known.
void ClearRunFlags(MuxHandle* h);

// Builds the stream-information record of stream options (record zeroed first).
void BuildStreamInfo(const mp4_stream_options& options, mp4_stream_info* record);
// Builds it from a 43-byte packed description; false for a description to be ignored.
bool BuildStreamInfoFromPacked(const uint8_t* description, mp4_stream_info* record);
// The codec code of a packed description whose codec byte names no codec.
constexpr uint32_t kUnknownPackedCodec = 0xFFFFFFFFu;

// Push protocol handler, put in the aux_request slot of pushed inputs.
uint32_t PushRequest(bufstream_tt* bs, uint32_t offset, uint32_t id, void* p, uint32_t size);
// Hands the count of inputs to the muxer object the first time it is asked; in stream mode
// with an output this makes the output ready.
void HandInputCountOnce(MuxHandle* h);
// Feeds an input's pending pushed bytes in pieces of at most kPendingPieceSize; 0 or 1.
int32_t FeedPendingInPieces(MuxHandle* h, MuxInputStream* input);

// Writes the first waiting output record to the output; 0 or the failure.
int32_t DrainOutputSample(MuxHandle* h);
// Writes waiting records until none waits or a failure sets the abort flag; without an
// output they keep waiting. With a counter, each record is reported as progress and followed
// by the host's yield.
void DrainWaitingOutput(MuxHandle* h, uint32_t* access_units);

// Drops the input's kept bytes, puts a pushed stream's own slots back, closes a file the
// library opened and releases the record.
void ReleaseInput(MuxHandle* h, MuxInputStream* input, int32_t abort);

// Both paths name one file, the same path, a symbolic link to it or another hard link (the
// same device and inode); false when either cannot be reached.
bool NamesSameFile(const char* a, const char* b);

// Closes the library streams behind the output (detaching the output when it is one of
// them); true when both finished cleanly.
bool CloseOwnOutput(MuxHandle* h, int32_t abort);

// Ends an input: its end of stream reaches the muxer object once. 0 or the failing status.
int32_t EndInput(MuxHandle* h, MuxInputStream* input);

}  // namespace mp4mux

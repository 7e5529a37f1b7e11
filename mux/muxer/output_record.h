// One piece of output queued by the engine for the exported layer to write.
#pragma once

#include <cstdint>

#include "parsers/framework/sample_block_pool.h"

namespace mp4mux {

// File offset that marks a relocation block (with a size of exactly 72 bytes).
constexpr uint64_t kRelocationRecordOffset = 15;
constexpr uint64_t kRelocationRecordSize = 72;
// Aux tag of the record carrying the metadata document: no file bytes.
constexpr uint32_t kMetadataDocumentTag = 0x000F0817u;

struct OutputRecord {
  uint64_t size = 0;
  SampleBlock data;                 // null for a record copied from the reorder file
  uint64_t file_offset = 0;         // 0 appends; else overwrites earlier bytes
  uint32_t aux_tag = 0;             // non-zero: handed to the output's aux_request
  bool has_time = false;            // start/stop give the span of output time it carries
  int64_t start = 0;
  int64_t stop = 0;
  bool from_reorder_file = false;   // the bytes come from the engine's reorder file
  OutputRecord* next = nullptr;     // queue link, owned by the queue
};

// What the exported layer learns of the first waiting record.
struct OutputSampleInfo {
  uint64_t size = 0;  // for a reorder record: the bytes of its next piece
  uint64_t file_offset = 0;
  uint32_t aux_tag = 0;
  bool from_reorder_file = false;
};

}  // namespace mp4mux

// A stream-information record the engine keeps: a copy of the record with its own copies of
// the two texts and of the decoder configuration bytes, so that nothing points into memory
// of the host or of a detector that is gone.
#pragma once

#include <cstdint>
#include <memory>

#include "mp4mux.h"

namespace mp4mux {

class StreamRecord {
 public:
  StreamRecord();
  StreamRecord(StreamRecord&&) = default;
  StreamRecord& operator=(StreamRecord&&) = default;

  // Copies `source` with its texts and its configuration bytes (a configuration without a
  // pointer keeps its size as a kind code). -29 when memory runs out.
  int32_t Assign(const mp4_stream_info& source);
  // Copies the configuration bytes (size 0: none). -29 when memory runs out.
  int32_t SetConfiguration(const uint8_t* data, uint32_t size);
  // Records a configuration kind code without bytes.
  void SetConfigurationKind(uint32_t kind);

  // The host described the stream: its picture size is applied to the track as given.
  void MarkHostDescribed() { host_described_ = true; }
  bool host_described() const { return host_described_; }

  // An ADTS stream that carries SBR data (implicit HE-AAC).
  void MarkSbrDetected() { sbr_detected_ = true; }
  bool sbr_detected() const { return sbr_detected_; }

  mp4_stream_info& info() { return info_; }
  const mp4_stream_info& info() const { return info_; }

 private:
  mp4_stream_info info_;
  std::unique_ptr<char[]> name_;
  std::unique_ptr<char[]> text_;
  std::unique_ptr<uint8_t[]> configuration_;
  bool host_described_ = false;
  bool sbr_detected_ = false;
};

}  // namespace mp4mux

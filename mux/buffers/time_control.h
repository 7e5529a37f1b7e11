// Time control keeps audio and video of one output in step when their time stamps do not run
// evenly. The manager is the registry its buffers report to; this build has no time-control
// buffers yet, so it creates none and a stream asking for one gets no buffer.
#pragma once

#include <cstdint>

#include "mp4mux.h"

class CMP4Buffer;
class CMP4BuffersManager;

namespace time_control {

class ITimeControl {
 public:
  virtual void AnnounceTime(const uint32_t* streamId, const int64_t* time) = 0;
  virtual void AnnounceShift(const uint32_t* streamId, const int64_t* delta, const int64_t* time) = 0;
  virtual ~ITimeControl() = default;
};

class CTimeControlManager : public ITimeControl {
 public:
  void AnnounceTime(const uint32_t*, const int64_t*) override {}
  void AnnounceShift(const uint32_t*, const int64_t*, const int64_t*) override {}
  // Null: no time-control buffer is available for any stream.
  CMP4Buffer* CreateTimeControlBuffer(const mp4_stream_info& record, CMP4BuffersManager* manager);
};

}  // namespace time_control

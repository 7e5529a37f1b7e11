// Time control keeps audio and video of one output in step when their time stamps do not run
// evenly. Audio buffers make their samples gapless and announce their times and the shifts
// they applied; video buffers hold their samples between sync samples and re-time them by the
// announced shifts. The manager is the registry through which the buffers hear each other.
#pragma once

#include <cstdint>
#include <map>

#include "mp4mux.h"

class CMP4Buffer;
class CMP4BuffersManager;

namespace time_control {

class CTimeControlBuffer;

class ITimeControl {
 public:
  virtual void AnnounceTime(const uint32_t* streamId, const int64_t* time) = 0;
  virtual void AnnounceShift(const uint32_t* streamId, const int64_t* delta, const int64_t* time) = 0;
  virtual ~ITimeControl() = default;
};

class CTimeControlManager : public ITimeControl {
 public:
  CTimeControlManager() = default;
  ~CTimeControlManager() override = default;
  CTimeControlManager(const CTimeControlManager&) = delete;
  CTimeControlManager& operator=(const CTimeControlManager&) = delete;

  // Every other registered buffer hears the time (SetReferenceTime), in stream-ID order.
  void AnnounceTime(const uint32_t* streamId, const int64_t* time) override;
  // Every other registered buffer takes the shift as a pending correction.
  void AnnounceShift(const uint32_t* streamId, const int64_t* delta, const int64_t* time) override;
  // A new audio or video time-control buffer, registered under the record's track ID; null
  // for other handlers, without a buffers manager, or when memory runs out. The caller owns it.
  CMP4Buffer* CreateTimeControlBuffer(const mp4_stream_info& record, CMP4BuffersManager* manager);
  // A buffer leaves the registry when it is deleted.
  void Unregister(uint32_t streamId, const CTimeControlBuffer* buffer);

 private:
  std::map<uint32_t, CTimeControlBuffer*> buffers;  // not owned
};

}  // namespace time_control

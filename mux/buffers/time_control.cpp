#include "mux/buffers/time_control.h"

namespace time_control {

CMP4Buffer* CTimeControlManager::CreateTimeControlBuffer(const mp4_stream_info&, CMP4BuffersManager*) {
  return nullptr;
}

}  // namespace time_control

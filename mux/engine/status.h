// Status codes and format numbers the parts of the engine share.
#pragma once

#include <cstdint>
#include <exception>

namespace mp4mux {

// A push whose buffer holds a complete chunk, and a stream set up from a framing whose
// 8-byte header is to be dropped (both successes).
constexpr int32_t kChunkReady = 10;
constexpr int32_t kDropFramingHeader = 1;

constexpr int32_t kEngineUnsupported = -25;  // an output or stream this engine does not write
constexpr int32_t kStreamNotSupported = -27;  // no detector accepts the stream, or not in this mode
constexpr int32_t kEngineInvalid = -28;
constexpr int32_t kEngineNoMemory = -29;
constexpr int32_t kEngineMissingArgument = -30;

// Runs `body` and gives its status; a container that cannot allocate (the one exception the
// engine's code raises) becomes kEngineNoMemory, so that no exception leaves the engine.
template <class Body>
int32_t WithoutExceptions(Body&& body) {
  try {
    return body();
  } catch (const std::exception&) {
    return kEngineNoMemory;
  }
}

// Values of the settings' format type.
constexpr int32_t kFormatMp4 = 0;
constexpr int32_t kFormat3gp = 1;
constexpr int32_t kFormatMj2 = 2;
constexpr int32_t kFormatCff = 3;

}  // namespace mp4mux

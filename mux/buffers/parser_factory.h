// The parser factory: chooses a stream's parser from its codec code and handler.
#pragma once

#include <cstdint>

#include "mp4mux.h"

class CMP4Buffer;
class CMP4BuffersManager;

// Where a stream's record came from: the stream's own bytes, or a host that cuts the samples
// (an AMR stream it describes is taken sample by sample).
enum class StreamOrigin { kDetected, kHostRecord };

// Creates the parser for the buffer's stream with the buffer as its owner and attaches it.
// -25 when no parser handles the stream or it cannot be allocated.
int32_t CreateStreamParser(CMP4Buffer& buffer, const mp4_stream_info& record, CMP4BuffersManager& manager,
                           StreamOrigin origin);

// Frame rate handed to the H.264 parser: the record's rate in hundredths (below 10000) or
// thousandths; 0 when the settings give no input video timescale.
double H264ParserRate(const mp4_stream_info& record, double inputVideoTimescale);

/*
 * Picks a parser for a stream by its codec code and attaches it to the stream's buffer.
 * CreateStreamParser walks a constant table and calls the matching row's create function, which
 * works out a frame rate first and builds the parser with or without it.
 */
#include "mux/parser_factory.h"

#include <new>

#include "boxes/box_settings.h"
#include "boxes/box_status.h"
#include "mux/buffers_manager.h"
#include "mux/stream_buffer.h"
#include "parsers/h264_parser.h"

namespace {

using mp4box::FourCC;

CMP4StreamParserBase* CreateH264(CMP4Buffer& owner, const mp4_stream_info& record, CMP4BuffersManager& manager) {
  // A rate of 0 means none is given, so the parser is built by the constructor that takes no rate.
  const double rate = H264ParserRate(record, manager.Settings().inputVideoTimescale);
  return rate != 0 ? new (std::nothrow) CMP4StreamParserH264(&owner, rate)
                   : new (std::nothrow) CMP4StreamParserH264(&owner);
}

struct FactoryRow {
  uint32_t codec;
  CMP4StreamParserBase* (*create)(CMP4Buffer&, const mp4_stream_info&, CMP4BuffersManager&);
};

// Codecs whose parsers this build has.
constexpr FactoryRow kParsers[] = {
    {FourCC("h264"), CreateH264},
    {FourCC("avc "), CreateH264},
};

}  // namespace

double H264ParserRate(const mp4_stream_info& record, double inputVideoTimescale) {
  if (inputVideoTimescale == 0.0) return 0;
  // Two scales share this field: 2500 gives 25 by the first branch and 25000 gives 25 by the
  // second, while 10000 already counts as thousandths and gives 10.
  return record.rate < 10000 ? record.rate / 100 : record.rate / 1000;
}

int32_t CreateStreamParser(CMP4Buffer& buffer, const mp4_stream_info& record, CMP4BuffersManager& manager) {
  // Set before the codec is looked up, so the buffer keeps this chunk mode even when -25 is
  // returned.
  buffer.SetChunkMode(kChunkByDuration);
  for (const FactoryRow& row : kParsers) {
    if (row.codec != record.codec) continue;
    CMP4StreamParserBase* parser = row.create(buffer, record, manager);
    if (!parser) return -25;
    buffer.AttachParser(parser);
    return 0;
  }
  return -25;
}

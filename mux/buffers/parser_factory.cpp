/*
 * Picks the parser for a stream and attaches it to the stream's buffer. Small creation functions
 * with one common signature wrap the parser constructors, and two tables map handlers and codecs
 * to them. CreateStreamParser looks up the function through FindParser, calls it and turns the
 * outcome into a status. The functions allocate without throwing and return null when memory runs
 * out, but a constructor may still throw, so exceptions are caught at that single call.
 */
#include "mux/buffers/parser_factory.h"

#include <new>

#include "boxes/core/box_settings.h"
#include "boxes/core/box_status.h"
#include "mux/buffers/buffers_manager.h"
#include "mux/buffers/stream_buffer.h"
#include "parsers/aac/parser.h"
#include "parsers/ac3/parser.h"
#include "parsers/amr/parser.h"
#include "parsers/direct/parser_direct.h"
#include "parsers/dts/parser.h"
#include "parsers/h263/parser.h"
#include "parsers/h264/parser.h"
#include "parsers/jpeg2000/parser_jpeg2000.h"
#include "parsers/jpeg2000/parser_mjp2.h"
#include "parsers/mpeg2/parser.h"
#include "parsers/mpeg4/parser.h"
#include "parsers/mpeg_audio/parser.h"
#include "parsers/pcm/parser_qv_lpcm.h"
#include "parsers/pcm/parser_wave.h"

namespace {

using mp4box::FourCC;

// A rate of 0 selects the constructor without a rate, so the parser is never handed 0 as if it
// were a frame rate.
CMP4StreamParserBase* CreateH264(CMP4Buffer& owner, const mp4_stream_info& record, CMP4BuffersManager& manager) {
  const double rate = H264ParserRate(record, manager.Settings().inputVideoTimescale);
  return rate != 0 ? new (std::nothrow) CMP4StreamParserH264(&owner, rate)
                   : new (std::nothrow) CMP4StreamParserH264(&owner);
}

// The record's variant is the parser's input mode; its rate times raw access units.
CMP4StreamParserBase* CreateAac(CMP4Buffer& owner, const mp4_stream_info& record, CMP4BuffersManager&) {
  // Rounds to the nearest whole number, so 44099.6 becomes 44100. The bounds are tested before the
  // cast because converting a double outside the range of uint32_t is undefined; a rate below 1,
  // too large or not a number gives 0.
  const uint32_t rate = record.rate >= 1.0 && record.rate < 4294967295.0 ? static_cast<uint32_t>(record.rate + 0.5) : 0;
  return new (std::nothrow) CMP4StreamParserAAC(&owner, record.variant, rate);
}

// Pictures of JPEG 2000 input carry no times: the record's rate times them.
CMP4StreamParserBase* CreateJpeg2000(CMP4Buffer& owner, const mp4_stream_info& record, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserJPEG2000(&owner, record.rate);
}

CMP4StreamParserBase* CreateMjp2(CMP4Buffer& owner, const mp4_stream_info& record, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserMJP2(&owner, record.rate);
}

CMP4StreamParserBase* CreateMpeg2(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserMPEG2(&owner);
}

CMP4StreamParserBase* CreateMpeg4(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserMPEG4(&owner);
}

// A host's own rate is fixed: every picture lasts one frame, whatever its temporal reference.
CMP4StreamParserBase* CreateH263(CMP4Buffer& owner, const mp4_stream_info& record, CMP4BuffersManager&) {
  // The last argument is true only when the record has a positive input rate.
  return new (std::nothrow) CMP4StreamParserVH263(&owner, record.rate, record.input_rate > 0);
}

CMP4StreamParserBase* CreateDts(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserDTS(&owner);
}

// Shared by the codes "dtsh", "dtsl" and "dtse"; plain "dtsc" goes to CreateDts.
CMP4StreamParserBase* CreateDtsHd(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserDTSHD(&owner);
}

// "twos" samples are big-endian, "sowt" little-endian.
CMP4StreamParserBase* CreateWave(CMP4Buffer& owner, const mp4_stream_info& record, CMP4BuffersManager&) {
  auto* parser = new (std::nothrow) CMP4StreamParserWave(&owner, &record);
  // The order must be set after construction, and only on a parser that was in fact allocated.
  if (parser) parser->SetByteOrder(record.codec != FourCC("sowt"));
  return parser;
}

CMP4StreamParserBase* CreateQvLpcm(CMP4Buffer& owner, const mp4_stream_info& record, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserQV_LPCM(&owner, &record);
}

// Serves both "ac-3" and "ec-3"; the codec code is not passed on.
CMP4StreamParserBase* CreateAc3(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserAC3(&owner);
}

CMP4StreamParserBase* CreateMp3(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserMP3(&owner);
}

CMP4StreamParserBase* CreateAmr(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserAMR(&owner);
}

// Used for timecode streams and for AMR described by a host, where samples arrive already cut.
CMP4StreamParserBase* CreateDirect(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserDirect(&owner);
}

CMP4StreamParserBase* CreateSub(CMP4Buffer& owner, const mp4_stream_info&, CMP4BuffersManager&) {
  return new (std::nothrow) CMP4StreamParserSub(&owner);
}

using CreateParser = CMP4StreamParserBase* (*)(CMP4Buffer&, const mp4_stream_info&, CMP4BuffersManager&);

// A key and the function for it. In kHandlerParsers the field codec holds a handler code, not a
// codec.
struct FactoryRow {
  uint32_t codec;
  CreateParser create;
};

// Handlers whose samples the host cuts, whatever their codec.
constexpr FactoryRow kHandlerParsers[] = {
    {FourCC("subt"), CreateSub},
    {FourCC("tmcd"), CreateDirect},
};

// Codecs whose parsers this build has.
constexpr FactoryRow kParsers[] = {
    {FourCC("h264"), CreateH264},
    {FourCC("avc "), CreateH264},
    {FourCC("aac "), CreateAac},
    {FourCC("jp2c"), CreateJpeg2000},
    {FourCC("mjpg"), CreateMjp2},
    {FourCC("mpg2"), CreateMpeg2},
    {FourCC("mp4 "), CreateMpeg4},
    {FourCC("h263"), CreateH263},
    {FourCC("dtsc"), CreateDts},
    {FourCC("dtsh"), CreateDtsHd},
    {FourCC("dtsl"), CreateDtsHd},
    {FourCC("dtse"), CreateDtsHd},
    {FourCC("twos"), CreateWave},
    {FourCC("sowt"), CreateWave},
    {FourCC("lpcm"), CreateQvLpcm},
    {FourCC("ac-3"), CreateAc3},
    {FourCC("ec-3"), CreateAc3},
    {FourCC("mp3 "), CreateMp3},
    {FourCC("amr "), CreateAmr},
};

// Handlers are tried before codecs, so a "subt" stream gets the subtitle parser even if its codec
// also stands in kParsers. Null means that no row fits.
CreateParser FindParser(const mp4_stream_info& record, StreamOrigin origin) {
  for (const FactoryRow& row : kHandlerParsers) {
    if (row.codec == record.handler) return row.create;
  }
  // Must come before the codec table, whose "amr " row would otherwise send host-cut samples to
  // the parser for detected streams.
  if (record.codec == FourCC("amr ") && origin == StreamOrigin::kHostRecord) return CreateDirect;
  for (const FactoryRow& row : kParsers) {
    if (row.codec == record.codec) return row.create;
  }
  return nullptr;
}

}  // namespace

// Reads the scale from the size of the number: 2997 gives 2997 / 100 = 29.97, and 29970 gives
// 29970 / 1000 = 29.97. Exactly 10000 counts as thousandths and gives 10. The timescale acts only
// as a switch; its value does not enter the result.
double H264ParserRate(const mp4_stream_info& record, double inputVideoTimescale) {
  if (inputVideoTimescale == 0.0) return 0;
  return record.rate < 10000 ? record.rate / 100 : record.rate / 1000;
}

// On failure the buffer is left without a parser and the caller is expected to drop it, as
// CreateStreamBuffer does. An unsupported stream gives -25, while memory that cannot be had gives
// -29.
int32_t CreateStreamParser(CMP4Buffer& buffer, const mp4_stream_info& record, CMP4BuffersManager& manager,
                           StreamOrigin origin) {
  // A starting rule for every stream; the manager replaces it afterwards where video, subtitles or
  // fragments need another, so it must not be set after that.
  buffer.SetChunkMode(kChunkByDuration);
  const CreateParser create = FindParser(record, origin);
  if (!create) return -25;
  // A parser's constructor may allocate with containers; their exceptions end here.
  CMP4StreamParserBase* parser = nullptr;
  try {
    // The parser keeps the buffer as its owner, so the buffer must outlive it and stay at the same
    // address.
    parser = create(buffer, record, manager);
  } catch (...) {
    return -29;
  }
  if (!parser) return -29;
  // Attached only once it exists; from here on the buffer reaches it for pushes, resets and
  // encryption.
  buffer.AttachParser(parser);
  return 0;
}

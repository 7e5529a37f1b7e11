// Sample description readers and builders on arbitrary bytes: the first byte picks the target
// (stsd ReadEntries per handler, esds and avcC Read, BuildAvcConfig for both header forms; with
// 7 its bits 3 to 5 pick the AudioSpecificConfig reader, the codec configuration boxes read
// back, 'dac3'/'dec3' built from sync frames, 'd263' from an H.263 configuration, an MPEG audio
// esds, or 'wave'); the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "boxes/sample_entries/ac3_specific_box_atom.h"
#include "boxes/sample_entries/amr_specific_box_atom.h"
#include "boxes/sample_entries/audio_config_reader.h"
#include "boxes/sample_entries/avc_config_atom.h"
#include "boxes/sample_entries/es_descriptor_atom.h"
#include "boxes/sample_entries/dts_specific_box_atom.h"
#include "boxes/sample_entries/h263_specific_box_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"
#include "boxes/sample_entries/wave_atom.h"

using namespace mp4box;

namespace {

// Reads `payload` as the payload of a box of `type`.
template <class Box>
void ReadAsBox(Box& box, uint32_t type, const uint8_t* payload, size_t size) {
  std::vector<uint8_t> bytes(8 + size);
  const uint64_t total = bytes.size();
  bytes[0] = static_cast<uint8_t>(total >> 24);
  bytes[1] = static_cast<uint8_t>(total >> 16);
  bytes[2] = static_cast<uint8_t>(total >> 8);
  bytes[3] = static_cast<uint8_t>(total);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(type >> (24 - 8 * i));
  if (size != 0) std::memcpy(bytes.data() + 8, payload, size);
  CMP4BaseStream stream;
  stream.AttachMemory(bytes.data(), bytes.size());
  CMP4BaseAtom header(box.Context(), 0);
  if (header.Read(stream) != kOk) return;
  box.AdoptHeader(header);
  box.Read(stream);
}

// What was read must size and write back in exactly its size.
void WriteBack(CMP4BaseAtom& box) {
  if (box.CalculateSize() < 0) return;
  CMP4BaseStream stream;
  if (stream.CreateWriteBuffer(box.GetSize()) < 0) return;
  if (box.Write(stream) >= 0 && stream.GetWrittenLength() != box.GetSize()) __builtin_trap();
}

void CodecBoxes(uint32_t target, MP4TreeContext& context, const uint8_t* input, uint32_t length) {
  switch (target) {
    case 1: {
      CAMRSpecificBoxAtom damr(&context);
      ReadAsBox(damr, FourCC("damr"), input, length);
      WriteBack(damr);
      CDTSSpecificBoxAtom ddts(&context);
      ReadAsBox(ddts, FourCC("ddts"), input, length);
      WriteBack(ddts);
      break;
    }
    case 2: {
      CAC3SpecificBoxAtom dac3(&context);
      if (dac3.BuildFromSyncFrames(input, length) >= 0) WriteBack(dac3);
      break;
    }
    case 3: {
      CH263SpecificBoxAtom d263(&context);
      if (d263.SetPayloadFromHeader(input, length) >= 0) WriteBack(d263);
      break;
    }
    case 4: {
      CMP4ESDAtom esds(&context);
      if (BuildESDFromHeader(esds, input, length, FourCC("soun"), 0x6B, 0) >= 0) WriteBack(esds);
      break;
    }
    case 5: {
      CWaveAtom wave(&context);
      ReadAsBox(wave, FourCC("wave"), input, length);
      break;
    }
    default: {
      AudioSpecificConfigInfo info;
      ReadAudioSpecificConfig(input, length, &info);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  mp4_box_settings settings{};
  settings.valid = 1;
  settings.bIsForiPod = data[0] >> 7;
  settings.bIsSonyPcm = (data[0] >> 6) & 1;
  MP4TreeContext context;
  context.settings = &settings;
  const uint8_t* input = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  static constexpr uint32_t kHandlers[] = {FourCC("vide"), FourCC("soun"), FourCC("subt"), FourCC("tmcd")};
  switch (data[0] & 7) {
    case 0:
    case 1:
    case 2:
    case 3: {
      CMP4SampleDescriptionAtom stsd(&context);
      ReadAsBox(stsd, FourCC("stsd"), input, length);
      stsd.ReadEntries(kHandlers[data[0] & 3]);
      WriteBack(stsd);
      break;
    }
    case 4: {
      CMP4ESDAtom esds(&context);
      ReadAsBox(esds, FourCC("esds"), input, length);
      WriteBack(esds);
      break;
    }
    case 5: {
      CH264SpecificBoxAtom avcC(&context);
      ReadAsBox(avcC, FourCC("avcC"), input, length);
      WriteBack(avcC);
      break;
    }
    case 6: {
      CH264SpecificBoxAtom avcC(&context);
      if (BuildAvcConfig(avcC, (data[0] & 8) ? FourCC("avc ") : FourCC("h264"), input, length) >= 0) WriteBack(avcC);
      break;
    }
    default:
      CodecBoxes((data[0] >> 3) & 7, context, input, length);
      break;
  }
  return 0;
}

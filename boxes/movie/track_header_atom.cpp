#include "boxes/movie/header_atoms.h"

#include "boxes/core/safe_vector.h"

namespace mp4box {

namespace {

constexpr uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

}  // namespace

// ---- 'ftyp' ----

int32_t CMP4FileTypeAtom::AddCompatibleBrand(uint32_t brand) { return TryPush(brands_, brand); }

int32_t CMP4FileTypeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  reader.U32(majorBrand_);
  reader.U32(minorVersion_);
  const uint64_t count = reader.Left() / 4;
  std::vector<uint32_t> brands;
  const int32_t status = TryResize(brands, count);
  if (status < 0) return status;
  reader.U32Array(brands.data(), brands.size());
  brands_.swap(brands);
  return reader.Finish();
}

int32_t CMP4FileTypeAtom::CalculateSize() {
  int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(8 + 4 * uint64_t(brands_.size()));
}

int32_t CMP4FileTypeAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.U32(majorBrand_);
  writer.U32(minorVersion_);
  writer.U32Array(brands_.data(), brands_.size());
  return FinishWrite(writer);
}

// ---- dated headers ----

CMP4DatedHeaderAtom::CMP4DatedHeaderAtom(const MP4TreeContext* context, uint32_t type)
    : CMP4FullAtom(context, type),
      creationTime_(GetMP4Time(*context)),
      modificationTime_(creationTime_) {}

void CMP4DatedHeaderAtom::SetDuration(uint64_t duration) {
  if (duration >= kMax32) version_ = 1;
  duration_ = duration;
}

void CMP4DatedHeaderAtom::ReadDates(BoxReader& reader, uint32_t& middle, bool reservedAfterMiddle) {
  if (version_ == 1) {
    reader.U64(creationTime_);
    reader.U64(modificationTime_);
    reader.U32(middle);
    if (reservedAfterMiddle) reader.Skip(4);
    reader.U64(duration_);
    return;
  }
  uint32_t creation = 0, modification = 0, duration = 0;
  reader.U32(creation);
  reader.U32(modification);
  reader.U32(middle);
  if (reservedAfterMiddle) reader.Skip(4);
  reader.U32(duration);
  creationTime_ = creation;
  modificationTime_ = modification;
  duration_ = duration;
}

void CMP4DatedHeaderAtom::WriteDates(BoxWriter& writer, uint32_t middle, bool reservedAfterMiddle) const {
  if (version_ == 1) {
    writer.U64(creationTime_);
    writer.U64(modificationTime_);
  } else {
    writer.U32(static_cast<uint32_t>(creationTime_));
    writer.U32(static_cast<uint32_t>(modificationTime_));
  }
  writer.U32(middle);
  if (reservedAfterMiddle) writer.U32(0);
  if (version_ == 1) {
    writer.U64(duration_);
  } else {
    writer.U32(static_cast<uint32_t>(duration_));
  }
}

int32_t CMP4DatedHeaderAtom::AddDatesSize(bool reservedAfterMiddle) {
  if (creationTime_ > kMax32 || modificationTime_ > kMax32 || duration_ > kMax32) version_ = 1;
  const uint64_t reserved = reservedAfterMiddle ? 4 : 0;
  return AddToSize((version_ == 1 ? 28 : 16) + reserved);
}

// ---- 'mvhd' ----

int32_t CMP4MovieHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  ReadDates(reader, timescale_, false);
  reader.Fixed16_16(rate_);
  reader.Fixed8_8(volume_);
  reader.Skip(10 + sizeof(kMatrix));
  for (uint32_t& word : preDefined_) reader.U32(word);
  reader.U32(nextTrackId_);
  return reader.Finish();
}

int32_t CMP4MovieHeaderAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status >= 0) status = AddDatesSize(false);
  return status < 0 ? status : AddToSize(80);
}

int32_t CMP4MovieHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  WriteDates(writer, timescale_, false);
  writer.Fixed16_16(rate_);
  writer.Fixed8_8(volume_);
  writer.Zeros(10);
  writer.U32Array(kMatrix, 9);
  writer.U32Array(preDefined_, 6);
  writer.U32(nextTrackId_);
  return FinishWrite(writer);
}

// ---- 'tkhd' ----

CMP4TrackHeaderAtom::CMP4TrackHeaderAtom(const MP4TreeContext* context)
    : CMP4DatedHeaderAtom(context, FourCC("tkhd")) {
  flags_ = DefaultFlags();
}

uint32_t CMP4TrackHeaderAtom::DefaultFlags() const {
  const mp4_box_settings& settings = Settings();
  if (settings.bIsQuickTimeFormat) return settings.timecodeStart != 0 ? 15 : 1;
  return settings.bIsMJ2Format ? 3 : 7;
}

void CMP4TrackHeaderAtom::SetVolume(float volume) {
  volume_ = volume;
  if (volume != 0.0f) flags_ = DefaultFlags();
}

int32_t CMP4TrackHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  ReadDates(reader, trackId_, true);
  reader.Skip(8);
  reader.U16(layer_);
  reader.U16(alternateGroup_);
  reader.Fixed8_8(volume_);
  reader.Skip(2 + sizeof(kMatrix));
  uint32_t width = 0, height = 0;
  reader.U32(width);
  reader.U32(height);
  width_ = width >> 16;
  height_ = height >> 16;
  return reader.Finish();
}

int32_t CMP4TrackHeaderAtom::CalculateSize() {
  if (width_ > 0xFFFF || height_ > 0xFFFF) return kInvalid;
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status >= 0) status = AddDatesSize(true);
  return status < 0 ? status : AddToSize(60);
}

int32_t CMP4TrackHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  WriteDates(writer, trackId_, true);
  writer.Zeros(8);
  writer.U16(layer_);
  writer.U16(alternateGroup_);
  writer.Fixed8_8(volume_);
  writer.Zeros(2);
  writer.U32Array(kMatrix, 9);
  writer.U32(width_ << 16);
  writer.U32(height_ << 16);
  return FinishWrite(writer);
}

// ---- 'mdhd' ----

int32_t CMP4MediaHeaderAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  ReadDates(reader, timescale_, false);
  reader.U16(language_);
  reader.Skip(2);
  return reader.Finish();
}

int32_t CMP4MediaHeaderAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status >= 0) status = AddDatesSize(false);
  return status < 0 ? status : AddToSize(4);
}

int32_t CMP4MediaHeaderAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  WriteDates(writer, timescale_, false);
  writer.U16(language_);
  writer.U16(0);
  return FinishWrite(writer);
}

}  // namespace mp4box

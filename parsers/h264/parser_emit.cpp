// Emission of one access unit: its sample with times, picture type and encryption, queued
// for presentation-order timing, and the group counts of the engine's interleaving.
#include <memory>
#include <new>
#include <utility>

#include "drm/encryption_applier.h"
#include "parsers/framework/buffered_sample.h"
#include "parsers/h264/access_unit.h"
#include "parsers/h264/parser.h"
#include "spl/h264/sps.h"

namespace {

// Ends the applier's current sample without keeping it, so the next one starts clean.
void AbandonEncryptedUnit(IDrmEncryptionApplier& applier) {
  UnitInfo info;
  applier.ProcessUnit(nullptr, 0, kDrmPhaseEndOfSample, &info);
  applier.ReleaseUnitInfo(&info);
}

}  // namespace

int32_t CMP4StreamParserH264::EmitAccessUnit(size_t itemCount, uint32_t byteCount, int32_t orderCount) {
  const H264AccessUnit unit(items, itemCount, Bytes());
  const H264PictureSummary picture = unit.Summarize();
  // Units without a picture (parameter sets at the very end, say) give no sample.
  if (!picture.hasSlice) return 0;
  if (!optionsRead) {
    nalOptions = H264NalOptions::FromOwner(*owner);
    optionsRead = true;
  }
  const H264NalOptions& options = nalOptions;
  const uint32_t sampleSize = unit.SampleSize(options);

  int64_t start = kMissingTime;
  int64_t stop = kMissingTime;
  const int64_t first = static_cast<int64_t>(readPosition);
  input.CollectMarksBetween(first, first + byteCount, [&](const TimeMark& mark) {
    if (IsKnownTime(mark.start)) start = mark.start;
    if (IsKnownTime(mark.stop)) stop = mark.stop;
  });
  ClockStep framePeriod = picture.framePeriod;
  if (!framePeriod.IsUsable()) framePeriod = {SPL_H264::H264HdrSeqParSet::kDefaultFrameDuration, kTimeUnitsPerSecond};
  if (fixedFrameDuration != 0) framePeriod = {fixedFrameDuration, kTimeUnitsPerSecond};
  const ClockStep duration = H264PictureStep(framePeriod, picture.durationFactor);
  if (!IsKnownTime(stop)) stop = AddTimes(start, duration.Duration());

  std::unique_ptr<CMP4BufferedSampleEx> sample(new (std::nothrow) CMP4BufferedSampleEx(start, stop));
  if (!sample) return -29;
  if (sampleSize > 0) {
    SampleBlock block = AllocateSampleBlock(owner->GetSampleBlockPool(), sampleSize);
    if (!block) return -29;
    sample->AttachData(std::move(block), sampleSize);
  }
  uint8_t* bytes = nullptr;
  sample->GetData(&bytes);
  IDrmEncryptionApplier* applier = owner->GetEncryptionApplier();
  int32_t status = ApplierStatus(unit.Write(options, applier, picture.sync, bytes));
  if (status < 0) {
    if (applier) AbandonEncryptedUnit(*applier);
    return status;
  }
  if (applier) {
    status = FinishEncryptedUnit(*applier, bytes, sampleSize);
    if (status < 0) return status;
  }
  sample->pictureType = picture.pictureType;
  sample->sync = picture.sync ? 1 : 0;
  sample->pictureClass = picture.pictureClass;

  // A sync sample closes the group before it, and a memory reset restarts the order counts
  // after every earlier picture is output: the queued pictures can all be timed now.
  if (picture.sync || picture.resetsMemory) {
    pictures.AssignTimesSequential();
    pictures.DeliverAll();
  }
  const bool closesGroup = picture.sync && groupPictures != 0;
  try {
    if (closesGroup) pendingGroups.push_back(groupPictures);
  } catch (...) {
    if (applier) DropNewestRecord();
    return -29;
  }
  const uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(orderCount));
  if (pictures.AddPicture(sample.get(), key, start, duration) < 0) {
    if (closesGroup) pendingGroups.pop_back();
    if (applier) DropNewestRecord();
    return -29;
  }
  sample.release();
  if (picture.sync) groupPictures = 0;
  ++groupPictures;
  ++totalPictures;
  if (picture.hasB) hasBSlices = 1;
  pictures.SettleBeyond(picture.reorderDepth);
  return 0;
}

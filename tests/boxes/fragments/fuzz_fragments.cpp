// Reads a 'moof', 'mfra' or 'mvex' from untrusted bytes, runs the fragment defaults pass,
// sizes it and writes it back: no crash, no read outside the input, and a box that sizes must
// write exactly that many bytes and read back to the same size, and a 'moof' must give every
// sample the values it gave before the defaults pass.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "boxes/fragments/movie_extends_atom.h"
#include "boxes/fragments/movie_fragment_atom.h"
#include "boxes/fragments/movie_fragment_random_access_atom.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"
#include "tests/boxes/fragments/resolve.h"

namespace {

using namespace mp4box;

std::unique_ptr<CMP4BaseAtom> BoxFor(uint32_t type, const MP4TreeContext* context) {
  switch (type) {
    case FourCC("moof"): return std::make_unique<CMovieFragmentAtom>(context);
    case FourCC("mfra"): return std::make_unique<CMovieFragmentRandomAccessAtom>(context);
    case FourCC("mvex"): return std::make_unique<CMovieExtendsAtom>(context);
    default: return nullptr;
  }
}

// Reads one box from `data`; null when it is not a fragment container or does not read.
std::unique_ptr<CMP4BaseAtom> ReadBox(const uint8_t* data, size_t size, const MP4TreeContext* context) {
  CMP4BaseStream stream;
  if (stream.AttachMemory(data, size) != kOk) return nullptr;
  CMP4BaseAtom header(context, 0);
  if (header.Read(stream) != kOk) return nullptr;
  std::unique_ptr<CMP4BaseAtom> box = BoxFor(header.GetType(), context);
  if (!box) return nullptr;
  box->AdoptHeader(header);
  if (box->Read(stream) < 0) return nullptr;
  return box;
}

// Every sample's values per 'traf' of a 'moof'; false when a 'traf' has no header or the
// fragment holds too many samples to compare quickly.
bool ResolveFragment(const CMP4BaseAtom& box, std::vector<std::vector<TrackRunEntry>>& samples) {
  const auto& moof = static_cast<const CMovieFragmentAtom&>(box);
  uint64_t total = 0;
  for (size_t t = 0; const CTrackFragmentAtom* traf = moof.GetTrackFragment(t); ++t) {
    if (traf->GetTrackFragmentHeader() == nullptr) return false;
    for (size_t r = 0; const CTrackFragmentRunAtom* run = traf->GetTrackRun(r); ++r) total += run->GetSampleCount();
    if (total > (1u << 16)) return false;
    samples.push_back(boxtest::ResolveSamples(*traf));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mp4_box_settings settings{};
  settings.valid = 1;
  settings.compatibilityProfile = size > 0 && (data[0] & 1) ? 9 : 0;
  MP4TreeContext context;
  context.settings = &settings;
  std::unique_ptr<CMP4BaseAtom> box = ReadBox(data, size, &context);
  if (!box) return 0;
  const bool isFragment = box->GetType() == FourCC("moof");
  std::vector<std::vector<TrackRunEntry>> before;
  const bool compare = isFragment && ResolveFragment(*box, before);
  if (isFragment) static_cast<CMovieFragmentAtom*>(box.get())->FinalizeTrackFragments();
  if (box->CalculateSize() < 0 || box->GetSize() > (64u << 20)) return 0;
  CMP4BaseStream out;
  if (out.CreateWriteBuffer(box->GetSize()) != kOk) return 0;
  const int32_t status = box->Write(out);
  if (status == kSizeMismatch) std::abort();
  if (status < 0) return 0;
  if (out.GetWrittenLength() != box->GetSize()) std::abort();
  std::unique_ptr<CMP4BaseAtom> again = ReadBox(out.GetBuffer(), out.GetWrittenLength(), &context);
  if (!again || again->GetBytesRead() != box->GetSize()) std::abort();
  std::vector<std::vector<TrackRunEntry>> after;
  if (compare && (!ResolveFragment(*again, after) || after != before)) std::abort();
  return 0;
}

// The fragmented writer over real stream buffers and a recording output, read back with the
// library's fragment boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e/fragmented_walk.h"
#include "parsers/framework/media_time.h"
#include "support/alloc_fail.h"
#include "tests/mux/fragmented/harness.h"

namespace fragtest {
namespace {

// Sample times count 100 ns units: 10000000 / 25 = 400000. At the 90000 video timescale the same
// frame is 3600 ticks, the number many expectations below are built on.
constexpr int64_t kFrame = 400000;  // 25 frames per second
constexpr uint32_t kVideoTimescale = 90000;
constexpr uint32_t kAudioTimescale = 48000;
constexpr uint32_t kVideoTrack = 1;
constexpr uint32_t kAudioTrack = 2;

// Display positions of a 12-picture group in decode order: I P B B P B B ...
constexpr int kGroupOrder[12] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 11, 10};

// Derives a sample's times, size and type from its decode position alone, so a test can push a
// sample and later rebuild what it expects of it. Decode index 13 gives group 1, place 1 and
// display 12 + 3 = 15, so it starts at 6000000 with 1006 bytes. Only groups of 12 are reordered;
// other sizes are shown in decode order and hold no B pictures.
TestSample VideoSample(int decode_index, int group_size = 12) {
  const int group = decode_index / group_size;
  const int within = decode_index % group_size;
  const int display = group * group_size + (group_size == 12 ? kGroupOrder[within] : within);
  const bool intra = within == 0;
  const int position = group_size == 12 ? kGroupOrder[within] : within;
  const bool bi = group_size == 12 && position % 3 != 0 && position != 11;
  return {display * kFrame, (display + 1) * kFrame, 1000u + static_cast<uint32_t>(decode_index % 7), intra,
          intra ? 1u : bi ? 3u : 2u};
}

// AAC frames of 1024 samples at 48 kHz, times rounded to 100 ns.
TestSample AudioSample(int index) {
  // Both times are computed from the index rather than by adding a rounded duration, so the error
  // never builds up and each stop equals the next start: 0, 213333, 426666, 640000.
  const int64_t start = index * 10240000LL / 48;
  const int64_t stop = (index + 1) * 10240000LL / 48;
  return {start, stop, 300u + static_cast<uint32_t>(index % 5), true, 0};
}

// Pushes video and audio of `seconds` in time order, then finishes.
int32_t MuxVideoAndAudio(WriterHarness& h, int seconds) {
  h.AddStream(kVideoTrack, kVideo, kVideoTimescale, kFrame);
  h.AddStream(kAudioTrack, kSound, kAudioTimescale, 10240000 / 48);
  int32_t status = h.Start();
  const int frames = seconds * 25;
  // Whole audio frames only: 6 seconds give 288000 / 1024 = 281 frames, 3 seconds give 140. The
  // tests' sample totals use the same division.
  const int audio_frames = seconds * 48000 / 1024;
  // A failing status ends the loop at once and is what the caller gets back, so nothing more is
  // pushed after the first error.
  for (int v = 0, a = 0; status >= 0 && (v < frames || a < audio_frames);) {
    // Video goes first when the times are equal, and either stream runs on alone once the other is
    // used up. The comparison takes the decode time v * kFrame, not the sample's display start,
    // which jumps back and forth inside a group.
    const bool video_next = a >= audio_frames || (v < frames && v * kFrame <= AudioSample(a).start);
    status = video_next ? h.Push(kVideoTrack, VideoSample(v++)) : h.Push(kAudioTrack, AudioSample(a++));
  }
  return status < 0 ? status : h.Finish();
}

// Pushes `frames` video samples in groups of `group_size` (one sync sample each; a sample
// at `untimed` comes without times), then finishes.
int32_t MuxVideo(WriterHarness& h, int frames, int group_size, int untimed = -1) {
  h.AddStream(kVideoTrack, kVideo, kVideoTimescale, kFrame);
  int32_t status = h.Start();
  for (int i = 0; status >= 0 && i < frames; ++i) {
    TestSample s = VideoSample(i, group_size);
    // Only the times are dropped; size, sync mark and picture type stay as for any other sample at
    // this index.
    if (i == untimed) s.start = s.stop = kMissingTime;
    status = h.Push(kVideoTrack, s);
  }
  return status < 0 ? status : h.Finish();
}

// The pointers lead into file.fragments, so they hold only while the File lives and its fragment
// list is unchanged.
std::vector<const Fragment*> FragmentsOf(const File& file, uint32_t track) {
  std::vector<const Fragment*> found;
  for (const Fragment& f : file.fragments) {
    if (f.track_id == track) found.push_back(&f);
  }
  return found;
}

// Covers the whole output of two interleaved tracks: box structure, track lists, fragment order,
// the number of samples and the sequence numbers.
TEST(FragmentedWriter, VideoAndAudioMakeWellFormedFragmentsInStartOrder) {
  WriterHarness h;
  ASSERT_EQ(MuxVideoAndAudio(h, 6), 0);
  const File file = Walk(h.file_);
  ExpectWellFormed(file);
  EXPECT_EQ(file.trex_tracks, (std::vector<uint32_t>{kVideoTrack, kAudioTrack}));
  EXPECT_EQ(file.tfra_count, 2u);
  ASSERT_GE(FragmentsOf(file, kVideoTrack).size(), 2u);
  ASSERT_GE(FragmentsOf(file, kAudioTrack).size(), 2u);

  // Fragments go out in the order of their start times, whatever their track.
  double last_start = -1;
  for (const Fragment& f : file.fragments) {
    // Decode times count ticks of each track's own timescale, so they must become seconds before
    // fragments of different tracks can be compared.
    const double scale = f.track_id == kVideoTrack ? kVideoTimescale : kAudioTimescale;
    const double start = f.decode_time / scale;
    // Half a second of slack is allowed against the latest start seen so far. As last_start keeps
    // the maximum, small steps back cannot add up to a large one.
    EXPECT_GE(start + 0.5, last_start) << "fragment " << f.sequence;
    last_start = std::max(last_start, start);
  }
  uint64_t samples = 0;
  for (const Fragment& f : file.fragments) samples += f.samples.size();
  // 150 video and 281 audio samples, 431 in all: none may be lost or written twice at a fragment
  // border.
  EXPECT_EQ(samples, 6u * 25 + 6 * 48000 / 1024);
  // Sequence numbers start at 1 and each fragment uses one, so the next number is one past the
  // fragment count.
  EXPECT_EQ(h.writer_->NextSequenceNumber(), file.fragments.size() + 1);
}

TEST(FragmentedWriter, SampleFlagsMarkVideoSyncSamplesOnly) {
  WriterHarness h;
  ASSERT_EQ(MuxVideoAndAudio(h, 3), 0);
  const File file = Walk(h.file_);
  int video_index = 0;
  for (const Fragment& f : file.fragments) {
    for (size_t k = 0; k < f.samples.size(); ++k) {
      if (f.track_id == kAudioTrack) {
        // Audio samples carry no flags in the run. Skipping the rest of the loop body keeps
        // video_index counting video samples only.
        EXPECT_EQ(f.samples[k].flags, 0u);
        EXPECT_EQ(f.dependencies[k], 0x28);
        continue;
      }
      // Fragments of a track come in decode order, so a running index is enough to rebuild the
      // sample that was pushed. It has moved on by the time a message is printed, so messages
      // count from 1.
      const TestSample expected = VideoSample(video_index++);
      // In track run flags, 0x02000000 says the sample depends on no other; 0x01010000 says it
      // depends on others and is not a sync sample.
      EXPECT_EQ(f.samples[k].flags, expected.sync ? 0x02000000u : 0x01010000u) << "video sample " << video_index;
      // Bi-predicted pictures may be references (B-pyramid): whether others depend on them stays open.
      const uint8_t dependency = expected.picture_type == 1 ? 0x24 : expected.picture_type == 2 ? 0x14 : 0x10;
      EXPECT_EQ(f.dependencies[k], dependency);
    }
  }
  EXPECT_EQ(video_index, 3 * 25);
}

// Reordered pictures would need negative composition offsets. The writer moves all of them by one
// amount instead, and that amount must not differ between fragments or playback would jump at
// their borders.
TEST(FragmentedWriter, CompositionShiftIsConstantAcrossFragments) {
  WriterHarness h;
  ASSERT_EQ(MuxVideoAndAudio(h, 6), 0);
  const File file = Walk(h.file_);
  const std::vector<const Fragment*> video = FragmentsOf(file, kVideoTrack);
  ASSERT_GE(video.size(), 3u);
  int index = 0;
  for (const Fragment* f : video) {
    // Each fragment starts again from its own decode time, so a shift that differed in one
    // fragment would show in its samples.
    uint64_t decode = f->decode_time;
    for (const mp4box::TrackRunEntry& s : f->samples) {
      // The most negative offset is one frame (3600 ticks): every presentation moves by it.
      const int64_t expected = VideoSample(index++).start * kVideoTimescale / 10000000 + 3600;
      // Sample 1 is shown at position 3: 10800 + 3600 = 14400, decoded at 3600, so its offset is
      // 10800. Sample 2 is shown at position 1: 3600 + 3600 = 7200, which is also its decode time,
      // so its offset is 0, the smallest there is.
      EXPECT_EQ(static_cast<int64_t>(decode) + static_cast<int32_t>(s.compositionOffset), expected);
      EXPECT_EQ(s.duration, 3600u);
      decode += s.duration;
    }
    // Version 0 runs hold unsigned offsets, which is enough because the shift leaves none below
    // zero.
    EXPECT_EQ(f->run_version, 0);
  }
  // The edit starts the presentation at the shifted first picture and spans the track.
  ASSERT_EQ(file.edits.count(kVideoTrack), 1u);
  ASSERT_EQ(file.edits.at(kVideoTrack).size(), 1u);
  const mp4box::MP4EditEntry& edit = file.edits.at(kVideoTrack)[0];
  EXPECT_EQ(edit.mediaTime, 3600);
  // The media time above counts track ticks, but this duration counts 100 ns units: 150 samples of
  // 400000 make 60000000, six seconds.
  EXPECT_EQ(edit.segmentDuration, static_cast<uint64_t>(index * kFrame));
  EXPECT_EQ(edit.rateInteger, 1);
  // Audio is not reordered, so it has no shift for an edit to undo.
  EXPECT_EQ(file.edits.count(kAudioTrack), 0u);
  // Every sync sample is indexed once, at its presentation time (checked by the walk).
  EXPECT_EQ(file.index.at(kVideoTrack).size(), static_cast<size_t>((index + 11) / 12));
  // Every audio sample is a sync sample, yet audio is indexed once per fragment and not once per
  // sample.
  EXPECT_EQ(file.index.at(kAudioTrack).size(), FragmentsOf(file, kAudioTrack).size());
}

// DECE CFF fragments (compatibility 9 and 10): video gets a trick-play entry per sample and
// every composition offset; no fragment gets a sample dependency box. Other modes get neither.
TEST(FragmentedWriter, DeceVideoFragmentsCarryTrickPlayAndEveryCompositionOffset) {
  for (uint32_t profile : {0u, 9u, 10u}) {
    SCOPED_TRACE("compatibility " + std::to_string(profile));
    const bool dece = profile != 0;
    WriterHarness h;
    // Set before any stream is added or output started, so the whole run is made under one
    // profile.
    h.settings_.compatibilityProfile = profile;
    ASSERT_EQ(MuxVideoAndAudio(h, 3), 0);
    const File file = Walk(h.file_);
    int index = 0;
    for (const Fragment& f : file.fragments) {
      SCOPED_TRACE("fragment " + std::to_string(f.sequence));
      // Audio in every mode, and video outside DECE, end here without touching index, which is why
      // the final count is 0 for profile 0.
      if (f.track_id == kAudioTrack || !dece) {
        EXPECT_EQ(f.traf_children, dece ? "tfhd tfdt trun" : "tfhd tfdt trun sdtp");
        continue;
      }
      EXPECT_EQ(f.traf_children, "tfhd tfdt trun trik");
      // Among these bits is 0x800, which says that the run stores a composition offset for each
      // sample.
      EXPECT_EQ(f.run_flags, 0xF01u);
      ASSERT_EQ(f.trick_play.size(), f.samples.size());
      uint64_t decode = f.decode_time;
      for (size_t k = 0; k < f.samples.size(); ++k) {
        const TestSample expected = VideoSample(index++);
        EXPECT_EQ(f.trick_play[k], expected.sync ? 0x40 : 0xC0) << "sample " << k;  // P and B: predicted
        EXPECT_EQ(static_cast<int64_t>(decode) + static_cast<int32_t>(f.samples[k].compositionOffset),
                  expected.start * kVideoTimescale / 10000000 + 3600);
        decode += f.samples[k].duration;
      }
    }
    // Proves that the checks above ran on all 75 video samples, since a file without video
    // fragments would pass the loop unseen.
    EXPECT_EQ(index, dece ? 3 * 25 : 0);
  }
}

// The trick-play entry says what each picture is: a sync sample, an intra picture that is not
// one (an open group's I picture), P and B pictures as predicted, and a picture of no known
// type as unknown.
TEST(FragmentedWriter, DeceTrickPlayGivesEachPictureItsType) {
  struct Row {
    bool sync;
    uint32_t picture_type;
    uint8_t entry;
  };
  // The sync mark and the picture type are varied separately: the first two rows are both intra
  // pictures and differ only in the sync mark, yet need different entries.
  const Row rows[] = {{true, 1, 0x40}, {false, 1, 0x80}, {false, 2, 0xC0}, {false, 3, 0xC0}, {false, 0, 0x00}};
  WriterHarness h;
  h.settings_.compatibilityProfile = 10;
  h.AddStream(kVideoTrack, kVideo, kVideoTimescale, kFrame);
  int32_t status = h.Start();
  for (size_t k = 0; status >= 0 && k < std::size(rows); ++k) {
    const int64_t start = static_cast<int64_t>(k) * kFrame;
    status = h.Push(kVideoTrack, {start, start + kFrame, 100, rows[k].sync, rows[k].picture_type});
  }
  ASSERT_EQ(status, 0);
  ASSERT_EQ(h.Finish(), 0);
  std::vector<uint8_t> entries;
  // The range binds to a data member of the File that Walk returns, which keeps that File alive
  // until the loop ends.
  for (const Fragment& f : Walk(h.file_).fragments) entries.insert(entries.end(), f.trick_play.begin(), f.trick_play.end());
  ASSERT_EQ(entries.size(), std::size(rows));
  for (size_t k = 0; k < std::size(rows); ++k) EXPECT_EQ(entries[k], rows[k].entry) << "sample " << k;
}

// Subtitle samples with sub-sample sizes are listed in their fragment's 'subs' by their number
// in the run; a sample pushed without sizes is not listed, and a fragment without any gets no
// 'subs'.
TEST(FragmentedWriter, DeceSubtitleFragmentsListTheirSubSampleSizes) {
  constexpr uint32_t kSubtitleTrack = 3;
  // Samples 3 and 5 have no sizes. They check that a sample which is not listed still counts in
  // the numbering of those after it.
  const std::vector<std::vector<uint32_t>> sizes = {{3, 5}, {8}, {}, {1, 1, 1}, {}};
  using Listed = std::map<uint64_t, std::vector<uint32_t>>;
  const Listed expected = {{1, {3, 5}}, {2, {}}, {4, {1, 1, 1}}};  // one sub-sample: written as none
  for (uint32_t profile : {0u, 9u}) {
    SCOPED_TRACE("compatibility " + std::to_string(profile));
    WriterHarness h;
    h.settings_.compatibilityProfile = profile;
    h.AddStream(kSubtitleTrack, mp4box::FourCC("subt"), 1000, 10000000);
    int32_t status = h.Start();
    for (size_t i = 0; status >= 0 && i < sizes.size(); ++i) {
      const int64_t start = static_cast<int64_t>(i) * 10000000;
      // An empty list is passed as null, so Push creates a plain sample without a sub-sample list
      // instead of one whose list is empty.
      status = h.Push(kSubtitleTrack, {start, start + 10000000, 9, true, 0}, sizes[i].empty() ? nullptr : &sizes[i]);
    }
    ASSERT_EQ(status, 0);
    ASSERT_EQ(h.Finish(), 0);
    // The sizes by the sample's number in the track, from its number in the run.
    Listed listed;
    // Numbers in a run start again at 1 in each fragment, so the samples of earlier fragments are
    // added. If the first fragment held 2 samples, number 2 in the second would be sample 4 of the
    // track.
    uint64_t before = 0;
    for (const Fragment& f : Walk(h.file_).fragments) {
      const bool any = !f.sub_samples.empty();
      // With profile 9 the sub-sample box appears only in fragments that list something; with
      // profile 0 the sizes are ignored and the usual dependency box is written.
      EXPECT_EQ(f.traf_children, profile == 0 ? "tfhd tfdt trun sdtp" : any ? "tfhd tfdt trun subs" : "tfhd tfdt trun");
      for (const auto& [number, list] : f.sub_samples) listed[before + number] = list;
      before += f.samples.size();
    }
    EXPECT_EQ(before, sizes.size());
    EXPECT_EQ(listed, profile == 9 ? expected : Listed());
  }
}

// A sample of more sub-samples than a 'subs' count holds fails the run, with a message,
// rather than being listed with a wrapped count.
TEST(FragmentedWriter, DeceSubtitleSampleOfTooManySubSamplesFailsTheRun) {
  WriterHarness h;
  h.settings_.compatibilityProfile = 9;
  h.AddStream(3, mp4box::FourCC("subt"), 1000, 10000000);
  ASSERT_EQ(h.Start(), 0);
  // One more than a 16-bit count can hold: 65536 would wrap to 0.
  const std::vector<uint32_t> sizes(65536, 0);
  // The error counter is static and shared by all harnesses, so tests compare against its value
  // before the step and never against zero.
  const int errors = WriterHarness::errors_;
  int32_t status = h.Push(3, {0, 10000000, 9, true, 0}, &sizes);
  // The refusal may come from the push or only when the last fragment is written; the test accepts
  // either place, but only this status and a single message.
  if (status >= 0) status = h.Finish();
  EXPECT_EQ(status, mp4box::kInvalid);
  EXPECT_EQ(WriterHarness::errors_, errors + 1);
}

// A group size of 1 makes every sample an intra sync sample, so the index must tell apart several
// samples of one fragment by their number in the run.
TEST(FragmentedWriter, AllIntraInputIndexesEverySampleByItsNumberInTheRun) {
  WriterHarness h;
  ASSERT_EQ(MuxVideo(h, 40, 1), 0);
  const File file = Walk(h.file_);
  ExpectWellFormed(file);
  ASSERT_GE(file.fragments.size(), 2u);
  const std::vector<mp4box::RandomAccessEntry>& entries = file.index.at(kVideoTrack);
  ASSERT_EQ(entries.size(), 40u);
  size_t e = 0;
  for (const Fragment& f : file.fragments) {
    // The entry index e runs through the whole track, while k starts again in each fragment;
    // sampleNumber is therefore k + 1, not e + 1.
    for (uint32_t k = 0; k < f.samples.size(); ++k, ++e) {
      EXPECT_EQ(entries[e].moofOffset, f.moof_offset);
      EXPECT_EQ(entries[e].sampleNumber, k + 1);
      // Nothing is reordered here, so there is no composition shift and the presentation time
      // equals the decode time.
      EXPECT_EQ(entries[e].time, f.decode_time + 3600 * k);
    }
  }
}

TEST(FragmentedWriter, SampleWithoutTimesLastsAFrameAtItsDecodeTime) {
  WriterHarness h;
  // Sample 3 of 10 is the untimed one, in the middle of the first group of 5, so it has timed
  // neighbours on both sides.
  ASSERT_EQ(MuxVideo(h, 10, 5, 3), 0);
  const File file = Walk(h.file_);
  ExpectWellFormed(file);
  std::vector<mp4box::TrackRunEntry> samples;
  for (const Fragment& f : file.fragments) samples.insert(samples.end(), f.samples.begin(), f.samples.end());
  ASSERT_EQ(samples.size(), 10u);
  for (const mp4box::TrackRunEntry& s : samples) {
    // The untimed sample gets the 400000 units registered for the stream, 3600 ticks, and its
    // neighbours keep their length too.
    EXPECT_EQ(s.duration, 3600u);
    EXPECT_EQ(s.compositionOffset, 0u);
  }
}

// With no frame duration and samples that start and stop at 0, the stream's clock never advances.
// Writing must still come to an end, with all five samples in one fragment and a total duration of
// 0.
TEST(FragmentedWriter, ZeroDurationAudioEndsTheLoopAndIsWritten) {
  WriterHarness h;
  h.AddStream(kAudioTrack, kSound, kAudioTimescale, 0);
  ASSERT_EQ(h.Start(), 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(h.Push(kAudioTrack, {0, 0, 100, true, 0}), 0);
  ASSERT_EQ(h.Finish(), 0);
  const File file = Walk(h.file_);
  ExpectWellFormed(file);
  ASSERT_EQ(file.fragments.size(), 1u);
  EXPECT_EQ(file.fragments[0].samples.size(), 5u);
  EXPECT_EQ(file.mehd_duration, 0u);
}

TEST(FragmentedWriter, PayloadIsTheSamplesOwnBlocks) {
  WriterHarness h;
  ASSERT_EQ(MuxVideoAndAudio(h, 4), 0);
  const File file = Walk(h.file_);
  uint64_t payload = 0;
  for (const Fragment& f : file.fragments) payload += f.mdat_payload;
  // Compares two independent counts with the bytes pushed: the records handed to the harness, and
  // the media data sizes read back from the file.
  EXPECT_EQ(h.payload_bytes_, h.pushed_bytes_);
  EXPECT_EQ(payload, h.pushed_bytes_);
  // A record counts as copied when its pointer is not one of the blocks the samples were handed
  // in, so zero means the writer passed the blocks on as they were.
  EXPECT_EQ(h.copied_records_, 0u);
}

// Without a further sync sample there is no natural place to close a fragment, so the duration or
// byte limit must do it, or the buffer would hold the stream to its end.
TEST(FragmentedWriter, VideoWithoutFurtherSyncSamplesIsHeldOneFragmentWindowAtATime) {
  struct Case {
    const char* name;
    int frames;
    uint32_t size;
    size_t per_fragment;  // where the duration or byte limit closes the fragment
  };
  // 500 frames of 40 ms make the twenty seconds; 16 samples of 4 MiB make the 64 MiB. Neither
  // frame count is a multiple of its limit, so a shorter last fragment is covered too.
  const Case cases[] = {
      {"twenty seconds", 1200, 1000, 500},
      {"64 MiB", 40, 4u << 20, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterHarness h;
    // The harness refuses payload that would make the file image grow, and 40 samples of 4 MiB
    // need 160 MiB, far beyond what Start reserves. The extra 1 MiB leaves room for the boxes.
    h.file_.reserve(c.frames * static_cast<size_t>(c.size) + (1 << 20));
    CMP4Buffer& buffer = h.AddStream(kVideoTrack, kVideo, kVideoTimescale, kFrame);
    ASSERT_EQ(h.Start(), 0);
    for (int i = 0; i < c.frames; ++i) {
      ASSERT_EQ(h.Push(kVideoTrack, {i * kFrame, (i + 1) * kFrame, c.size, i == 0, i == 0 ? 1u : 2u}), 0);
      uint32_t queued = 0, bytes = 0;
      buffer.GetQueuedInfo(&queued, &bytes);
      // Push also writes what is due, so a full window must have left the buffer by the time it
      // returns.
      ASSERT_LT(queued, c.per_fragment) << "after sample " << i;
    }
    ASSERT_EQ(h.Finish(), 0);
    const File file = Walk(h.file_);
    ExpectWellFormed(file);
    // Rounded up: 1200 frames at 500 each give 3 fragments of 500, 500 and 200; 40 at 16 give 16,
    // 16 and 8.
    const size_t fragments = (c.frames + c.per_fragment - 1) / c.per_fragment;
    ASSERT_EQ(file.fragments.size(), fragments);
    for (size_t f = 0; f < fragments; ++f) {
      EXPECT_EQ(file.fragments[f].samples.size(), std::min(c.per_fragment, c.frames - f * c.per_fragment));
    }
    EXPECT_EQ(file.index.at(kVideoTrack).size(), 1u);
    EXPECT_EQ(h.payload_bytes_, h.pushed_bytes_);
  }
}

TEST(FragmentedWriter, ExtendsHeaderHoldsTheExactDurationInVersionOne) {
  struct Case {
    int64_t clock;
  };
  // The first value is 2^32, the smallest that no longer fits 32 bits. The second is two hours
  // plus a single 100 ns unit, which would be lost if the duration went through the 48000
  // timescale.
  for (const Case c : {Case{4294967296LL}, Case{72000000001LL}}) {
    WriterHarness h;
    h.AddStream(kAudioTrack, kSound, kAudioTimescale, 0);
    ASSERT_EQ(h.Start(), 0);
    // Samples of at most 2^31 - 1 units that add up to the clock.
    int64_t t = 0;
    while (t < c.clock) {
      // The first clock takes three samples, 2000000000 twice and then 294967296; the second takes
      // 37, the last one a single unit long.
      const int64_t step = std::min<int64_t>(c.clock - t, 2000000000);
      ASSERT_EQ(h.Push(kAudioTrack, {t, t + step, 10, true, 0}), 0);
      t += step;
    }
    ASSERT_EQ(h.Finish(), 0);
    const File file = Walk(h.file_);
    ExpectWellFormed(file);
    EXPECT_EQ(file.mehd_version, 1);
    EXPECT_EQ(file.mehd_duration, static_cast<uint64_t>(c.clock));
  }
}

TEST(FragmentedWriter, DecodeTimeTakes64BitsOnceItNeedsThem) {
  // A 100-ns media timescale passes 2^32 ticks after about seven minutes.
  WriterHarness h;
  // 200 seconds for each sample. With a timescale of 10000000 one tick is one 100 ns unit, so the
  // fourth sample, at 6000000000, is the first to start past 2^32.
  const int64_t step = 2000000000;
  h.AddStream(kVideoTrack, kVideo, 10000000, step);
  ASSERT_EQ(h.Start(), 0);
  for (int64_t t = 0; t < 30 * step; t += step) ASSERT_EQ(h.Push(kVideoTrack, {t, t + step, 10, true, 1}), 0);
  ASSERT_EQ(h.Finish(), 0);
  const File file = Walk(h.file_);
  ExpectWellFormed(file);
  ASSERT_GE(file.fragments.size(), 3u);
  EXPECT_EQ(file.fragments.front().tfdt_version, 0);
  EXPECT_EQ(file.fragments.back().tfdt_version, 1);
  // The last fragment's decode time plus its samples must reach the full 30 steps, so the upper
  // half of the 64-bit value is checked as well as the version.
  EXPECT_EQ(file.fragments.back().tfdt + file.fragments.back().samples.size() * step, 30 * step);
}

// Finishing writes the movie box over its first place. A larger box would run into the first
// fragment, so the writer must refuse with one message and leave the output as it was.
TEST(FragmentedWriter, MovieBoxThatGrewIsNotWrittenAgain) {
  WriterHarness h;
  h.AddStream(kVideoTrack, kVideo, kVideoTimescale, kFrame);
  ASSERT_EQ(h.Start(), 0);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(h.Push(kVideoTrack, VideoSample(i)), 0);
  // A second track after the start makes the movie box larger than its first place.
  ASSERT_NE(h.movie_->GetTrack(7, true), nullptr);
  const int errors = WriterHarness::errors_;
  // The steps of the harness's Finish are spelled out here so that the file can be copied between
  // the last fragment and the writer's own Finish.
  for (uint32_t i = 0; i < h.manager_->GetBufferCount(); ++i) h.manager_->SetEnded(h.manager_->GetTrackIdByIndex(i));
  h.manager_->FlushAll();
  ASSERT_EQ(h.writer_->Write(true), 0);
  const std::string before = h.file_;
  EXPECT_EQ(h.writer_->Finish(), mp4box::kSizeMismatch);
  EXPECT_EQ(WriterHarness::errors_, errors + 1);
  EXPECT_EQ(h.file_, before);
  const std::vector<enginetest::Box> top = enginetest::WalkBoxes(h.file_, 0, h.file_.size());
  ASSERT_GE(top.size(), 3u);
  // The file type and movie boxes still lead straight to the first fragment, so nothing ran over
  // its start.
  EXPECT_EQ(top[2].type, "moof");
}

TEST(FragmentedWriter, FailedBoxWriteEndsTheWriterWithItsStatus) {
  // Writes count from 1 and the first is the file type box, so this goes from the very start into
  // the boxes that follow. The harness returns -90 itself, and it must come back unchanged.
  for (uint32_t failing = 1; failing <= 6; ++failing) {
    WriterHarness h;
    h.fail_box_write_ = failing;
    const int32_t status = MuxVideoAndAudio(h, 3);
    EXPECT_EQ(status, -90) << "box write " << failing;
  }
}

TEST(FragmentedWriter, AllocationFailuresReturnNoMemoryWithoutLeaks) {
  for (uint32_t profile : {0u, 9u}) {
    SCOPED_TRACE("compatibility " + std::to_string(profile));
    bool succeeded = false;
    int failures = 0;
    // Each round uses a fresh harness and a later failure point, until Finish runs through without
    // meeting one. The step of 3 samples the points to keep the test short.
    for (uint64_t k = 1; !succeeded && k < 20000; k += 3) {
      WriterHarness h;
      h.settings_.compatibilityProfile = profile;
      h.AddStream(kVideoTrack, kVideo, kVideoTimescale, kFrame);
      h.AddStream(kAudioTrack, kSound, kAudioTimescale, 10240000 / 48);
      ASSERT_EQ(h.Start(), 0);
      for (int i = 0; i < 30; ++i) ASSERT_EQ(h.Push(kVideoTrack, VideoSample(i)), 0);
      for (int i = 0; i < 40; ++i) ASSERT_EQ(h.Push(kAudioTrack, AudioSample(i)), 0);
      int32_t status = 0;
      {
        // Only Finish runs inside the scope; the setup before it and the checks after it must not
        // meet the injected failure.
        testsupport::ScopedAllocationFailure fail(k);
        status = h.Finish();
      }
      succeeded = !testsupport::AllocationFailureHit();
      failures += succeeded ? 0 : 1;
      if (succeeded) {
        EXPECT_EQ(status, 0);
      } else {
        // Success is accepted even when a failure was hit, since not every failed allocation has
        // to stop the run; any other status is an error.
        EXPECT_TRUE(status == mp4box::kNoMemory || status == 0) << "k " << k << " status " << status;
      }
    }
    EXPECT_TRUE(succeeded);
    // Guards against a loop that succeeds almost at once and so tests next to nothing.
    EXPECT_GT(failures, 10);
  }
}

TEST(FragmentedMode, RefusesModesWhoseFragmentsOrFinishingAreNotWritten) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*apply)(mp4_box_settings&);
    int32_t compatibility;
    int32_t expected;
  };
  const Case cases[] = {
      {"generic", [](mp4_box_settings&) {}, 0, 0},
      {"flash", [](mp4_box_settings& s) { s.bIsFlashFormat = 1; }, 6, 0},
      {"profile 9", [](mp4_box_settings& s) { s.compatibilityProfile = 9; }, 9, 0},
      {"profile 10", [](mp4_box_settings& s) { s.compatibilityProfile = 10; }, 10, 0},
      {"profile 8", [](mp4_box_settings& s) { s.compatibilityProfile = 8; }, 8, -27},
      {"psp", [](mp4_box_settings& s) { s.bISForSonyPSP = 1; }, 1, -27},
      {"ipod", [](mp4_box_settings& s) { s.bIsForiPod = 1; }, 2, -27},
      {"isma", [](mp4_box_settings& s) { s.bIsISMACompatibility = 1; }, 3, -27},
      {"quicktime", [](mp4_box_settings& s) { s.bIsQuickTimeFormat = 1; }, 4, -27},
      {"sony pcm", [](mp4_box_settings& s) { s.bIsSonyPcm = 1; }, 5, -27},
  };
  for (const Case& c : cases) {
    mp4_box_settings s{};
    s.fragmented = 1;
    c.apply(s);
    const int errors = WriterHarness::errors_;
    EXPECT_EQ(mp4mux::CheckFragmentedMode(s, c.compatibility, &WriterHarness::RecordError), c.expected) << c.name;
    // A refused mode prints exactly one message and an accepted one prints none.
    EXPECT_EQ(WriterHarness::errors_, errors + (c.expected != 0 ? 1 : 0)) << c.name;
    // The same settings without fragmenting must pass, which shows that the refusal depends on
    // fragmented output and not on the mode alone.
    s.fragmented = 0;
    EXPECT_EQ(mp4mux::CheckFragmentedMode(s, c.compatibility, &WriterHarness::RecordError), 0) << c.name;
  }
}

}  // namespace
}  // namespace fragtest

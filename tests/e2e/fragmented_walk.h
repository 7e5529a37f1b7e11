// Reading back a fragmented file with the library's own fragment boxes: the top-level layout,
// the movie-extends box, every 'moof' with its one 'traf' resolved to per-sample values (and
// their decode times, summed and as the 'tfdt' gives them), and the random-access index at
// the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "boxes/fragments/child_lookup.h"
#include "boxes/fragments/movie_extends_atom.h"
#include "boxes/fragments/movie_extends_header_atom.h"
#include "boxes/fragments/movie_fragment_atom.h"
#include "boxes/fragments/movie_fragment_random_access_atom.h"
#include "boxes/fragments/track_extends_atom.h"
#include "boxes/fragments/track_fragment_atom.h"
#include "boxes/fragments/track_fragment_decode_time_atom.h"
#include "boxes/fragments/track_fragment_random_access_atom.h"
#include "boxes/fragments/track_fragment_run_atom.h"
#include "boxes/movie/edit_list_atom.h"
#include "e2e/engine_box_walk.h"
#include "tests/boxes/fragments/test_support.h"

namespace fragtest {

struct Fragment {
  uint64_t moof_offset = 0;
  uint64_t moof_size = 0;
  uint64_t mdat_header = 0;
  uint64_t mdat_payload = 0;
  uint32_t sequence = 0;
  size_t traf_count = 0;
  uint32_t track_id = 0;
  size_t run_count = 0;
  int32_t data_offset = 0;
  uint8_t run_version = 0;
  uint64_t decode_time = 0;  // media ticks of the first sample, summed over the track's fragments
  bool has_tfdt = false;
  size_t tfdt_position = 0;  // among the children of the 'traf'
  uint8_t tfdt_version = 0;
  uint64_t tfdt = 0;  // the decode time the 'tfdt' gives
  std::vector<mp4box::TrackRunEntry> samples;
  std::vector<uint8_t> dependencies;  // the 'sdtp' bytes
  std::string traf_children;          // the types in order, "tfhd tfdt trun ..."
  uint32_t run_flags = 0;
  std::vector<uint8_t> trick_play;    // the 'trik' entries
  std::map<uint64_t, std::vector<uint32_t>> sub_samples;  // the 'subs' sizes by sample number in the run
};

struct File {
  std::vector<enginetest::Box> top;  // the top-level boxes in file order
  uint8_t mvhd_version = 0;
  uint8_t mehd_version = 0;
  uint64_t mehd_duration = 0;
  std::vector<uint32_t> trex_tracks;
  std::map<uint32_t, std::vector<mp4box::MP4EditEntry>> edits;  // 'elst' entries by track
  std::vector<Fragment> fragments;
  std::map<uint32_t, std::vector<mp4box::RandomAccessEntry>> index;  // 'tfra' entries by track
  size_t tfra_count = 0;
  bool mfro_last = false;
  uint32_t mfro_size = 0;
  uint32_t trailing_size = 0;  // the file's last four bytes
};

inline std::vector<uint8_t> Slice(const std::string& bytes, const enginetest::Box& box) {
  return std::vector<uint8_t>(bytes.begin() + box.offset, bytes.begin() + box.offset + box.size);
}

// The edit list of a 'trak', filed under the track ID of its 'tkhd'.
inline void ReadEdits(const std::string& bytes, const enginetest::Box& trak,
                      std::map<uint32_t, std::vector<mp4box::MP4EditEntry>>* edits) {
  static boxtest::Tree tree;
  uint32_t track_id = 0;
  std::vector<mp4box::MP4EditEntry> entries;
  const uint64_t trak_end = trak.offset + trak.size;
  for (const enginetest::Box& child : enginetest::WalkBoxes(bytes, trak.offset + trak.header, trak_end)) {
    if (child.type == "tkhd") {
      const bool version1 = bytes[child.offset + 8] == 1;
      track_id = static_cast<uint32_t>(enginetest::ReadBe(bytes, child.offset + 12 + (version1 ? 16 : 8), 4));
    }
    if (child.type != "edts") continue;
    const uint64_t edts_end = child.offset + child.size;
    for (const enginetest::Box& elst : enginetest::WalkBoxes(bytes, child.offset + child.header, edts_end)) {
      if (elst.type != "elst") continue;
      mp4box::CMP4EditListAtom list(&tree.context);
      EXPECT_EQ(boxtest::ReadBox(Slice(bytes, elst), list), mp4box::kOk);
      for (uint32_t n = 0; n < list.GetEntryCount(); ++n) entries.push_back(*list.GetEntry(n));
    }
  }
  if (!entries.empty()) (*edits)[track_id] = entries;
}

// Reads the file; failures are reported through gtest and leave the rest of the walk empty.
inline File Walk(const std::string& bytes) {
  using namespace mp4box;
  static boxtest::Tree tree;
  File file;
  file.top = enginetest::WalkBoxes(bytes, 0, bytes.size());
  std::map<uint32_t, uint64_t> clocks;
  if (bytes.size() >= 4) file.trailing_size = static_cast<uint32_t>(enginetest::ReadBe(bytes, bytes.size() - 4, 4));
  for (size_t i = 0; i < file.top.size(); ++i) {
    const enginetest::Box& box = file.top[i];
    EXPECT_NE(box.size, 0u) << "broken box at " << box.offset;
    if (box.size == 0) break;
    if (box.type == "moov") {
      for (const enginetest::Box& child : enginetest::WalkBoxes(bytes, box.offset + box.header, box.offset + box.size)) {
        if (child.type == "mvhd") file.mvhd_version = static_cast<uint8_t>(bytes[child.offset + 8]);
        if (child.type == "trak") ReadEdits(bytes, child, &file.edits);
        if (child.type != "mvex") continue;
        CMovieExtendsAtom mvex(&tree.context);
        EXPECT_EQ(boxtest::ReadBox(Slice(bytes, child), mvex), kOk);
        if (const CMovieExtendsHeaderAtom* mehd = mvex.GetMovieExtendsHeader()) {
          file.mehd_version = mehd->GetVersion();
          file.mehd_duration = mehd->GetFragmentDuration();
        }
        for (size_t n = 0; const CMP4BaseAtom* trex = FindNthChild(mvex, FourCC("trex"), n); ++n) {
          file.trex_tracks.push_back(static_cast<const CTrackExtendsAtom*>(trex)->GetTrackID());
        }
      }
    } else if (box.type == "moof") {
      Fragment f;
      f.moof_offset = box.offset;
      f.moof_size = box.size;
      CMovieFragmentAtom moof(&tree.context);
      EXPECT_EQ(boxtest::ReadBox(Slice(bytes, box), moof), kOk);
      if (moof.GetMovieFragmentHeader()) f.sequence = moof.GetMovieFragmentHeader()->GetSequenceNumber();
      while (moof.GetTrackFragment(f.traf_count)) ++f.traf_count;
      if (const CTrackFragmentAtom* traf = moof.GetTrackFragment(0)) {
        f.track_id = traf->GetTrackFragmentHeader()->GetTrackID();
        while (traf->GetTrackRun(f.run_count)) ++f.run_count;
        for (size_t n = 0; n < traf->GetChildCount(); ++n) {
          char type[5];
          CMP4BaseAtom::TypeToText(traf->GetChild(n)->GetType(), type);
          f.traf_children += (n == 0 ? "" : " ") + std::string(type);
        }
        if (const CTrackFragmentRunAtom* run = traf->GetTrackRun(0)) {
          f.data_offset = run->GetDataOffset();
          f.run_version = run->GetVersion();
          f.run_flags = run->GetFlags();
        }
        if (const CTrickPlayBox* trik = traf->GetTrickPlay()) f.trick_play = trik->GetEntries();
        if (const CSubSampleInformationAtom* subs = traf->GetSubSampleInformation()) {
          for (const auto& [number, list] : subs->GetSamples()) {
            std::vector<uint32_t>& sizes = f.sub_samples[number];  // empty: one sub-sample, the whole sample
            for (const CSubSampleInformationAtom::SubSample& sub : list) sizes.push_back(sub.subsampleSize);
          }
        }
        if (const CTrackFragmentDecodeTimeAtom* tfdt = traf->GetDecodeTime()) {
          f.has_tfdt = true;
          while (traf->GetChild(f.tfdt_position) != tfdt) ++f.tfdt_position;
          f.tfdt_version = tfdt->GetVersion();
          f.tfdt = tfdt->GetBaseMediaDecodeTime();
        }
        f.samples = boxtest::ResolveSamples(*traf);
        if (const CMP4PicTypeAtom* sdtp = traf->GetSampleDependency()) {
          f.dependencies.assign(sdtp->GetEntries(), sdtp->GetEntries() + sdtp->GetEntryCount());
        }
      }
      f.decode_time = clocks[f.track_id];
      for (const TrackRunEntry& s : f.samples) clocks[f.track_id] += s.duration;
      if (i + 1 < file.top.size() && file.top[i + 1].type == "mdat") {
        f.mdat_header = file.top[i + 1].header;
        f.mdat_payload = file.top[i + 1].size - file.top[i + 1].header;
      }
      file.fragments.push_back(f);
    } else if (box.type == "mfra") {
      CMovieFragmentRandomAccessAtom mfra(&tree.context);
      EXPECT_EQ(boxtest::ReadBox(Slice(bytes, box), mfra), kOk);
      for (size_t n = 0; const CMP4BaseAtom* child = FindNthChild(mfra, FourCC("tfra"), n); ++n) {
        const auto* tfra = static_cast<const CTrackFragmentRandomAccessAtom*>(child);
        file.index[tfra->GetTrackID()] = tfra->GetEntries();
        ++file.tfra_count;
      }
      const size_t children = mfra.GetChildCount();
      file.mfro_last = children > 0 && mfra.GetChild(children - 1)->GetType() == FourCC("mfro");
      if (mfra.GetRandomAccessOffset()) file.mfro_size = mfra.GetRandomAccessOffset()->GetMfraSize();
    }
  }
  return file;
}

// The top-level layout: 'ftyp', 'moov', then 'moof'/'mdat' pairs, then 'mfra' last.
inline std::string Layout(const File& file) {
  std::string layout;
  for (const enginetest::Box& box : file.top) {
    if (!layout.empty()) layout += ' ';
    layout += box.type;
  }
  return layout;
}

inline std::string ExpectedLayout(size_t fragments) {
  std::string layout = "ftyp moov";
  for (size_t i = 0; i < fragments; ++i) layout += " moof mdat";
  return layout + " mfra";
}

// Every structural rule of a well-formed fragmented file, checked as gtest expectations.
inline void ExpectWellFormed(const File& file) {
  EXPECT_EQ(Layout(file), ExpectedLayout(file.fragments.size()));
  EXPECT_EQ(file.mvhd_version, 1);
  EXPECT_EQ(file.mehd_version, 1);
  for (size_t i = 0; i < file.fragments.size(); ++i) {
    const Fragment& f = file.fragments[i];
    SCOPED_TRACE("fragment " + std::to_string(i + 1));
    EXPECT_EQ(f.sequence, i + 1);
    EXPECT_EQ(f.traf_count, 1u);
    EXPECT_EQ(f.run_count, 1u);
    EXPECT_EQ(static_cast<uint64_t>(f.data_offset), f.moof_size + f.mdat_header);
    uint64_t sizes = 0;
    for (const mp4box::TrackRunEntry& s : f.samples) sizes += s.size;
    EXPECT_EQ(sizes, f.mdat_payload);
    EXPECT_EQ(f.dependencies.size(), f.samples.size());
    // The decode time right after the 'tfhd', equal to the durations of the earlier runs,
    // 64 bits wide only when it needs them.
    EXPECT_TRUE(f.has_tfdt);
    EXPECT_EQ(f.tfdt_position, 1u);
    EXPECT_EQ(f.tfdt, f.decode_time);
    EXPECT_EQ(f.tfdt_version, f.decode_time > UINT32_MAX ? 1 : 0);
  }
  EXPECT_TRUE(file.mfro_last);
  ASSERT_FALSE(file.top.empty());
  EXPECT_EQ(file.top.back().type, "mfra");
  EXPECT_EQ(file.mfro_size, file.top.back().size);
  EXPECT_EQ(file.trailing_size, file.top.back().size);
  // Every index entry names a sync sample of a fragment of its track, at its presentation time.
  for (const auto& [track, entries] : file.index) {
    for (const mp4box::RandomAccessEntry& e : entries) {
      const Fragment* hit = nullptr;
      for (const Fragment& f : file.fragments) hit = f.moof_offset == e.moofOffset ? &f : hit;
      ASSERT_NE(hit, nullptr) << "no 'moof' at " << e.moofOffset;
      EXPECT_EQ(hit->track_id, track);
      EXPECT_EQ(e.trafNumber, 1u);
      EXPECT_EQ(e.trunNumber, 1u);
      ASSERT_GE(e.sampleNumber, 1u);
      ASSERT_LE(e.sampleNumber, hit->samples.size());
      uint64_t decode = hit->decode_time;
      for (uint32_t k = 0; k + 1 < e.sampleNumber; ++k) decode += hit->samples[k].duration;
      const mp4box::TrackRunEntry& s = hit->samples[e.sampleNumber - 1];
      EXPECT_EQ(s.flags & 0x00010000u, 0u) << "entry names a non-sync sample";
      EXPECT_EQ(e.time, decode + static_cast<int32_t>(s.compositionOffset));
    }
  }
}

}  // namespace fragtest

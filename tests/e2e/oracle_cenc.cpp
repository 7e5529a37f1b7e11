/*
 * Reads an MP4 file box by box and returns the samples of its tracks, decrypting protected
 * fragments with the caller's key. The movie box is read first, because its tables and defaults,
 * kept in a map by track ID, tell how to read the fragments that follow. A file without fragments
 * gets its samples from the chunk tables instead. Errors travel in one string: once it is set,
 * Children returns nothing more and the later steps stop. A Reader only marks itself bad, so the
 * code using it has to turn that into an error.
 */
#include "e2e/oracle_cenc.h"

#include <openssl/evp.h>

#include <cstring>
#include <map>
#include <memory>

#include "e2e/oracle.h"

namespace oracle {
namespace {

// Packs the characters in file order, so the result compares directly with a four-byte Get: "moov"
// gives 0x6D6F6F76.
uint32_t Type(const char* t) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint8_t(t[3]);
}

// A bounded view of the file: reads that run past its end set `bad`.
struct Reader {
  // Not owned: the string must outlive the Reader. The positions are offsets into it, and `end`
  // must not exceed its size.
  const std::string* bytes;
  uint64_t pos;
  uint64_t end;
  bool bad = false;

  // Once `bad` is set each later read fails too, so a caller may read several fields and check
  // once. Comparing the remainder avoids a wrapping sum: at 10 of 16, asking for 8 fails because 6
  // < 8.
  bool Has(uint64_t n) {
    if (pos > end || end - pos < n) bad = true;
    return !bad;
  }
  // Big-endian, up to 8 bytes wide. A failed read gives 0 and does not move the position.
  uint64_t Get(int width) {
    if (!Has(width)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | uint8_t((*bytes)[pos++]);
    return v;
  }
  // Gives an empty string on failure, so callers that copy a fixed length check the size first.
  std::string Take(uint64_t n) {
    if (!Has(n)) return {};
    std::string s = bytes->substr(pos, n);
    pos += n;
    return s;
  }
};

// Offsets are absolute in the file and `end` is one past the last byte, so payload and end can be
// handed straight to a Reader or to Children.
struct Box {
  uint32_t type = 0;
  uint64_t start = 0;    // header start
  uint64_t payload = 0;  // payload start
  uint64_t end = 0;
};

// Lists the boxes lying side by side in [from, to). At the first malformed one it sets the error
// and returns those before it; if the error is already set, it returns none.
std::vector<Box> Children(const std::string& bytes, uint64_t from, uint64_t to, std::string* error) {
  std::vector<Box> boxes;
  Reader r{&bytes, from, to};
  while (r.pos < to && error->empty()) {
    Box box;
    box.start = r.pos;
    uint64_t size = r.Get(4);
    box.type = static_cast<uint32_t>(r.Get(4));
    // A size of 1 means the real size follows the type as 64 bits, making the header 16 bytes
    // long; 0 means the box runs to its parent's end.
    if (size == 1) size = r.Get(8);
    if (size == 0) size = to - box.start;
    box.payload = r.pos;
    box.end = box.start + size;
    // Also refuses a size smaller than the header just read, such as 4 against 8.
    if (r.bad || size < box.payload - box.start || box.end > to) {
      *error = "box past its parent's end";
      break;
    }
    boxes.push_back(box);
    r.pos = box.end;
  }
  return boxes;
}

// Returns the first match or null. The pointer refers into the vector, which therefore has to stay
// alive in a variable of the caller.
const Box* Find(const std::vector<Box>& boxes, const char* type) {
  for (const Box& b : boxes) {
    if (b.type == Type(type)) return &b;
  }
  return nullptr;
}

// Only `info` reaches the caller; the other fields are working data for locating samples.
struct TrackTables {
  CencTrack info;
  // Sample size for fragments whose 'tfhd' gives none; 0 without a 'trex'.
  uint32_t trex_size = 0;
  // Plain files: sample sizes and their offsets.
  std::vector<uint32_t> sizes;
  std::vector<uint64_t> chunk_offsets;
  std::vector<std::pair<uint32_t, uint32_t>> sample_to_chunk;  // first chunk, samples per chunk
};

void ReadProtection(const std::string& bytes, const Box& sinf, CencTrack* t, std::string* error) {
  for (const Box& b : Children(bytes, sinf.payload, sinf.end, error)) {
    Reader r{&bytes, b.payload, b.end};
    // A nonzero original format is what later marks the track as protected.
    if (b.type == Type("frma")) t->original_format = static_cast<uint32_t>(r.Get(4));
    if (b.type == Type("schm")) {
      r.Get(4);
      t->scheme_type = static_cast<uint32_t>(r.Get(4));
      t->scheme_version = static_cast<uint32_t>(r.Get(4));
    }
    if (b.type == Type("schi")) {
      const std::vector<Box> scheme = Children(bytes, b.payload, b.end, error);
      const Box* tenc = Find(scheme, "tenc");
      if (!tenc) continue;
      // This reader is separate from the loop's, so its failure has to be reported here.
      Reader e{&bytes, tenc->payload, tenc->end};
      e.Get(4);
      t->default_is_encrypted = static_cast<uint32_t>(e.Get(3));
      t->iv_size = static_cast<uint8_t>(e.Get(1));
      const std::string kid = e.Take(16);
      if (kid.size() == 16) std::memcpy(t->kid, kid.data(), 16);
      if (e.bad) *error = "short 'tenc'";
    }
  }
}

void ReadSampleTable(const std::string& bytes, const Box& stbl, TrackTables* t, std::string* error) {
  for (const Box& b : Children(bytes, stbl.payload, stbl.end, error)) {
    Reader r{&bytes, b.payload, b.end};
    if (b.type == Type("stsd")) {
      // Skips version, flags and entry count; the entries then parse as ordinary boxes. Only the
      // first one is used.
      r.Get(8);
      const std::vector<Box> entries = Children(bytes, r.pos, b.end, error);
      if (entries.empty()) continue;
      const Box& entry = entries[0];
      t->info.entry_type = entry.type;
      // Visual entries have 78 bytes of fields, sound entries 28.
      const uint64_t fields = entry.type == Type("encv") || entry.type == Type("avc1") ? 78 : 28;
      if (entry.payload + fields > entry.end) continue;
      const std::vector<Box> inner = Children(bytes, entry.payload + fields, entry.end, error);
      const Box* sinf = Find(inner, "sinf");
      if (sinf) ReadProtection(bytes, *sinf, &t->info, error);
    } else if (b.type == Type("stsz")) {
      r.Get(4);
      const uint32_t fixed = static_cast<uint32_t>(r.Get(4));
      const uint64_t count = r.Get(4);
      // With a fixed size the box has no table, so that size is repeated for each sample. Testing
      // `bad` ends the loop when the count promises more than the box holds.
      for (uint64_t i = 0; i < count && !r.bad; ++i) t->sizes.push_back(fixed ? fixed : static_cast<uint32_t>(r.Get(4)));
    } else if (b.type == Type("stco") || b.type == Type("co64")) {
      r.Get(4);
      const uint64_t count = r.Get(4);
      for (uint64_t i = 0; i < count && !r.bad; ++i) t->chunk_offsets.push_back(r.Get(b.type == Type("stco") ? 4 : 8));
    } else if (b.type == Type("stsc")) {
      r.Get(4);
      const uint64_t count = r.Get(4);
      for (uint64_t i = 0; i < count && !r.bad; ++i) {
        const uint32_t first = static_cast<uint32_t>(r.Get(4));
        const uint32_t per = static_cast<uint32_t>(r.Get(4));
        r.Get(4);
        t->sample_to_chunk.push_back({first, per});
      }
    }
    if (r.bad) *error = "short sample table box";
  }
}

// A missing 'mdia', 'minf' or 'stbl' is no error here; the track just keeps empty tables.
void ReadTrack(const std::string& bytes, const Box& trak, TrackTables* t, std::string* error) {
  const std::vector<Box> boxes = Children(bytes, trak.payload, trak.end, error);
  if (const Box* tkhd = Find(boxes, "tkhd")) {
    Reader r{&bytes, tkhd->payload, tkhd->end};
    const uint64_t version = r.Get(1);
    r.Get(3);
    // Skips the creation and modification times, 8 bytes each in version 1 and 4 otherwise, to
    // reach the track ID.
    r.Get(version == 1 ? 16 : 8);
    t->info.track_id = static_cast<uint32_t>(r.Get(4));
  }
  const Box* mdia = Find(boxes, "mdia");
  if (!mdia) return;
  const std::vector<Box> media = Children(bytes, mdia->payload, mdia->end, error);
  const Box* minf = Find(media, "minf");
  if (!minf) return;
  const std::vector<Box> information = Children(bytes, minf->payload, minf->end, error);
  if (const Box* stbl = Find(information, "stbl")) ReadSampleTable(bytes, *stbl, t, error);
}

// AES-128-CTR as Common Encryption counts: the IV (8 bytes padded with 8 zero bytes) is the
// first counter block, and only its low eight bytes count, wrapping on their own.
class CounterKeystream {
 public:
  // Counter mode is built from single ECB blocks so that the counter can be stepped by hand. The
  // key must hold 16 bytes.
  explicit CounterKeystream(const std::string& key) : context_(EVP_CIPHER_CTX_new()) {
    EVP_EncryptInit_ex(context_, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const uint8_t*>(key.data()), nullptr);
    // Without padding, 16 bytes in give exactly 16 bytes out.
    EVP_CIPHER_CTX_set_padding(context_, 0);
  }
  ~CounterKeystream() { EVP_CIPHER_CTX_free(context_); }
  // Call before each sample. The IV may have at most 16 bytes; marking the block as used up makes
  // Apply compute a fresh one first.
  void Start(const std::string& iv) {
    std::memset(counter_, 0, 16);
    std::memcpy(counter_, iv.data(), iv.size());
    used_ = 16;
  }
  // The place in the keystream carries over between calls, so the protected ranges of a sample
  // form one stream: after 20 bytes, the next 12 use up the rest of the second block.
  void Apply(char* data, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
      if (used_ == 16) {
        int written = 0;
        EVP_EncryptUpdate(context_, block_, &written, counter_, 16);
        // The carry moves left only while a byte wraps to 0 and stops at byte 8, leaving the first
        // eight bytes as they are.
        for (int k = 15; k >= 8 && ++counter_[k] == 0; --k) {
        }
        used_ = 0;
      }
      data[i] = static_cast<char>(data[i] ^ block_[used_++]);
    }
  }

 private:
  EVP_CIPHER_CTX* context_;
  uint8_t counter_[16] = {};
  uint8_t block_[16] = {};
  int used_ = 16;
};

// Parallel lists with one entry per sample, covering the runs of one 'traf' in order.
struct TrafSamples {
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> sizes;
};

// For each 'traf': locates the samples, collects and cross-checks their auxiliary information,
// then decrypts and appends them to the track.
void ReadFragment(const std::string& bytes, const Box& moof, std::map<uint32_t, TrackTables>& tracks,
                  const std::string& key, CencFile* file) {
  std::string& error = file->error;
  for (const Box& traf : Children(bytes, moof.payload, moof.end, &error)) {
    if (traf.type != Type("traf")) continue;
    const std::vector<Box> boxes = Children(bytes, traf.payload, traf.end, &error);
    const Box* tfhd = Find(boxes, "tfhd");
    if (!tfhd) {
      error = "'traf' without 'tfhd'";
      return;
    }
    Reader h{&bytes, tfhd->payload, tfhd->end};
    const uint32_t flags = static_cast<uint32_t>(h.Get(4) & 0xFFFFFF);
    const uint32_t track_id = static_cast<uint32_t>(h.Get(4));
    // Offsets count from the 'moof' unless the header gives a base. The optional fields must be
    // read in this order, since each flag shifts those after it.
    uint64_t base = moof.start;
    if (flags & 0x1) base = h.Get(8);
    if (flags & 0x2) h.Get(4);
    if (flags & 0x8) h.Get(4);
    uint32_t default_size = tracks[track_id].trex_size;
    if (flags & 0x10) default_size = static_cast<uint32_t>(h.Get(4));
    TrafSamples samples;
    for (const Box& trun : boxes) {
      if (trun.type != Type("trun")) continue;
      Reader r{&bytes, trun.payload, trun.end};
      const uint32_t tflags = static_cast<uint32_t>(r.Get(4) & 0xFFFFFF);
      const uint64_t count = r.Get(4);
      // The run's offset is signed: a 'moof' at 1000 with an offset of 508 puts the first sample
      // at 1508.
      uint64_t offset = base + ((tflags & 0x1) ? static_cast<int32_t>(r.Get(4)) : 0);
      if (tflags & 0x4) r.Get(4);
      for (uint64_t i = 0; i < count && !r.bad; ++i) {
        if (tflags & 0x100) r.Get(4);
        const uint32_t size = (tflags & 0x200) ? static_cast<uint32_t>(r.Get(4)) : default_size;
        if (tflags & 0x400) r.Get(4);
        if (tflags & 0x800) r.Get(4);
        samples.offsets.push_back(offset);
        samples.sizes.push_back(size);
        offset += size;
      }
      if (r.bad) error = "short 'trun'";
    }
    CencTrack& track = tracks[track_id].info;
    const bool protected_track = track.original_format != 0;
    const Box* saiz = Find(boxes, "saiz");
    const Box* saio = Find(boxes, "saio");
    const Box* senc = Find(boxes, "senc");
    std::vector<std::string> aux;
    if (protected_track) {
      if (!saiz || !saio || !senc) {
        error = "protected fragment without 'saiz', 'saio' and 'senc'";
        return;
      }
      Reader z{&bytes, saiz->payload, saiz->end};
      // Flag 1 adds an information type and its parameter, 8 bytes to skip; the same holds for
      // 'saio'.
      if (z.Get(4) & 1) z.Get(8);
      // A nonzero default is the size of each entry; 0 means a table follows with one size byte
      // per sample.
      const uint64_t default_info = z.Get(1);
      const uint64_t count = z.Get(4);
      Reader o{&bytes, saio->payload, saio->end};
      const uint64_t version = o.Get(1);
      if (o.Get(3) & 1) o.Get(8);
      if (o.Get(4) != 1) error = "'saio' without exactly one offset";
      Reader a{&bytes, moof.start + o.Get(version == 0 ? 4 : 8), bytes.size()};
      // The first entry of the 'senc' must be where the 'saio' points, and the entries the
      // same bytes the sizes measure.
      if (a.pos != senc->payload + 8) error = "'saio' does not point at the first 'senc' entry";
      const uint64_t aux_start = a.pos;
      for (uint64_t i = 0; i < count && !z.bad && !a.bad; ++i) {
        aux.push_back(a.Take(default_info ? default_info : z.Get(1)));
      }
      if (z.bad || o.bad || a.bad) {
        error = "short 'saiz' or 'saio' or auxiliary information";
        return;
      }
      // Both end and content must agree: two entries of 16 bytes have to end the 'senc' 32 bytes
      // after its first entry.
      if (a.pos != senc->end || bytes.compare(senc->payload + 8, a.pos - aux_start, bytes, aux_start, a.pos - aux_start) != 0) {
        error = "'senc' entries differ from the auxiliary information";
      }
      // The loop below indexes `aux` by sample, and this error keeps it from running on unequal
      // counts.
      if (aux.size() != samples.sizes.size()) error = "'saiz' count differs from the run";
    }
    CounterKeystream stream(key);
    for (size_t i = 0; i < samples.sizes.size() && error.empty(); ++i) {
      if (samples.offsets[i] + samples.sizes[i] > bytes.size()) {
        error = "sample past the end of the file";
        return;
      }
      std::string sample = bytes.substr(samples.offsets[i], samples.sizes[i]);
      if (protected_track) {
        Reader info{&aux[i], 0, aux[i].size()};
        const std::string iv = info.Take(track.iv_size);
        track.ivs.push_back(iv);
        stream.Start(iv);
        // An entry with nothing after the IV means the whole sample is encrypted.
        if (info.pos == info.end) {
          stream.Apply(&sample[0], sample.size());
        } else {
          const uint64_t pairs = info.Get(2);
          uint64_t at = 0;
          // Each pair is a clear length and a protected length. With 5 clear and 16 protected
          // bytes, Apply runs on bytes 5 to 20 and the sample must be 21 bytes long.
          for (uint64_t k = 0; k < pairs && !info.bad; ++k) {
            at += info.Get(2);
            const uint64_t protected_bytes = info.Get(4);
            // Stops before Apply would write beyond the sample.
            if (at + protected_bytes > sample.size()) break;
            stream.Apply(&sample[at], protected_bytes);
            at += protected_bytes;
          }
          if (info.bad || at != sample.size()) error = "sub-samples do not cover the sample";
        }
      }
      track.samples.push_back(std::move(sample));
    }
  }
}

// `sample` runs on across chunks, as sizes are listed for the whole track while offsets are per
// chunk.
void ReadPlainSamples(const std::string& bytes, TrackTables& t, std::string* error) {
  size_t sample = 0;
  for (size_t chunk = 0; chunk < t.chunk_offsets.size(); ++chunk) {
    uint32_t per = 0;
    for (const auto& run : t.sample_to_chunk) {
      // Runs count chunks from 1, and the last one starting at or before this chunk applies: with
      // {1, 3} and {4, 2}, chunks 1 to 3 hold three samples and later ones two.
      if (run.first <= chunk + 1) per = run.second;
    }
    uint64_t offset = t.chunk_offsets[chunk];
    for (uint32_t k = 0; k < per && sample < t.sizes.size(); ++k, ++sample) {
      if (offset + t.sizes[sample] > bytes.size()) {
        *error = "plain sample past the end of the file";
        return;
      }
      t.info.samples.push_back(bytes.substr(offset, t.sizes[sample]));
      offset += t.sizes[sample];
    }
  }
}

}  // namespace

// Check `error` before using the result, because a failure can leave tracks partly filled.
CencFile ReadCencFile(const std::string& path, const std::string& key) {
  CencFile file;
  const std::string bytes = ReadFile(path);
  if (bytes.empty()) {
    file.error = "unreadable file";
    return file;
  }
  const std::vector<Box> top = Children(bytes, 0, bytes.size(), &file.error);
  const Box* moov = Find(top, "moov");
  if (!moov) {
    file.error = "no 'moov'";
    return file;
  }
  std::map<uint32_t, TrackTables> tracks;
  // Keeps the order of the 'trak' boxes, which the map would lose by sorting on ID.
  std::vector<uint32_t> order;
  for (const Box& b : Children(bytes, moov->payload, moov->end, &file.error)) {
    if (b.type == Type("trak")) {
      TrackTables t;
      ReadTrack(bytes, b, &t, &file.error);
      order.push_back(t.info.track_id);
      tracks[t.info.track_id] = std::move(t);
    } else if (b.type == Type("pssh")) {
      Reader r{&bytes, b.payload, b.end};
      r.Get(4);
      const std::string id = r.Take(16);
      file.pssh_data = r.Take(r.Get(4));
      // The data has to fill the box exactly, with no bytes left over.
      if (r.bad || r.pos != b.end) file.error = "malformed 'pssh'";
      if (id.size() == 16) std::memcpy(file.system_id, id.data(), 16);
      file.has_pssh = true;
    } else if (b.type == Type("mvex")) {
      for (const Box& trex : Children(bytes, b.payload, b.end, &file.error)) {
        if (trex.type != Type("trex")) continue;
        Reader r{&bytes, trex.payload, trex.end};
        r.Get(4);
        const uint32_t id = static_cast<uint32_t>(r.Get(4));
        // Skips the default description index and duration, which come before the size.
        r.Get(8);
        tracks[id].trex_size = static_cast<uint32_t>(r.Get(4));
      }
    }
  }
  for (const Box& b : top) {
    if (b.type != Type("moof") || !file.error.empty()) continue;
    ++file.fragments;
    ReadFragment(bytes, b, tracks, key, &file);
  }
  for (uint32_t id : order) {
    TrackTables& t = tracks[id];
    // Once a file has fragments, only they supply samples; the sample tables are not consulted.
    if (file.fragments == 0 && file.error.empty()) ReadPlainSamples(bytes, t, &file.error);
    file.tracks.push_back(std::move(t.info));
  }
  return file;
}

}  // namespace oracle

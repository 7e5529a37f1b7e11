// A test decryptor for Common Encryption files, written from the file format alone: it reads
// the protected sample entries ('frma', 'schm', 'tenc'), the 'pssh', and per fragment the
// 'saiz'/'saio' auxiliary information (the 'senc' only to cross-check it), and decrypts each
// sample with AES-128 counter blocks built by hand over libcrypto's ECB. Clear files, plain
// or fragmented, give their samples as stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

struct CencTrack {
  uint32_t track_id = 0;
  uint32_t entry_type = 0;       // 'encv', 'enca', or the clear entry type
  uint32_t original_format = 0;  // 'frma'; 0 when clear
  uint32_t scheme_type = 0;
  uint32_t scheme_version = 0;
  uint32_t default_is_encrypted = 0;
  uint8_t iv_size = 0;
  uint8_t kid[16] = {};
  std::vector<std::string> samples;  // decrypted when the track is protected
  std::vector<std::string> ivs;      // per sample, as the auxiliary information gives them
};

struct CencFile {
  std::string error;  // empty when the file was read (and decrypted) without a problem
  bool has_pssh = false;
  uint8_t system_id[16] = {};
  std::string pssh_data;
  uint32_t fragments = 0;
  std::vector<CencTrack> tracks;  // in 'moov' order
};

// Reads the file at path; protected samples are decrypted with key (16 bytes).
CencFile ReadCencFile(const std::string& path, const std::string& key);

}  // namespace oracle

// Three-letter ISO 639-2 language codes (as a media header packs them) to the two-letter
// ISO 639-1 codes that the track metadata document writes.
#pragma once

namespace mp4box {

// The two-letter code of a lower-case three-letter code, or null (also for a null code, upper
// case, a longer text or a language without a two-letter code).
const char* ConvertLanguageCode(const char* code);

}  // namespace mp4box

// Names of the numbered files an output continues in: the number goes before the extension
// of the first file's name, with at least three digits (clip.mp4 → clip001.mp4, clip1000.mp4;
// out → out001). Only a '.' in the last path component starts an extension.
#pragma once

#include <cstdint>
#include <memory>

// The name of file `number` after `first_name`; null when memory runs out.
std::unique_ptr<char[]> NumberedFileName(const char* first_name, uint32_t number);

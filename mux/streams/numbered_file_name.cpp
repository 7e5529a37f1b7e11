/*
 * Builds a numbered file name by putting the digits between the base and the extension of the
 * first name.
 */
#include "mux/streams/numbered_file_name.h"

#include <cstdio>
#include <cstring>
#include <new>

std::unique_ptr<char[]> NumberedFileName(const char* first_name, uint32_t number) {
  size_t length = std::strlen(first_name);
  const char* last_slash = std::strrchr(first_name, '/');
  const char* component = last_slash ? last_slash + 1 : first_name;
  const char* dot = std::strrchr(component, '.');
  // For a/clip.mp4 and 7 the base is 6 long, giving a/clip007.mp4; without a dot the base is the
  // whole name.
  size_t base_length = dot ? static_cast<size_t>(dot - first_name) : length;
  char digits[16];
  int digit_count = std::snprintf(digits, sizeof digits, "%03u", number);
  std::unique_ptr<char[]> name(new (std::nothrow) char[length + digit_count + 1]);
  if (!name) return nullptr;
  std::memcpy(name.get(), first_name, base_length);
  std::memcpy(name.get() + base_length, digits, digit_count);
  // The extra byte is the terminating zero.
  std::memcpy(name.get() + base_length + digit_count, first_name + base_length, length - base_length + 1);
  return name;
}

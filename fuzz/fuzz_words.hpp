#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The words of a command line made from fuzz input: the bytes split at each zero byte.
inline std::vector<std::string> wordsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(word);
  return words;
}

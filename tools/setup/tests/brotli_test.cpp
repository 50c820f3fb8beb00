// Brotli as the front end uses it: compressed by the host's encoder at build
// time, decompressed by the program.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include "tests/support/build_path.hpp"

namespace brotli_test {
namespace {

// A file that cannot be opened records a failure and yields an empty string; ASSERT_TRUE cannot be
// used in a function that returns a value.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// The streaming decoder: the asset table does not store decoded sizes.
std::optional<std::string> decompress(const std::string& compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  auto next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  size_t available_in = compressed.size();
  // Starts at this value only to enter the loop.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // All input is offered at once, so a request for more input means the stream was cut short. It
  // ends the loop just as an error does.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t chunk[4096];
    uint8_t* next_out = chunk;
    size_t available_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out is what the decoder left unused, so only the filled part of the chunk is kept.
    out.append(reinterpret_cast<char*>(chunk), sizeof chunk - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // The decoder reports success at the end of the stream even if bytes follow; the leftover count
  // is what rejects them.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::string compress(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()), '\0');
  // Goes in as the buffer's capacity and comes back as the length written, to which the buffer is
  // then cut.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
                                    reinterpret_cast<const uint8_t*>(input.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(Brotli, DecodesWhatTheHostEncoderWrote) {
  const std::string source = read_file(pexlor::testing::build_path(PEXLOR_BROTLI_SAMPLE));
  const std::string compressed = read_file(pexlor::testing::build_path(PEXLOR_BROTLI_SAMPLE_BR));
  ASSERT_FALSE(source.empty());
  // Makes sure the sample really is compressed, not a plain copy.
  ASSERT_LT(compressed.size(), source.size());
  EXPECT_EQ(decompress(compressed), source);
}

TEST(Brotli, RoundTrips) {
  std::mt19937 random(7);
  std::string noise(300'000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // Covers empty input, a short text, a long run that decodes through 256 chunks of 4096 bytes,
  // and noise that hardly compresses.
  const std::string cases[] = {"", "crosshair", std::string(1 << 20, 'x'), noise};
  for (const std::string& input : cases) {
    EXPECT_EQ(decompress(compress(input)), input) << input.size() << " bytes";
  }
}

TEST(Brotli, RejectsDamagedStreams) {
  // Brotli has no checksum: only damage the format itself can see.
  const std::string good = compress(std::string(10'000, 'a') + "tail");
  const std::string garbage(16, '\xff');
  // Two bytes short, the decoder still waits for input; with "junk" added it succeeds but leaves
  // four bytes over.
  const std::string truncated = good.substr(0, good.size() - 2);
  for (const std::string& bad : {garbage, truncated, good + "junk"}) {
    EXPECT_EQ(decompress(bad), std::nullopt) << bad.size() << " bytes";
  }
}

}  // namespace
}  // namespace brotli_test

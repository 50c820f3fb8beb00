// The sound decoders of both builds on the same half-second 441 Hz tone
// (22050 Hz mono, made with sox and lame): each must give back the tone.
#include <mpg123.h>
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/support/build_path.hpp"

namespace sound_decoders_test {
namespace {

// A file that does not open is recorded as a failure and yields an empty string, so the caller
// still runs on. The stream buffer iterators copy every byte, whitespace included.
std::string read_data(const std::string& name) {
  std::ifstream in(pexlor::testing::build_path(PEXLOR_TEST_DATA_DIR "/") + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// Frequency from sign changes over the middle half, away from encoder ramps.
double tone_frequency(const std::vector<int16_t>& samples, int rate) {
  // A tone changes sign twice per cycle. For 11025 samples the window is 2756 to 8268, 5512
  // samples or about 0.25 s; 220 crossings then give 110 cycles and about 440 Hz.
  const size_t begin = samples.size() / 4, end = samples.size() * 3 / 4;
  int crossings = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    // Zero counts as positive, so passing through an exact 0 is still one crossing.
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  }
  return crossings / 2.0 / (static_cast<double>(end - begin) / rate);
}

int peak(const std::vector<int16_t>& samples) {
  int high = 0;
  // Widening to int comes first because the magnitude of -32768 does not fit in int16_t.
  for (int16_t s : samples) high = std::max(high, std::abs(int{s}));
  return high;
}

void expect_the_tone(const std::vector<int16_t>& samples, int rate, int channels) {
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(channels, 1);
  // 0.5 s, give or take the encoders' padding (one MP3 frame is 576 samples here)
  EXPECT_GE(samples.size(), 11025u - 576u);
  // Together the limits allow 10449 to 13329 samples. The 2% below is 8.82 Hz, while one crossing
  // more or less moves the result by only about 2 Hz.
  EXPECT_LE(samples.size(), 11025u + 2 * 1152u);
  EXPECT_NEAR(tone_frequency(samples, rate), 441.0, 441.0 * 0.02);
  // made at half scale: 16384
  EXPECT_NEAR(peak(samples), 16384, 2000);
}

TEST(SoundDecoders, Mpg123DecodesTheMp3Tone) {
  const std::string mp3 = read_data("tone-441hz.mp3");
  ASSERT_EQ(mpg123_init(), MPG123_OK);
  int error = 0;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  ASSERT_NE(handle, nullptr) << mpg123_plain_strerror(error);
  ASSERT_EQ(mpg123_param(handle, MPG123_FORCE_MONO, 0, 0), MPG123_OK);
  // All output formats are cleared before one is allowed, so the decoder cannot choose another
  // rate, channel count or encoding. The other way round, the format just set would be cleared as
  // well.
  ASSERT_EQ(mpg123_format_none(handle), MPG123_OK);
  ASSERT_EQ(mpg123_format(handle, 22050, MPG123_MONO, MPG123_ENC_SIGNED_16), MPG123_OK);
  // Feed mode takes its input from the buffers given to mpg123_decode, so no file is opened here.
  ASSERT_EQ(mpg123_open_feed(handle), MPG123_OK);

  std::vector<int16_t> samples;
  long rate = 0;
  int channels = 0, encoding = 0;
  auto in = reinterpret_cast<const unsigned char*>(mp3.data());
  size_t in_size = mp3.size();
  // The loop has no condition of its own. It ends inside, when the decoder wants more input than
  // the whole file or reports the end.
  for (int result = MPG123_NEED_MORE;;) {
    unsigned char out[8192];
    size_t done = 0;
    result = mpg123_decode(handle, in, in_size, out, sizeof out, &done);
    in = nullptr;  // all of it went in with the first call
    // Later calls pass no input and only drain what is buffered; passing the file again would
    // decode the tone twice.
    in_size = 0;
    // Rate, channels and encoding stay 0 unless the decoder announces a format, so the checks
    // after the loop also prove that it did.
    if (result == MPG123_NEW_FORMAT) mpg123_getformat(handle, &rate, &channels, &encoding);
    auto first = reinterpret_cast<const int16_t*>(out);
    // `done` counts bytes, two per sample. Appending before the exit test keeps samples that
    // arrive together with the final result code.
    samples.insert(samples.end(), first, first + done / 2);
    if (result == MPG123_NEED_MORE || result == MPG123_DONE) break;
    ASSERT_TRUE(result == MPG123_OK || result == MPG123_NEW_FORMAT) << mpg123_plain_strerror(result);
  }
  mpg123_delete(handle);
  EXPECT_EQ(encoding, MPG123_ENC_SIGNED_16);
  expect_the_tone(samples, static_cast<int>(rate), channels);
}

// vorbisfile over bytes in memory, through the same callbacks the program uses.
struct MemoryReader {
  // Borrowed: the string must outlive all reading. `at` never passes its size, which keeps the
  // subtraction in read_memory from wrapping.
  const std::string* bytes;
  size_t at = 0;
};

// Follows fread's contract: it copies what is left up to the request, advances, and returns whole
// items instead of bytes. At the end it returns 0.
size_t read_memory(void* into, size_t size, size_t count, void* reader_ptr) {
  auto& reader = *static_cast<MemoryReader*>(reader_ptr);
  const size_t n = std::min(size * count, reader.bytes->size() - reader.at);
  std::copy_n(reader.bytes->data() + reader.at, n, static_cast<char*>(into));
  reader.at += n;
  return n / size;
}

int open_memory(const std::string& bytes, MemoryReader& reader, OggVorbis_File& file) {
  reader = {&bytes, 0};
  // Without a seek callback the data is read as a stream from front to back, and without a close
  // callback ov_clear leaves the reader alone. The file keeps the reader's address, so the reader
  // must live as long as the file.
  return ov_open_callbacks(&reader, &file, nullptr, 0, ov_callbacks{read_memory, nullptr, nullptr, nullptr});
}

TEST(SoundDecoders, VorbisfileDecodesTheOggTone) {
  const std::string ogg = read_data("tone-441hz.ogg");
  MemoryReader reader{};
  OggVorbis_File file{};
  ASSERT_EQ(open_memory(ogg, reader, file), 0);
  const vorbis_info* info = ov_info(&file, -1);
  std::vector<int16_t> samples;
  char out[4096];
  int link = 0;
  // ov_read returns bytes, 0 at the end and a negative code on error, which the assertion stops
  // on. The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
  while (const long got = ov_read(&file, out, sizeof out, 0, 2, 1, &link)) {
    ASSERT_GT(got, 0);
    auto first = reinterpret_cast<const int16_t*>(out);
    samples.insert(samples.end(), first, first + got / 2);
  }
  // `info` points into data owned by the file, so both values are copied out before ov_clear frees
  // it.
  const int rate = static_cast<int>(info->rate), channels = info->channels;
  ov_clear(&file);
  expect_the_tone(samples, rate, channels);
}

TEST(SoundDecoders, VorbisfileRejectsWhatIsNotOgg) {
  const std::string mp3 = read_data("tone-441hz.mp3");
  MemoryReader reader{};
  OggVorbis_File file{};
  EXPECT_EQ(open_memory(mp3, reader, file), OV_ENOTVORBIS);
}

}  // namespace
}  // namespace sound_decoders_test

// The sound decoders of both builds on the same half-second 441 Hz tone
// (22050 Hz mono, made with sox and lame): each must give back the tone.
#include <mpg123.h>
#include <gtest/gtest.h>

#define STB_VORBIS_NO_STDIO
#include <stb/stb_vorbis.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/support/build_path.hpp"

namespace sound_decoders_test {
namespace {

std::string read_data(const std::string& name) {
  std::ifstream in(pexlor::testing::build_path(PEXLOR_TEST_DATA_DIR "/") + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// Frequency from sign changes over the middle half, away from encoder ramps.
double tone_frequency(const std::vector<int16_t>& samples, int rate) {
  const size_t begin = samples.size() / 4, end = samples.size() * 3 / 4;
  int crossings = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  }
  return crossings / 2.0 / (static_cast<double>(end - begin) / rate);
}

int peak(const std::vector<int16_t>& samples) {
  int high = 0;
  for (int16_t s : samples) high = std::max(high, std::abs(int{s}));
  return high;
}

void expect_the_tone(const std::vector<int16_t>& samples, int rate, int channels) {
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(channels, 1);
  // 0.5 s, give or take the encoders' padding (one MP3 frame is 576 samples here)
  EXPECT_GE(samples.size(), 11025u - 576u);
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
  ASSERT_EQ(mpg123_format_none(handle), MPG123_OK);
  ASSERT_EQ(mpg123_format(handle, 22050, MPG123_MONO, MPG123_ENC_SIGNED_16), MPG123_OK);
  ASSERT_EQ(mpg123_open_feed(handle), MPG123_OK);

  std::vector<int16_t> samples;
  long rate = 0;
  int channels = 0, encoding = 0;
  auto in = reinterpret_cast<const unsigned char*>(mp3.data());
  size_t in_size = mp3.size();
  for (int result = MPG123_NEED_MORE;;) {
    unsigned char out[8192];
    size_t done = 0;
    result = mpg123_decode(handle, in, in_size, out, sizeof out, &done);
    in = nullptr;  // all of it went in with the first call
    in_size = 0;
    if (result == MPG123_NEW_FORMAT) mpg123_getformat(handle, &rate, &channels, &encoding);
    auto first = reinterpret_cast<const int16_t*>(out);
    samples.insert(samples.end(), first, first + done / 2);
    if (result == MPG123_NEED_MORE || result == MPG123_DONE) break;
    ASSERT_TRUE(result == MPG123_OK || result == MPG123_NEW_FORMAT) << mpg123_plain_strerror(result);
  }
  mpg123_delete(handle);
  EXPECT_EQ(encoding, MPG123_ENC_SIGNED_16);
  expect_the_tone(samples, static_cast<int>(rate), channels);
}

TEST(SoundDecoders, StbVorbisDecodesTheOggTone) {
  const std::string ogg = read_data("tone-441hz.ogg");
  int channels = 0, rate = 0;
  short* output = nullptr;
  const int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(ogg.data()),
                                              static_cast<int>(ogg.size()), &channels, &rate, &output);
  ASSERT_GT(frames, 0);
  std::vector<int16_t> samples(output, output + frames * channels);
  std::free(output);
  expect_the_tone(samples, rate, channels);
}

TEST(SoundDecoders, StbVorbisRejectsWhatIsNotOgg) {
  const std::string mp3 = read_data("tone-441hz.mp3");
  int channels = 0, rate = 0;
  short* output = nullptr;
  EXPECT_LT(stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(mp3.data()),
                                     static_cast<int>(mp3.size()), &channels, &rate, &output),
            0);
  EXPECT_EQ(output, nullptr);
}

}  // namespace
}  // namespace sound_decoders_test
